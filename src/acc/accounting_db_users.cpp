/*
 * Keeps the staff users, branches, categories and activity log of the pharmacies as records in
 * shared collections, and checks user and till passwords. The methods that add a user, branch or
 * category read the whole list, change it and write it back while an Operation is open. User
 * passwords are stored as hashes on the user record, and the till password hash sits in the
 * pharmacy settings. Both checks re-hash after a successful match when the stored hash needs an
 * upgrade. Records that still hold only a plain password fail verification until getUsers has
 * converted them, so it has to run first.
 */
#include "acc/accounting_db.h"

#include "acc/acc_remote.h"
#include "acc/record_helpers.h"
#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "core/security/secret_hash.h"
#include "core/settings/app_settings.h"

#include <QDebug>
#include <QUrl>

#include <QCoro/QCoroFuture>

namespace vamlor::acc {

using js::jget;
using js::jsStr;
using js::truthy;

namespace {

// Makes a view for map keys without copying the text. It suits the ASCII literals used as keys
// here; the Arabic texts need QStringLiteral, since Latin-1 cannot hold them.
QLatin1StringView L(const char *text)
{
    return QLatin1StringView(text);
}

using records::given;

// An entry that is not a map matches no pharmacy, so callers may call toMap() on a match without
// checking again.
bool ofPharmacy(const js::Value &record, const js::Value &pharmacyId)
{
    return record.isMap() && record.toMap().value(L("pharmacyId")) == pharmacyId;
}

bool hasId(const js::Value &record, const js::Value &id)
{
    return record.isMap() && record.toMap().value(L("id")) == id;
}

// Shown when the server is needed for the check but there is no connection object or the call
// throws. It says the check could not be made, not that the password was wrong.
QString tillCheckFailedText()
{
    return QStringLiteral("تعذّر التحقق من كلمة المرور — يلزم اتصال بالإنترنت");
}

QString tillChannelInsecureText()
{
    return QStringLiteral("تعذّر التحقق من كلمة المرور — الاتصال بالخادم غير آمن (يلزم https)");
}

// An empty string counts as a plain password here, because the field itself has to go.
// hashLegacyPasswords removes the field in each case this test accepts, so a converted list no
// longer triggers the rewrite.
bool hasLegacyPasswords(const AccountingDB::List &users, const js::Value &pharmacyId)
{
    for (const js::Value &user : users) {
        if (ofPharmacy(user, pharmacyId) && !jget(user.toMap(), L("password")).isNull() &&
            !jget(user.toMap(), L("password")).isUndefined())
            return true;
    }
    return false;
}

// Plain passwords come from older installations, imports and pulls. They
// are hashed with today's method, never the old single round, and the users
// written back by the caller, inside its operation.
AccountingDB::List hashLegacyPasswords(AccountingDB::List list, const js::Value &pharmacyId)
{
    // Other pharmacies' records stay in the list untouched, because the caller writes the whole
    // collection back and leaving them out would delete them.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!ofPharmacy(list.at(i), pharmacyId))
            continue;
        AccountingDB::Record user = list.at(i).toMap();
        const js::Value password = jget(user, L("password"));
        if (password.isNull() || password.isUndefined())
            continue;
        const QString text = jsStr(password);
        // An empty password gets no hash: a record with an empty password and an existing
        // passwordHash keeps that hash and loses only the plain field. A non-empty one replaces
        // the hash.
        if (!text.isEmpty())
            user.insert(L("passwordHash"), security::hashSecret(text));
        user.remove(L("password"));
        list[i] = user;
    }
    return list;
}

} // namespace

// --- users ---------------------------------------------------------------------------

AccountingDB::List AdminBook::getUsers(const Value &pharmacyId)
{
    // The frame reads the users as it opens, while the large collections may
    // still be read aside: a plain read must not take them all at once on the
    // interface thread. Only the rare rewrite below is an operation.
    List list = accReadAll(kUsers());
    if (hasLegacyPasswords(list, pharmacyId)) {
        Operation op(self());
        // The first list was read before the operation began, so it may be out of date by now.
        // Reading and testing again keeps the write from putting back old records or repeating a
        // conversion already done.
        list = accReadAll(kUsers());
        if (hasLegacyPasswords(list, pharmacyId)) {
            list = hashLegacyPasswords(std::move(list), pharmacyId);
            accWriteAll(kUsers(), list);
        }
    }
    // The filter comes after the rewrite, since accWriteAll needs the full collection and not one
    // pharmacy's share of it.
    List out;
    for (const Value &user : list) {
        if (ofPharmacy(user, pharmacyId))
            out.append(user);
    }
    return out;
}

// Any id in the passed record is replaced by a new one. The record must already carry its
// pharmacyId, because nothing here adds it and getUsers selects by it. The returned record holds
// the new id and the hash, without the plain password.
AccountingDB::Record AdminBook::addUser(Record user)
{
    Operation op(self());
    List list = accReadAll(kUsers());
    user.insert(L("id"), newId(QStringLiteral("usr")));
    const Value password = jget(user, L("password"));
    if (!password.isNull() && !password.isUndefined()) {
        const QString text = jsStr(password);
        if (!text.isEmpty())
            user.insert(L("passwordHash"), security::hashSecret(text));
    }
    user.remove(L("password"));
    const Value hidden = jget(user, L("hiddenPages"));
    // A missing page list is stored as an empty list, so readers of the record find a list there.
    user.insert(L("hiddenPages"), given(hidden) ? hidden : Value(List()));
    list.prepend(cloneRecord(user));
    accWriteAll(kUsers(), list);
    return user;
}

// Merges the patch into the first user with this id: keys in the patch overwrite, other keys stay
// as they were. If no user has the id, nothing is written.
void AdminBook::updateUser(const Value &id, const Record &patch)
{
    Operation op(self());
    List list = accReadAll(kUsers());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!hasId(list.at(i), id))
            continue;
        Record p = cloneRecord(patch);
        const Value password = jget(p, L("password"));
        if (!password.isNull() && !password.isUndefined()) {
            const QString text = jsStr(password);
            // An empty password in the patch means no change: the key is dropped before the merge,
            // so the stored hash survives. This lets a form send a blank password field along
            // with, say, a new name.
            if (!text.isEmpty())
                p.insert(L("passwordHash"), security::hashSecret(text));
            p.remove(L("password"));
        }
        Record user = list.at(i).toMap();
        for (auto it = p.cbegin(); it != p.cend(); ++it)
            user.insert(it.key(), it.value());
        user.remove(L("password"));
        list[i] = user;
        accWriteAll(kUsers(), list);
        return;
    }
}

// Rebuilds the list without the matching records. An unknown id is not an error; the same records
// are then written back.
void AdminBook::deleteUser(const Value &id)
{
    Operation op(self());
    const List list = accReadAll(kUsers());
    List kept;
    for (const Value &user : list) {
        if (!hasId(user, id))
            kept.append(user);
    }
    accWriteAll(kUsers(), kept);
}

// Hashes on the calling thread, so the caller waits for it; verifyUserPasswordAsync does the same
// work off the thread. A user who is unknown or has no hash is refused, whatever password is
// given.
bool AdminBook::verifyUserPassword(const Value &userId, const QString &password)
{
    const std::optional<QString> stored = userPasswordHash(userId);
    if (!stored || !security::verifySecret(password, *stored))
        return false;
    if (security::secretNeedsUpgrade(*stored))
        upgradeUserPasswordHash(userId, *stored, security::hashSecret(password));
    return true;
}

// The arguments are taken by value because the coroutine suspends, and references to the caller's
// variables could be dangling by the time it resumes.
QCoro::Task<bool> AdminBook::verifyUserPasswordAsync(Value userId, QString password)
{
    // This copy is kept across both waits and later passed on as the checked hash, which is how a
    // password change made in the meantime is noticed.
    const std::optional<QString> stored = userPasswordHash(userId);
    if (!stored)
        co_return false;
    QFuture<bool> verifying = security::verifySecretOffThread(password, *stored);
    if (!co_await verifying)
        co_return false;
    if (security::secretNeedsUpgrade(*stored)) {
        QFuture<QString> hashing = security::hashSecretOffThread(password);
        const QString upgraded = co_await hashing;
        upgradeUserPasswordHash(userId, *stored, upgraded);
    }
    co_return true;
}

// Gives nullopt both for an unknown user and for one without a hash; the callers treat the two
// alike. The search is by id alone, across all pharmacies.
std::optional<QString> AdminBook::userPasswordHash(const Value &userId) const
{
    for (const Value &user : accReadAll(kUsers())) {
        if (!hasId(user, userId))
            continue;
        const Value hash = jget(user.toMap(), L("passwordHash"));
        return given(hash) ? std::optional<QString>(jsStr(hash)) : std::nullopt;
    }
    return std::nullopt;
}

// Replaces the hash only if the record still holds the one that was checked. Example: hash A is
// verified, the password is changed to hash B during the wait, then the upgrade of A arrives; B
// differs from A, so the upgrade is dropped and the new password stands.
void AdminBook::upgradeUserPasswordHash(const Value &userId, const QString &checked, const QString &upgraded)
{
    if (upgraded.isEmpty())
        return;
    List list = accReadAll(kUsers());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!hasId(list.at(i), userId))
            continue;
        Record user = list.at(i).toMap();
        // The password may have been changed while the new hash was made.
        if (jsStr(jget(user, L("passwordHash"))) != checked)
            return;
        user.insert(L("passwordHash"), upgraded);
        list[i] = user;
        accWriteAll(kUsers(), list);
        return;
    }
}

QString AdminBook::roleLabel(const QString &roleKey)
{
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("owner"), QStringLiteral("المالك")},
        {QStringLiteral("head_pharmacist"), QStringLiteral("الصيدلاني الرئيسي")},
        {QStringLiteral("pharmacist"), QStringLiteral("صيدلاني عادي")},
        {QStringLiteral("cashier"), QStringLiteral("الموظف/الكاشير")},
        {QStringLiteral("accountant"), QStringLiteral("المحاسب")},
        {QStringLiteral("sales_manager"), QStringLiteral("مدير المبيعات")},
    };
    for (const auto &[key, label] : labels) {
        if (key == roleKey)
            return label;
    }
    // An unknown key is returned as it is, so a role missing from the table still shows some text.
    return roleKey;
}

// --- till password -----------------------------------------------------------------------

bool AdminBook::hasTillPassword(const Value &pharmacyId)
{
    const Record settings = getSettings(pharmacyId);
    // Either field is enough. The flag without the hash means a password exists but its hash is
    // not held here, the case verifyTillPasswordAsync takes to the server.
    return given(jget(settings, L("tillPasswordHash"))) || given(jget(settings, L("tillPasswordSet")));
}

bool AdminBook::verifyTillPassword(const Value &pharmacyId, const QString &password)
{
    Operation op(self());
    const Record settings = getSettings(pharmacyId);
    const Value hash = jget(settings, L("tillPasswordHash"));
    // Without a local hash the flag decides: no flag means no till password is set and any input
    // passes; with the flag the answer is false, because this method cannot ask the server.
    if (!given(hash))
        return !given(jget(settings, L("tillPasswordSet")));
    const QString stored = jsStr(hash);
    if (!security::verifySecret(password, stored))
        return false;
    if (security::secretNeedsUpgrade(stored))
        upgradeTillPasswordHash(pharmacyId, stored, security::hashSecret(password));
    return true;
}

void AdminBook::upgradeTillPasswordHash(const Value &pharmacyId, const QString &checked,
                                           const QString &upgraded)
{
    // The till password may have been changed while the new hash was made.
    if (upgraded.isEmpty() || jsStr(jget(getSettings(pharmacyId), L("tillPasswordHash"))) != checked)
        return;
    Record patch;
    patch.insert(L("tillPasswordHash"), upgraded);
    saveSettings(pharmacyId, patch);
}

// Decides whether the till password may be sent to this address. An address that does not parse or
// has no host is refused, https is accepted, and plain http must meet the override conditions
// below.
bool AdminBook::tillPasswordChannelSecure(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // The local cloud stand-in speaks plain http on loopback; it is reached
    // only through the environment override, never through a stored address.
    const QString override = qEnvironmentVariable("VAMLOR_API_BASE_URL").trimmed();
    // All conditions must hold together: an http loopback address still fails if the override is
    // empty or its trimmed text differs, even by a trailing slash.
    return scheme == QLatin1String("http") && !override.isEmpty() && override == baseUrl.trimmed() &&
           settings::AppSettings::isLoopback(baseUrl);
}

// Has three outcomes: ok(true) for a match or no password set, ok(false) for a wrong password, and
// refused with a text when the check could not be made. Callers must tell the last two apart.
QCoro::Task<OpResult<bool>> AdminBook::verifyTillPasswordAsync(Value pharmacyId, QString password)
{
    const Record settings = getSettings(pharmacyId);
    // True only when the flag is set and the hash is absent. A local hash takes precedence, so the
    // check then works without the server.
    const bool heldBack =
        !given(jget(settings, L("tillPasswordHash"))) && given(jget(settings, L("tillPasswordSet")));
    if (!heldBack) {
        const Value hash = jget(settings, L("tillPasswordHash"));
        if (!given(hash))
            co_return OpResult<bool>::ok(true);
        const QString stored = jsStr(hash);
        QFuture<bool> verifying = security::verifySecretOffThread(password, stored);
        if (!co_await verifying)
            co_return OpResult<bool>::ok(false);
        if (security::secretNeedsUpgrade(stored)) {
            QFuture<QString> hashing = security::hashSecretOffThread(password);
            const QString upgraded = co_await hashing;
            upgradeTillPasswordHash(pharmacyId, stored, upgraded);
        }
        co_return OpResult<bool>::ok(true);
    }

    AccRemote *server = self().remote;
    if (!server)
        co_return OpResult<bool>::refused(tillCheckFailedText());
    // This test has to come before the call below, which hands over the password itself and not a
    // hash.
    if (!tillPasswordChannelSecure(api::ApiClient::instance().baseUrl()))
        co_return OpResult<bool>::refused(tillChannelInsecureText());
    bool ok = false;
    // Kept apart from ok, so a failed call is not reported as a wrong password.
    bool failed = false;
    try {
        ok = co_await server->verifyTillPassword(password);
    } catch (...) {
        // The user is told the check could not be made; the cause goes to the log.
        qWarning().noquote() << "till password check on the server failed:"
                             << async::describe(std::current_exception());
        failed = true;
    }
    if (failed)
        co_return OpResult<bool>::refused(tillCheckFailedText());
    co_return OpResult<bool>::ok(ok);
}

// --- branches, categories, activity log ---------------------------------------------------

AccountingDB::List AdminBook::getBranches(const Value &pharmacyId) const
{
    return recordsOf(kBranches(), pharmacyId);
}

// The pharmacyId stored here is what getBranches later selects by. The new branch goes to the
// front of the list, and a missing address is stored as an empty string.
AccountingDB::Record AdminBook::addBranch(const Value &pharmacyId, const QString &name,
                                             const Value &address)
{
    Operation op(self());
    Record branch;
    branch.insert(L("id"), newId(QStringLiteral("br")));
    branch.insert(L("pharmacyId"), pharmacyId);
    branch.insert(L("name"), name);
    branch.insert(L("address"), given(address) ? address : Value(QString()));
    List list = accReadAll(kBranches());
    list.prepend(cloneRecord(branch));
    accWriteAll(kBranches(), list);
    return branch;
}

QStringList AdminBook::defaultCategories()
{
    return {QStringLiteral("مضادات حيوية"),      QStringLiteral("مسكنات"),
            QStringLiteral("فيتامينات ومكملات"), QStringLiteral("أدوية مزمنة"),
            QStringLiteral("مستحضرات تجميل"),    QStringLiteral("أدوية أطفال"),
            QStringLiteral("مستلزمات طبية"),     QStringLiteral("مواد أولية للتحضير"),
            QStringLiteral("تحضيرات صيدلانية"),  QStringLiteral("أخرى")};
}

// The built-in names are only a fallback and are not written to the store. Once the pharmacy has
// one category record, the result holds its stored names alone.
QStringList AdminBook::getCategories(const Value &pharmacyId) const
{
    QStringList names;
    for (const Value &category : recordsOf(kCategories(), pharmacyId))
        names.append(js::escStr(jget(category.toMap(), L("name"))));
    if (names.isEmpty())
        return defaultCategories();
    return names;
}

// The name is not compared with existing ones, so adding the same name twice gives two records
// with different ids.
void AdminBook::addCategory(const Value &pharmacyId, const QString &name)
{
    Operation op(self());
    Record category;
    category.insert(L("id"), newId(QStringLiteral("cat")));
    category.insert(L("pharmacyId"), pharmacyId);
    category.insert(L("name"), name);
    List list = accReadAll(kCategories());
    list.prepend(category);
    accWriteAll(kCategories(), list);
}

void AdminBook::logActivity(const Value &pharmacyId, const QString &userName, const QString &action,
                               const Value &details)
{
    Operation op(self());
    Record entry;
    entry.insert(L("id"), newIdRand3(QStringLiteral("log")));
    entry.insert(L("pharmacyId"), pharmacyId);
    entry.insert(L("userName"), userName);
    entry.insert(L("action"), action);
    // Missing details are stored as an empty string, so the key is present in each entry written
    // here.
    entry.insert(L("details"), given(details) ? details : Value(QString()));
    entry.insert(L("at"), iso());
    // The store cuts the log to kActivityCap itself and reports the entries
    // that fall away as trimmed: they leave this computer's view only, the
    // server keeps its copy. Cutting here would turn them into deletes.
    // Every sale to a customer logs a line: reading and writing back the
    // whole log for it was most of what loyalty added to the sale.
    accPrepend(kActivity(), entry);
}

AccountingDB::List AdminBook::getActivityLog(const Value &pharmacyId) const
{
    return recordsOf(kActivity(), pharmacyId);
}

} // namespace vamlor::acc
