/*
 * Reads and changes two maps that hold data for several pharmacies at once: settings, with one
 * entry per pharmacy id, and counters, where the id is a prefix of the key. Changes follow one
 * path: readMap gives a copy, the caller edits it, and writeMap puts the whole map back in memory
 * and in persistence. Saved settings and restored counters then go to the server, but only for the
 * pharmacy now open. A plain till password is turned into a hash on the way in, whether it comes
 * from a patch or is found in a stored entry.
 */
#include "acc/accounting_db.h"

#include "core/js/js_values.h"
#include "core/security/secret_hash.h"

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {
// The till password is never stored in the clear; an empty one switches it off.
void hashTillPassword(js::Record &map)
{
    const QString plain = js::jsStr(map.value("tillPassword"_L1));
    // An empty password stores an empty hash rather than none, so that merging it into stored
    // settings overwrites the earlier hash.
    map.insert(u"tillPasswordHash"_s, plain.isEmpty() ? QString() : security::hashSecret(plain));
    map.remove(u"tillPassword"_s);
}

// An empty string counts as held: a patch with an empty till password must still reach the
// hashing, which clears the hash.
bool holdsNonNull(const js::Record &map, QLatin1StringView key)
{
    const js::Value v = map.value(key);
    return !v.isUndefined() && !v.isNull();
}
} // namespace

// Built afresh on each call and not stored. The defaults enter the books only when saveSettings
// merges a patch into them.
AccountingDB::Record AdminBook::defaultSettings()
{
    Record s;
    s.insert(u"taxRate"_s, 15);
    s.insert(u"currency"_s, u"ل.س"_s);
    s.insert(u"invoicePrefix"_s, u"INV"_s);
    s.insert(u"valuationMethod"_s, u"weighted_average"_s);
    s.insert(u"loyaltyEnabled"_s, true);
    s.insert(u"loyaltyPointsPerRiyal"_s, 0.01);
    s.insert(u"loyaltyRedemptionValue"_s, 0.1);
    s.insert(u"baseCurrency"_s, u"SYP"_s);
    s.insert(u"refCurrency"_s, u"USD"_s);
    s.insert(u"usdRate"_s, 0);
    s.insert(u"rateUpdatedAt"_s, Value(nullptr));
    s.insert(u"rateSource"_s, u"manual"_s);
    s.insert(u"rateAutoFetch"_s, true);
    return s;
}

AccountingDB::Record StoreCore::readMap(const QString &key) const
{
    return cloneRecord(key == kSettings() ? settingsByPharmacy : counters);
}

// Replaces the whole map, so callers start from readMap; a map holding one pharmacy alone would
// drop the others. Any key but the settings one means the counters.
void StoreCore::writeMap(const QString &key, const Record &map)
{
    Operation op(self());
    beginWrite(key == kSettings() ? kSettings() : kCounters());
    (key == kSettings() ? opChange_.settings : opChange_.counters) = true;
    const Record copy = cloneRecord(map);
    if (key == kSettings())
        settingsByPharmacy = copy;
    else
        counters = copy;
    if (persistence)
        persist([this, &key, &copy] {
            persistence->mapWritten(key == kSettings() ? kSettings() : kCounters(), copy);
        });
}

// Not a plain read: it may write and send. Hashing removes the plain password, so the next read
// finds none and returns the entry as stored, without filling missing fields from the defaults.
AccountingDB::Record AdminBook::getSettings(const Value &pharmacyId)
{
    const QString p = pidText(pharmacyId);
    Record all = readMap(kSettings());
    const Value entry = all.value(p);
    if (entry.isMap() && holdsNonNull(entry.toMap(), "tillPassword"_L1)) {
        // A plain password that came from the server or a file becomes a hash
        // on first read, here and on the server.
        Operation op(self());
        Record migrated = entry.toMap();
        hashTillPassword(migrated);
        all.insert(p, migrated);
        writeMap(kSettings(), all);
        syncSettingsToServer(pharmacyId, migrated);
        return migrated;
    }
    return entry.isMap() ? entry.toMap() : defaultSettings();
}

void AdminBook::saveSettings(const Value &pharmacyId, const Record &patch)
{
    Operation op(self());
    Record changes = cloneRecord(patch);
    if (holdsNonNull(changes, "tillPassword"_L1))
        hashTillPassword(changes);
    // May itself hash an old plain password and write the map, so it runs before the map is read
    // below.
    Record settings = getSettings(pharmacyId);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        settings.insert(it.key(), it.value());
    // A null password in the patch skips the hashing and is merged as it is; the key is dropped
    // here and the stored hash stays.
    settings.remove(u"tillPassword"_s);
    Record all = readMap(kSettings());
    all.insert(pidText(pharmacyId), settings);
    writeMap(kSettings(), all);
    lastLocalWriteMs.insert(kSettings(), nowMs());
    syncSettingsToServer(pharmacyId, cloneRecord(settings));
}

bool AdminBook::seedSettingsFromProfile(const Value &pharmacyId, const Record &profile, bool newAccount)
{
    Operation op(self());
    // With no stored entry getSettings would give the defaults, and saving would store and send
    // them as if chosen. Only a new account may do that.
    if (!settingsByPharmacy.value(pidText(pharmacyId)).isMap() && !newAccount)
        return false;
    const Record settings = getSettings(pharmacyId);
    static const QStringList profileKeys = {u"name"_s, u"address"_s, u"phone"_s, u"email"_s, u"license"_s};
    Record patch;
    for (auto it = profile.cbegin(); it != profile.cend(); ++it) {
        const QString key = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        if (!profileKeys.contains(key))
            continue;
        // Fills gaps only: a stored phone stays whatever the profile says, and so does one stored
        // as an empty string.
        const Value have = settings.value(key);
        if (!have.isUndefined() && !have.isNull())
            continue;
        if (it.value().isNull() || it.value().isUndefined())
            continue;
        const QString text = js::jsStr(it.value());
        if (!text.isEmpty())
            patch.insert(key, text);
    }
    if (patch.isEmpty())
        return false;
    saveSettings(pharmacyId, patch);
    return true;
}

QString AdminBook::currencySymbolFor(const Value &pharmacyId)
{
    const Value currency = getSettings(normPid(pharmacyId)).value("currency"_L1);
    if (currency.isUndefined() || currency.isNull())
        return u"ل.س"_s;
    const QString text = js::jsStr(currency);
    return text.isEmpty() ? u"ل.س"_s : text;
}

void AdminBook::syncSettingsToServer(const Value &pharmacyId, const Record &settings)
{
    if (pidText(pharmacyId) != pidText(this->pharmacyId))
        return;
    syncSingletonToServer(u"settings"_s, settings);
}

void AdminBook::syncCountersToServer(const Value &pharmacyId, const Record &all)
{
    const QString p = pidText(pharmacyId);
    if (p != pidText(this->pharmacyId))
        return;
    // The underscore keeps ids apart: for pharmacy 1, "12_x" does not start with "1_".
    const QString prefix = p + u'_';
    Record mine;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().isString() && it.key().toString().startsWith(prefix))
            mine.insert(it.key(), it.value());
    syncSingletonToServer(u"counters"_s, mine);
}

// Counters only go up: with 7 here, an incoming 5 is ignored and 9 is taken. A counter missing
// here parses as NaN and takes the incoming number.
void AdminBook::mergeCountersLocally(const Record &incoming)
{
    Operation op(self());
    Record working = readMap(kCounters());
    bool changed = false;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const QString key = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        if (key == "id"_L1)
            continue;
        const double n = js::parseFloatJs(it.value());
        if (std::isnan(n))
            continue;
        const double current = js::parseFloatJs(working.value(key));
        if (std::isnan(current) || n > current) {
            working.insert(key, jn(n));
            changed = true;
        }
    }
    if (changed)
        writeMap(kCounters(), working);
}

void AdminBook::restoreCounters(const Value &pharmacyId, const Record &given)
{
    Operation op(self());
    const QString prefix = pidText(pharmacyId) + u'_';
    Record working = readMap(kCounters());
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (!it.key().isString() || !it.key().toString().startsWith(prefix))
            continue;
        const double incoming = js::parseFloatJs(it.value());
        // A backup value that is no number could only lower a counter or
        // store junk in it: it is left out, as the server merge does.
        if (std::isnan(incoming))
            continue;
        const double current = js::parseFloatJs(working.value(it.key().toString()));
        if (std::isnan(current) || current < incoming)
            working.insert(it.key().toString(), it.value());
    }
    // Written and sent even if no counter rose, so the server also gets those that were already
    // higher here than in the backup.
    writeMap(kCounters(), working);
    syncCountersToServer(pharmacyId, working);
}

} // namespace vamlor::acc
