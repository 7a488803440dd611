#include "core/platform/secret_protector.h"

namespace vamlor::platform {
namespace {
SecretProtector *g_override = nullptr;
} // namespace

SecretProtector &SecretProtector::instance()
{
    static const std::unique_ptr<SecretProtector> system = createSystem();
    return g_override ? *g_override : *system;
}

void SecretProtector::setInstance(SecretProtector *protector)
{
    g_override = protector;
}

} // namespace vamlor::platform
