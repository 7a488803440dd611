/*
 * Keeps the secret protector of the process. The system one is created at the first instance()
 * call, even under an override, and then kept for later calls.
 */
#include "core/platform/secret_protector.h"

namespace vamlor::platform {
namespace {
SecretProtector *g_secretProtectorOverride = nullptr;
} // namespace

SecretProtector &SecretProtector::instance()
{
    static const std::unique_ptr<SecretProtector> system = createSystem();
    return g_secretProtectorOverride ? *g_secretProtectorOverride : *system;
}

void SecretProtector::setInstance(SecretProtector *protector)
{
    g_secretProtectorOverride = protector;
}

} // namespace vamlor::platform
