#pragma once

// The backup file: one pharmacy's books as one JSON object, written to the
// backup folder, to the cloud drive and as a manual download, and read back by
// a restore. It is not the pharmacy data export of the settings page (that is
// AdminBook::exportBackup, a different shape).
//
//   {"app":"vamlor","version":2,"pharmacyId":<as the books hold it, or null>,
//    "exportedAt":"<UTC ISO time>","data":{"zr_acc_stock":"<JSON text>", ...}}
//
// "data" holds every storage key in the table's order, each value the compact
// JSON text of the pharmacy's records (the settings as {"<pid>":{...}} or {},
// the counters of the pharmacy), then the open tickets and the market cart as
// the preference texts themselves, when they exist. Empty while nobody is
// signed in.

#include "acc/op_result.h"
#include "acc/store_core.h"
#include "core/js/json.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::acc {

class BackupFile
{
public:
    static QString invalidFilePrefix() { return QStringLiteral("ملف غير صالح: "); }
    static QString notABackupMessage() { return QStringLiteral("ملف نسخة احتياطية غير صالح"); }
    static QString signInFirstMessage()
    {
        return QStringLiteral("سجّل الدخول بحساب الصيدلية أولاً لاستعادة نسختها الاحتياطية");
    }
    static QString otherPharmacyMessage()
    {
        return QStringLiteral("هذه النسخة الاحتياطية تخص صيدلية أخرى — لا يمكن استعادتها في هذا الحساب");
    }
    // Preference keys whose texts travel in the file, for a pharmacy id text.
    static QString posTicketsKey(const QString &pid) { return QStringLiteral("zr_pos_tickets_") + pid; }
    static QString marketCartKey(const QString &pid) { return QStringLiteral("zr_market_cart_") + pid; }

    // The books as they are at one moment, taken on the interface thread in
    // a step that copies nothing large (the collections are shared); the
    // encoding runs on any thread afterwards while the books move on.
    struct Snapshot
    {
        js::Value pharmacyId; // null while nobody is signed in
        QString exportedAt;
        struct Rows
        {
            QString key;
            StoreCore::FieldsSnapshot rows; // with the pharmacyId field
        };
        QList<Rows> collections;    // in table order, the two maps left out
        QByteArray settingsJson;    // {"<pid>":{...}} or {}
        QByteArray countersJson;
        std::optional<QString> posTickets;
        std::optional<QString> marketCart;

        bool hasPharmacy() const { return !pharmacyId.isNull() && !pharmacyId.isUndefined(); }
    };
    // prefs: the two preference texts of the pharmacy (none when unset).
    static Snapshot take(const StoreCore &books, std::optional<QString> posTickets,
                         std::optional<QString> marketCart);

    // The file's bytes, compact or indented by two spaces (the manual
    // download). Any thread.
    static QByteArray encode(const Snapshot &snapshot, js::JsonFormat format);
    // The file as a value (small books, tests): the same object encode writes.
    static js::Record payload(const Snapshot &snapshot);

    // A file checked whole and ready to be written: this pharmacy's rows per
    // collection (their pharmacyId already set), the settings and counters
    // to merge, the preference texts to write.
    struct Restorable
    {
        struct Rows
        {
            QString key;
            js::List rows;
        };
        QList<Rows> collections;
        std::optional<js::Record> settings;
        std::optional<js::Record> counters;
        std::optional<QString> posTickets;
        std::optional<QString> marketCart;
    };
    // Reads and checks the bytes of a file for the pharmacy (the id as the
    // books hold it; null when nobody is signed in). Any thread. Every entry
    // is decoded and checked before anything can be written, so a refused
    // file changes nothing: the message is complete ("ملف غير صالح: " and
    // the cause).
    static OpResult<Restorable> read(QByteArrayView bytes, const js::Value &pharmacyId);
    // The same for a value already decoded.
    static OpResult<Restorable> check(const js::Value &file, const js::Value &pharmacyId);
};

} // namespace vamlor::acc
