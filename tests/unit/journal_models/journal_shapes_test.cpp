// The journal holds what the server sent as well as what the store posted:
// a pharmacy filed under a text id, codes and references stored as numbers,
// a date in epoch milliseconds, an amount written as text, Latin capitals.
// The register and the trial balance read each entry off its stored bytes;
// every shape must be kept, searched and summed as its decoded value reads.

#include "journal_fixture.h"

#include "acc/journal_book.h"
#include "acc/views/trial_balance_view.h"
#include "models/journal/journal_register.h"

#include <QMap>

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using models::JournalRegister;
using namespace Qt::StringLiterals;

const Value kTextPid(u"ph7"_s);

Record shapedLine(const Value &account, const Value &debit, const Value &credit)
{
    Record l;
    l.insert("account"_L1, account);
    // An amount left out is not stored at all.
    if (!debit.isUndefined())
        l.insert("debit"_L1, debit);
    if (!credit.isUndefined())
        l.insert("credit"_L1, credit);
    return l;
}

void putShaped(const Value &pid, const Value &date, const QString &type, const Value &ref, const QString &text,
               const List &lines)
{
    static int n = 0;
    Record e;
    e.insert("id"_L1, u"shaped%1"_s.arg(++n));
    e.insert("pharmacyId"_L1, pid);
    e.insert("date"_L1, date);
    e.insert("type"_L1, type);
    e.insert("ref"_L1, ref);
    e.insert("description"_L1, text);
    e.insert("lines"_L1, lines);
    db().accPrepend(AccountingDB::kJournal(), e);
}

class StoredShapes : public JournalTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        // A sale dated in epoch ms, its cash code a number and its debit a
        // text; an expense as the store writes it; a sale of the pharmacy
        // "7", which is not pharmacy 7.
        putShaped(kTextPid, Value(localMs(2026, 3, 2, 9)), u"sale"_s, Value(1234), u"Cash SALE"_s,
                  {shapedLine(Value(1010), Value(u"50.5 ل.س"_s), Value(0)),
                   shapedLine(Value(u"4010"_s), Value(0), Value(50.5))});
        putShaped(kTextPid, Value(localIso(2026, 3, 3, 10)), u"expense"_s, Value(u"EX-2"_s), u"مصروف"_s,
                  {shapedLine(Value(u"5020"_s), Value(20), Value()), shapedLine(Value(u"1010"_s), Value(), Value(20))});
        putShaped(Value(u"7"_s), Value(localIso(2026, 3, 3, 11)), u"sale"_s, Value(u"S-9"_s), u"بيع"_s,
                  {shapedLine(Value(u"1010"_s), Value(999), Value(0)), shapedLine(Value(u"4010"_s), Value(0), Value(999))});
    }
};

TEST_F(StoredShapes, TheRegisterKeepsSearchesAndTotalsEveryShape)
{
    struct Case
    {
        const char *name;
        QString type;
        QString query;
        qint64 count;
        double debit;
    };
    const QString cash = acc::JournalBook::accountName(u"1010"_s);
    for (const Case &c : {Case{"everything", {}, {}, 2, 70.5}, Case{"capitals_by_lower_case", {}, u"cash"_s, 1, 50.5},
                          Case{"type", u"sale"_s, {}, 1, 50.5}, Case{"a_reference_stored_as_a_number", {}, u"1234"_s, 1, 50.5},
                          Case{"upper_case_reference", {}, u"ex-2"_s, 1, 20},
                          Case{"the_cash_account_stored_as_number_and_text", {}, cash, 2, 70.5},
                          Case{"a_type_that_no_entry_has", u"purchase"_s, {}, 0, 0}}) {
        JournalRegister reg(kTextPid);
        reg.type = c.type;
        JournalRegister::Totals totals;
        const js::List kept = reg.kept(c.query, &totals);
        EXPECT_EQ(totals.count, c.count) << c.name;
        EXPECT_EQ(kept.size(), c.count) << c.name;
        EXPECT_DOUBLE_EQ(totals.debit, c.debit) << c.name;
    }
    // Pharmacy 7 has none of them: "7" is another pharmacy's id.
    JournalRegister::Totals totals;
    JournalRegister(kPid).kept(QString(), &totals);
    EXPECT_EQ(totals.count, 0);
}

TEST_F(StoredShapes, TheTrialBalanceSumsACodeStoredAsNumberOrText)
{
    const auto rowsOf = [](const Value &to) {
        QMap<QString, std::pair<double, double>> out;
        for (const acc::TrialBalanceRowView &r : acc::TrialBalanceView(db().trialBalance(kTextPid, to)).rows())
            out.insert(r.code(), {r.debit(), r.credit()});
        return out;
    };
    using Sums = std::pair<double, double>;
    EXPECT_EQ(rowsOf(Value()), (QMap<QString, Sums>{{u"1010"_s, {50.5, 20}},
                                                    {u"4010"_s, {0, 50.5}},
                                                    {u"5020"_s, {20, 0}}}));
    // The day of the sale dated in epoch ms, not the next.
    EXPECT_EQ(rowsOf(Value(u"2026-03-02"_s)), (QMap<QString, Sums>{{u"1010"_s, {50.5, 0}}, {u"4010"_s, {0, 50.5}}}));
    EXPECT_TRUE(acc::TrialBalanceView(db().trialBalance(kPid)).rows().isEmpty());
}

} // namespace
