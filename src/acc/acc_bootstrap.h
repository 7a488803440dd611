#pragma once

#include "core/db/local_db.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::acc {

class LocalAccPersistence;

// Ties the accounting store to the rest of the program: wires its local
// persistence, its remote and its hooks, installs the hooks that the session
// code, the API client, the catalogue services (the session token) and the
// updater (saving before an installer runs) call back, loads the books from
// the local database,
// binds the store to the current session and ends a session without losing
// queued writes.
//
// UI thread only. Static members only.
class AccBootstrap
{
public:
    AccBootstrap() = delete;

    // The one persistence of the process.
    static LocalAccPersistence &persistence();

    // Start-up: wiring, hooks and the load of what the counter needs (the
    // stock, the customers, the small collections and both maps). The large
    // collections are read on after it returns, off the interface thread:
    // the books are loading (AccountingDB::booksLoading) until they are in.
    // Database errors of the first part reach the caller; hooks set before
    // them stay set.
    static QCoro::Task<> load();
    // While held, the large collections read are not handed to the books
    // (tests of what happens meanwhile).
    static void holdReadingForTests(bool held);
    // While set, the large collections' side readings begun fail (tests of
    // books that could not be read).
    static void failReadingForTests(bool fails);
    // The stored rows and maps the last load could not read: they were moved
    // to the database's damaged_rows and the rest of the books loaded. The
    // interface tells the user (BooksNotice has the words) and may clear it.
    static QList<db::LocalDb::SetAsideRow> &setAsideAtLoad();
    // Binds the store to the current pharmacy session (or unbinds it).
    static QCoro::Task<> syncSession();
    // Ends the pharmacy session. The pharmacy's local data and token are
    // given up only when everything was sent; otherwise both stay.
    static QCoro::Task<> logout();
    // Local writes and the outbox drain, 8 s at most (before an installer runs).
    static QCoro::Task<> flushForExit();
    // The pharmacy purge (the PharmacyAuth::purgeLocalPharmacy hook).
    static QCoro::Task<> purgeLocalPharmacy(QString pharmacyId);

    // Started, not awaited, each time a signed-in pharmacy is bound: the drug
    // monograph pack refresh of the catalogue services. Skipped while unset.
    static std::function<void()> refreshMonographs;

    // Forgets the staff-session mark (tests).
    static void resetForTests();

private:
    static QCoro::Task<> beforeStaffSession();
    static QCoro::Task<> onStaffSession(QString pharmacyId);
    static QCoro::Task<> syncSessionHook();
    static QCoro::Task<bool> pullChangesHook();
    static QCoro::Task<bool> hydrateHook();
};

} // namespace vamlor::acc
