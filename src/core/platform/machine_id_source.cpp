/*
 * Keeps the identifier source of the process and cleans the raw text that the platform sources
 * read.
 */
#include "core/platform/machine_id_source.h"

namespace vamlor::platform {
namespace {
MachineIdSource *g_machineIdSourceOverride = nullptr;

bool isIdChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || u == u'-';
}
} // namespace

MachineIdSource &MachineIdSource::instance()
{
    static const std::unique_ptr<MachineIdSource> system = createSystem();
    return g_machineIdSourceOverride ? *g_machineIdSourceOverride : *system;
}

void MachineIdSource::setInstance(MachineIdSource *source)
{
    g_machineIdSourceOverride = source;
}

QString MachineIdSource::normalize(const QString &raw)
{
    // A leading blank would end the run below at length zero, so blanks go first.
    const QString text = raw.trimmed();
    qsizetype end = 0;
    // Stops at the first foreign character and drops the rest: "12AB-9z7" gives "12ab-9".
    while (end < text.size() && isIdChar(text[end]))
        ++end;
    return text.left(end).toLower();
}

} // namespace vamlor::platform
