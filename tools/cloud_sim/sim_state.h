#pragma once

#include "core/js/value.h"
#include "sim_warehouse.h"
#include "sim_market.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::cloudsim {

// Everything the stand-in server remembers, in memory only. Guarded by the
// server's one state mutex; nothing here locks by itself.
struct SimState {
    struct Session {
        enum class Kind { Owner, Staff, WarehouseStaff };
        Kind kind = Kind::Owner;
        QString pharmacyId;  // empty for warehouse staff
        QString staffId;     // the users record of a staff session, or the warehouse staff id
        QString deviceId;
    };

    // One stored record of a pharmacy-data collection. `version` counts the
    // writes the record has seen (1 after its first upload).
    struct Entry {
        js::Record data;
        qint64 version = 0;
        qint64 seq = 0;      // change-log position of its last write
        QString deviceId;    // the device whose request wrote it last
    };

    struct Collection {
        QStringList order;   // ids in order of first upload
        QHash<QString, Entry> byId;
    };

    struct Pharmacy {
        QString id;
        js::Record profile;  // the "pharmacy" object of login answers
        QString username;
        QString phone;
        QString passwordSalt;
        QString passwordHash; // sha256 of salt ":" password, lower-case hex
        bool approved = true;
        QHash<QString, Collection> data;
        QHash<QString, qint64> counters;       // shared document counters
        QHash<QString, QString> deviceCodes;   // device id -> "D<n>"
        int nextDeviceNo = 1;
        QList<js::Record> customers;           // in order of creation
        QList<js::Record> einvoices;
        QList<js::Record> materialRequests;
        QList<js::Record> issueReports;
        QList<js::Record> notifications;
    };

    struct WarehouseStaff {
        QString id;
        QString username;
        QString passwordSalt;
        QString passwordHash;
        js::Record profile;  // id, name, role
    };

    // One write of the change feed; the feed tells the record's state now,
    // so only the position, entity and id are kept.
    struct Change {
        qint64 seq = 0;
        QString pharmacyId;
        QString entity;
        QString id;
    };

    // The first answer to an idempotency key, replayed to repeats.
    struct Remembered {
        QString pharmacyId;
        int status = 200;
        QByteArray body;
        QByteArray contentType;
    };

    QHash<QString, Pharmacy> pharmacies;
    QHash<QString, Session> sessions;      // token -> session
    QList<WarehouseStaff> warehouseStaff;

    QList<Change> changes;
    qint64 cursor = 0;         // the last change-log position handed out
    qint64 changeFloor = 0;    // cursors below this one can no longer be served

    QHash<QString, Remembered> idempotency;

    qint64 nextPharmacyId = 101;
    qint64 nextCustomerId = 1;
    qint64 nextMaterialId = 5000;
    qint64 nextCategoryId = 100;
    qint64 nextMiscId = 1;
    bool registrationNeedsApproval = false;

    QList<js::Record> materials;
    QList<js::Record> drugTree;     // top-level category nodes of type "drug"
    QList<js::Record> nonDrugTree;  // and of type "non_drug"
    QList<js::Record> atcSubstances;
    QList<js::Record> interactions; // {atc_a, atc_b, severity, severity_ar, description_ar}
    // The drug monograph pack: its announced version (undefined: 404) and
    // the monographs it holds; packBytes, when set, is served in place of
    // the gzip of those monographs.
    js::Value monographVersion;
    js::List monographs;
    std::optional<QByteArray> monographPackBytes;

    js::Value exchangeRate;
    js::Value desktopRelease;
    js::Value announcement;
    js::Value loginPopup;
    js::Record contact;
    QList<js::Record> onDutyCities;
    QHash<QString, js::Record> onDutyReplies; // slug -> phase, roster, next
    WarehouseSim warehouse;
    SimMarket market;
};

} // namespace vamlor::cloudsim
