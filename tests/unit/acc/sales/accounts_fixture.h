/*
 * Gives the account tests their seed records, a scripted server and a store with a fixed clock.
 * The builders return plain records that reach the store when a test passes them to add(), so a
 * test can still change one before that. Documents and journal entries are seeded apart: add()
 * puts a sale, return or voucher into its collection and posts nothing, and a test that needs the
 * posting adds it with postTwoLineEntry() or postReturnEntry(). FakeCustomerRemote notes a call
 * before it answers or throws, and takes part once a test binds it to the store.
 */
#pragma once

#include "acc/acc_remote.h"
#include "acc/accounting_db.h"
#include "core/api/api_exception.h"
#include "core/js/js_values.h"
#include "support/acc_store_test.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace vamlor::test::accounts {

using js::List;
using js::Record;
using js::Value;
using namespace accstore;

inline const Value kPid{7};

// ISO text (UTC with "Z") of a local wall time in March 2026.
inline QString day(int d, int h = 10, int mi = 0)
{
    // With the default hour, two records of one day carry the same text, so the order of their
    // rows falls to the code under test.
    return localIso(2026, 3, d, h, mi);
}

inline Record with(Record base, const Record &over)
{
    // A key present in both takes its value from `over`. The base came by value, so the caller's
    // record stays as it was: with(sale, {"pharmacyId":8}) gives a changed copy.
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

inline Record line(const char *account, double debit, double credit)
{
    // Tests compare these lines with posted ones, so the keys and the jn() form of the amounts
    // must match what the store writes.
    Record l;
    l.insert(QStringLiteral("account"), QString::fromLatin1(account));
    l.insert(QStringLiteral("debit"), acc::jn(debit));
    l.insert(QStringLiteral("credit"), acc::jn(credit));
    return l;
}

// The customer calls of the server, recorded; each answers as scripted.
class FakeCustomerRemote final : public acc::AccRemote
{
public:
    // Ok returns the scripted answer, Queued throws QueuedException and Refused throws
    // ApiException with status 422.
    enum class Outcome { Ok, Queued, Refused };
    Outcome outcome = Outcome::Ok;
    Value createAnswer;
    QList<Record> created;
    QList<std::pair<QString, Record>> updated;
    QStringList deleted;

    QCoro::Task<Value> createCustomer(Record body) override
    {
        // Noted before fail() can throw, so a test can still count a call that was queued or
        // refused. The exception leaves through the task and reaches whoever awaits it.
        created.append(body);
        fail();
        co_return createAnswer;
    }
    QCoro::Task<> updateCustomer(QString id, Record changes) override
    {
        updated.append({id, changes});
        fail();
        co_return;
    }
    QCoro::Task<> deleteCustomer(QString id) override
    {
        deleted.append(id);
        fail();
        co_return;
    }

    // These calls answer at once with nothing found, and the password check says no.
    QCoro::Task<Record> changes(qint64) override { co_return Record(); }
    QCoro::Task<QList<Record>> pharmacyDataList(QString) override { co_return QList<Record>(); }
    QCoro::Task<std::pair<QList<Record>, int>> listCustomersPage(int) override
    {
        co_return std::pair<QList<Record>, int>{};
    }
    QCoro::Task<std::optional<QString>> deviceCode(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> nextCounter(QString, qint64) override { co_return std::nullopt; }
    QCoro::Task<bool> verifyTillPassword(QString) override { co_return false; }

private:
    void fail() const
    {
        if (outcome == Outcome::Queued)
            throw api::QueuedException(QStringLiteral("queued"));
        if (outcome == Outcome::Refused)
            throw api::ApiException(QStringLiteral("refused"), 422, Value(), false);
    }
};

// Prepending means the record added last is read first. Tests of stored order rely on this.
inline void add(const QString &key, const Record &record) { db().accPrepend(key, record); }

inline void setRate(double rate)
{
    Record patch;
    patch.insert(QStringLiteral("usdRate"), rate);
    db().saveSettings(kPid, patch);
}

// An invoice of the pharmacy (sale or purchase) with one line.
inline Record invoice(const char *id, const QString &date, double total, double paid, const char *partyField,
                      const Value &party)
{
    Record r;
    r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QString::fromLatin1(partyField), party);
    r.insert(QStringLiteral("date"), date);
    r.insert(QStringLiteral("totalAmount"), acc::jn(total));
    r.insert(QStringLiteral("paidAmount"), acc::jn(paid));
    // One line in `items` is what makes the statement's note for such a sale read as a count of 1.
    r.insert(QStringLiteral("items"), List{rec(R"({"name":"x","qty":1})")});
    return r;
}
inline Record pegged(Record invoice, double rate)
{
    // Changes the copy it was given, so the result has to be passed to add(); pegging after the
    // sale is stored would not reach it.
    invoice.insert(QStringLiteral("pegToUSD"), true);
    invoice.insert(QStringLiteral("exchangeRate"), acc::jn(rate));
    return invoice;
}
// A stored payment as the payment operations store it.
inline Record payment(const char *id, const QString &date, double amount, const char *partyField,
                      const Value &party)
{
    Record r;
    r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QString::fromLatin1(partyField), party);
    r.insert(QStringLiteral("amount"), acc::jn(amount));
    r.insert(QStringLiteral("date"), date);
    return r;
}
inline Record voucher(const char *id, const QString &date, double amount, const char *account,
                      const char *partyField, const Value &party)
{
    // A voucher is a payment record whose amount sits under amountSYP, so the zero `amount` it was
    // built with is taken out again.
    Record r = payment(id, date, 0, partyField, party);
    r.remove(QStringLiteral("amount"));
    r.insert(QStringLiteral("amountSYP"), acc::jn(amount));
    r.insert(QStringLiteral("account"), QString::fromLatin1(account));
    // Entries posted for a voucher refer to this number and not to its id: voucher v1 is posted
    // under V-v1.
    r.insert(QStringLiteral("voucherNo"), QString(QStringLiteral("V-") + QString::fromLatin1(id)));
    return r;
}
// A posted entry of two lines: the amount into `debit`, out of `credit`.
inline void postTwoLineEntry(const char *type, const char *ref, const QString &date, const char *debit,
                             const char *credit, double amount)
{
    Record e;
    e.insert(QStringLiteral("date"), date);
    e.insert(QStringLiteral("ref"), QString::fromLatin1(ref));
    e.insert(QStringLiteral("type"), QString::fromLatin1(type));
    // Both lines carry the same amount, which keeps the entry balanced.
    e.insert(QStringLiteral("lines"), List{line(debit, amount, 0), line(credit, 0, amount)});
    db().postJournalEntry(kPid, e);
}
// A return's posted entry: the whole total to one account.
inline void postReturnEntry(const char *type, const char *id, const QString &date, const char *account,
                            const char *other, double total, bool accountIsDebit)
{
    // `other` takes the opposite side. A sales return passes false, so 4020 is debited and the
    // cash or receivables account credited.
    if (accountIsDebit)
        postTwoLineEntry(type, id, date, account, other, total);
    else
        postTwoLineEntry(type, id, date, other, account, total);
}

// The entries of the pharmacy of a type, newest first.
inline List entriesOfType(const char *type)
{
    List out;
    for (const Value &v : db().getJournalEntries(kPid))
        if (v.toMap().value(QStringLiteral("type")) == Value(QString::fromLatin1(type)))
            out.append(v);
    return out;
}

// A clean store of pharmacy 7, a fixed local clock (20 March 2026, 10:00) and
// seeded random numbers. Records are put into the collections directly; the
// helpers build them as the other areas of the store do.
class AccountsTest : public StoreTest<>
{
protected:
    // Because the clock stands still, a time stamped by the store can be compared for equality
    // with acc::nowMs() or acc::iso() read later in the test.
    AccountsTest() : StoreTest(localMs(2026, 3, 20, 10, 0), 4321) {}
};

} // namespace vamlor::test::accounts
