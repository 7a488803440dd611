#pragma once

#include "core/auth/pharmacy.h"
#include "core/js/value.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::auth {

// The pharmacy's session: the token that authorises the pharmacy's calls to
// the cloud (the owner's, or a staff member's after a staff switch) and the
// profile of the signed-in pharmacy.
//
// Queued writes outlive sessions: when the token changes, the pharmacy's
// queued writes move to the new token, and an older session's token and local
// data are given up only when nothing of it waits in the outbox any more.
//
// A token is good only at the server address it was issued for. Each stored
// token keeps that address beside it ("pharmacy_api_token_base_url", and
// `base_url` in the offline-login record for a parked token); while the
// program points at another address the session counts as signed out there:
// token() gives none, restore and offline sign-in do not use it, and the API
// client refuses to send it (TokenAddressBook). Nothing is deleted, so going
// back to the old address finds the session again.
//
// Preferences: "pharmacy_api_token" (protected), its address, the offline-login
// record "zr_offline_login", and "zr_active_staff_<pharmacy id>", which every
// owner sign-in deletes.
//
// UI thread only. Sign-in, registration and staff switch are not guarded
// against a second call while one runs; callers run one at a time.
class PharmacyAuth : public QObject
{
    Q_OBJECT

public:
    // What a new pharmacy account is registered with, as typed.
    struct Registration
    {
        QString name;
        QString ownerName;
        QString email;
        QString username;
        QString password;
        QString passwordConfirmation;
        QString address;
        QString phone;
        QString city; // sent only when not empty
    };

    struct StaffSessionResult
    {
        std::optional<QString> message; // why it did not start; none on success
        bool ok = false;
        std::optional<js::Record> staff; // the server's staff member
    };

    explicit PharmacyAuth(QObject *parent = nullptr);
    ~PharmacyAuth() override;

    static PharmacyAuth &instance();
    // Replaces the process instance; nullptr restores the default. Not owned.
    static void setInstance(PharmacyAuth *auth);
    // Drops the default instance, so the next one reads the preferences afresh.
    static void resetForTests();

    // Hooks of the accounting binding; each is skipped while unset. They are
    // called through a copy, so replacing one while it runs is safe.
    // Awaited before a staff session starts (the binding flushes local writes).
    static std::function<QCoro::Task<>()> beforeStaffSession;
    // Awaited right after a staff token is stored, with the pharmacy id.
    static std::function<QCoro::Task<>(QString pharmacyId)> onStaffSession;
    // Removes one pharmacy's local data.
    static std::function<QCoro::Task<>(QString pharmacyId)> purgeLocalPharmacy;

    // The signed-in pharmacy, or none.
    std::optional<Pharmacy> pharmacy() const { return pharmacy_; }
    // The session token as last read or stored, for synchronous readers.
    std::optional<QString> currentToken() const { return currentToken_; }

    // The stored token when it was issued for the current server address,
    // else none; updates currentToken().
    std::optional<QString> tokenNow();
    QCoro::Task<std::optional<QString>> token();

    // Owner sign-in. Without an answer from the server (or with an answer
    // that only says the server is in trouble: 0, 408, 429, 5xx) the offline
    // record of an earlier sign-in on this computer decides. Throws
    // ApiException; a failure that is not the server's (a refused
    // certificate, a local storage error) is reported on the console and
    // thrown as an ApiException with signInFailedText().
    QCoro::Task<Pharmacy> login(QString username, QString password);

    // Registers a new pharmacy ("register" is a reserved word). Answers none
    // when the pharmacy is signed in, or the server's text when the account
    // waits for approval. Throws ApiException; a password with blanks at
    // either end is refused before anything is sent (sign-in trims the
    // password, so such an account could never sign in).
    QCoro::Task<std::optional<QString>> registerPharmacy(Registration form);

    // Replaces the owner's token by a staff member's token of the same
    // pharmacy; refused while the owner's writes wait in the outbox. Server
    // refusals come back as a message, never as an ApiException.
    QCoro::Task<StaffSessionResult> startStaffSession(js::Value userId, QString password);

    // At start: the pharmacy of the stored session, or none. An outage
    // answer (0, 408, 429, 5xx) is treated like no answer: the cached profile
    // is used. Only a 401 deletes the stored token.
    QCoro::Task<std::optional<Pharmacy>> restoreSession();

    // Purges the token's cached answers and signs it out on the server;
    // every error is ignored. Never sends the token to an address it was not
    // issued for.
    QCoro::Task<> revoke(QString token);
    // Deletes the stored token and forgets the pharmacy.
    QCoro::Task<> clearSession();
    // Keeps the token in the offline-login record for a later offline
    // sign-in; true when the record exists and belongs to the pharmacy.
    QCoro::Task<bool> parkSession(QString pharmacyId, QString token);

    // The refusal of a registration password, or none when it is acceptable.
    static std::optional<QString> registrationPasswordProblem(const QString &password);
    // The message of a sign-in that failed for a reason other than the
    // server's answer.
    static QString signInFailedText();

    // Session work started without waiting for it (sign-outs of replaced
    // tokens) that is still running. Shutdown and tests wait for 0.
    static int backgroundTasks();

Q_SIGNALS:
    // The signed-in pharmacy changed (sign-in, registration, restore, clear).
    void pharmacyChanged();
    // The stored session token changed (any sign-in, staff switch, clear).
    void tokenChanged();

private:
    QCoro::Task<Pharmacy> signIn(QString username, QString password);
    QCoro::Task<Pharmacy> offlineLogin(QString username, QString password, std::optional<js::Record> record);
    QCoro::Task<> afterOwnerLogin(QString pharmacyId, std::optional<QString> previousPharmacyId,
                                  std::optional<QString> previousToken, QString newToken);
    QCoro::Task<> rememberForOffline(QString username, QString password, js::Value pharmacy);
    // Stores (none or empty: deletes) the token with the address it was issued for.
    QCoro::Task<> setToken(std::optional<QString> token, QString baseUrl);
    std::optional<js::Record> offlineRecord();
    QCoro::Task<> writeOfflineRecord(js::Record record);
    void keepPharmacy(std::optional<Pharmacy> pharmacy);
    void keepToken(std::optional<QString> token);

    std::optional<Pharmacy> pharmacy_;
    std::optional<QString> currentToken_;
};

} // namespace vamlor::auth
