/*
 * Keeps the random source of the process; secure bytes come from the operating system's generator,
 * bounded numbers from Qt's global one.
 */
#include "core/platform/random_source.h"

#include <QRandomGenerator>

namespace vamlor::platform {
namespace {
RandomSource *g_randomSourceOverride = nullptr;
} // namespace

RandomSource &RandomSource::instance()
{
    static SystemRandomSource system;
    return g_randomSourceOverride ? *g_randomSourceOverride : system;
}

void RandomSource::setInstance(RandomSource *source) { g_randomSourceOverride = source; }

QByteArray SystemRandomSource::secureBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // Fills whole 32-bit words first. For a count of 10 this writes 8 bytes, and the loop below
    // starts at 10 - 2 = 8 and adds the last two.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(out.data()), count / 4);
    for (int i = count - count % 4; i < count; ++i)
        out[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return out;
}

quint32 SystemRandomSource::bounded(quint32 bound) { return QRandomGenerator::global()->bounded(bound); }

} // namespace vamlor::platform
