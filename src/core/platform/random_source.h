#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vamlor::platform {

// Random numbers: secure bytes for salts, keys and device ids; a plain
// generator for identifier suffixes. Tests replace it to get fixed values.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    // Bytes from a cryptographically secure source.
    virtual QByteArray secureBytes(int count) = 0;
    // A uniform integer in [0, bound) from a plain pseudo-random generator.
    virtual quint32 bounded(quint32 bound) = 0;

    static RandomSource &instance();
    // Replaces the process source; nullptr restores the system one. Not owned.
    static void setInstance(RandomSource *source);
};

class SystemRandomSource final : public RandomSource
{
public:
    QByteArray secureBytes(int count) override;
    quint32 bounded(quint32 bound) override;
};

} // namespace vamlor::platform
