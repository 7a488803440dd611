#pragma once

#include <QString>

#include <memory>

namespace vamlor::platform {

// The identifier the operating system gives this computer installation
// (Windows: the registry MachineGuid; Linux: /etc/machine-id), in lower case.
// The device identity hashes it, so a preferences file copied to another
// computer is noticed.
class MachineIdSource
{
public:
    virtual ~MachineIdSource() = default;

    // The identifier in lower case; empty when it cannot be read.
    virtual QString machineId() const = 0;

    static MachineIdSource &instance();
    // Replaces the process source; nullptr restores the system one. Not owned.
    static void setInstance(MachineIdSource *source);
    static std::unique_ptr<MachineIdSource> createSystem();

    // The leading run of hex digits and "-" of a raw identifier, in lower case;
    // empty when the text does not start with one ("uninitialized", blanks).
    static QString normalize(const QString &raw);
};

} // namespace vamlor::platform
