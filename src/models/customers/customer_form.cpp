/*
 * Carries one customer through a dialog: the constructor copies the stored record into plain
 * fields, the caller edits those, and save() builds a fresh record from them for the store.
 * Allergy codes take their own path, from a search answer into the result box and, once picked,
 * into the selection that the record lists. The save is a coroutine, so its flags are what keep a
 * second call out while the first one waits. The static calls at the end serve deletion and hold
 * no form state.
 */
#include "models/customers/customer_form.h"

#include "acc/acc_bootstrap.h"
#include "acc/op_result.h"
#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/search_reply_view.h"
#include "core/api/api_exception.h"
#include "core/format/money.h"
#include "core/js/js_values.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

std::optional<js::Record> CustomerForm::findCustomer(const js::Value &pharmacyId, const js::Value &id)
{
    return findCustomer(acc::partiesBook(), pharmacyId, id);
}

// Walks the pharmacy's customers in the order the books give them and returns the first match, so
// a repeated id yields the earlier customer.
std::optional<js::Record> CustomerForm::findCustomer(const acc::PartiesBook &books, const js::Value &pharmacyId,
                                                     const js::Value &id)
{
    for (const js::Value &v : books.getCustomers(pharmacyId))
        if (js::sameId(CustomerView(v.toMap()).idValue(), id))
            return v.toMap();
    return std::nullopt;
}

// The body reads the members because both parameters have been moved from. An id that matches no
// customer leaves initial_ empty, yet isEdit() stays true since it looks at id_ alone.
CustomerForm::CustomerForm(js::Value pharmacyId, std::optional<js::Value> id)
    : beforeSave(&acc::AccBootstrap::syncSession), pharmacyId_(std::move(pharmacyId)), id_(std::move(id))
{
    if (id_)
        initial_ = findCustomer(pharmacyId_, *id_).value_or(js::Record());
    const CustomerView c(initial_);
    name = c.name();
    phone = c.phone();
    address = c.address();
    email = c.email();
    allergyNote = c.allergiesNote();
    note = c.notes();
    selected_ = c.allergyAtcCodes();
}

QString CustomerForm::title() const
{
    return isEdit() ? u"تعديل عميل"_s : u"إضافة عميل"_s;
}

QString CustomerForm::chipText(const QString &code) const
{
    // names_ is filled by pick() only, so codes loaded from the stored record show as bare codes.
    return names_.value(code, code);
}

void CustomerForm::pick(const AtcResult &result)
{
    // A code already selected is not added twice; picking it just closes the box.
    if (!selected_.contains(result.code)) {
        selected_.append(result.code);
        names_.insert(result.code, result.name);
    }
    results_.reset();
}

void CustomerForm::removeCode(const QString &code)
{
    selected_.removeAll(code);
}

std::optional<int> CustomerForm::beginSearch(const QString &text)
{
    if (text.trimmed().size() < 2) {
        results_.reset();
        return std::nullopt;
    }
    return ++seq_;
}

bool CustomerForm::applyAnswer(int seq, const js::Record &answer)
{
    // With searches 1 and 2 sent, an answer to 1 that arrives late finds seq_ at 2 and is dropped,
    // leaving the box as it was.
    if (seq != seq_)
        return false;
    QList<AtcResult> list;
    for (const js::Value &v : acc::SearchReplyView(answer).results()) {
        if (list.size() == 8)
            break;
        const acc::AtcCodeHitView hit(v.toMap());
        list.append({hit.code(), hit.name()});
    }
    // An answer without hits still opens the box, with an empty list; a closed box is the state
    // without a list.
    results_ = list;
    return true;
}

js::Record CustomerForm::record() const
{
    js::Record r;
    r.insert(CustomerView::kName, name.trimmed());
    r.insert(CustomerView::kPhone, phone.trimmed());
    r.insert(CustomerView::kAddress, address.trimmed());
    r.insert(CustomerView::kEmail, email.trimmed());
    r.insert(CustomerView::kAllergiesNote, allergyNote);
    r.insert(CustomerView::kNotes, note);
    js::List codes;
    for (const QString &c : selected_)
        codes.append(c);
    // The list goes in even when empty, so an edit that removed the last code carries that
    // removal.
    r.insert(CustomerView::kAllergyAtcCodes, codes);
    if (!isEdit())
        r.insert(CustomerView::kPharmacyId, pharmacyId_);
    return r;
}

QString CustomerForm::saveLabel() const
{
    return saving_ ? u"جارٍ الحفظ..."_s : u"💾 حفظ"_s;
}

QCoro::Task<CustomerForm::SaveResult> CustomerForm::save()
{
    // The flag is set below before the first co_await, so a second click during the wait gets
    // Busy. After a queued creation submitted_ stays set and later calls end here too, while a
    // refusal leaves the form free to try again.
    if (saving_ || submitted_)
        co_return SaveResult{Outcome::Busy, {}, std::nullopt};
    if (name.trimmed().isEmpty())
        co_return SaveResult{Outcome::Refused, u"الاسم مطلوب"_s, std::nullopt};
    saving_ = true;
    // Built before anything is awaited: typing during the wait does not alter what is sent.
    const js::Record rec = record();
    SaveResult result;
    try {
        if (beforeSave) {
            QCoro::Task<> syncing = beforeSave();
            co_await syncing;
        }
        acc::PartiesBook &db = acc::partiesBook();
        if (!isEdit()) {
            QCoro::Task<acc::OpResult<js::Record>> adding = db.addCustomer(rec);
            const acc::OpResult<js::Record> stored = co_await adding;
            result = stored ? SaveResult{Outcome::Saved, u"تم الحفظ"_s, stored.value()}
                            : SaveResult{Outcome::Refused, stored.msg(), std::nullopt};
        } else {
            // Prefers the id as the record holds it over the one the caller gave, which serves
            // only when no record was found on opening.
            db.updateCustomer(initial_.isEmpty() ? *id_ : CustomerView(initial_).idValue(), rec);
            // Read again after the update, so the result shows the customer as the books now hold
            // him.
            result = {Outcome::Saved, u"تم الحفظ"_s, findCustomer(pharmacyId_, *id_)};
        }
    } catch (const api::QueuedException &e) {
        // The creation waits in the outbox and reaches the server later: the
        // customer arrives with the next pull. Sending it again would make
        // him twice.
        submitted_ = true;
        result = {Outcome::Queued, e.message(), std::nullopt};
    } catch (...) {
        // A failed session sync lands here as well, so the caller gets a refusal to show instead
        // of an exception.
        result = {Outcome::Refused, acc::refusalMessageOf(std::current_exception()), std::nullopt};
    }
    if (result.outcome == Outcome::Refused && result.message.isEmpty())
        result.message = u"تعذّر حفظ العميل"_s;
    // Both handlers fall through to this line, so a failure cannot leave the form stuck in the
    // saving state.
    saving_ = false;
    co_return result;
}

std::optional<QString> CustomerForm::deleteRefusal(double debt)
{
    // Zero, a negative balance and NaN all pass; 0.01 is refused. deleteCustomer does not consult
    // this, so the caller asks first, with the figure from debtOf.
    if (!(debt > 0))
        return std::nullopt;
    return u"لا يمكن حذف هذا العميل — عليه رصيد آجل قائم ("_s + format::money(js::Value(debt))
        + u"). سدّد الرصيد أو صفّره أولاً."_s;
}

double CustomerForm::debtOf(const js::Value &pharmacyId, const js::Value &id)
{
    return acc::partiesBook().customerDebt(pharmacyId, id);
}

acc::OpResult<> CustomerForm::deleteCustomer(const js::Value &id)
{
    return acc::refusingOnError([&id] { acc::partiesBook().deleteCustomer(id); });
}

QString CustomerForm::deleteQuestion()
{
    return u"حذف هذا العميل؟"_s;
}

} // namespace vamlor::models
