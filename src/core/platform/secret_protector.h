#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

namespace vamlor::platform {

// Keeps small secrets (session tokens) unreadable to anyone who copies the
// data folder: on Windows through the per-user data protection service, on
// Linux with AES-256-GCM under a random key kept in a 0600 file of the data
// folder. Protected bytes are opaque and only this user on this computer
// (Windows) or this data folder (Linux) can unprotect them.
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;

    // The protected form of the bytes; empty when protection failed (the
    // protected form of any input, even an empty one, is never empty).
    virtual QByteArray protect(const QByteArray &plain) = 0;
    // The original bytes; nullopt when the data was altered, truncated or
    // protected by another user, computer or key.
    virtual std::optional<QByteArray> unprotect(const QByteArray &protectedData) = 0;

    static SecretProtector &instance();
    // Replaces the process protector; nullptr restores the system one. Not owned.
    static void setInstance(SecretProtector *protector);
    // A new protector of this system (the one instance() uses by default).
    static std::unique_ptr<SecretProtector> createSystem();
};

} // namespace vamlor::platform
