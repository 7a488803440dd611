// The money's side of the run: the till (movements, corrections, the
// blind close), expenses added, edited and deleted, receipt and payment
// vouchers in pounds and in dollars with their parties, and the dollar's
// rate typed in the settings.

#include "books_run.h"

#include "models/journal/expenses_model.h"
#include "models/journal/vouchers_model.h"
#include "models/settings/rate_model.h"

namespace vamlor::test::books_run {

QString BooksThroughPages::tillMovement()
{
    const QString amount = awkward();
    if (chance(25)) {
        for (const models::TillModel::MovementRow &row : till_.movementRows())
            if (!row.opening && !row.fromSale) {
                const bool edit = chance(50);
                return attempt(edit ? u"till correction"_s : u"till movement delete"_s, [&] {
                           const auto done =
                               edit ? till_.editMovement(till_.openSession()->value("id"_L1), row.movement.value("id"_L1),
                                                         u"out"_s, amount, u"تصحيح"_s, u"سارة"_s)
                                    : till_.deleteMovement(row.movement.value("id"_L1), u"سارة"_s);
                           return Attempt{done.isOk(), done.isOk() ? QString() : done.msg()};
                       }) +
                       (edit ? u" to "_s + amount : QString());
            }
    }
    if (chance(10)) {
        // The blind close with an awkward count, and a new session.
        const QString closed = attempt(u"till close"_s, [&] {
            const auto pinned = till_.closeStart();
            const auto done = pinned ? till_.close(pinned.value().value("id"_L1), amount, QString(), u"سارة"_s)
                                     : acc::OpResult<models::TillModel::CloseOutcome>::refusalOf(pinned);
            return Attempt{done.isOk(), done.isOk() ? QString() : done.msg()};
        });
        const QString opening = awkward();
        return closed + u" counting "_s + amount + u"; "_s + attempt(u"till open"_s, [&] {
                   const auto opened = till_.open(cashierId_, opening, u"سارة"_s);
                   return Attempt{opened.isOk(), opened.isOk() ? QString() : opened.msg()};
               }) +
               u" with "_s + opening;
    }
    const QString kind = chance(50) ? u"in"_s : u"out"_s;
    return attempt(u"till movement"_s, [&] {
               const auto added = till_.addMovement(kind, amount, u"نثريات"_s, u"سارة"_s);
               return Attempt{added.isOk(), added.isOk() ? QString() : added.msg()};
           }) +
           u' ' + kind + u' ' + amount;
}

// The expenses page: added with a typed amount (three decimals, below half a
// cent), edited to another day and amount, or deleted.
QString BooksThroughPages::expense()
{
    models::ExpensesModel m(kPosPid);
    const List stored = db().getExpenses(kPosPid);
    const int what = stored.isEmpty() ? 0 : pick(10);
    if (what < 6) {
        m.category = anyOf(models::ExpensesModel::categories());
        m.day = chance(50) ? QString() : recentDay();
        m.amount = awkward();
        m.note = u"فاتورة"_s;
        const QString amount = m.amount;
        const QString day = m.day;
        return attempt(u"expense"_s, [&] {
                   const auto added = m.add();
                   return Attempt{added.isOk(), added.isOk() ? QString() : added.msg()};
               }) +
               u" of %1 on %2"_s.arg(amount, day.isEmpty() ? u"today"_s : day);
    }
    const Value id = stored.at(pick(int(stored.size()))).toMap().value("id"_L1);
    if (what < 9) {
        std::optional<models::ExpensesModel::Draft> draft = m.openEdit(id);
        if (!draft)
            return skipped(u"expense edit"_s, u"gone"_s);
        draft->amount = awkward();
        draft->day = recentDay();
        return attempt(u"expense edit"_s, [&] {
                   const auto saved = m.saveEdit(id, *draft);
                   return Attempt{saved.isOk(), saved.isOk() ? QString() : saved.msg()};
               }) +
               u" %1 to %2 on %3"_s.arg(js::jsStr(id), draft->amount, draft->day);
    }
    return attempt(u"expense delete"_s, [&] {
               const auto removed = m.remove(id);
               return Attempt{removed.isOk(), removed.isOk() ? QString() : removed.msg()};
           }) +
           u' ' + js::jsStr(id);
}

// The vouchers page: a receipt or a payment on each of its accounts, in
// pounds or in dollars at the current rate; or one of them deleted.
QString BooksThroughPages::voucher()
{
    const bool receipt = chance(50);
    models::VouchersModel m(kPosPid, [](Value, QString) { return posNoReservation(); });
    const List stored = receipt ? db().getReceiptVouchers(kPosPid) : db().getPaymentVouchers(kPosPid);
    if (!stored.isEmpty() && chance(15)) {
        const Value id = stored.at(pick(int(stored.size()))).toMap().value("id"_L1);
        return attempt(receipt ? u"receipt voucher delete"_s : u"payment voucher delete"_s, [&] {
                   const auto removed = m.remove(receipt, id);
                   return Attempt{removed.isOk(), removed.isOk() ? QString() : removed.msg()};
               }) +
               u' ' + js::jsStr(id);
    }
    models::VoucherForm &f = m.form(receipt);
    const bool dollars = chance(40);
    f.currency = dollars ? u"USD"_s : u"SYP"_s;
    f.amount = dollars ? anyOf(QStringList{u"1.005"_s, u"0.004"_s, u"12.345"_s, u"0.5"_s, u"3"_s}) : awkward();
    f.account = anyOf(models::VouchersModel::accounts(receipt)).first;
    f.date = recentDay();
    f.note = u"سند"_s;
    QString party;
    if (m.needsParty(receipt)) {
        party = js::jsStr(receipt ? anyOf(customers_) : anyOf(suppliers_));
        m.pickParty(receipt, party);
    }
    const QString what = u" of %1 %2 on %3 to %4%5"_s.arg(f.amount, f.currency, f.account, f.date,
                                                          party.isEmpty() ? QString() : u" for "_s + party);
    return attempt(receipt ? u"receipt voucher"_s : u"payment voucher"_s, [&] {
               const Settled<acc::OpResult<Record>> s = settle(m.save(receipt));
               return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
           }) +
           what;
}

// The dollar moves: the rate typed in the settings page. Payments against
// invoices of an older rate then realise a difference.
QString BooksThroughPages::dollarMoves()
{
    models::RateModel rate(kPosPid);
    const QString typed = anyOf(QStringList{u"14750.37"_s, u"13000"_s, u"15250.5"_s, u"14100"_s});
    return attempt(u"dollar rate"_s, [&] {
               const std::optional<acc::OpResult<QString>> done = rate.typed(typed);
               // The rate already stands: nothing to record.
               if (!done)
                   return Attempt{true, QString()};
               return Attempt{done->isOk(), done->isOk() ? QString() : done->msg()};
           }) +
           u' ' + typed;
}

} // namespace vamlor::test::books_run
