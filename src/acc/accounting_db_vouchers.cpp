/*
 * Adds and deletes receipt and payment vouchers, keeping each stored record and its journal
 * posting in step. The public methods pick a VoucherKind and pass it to shared helpers, so the two
 * kinds differ only in that data and in which side cash takes. Adding goes from the amount check
 * through line building, numbering and storing to posting. Deleting drops the record first and
 * then reverses the posting, which it finds by pharmacy, voucher number and journal type.
 */
#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

#include <optional>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// What distinguishes the two kinds of voucher; the rest of their handling is
// shared.
struct VoucherKind {
    QString key;
    QString idPrefix;
    QString kind; // numbering kind
    QLatin1StringView defaultAccount;
    // Written on the posting and matched again on delete, so changing it would leave earlier
    // postings unmatched by the reversal.
    QString journalType;
    QString label;
    bool receipt;
};

VoucherKind receiptKind()
{
    // The values are positional and must follow the field order of VoucherKind.
    return {AccountingDB::kReceiptVouchers(), u"rv"_s, u"receipt"_s, "OTHER_INCOME"_L1, u"receipt_voucher"_s,
            u"سند قبض"_s, true};
}

VoucherKind paymentKind()
{
    return {AccountingDB::kPaymentVouchers(), u"pv"_s, u"payment"_s, "OTHER_EXPENSE"_L1, u"payment_voucher"_s,
            u"سند صرف"_s, false};
}

js::List voucherLines(const VoucherKind &k, const QString &account, double amount)
{
    const QString cash = AccountingDB::acc("CASH"_L1);
    js::List lines;
    // Cash takes the first amount column on a receipt and the second on a payment: a receipt of
    // 250 gives cash (250, 0) and the account (0, 250), so the two lines balance either way.
    if (k.receipt) {
        lines.append(journalLine(cash, amount, 0));
        lines.append(journalLine(account, 0, amount));
    } else {
        lines.append(journalLine(account, amount, 0));
        lines.append(journalLine(cash, 0, amount));
    }
    return lines;
}

// Stores the voucher with its amount in cents and posts that amount: a
// party's balance reads the record, its ledger account the posting, and the
// two agree to the cent.
js::Record addVoucher(AccountingDB &db, const VoucherKind &k, js::Record voucher, double amount)
{
    const js::Value pid = voucher.value("pharmacyId"_L1);
    const js::Value accountValue = voucher.value("account"_L1);
    // The record keeps the caller's account (or none); the default only
    // decides the journal line.
    const QString account = given(accountValue) ? js::jsStr(accountValue) : AccountingDB::acc(k.defaultAccount);
    const js::List lines = voucherLines(k, account, amount);
    // Checked before the number is taken and anything is stored.
    AccountingDB::checkJournalLines(lines);

    voucher.insert("id"_L1, acc::newId(k.idPrefix));
    if (!given(voucher.value("date"_L1)))
        voucher.insert("date"_L1, acc::iso());
    // A number the caller supplies is kept and the counter is not advanced.
    if (!given(voucher.value("voucherNo"_L1)))
        voucher.insert("voucherNo"_L1, db.nextVoucherNumber(pid, k.kind));
    voucher.insert("amountSYP"_L1, acc::jn(amount));
    double rate = js::pf(voucher.value("exchangeRate"_L1));
    // A rate of 0 counts as not given; the stored rate can still be 0 when the pharmacy has none
    // set.
    if (rate == 0)
        rate = db.getCurrentRate(pid);
    voucher.insert("exchangeRate"_L1, acc::jn(rate));

    db.accPrepend(k.key, acc::cloneRecord(voucher));

    const js::Value voucherNo = voucher.value("voucherNo"_L1);
    QString description = k.label + " #"_L1 + js::jsStr(voucherNo);
    // Absent parts are skipped with their dash: number 12 with a party and no note gives the
    // label, "#12", a dash and the party.
    for (QLatin1StringView extra : {"partyName"_L1, "note"_L1}) {
        const js::Value v = voucher.value(extra);
        if (given(v))
            description += u" — "_s + js::jsStr(v);
    }
    // Uses the same number and type that deleteVoucher later looks up.
    db.postJournalEntry(pid,
                        journalEntry(voucher.value("date"_L1), voucherNo, k.journalType, description, lines));
    return voucher;
}

OpResult<js::Record> addVoucherOf(AccountingDB &db, const VoucherKind &k, js::Record voucher)
{
    const std::optional<double> amount = centsAboveZero(js::pf(voucher.value("amountSYP"_L1)));
    if (!amount)
        return OpResult<js::Record>::refused(JournalBook::amountMessage());
    // Opened only once the amount is accepted, so a refusal takes no number and writes nothing; it
    // then spans numbering, storing and posting.
    StoreCore::Operation op(db);
    return OpResult<js::Record>::ok(addVoucher(db, k, std::move(voucher), *amount));
}

void deleteVoucher(AccountingDB &db, const VoucherKind &k, const js::Value &id)
{
    const js::List list = db.accReadAll(k.key);
    std::optional<js::Record> found;
    js::List kept;
    for (const js::Value &v : list) {
        if (v.toMap().value("id"_L1) == id) {
            if (!found)
                found = v.toMap();
            continue;
        }
        kept.append(v);
    }
    db.accWriteAll(k.key, kept);
    // An unknown id leaves the list's contents as they were and reverses nothing.
    if (found)
        db.reverseJournalByRef(found->value("pharmacyId"_L1), found->value("voucherNo"_L1), k.journalType);
}

} // namespace

OpResult<AccountingDB::Record> JournalBook::addReceiptVoucher(Record voucher)
{
    return addVoucherOf(self(), receiptKind(), std::move(voucher));
}

OpResult<AccountingDB::Record> JournalBook::addPaymentVoucher(Record voucher)
{
    return addVoucherOf(self(), paymentKind(), std::move(voucher));
}

void JournalBook::deleteReceiptVoucher(const Value &id)
{
    // Holds the removal and the reversal in one operation.
    Operation op(self());
    deleteVoucher(self(), receiptKind(), id);
}

void JournalBook::deletePaymentVoucher(const Value &id)
{
    Operation op(self());
    deleteVoucher(self(), paymentKind(), id);
}

} // namespace vamlor::acc
