/*
 * Builds the rows and tiles of the suppliers page and applies the rules of its add, edit and
 * delete dialogs. Names and contacts come straight from the parties book, while purchase counts
 * and debts come from the figures kept by SupplierFigures. A page asks figuresKept() first and
 * shows names() while the answer is no; after that rows() joins the figures to the same list, and
 * tiles() sums the rows it is given. save() and remove() look at the books again before writing,
 * because a dialog may have been open for a while.
 */
#include "models/suppliers/suppliers_model.h"

#include "acc/parties_book.h"
#include "acc/views/supplier_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/suppliers/supplier_figures.h"


namespace vamlor::models {

using namespace Qt::StringLiterals;

QString SuppliersModel::vanishedMessage()
{
    return u"لم يعد هذا المورّد موجودًا — ربما حُذف من جهاز آخر"_s;
}

bool SuppliersModel::figuresKept(bool read) const
{
    return SupplierFigures::instance().keptBooks(pid_, read) != nullptr;
}

QString SuppliersModel::loadingText()
{
    return u"جارٍ التحميل..."_s;
}

QList<SuppliersModel::Row> SuppliersModel::names(const QString &search) const
{
    const QString q = search.toLower();
    QList<Row> out;
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_)) {
        const acc::SupplierView s(v.toMap());
        // The search looks in the given name, while the row shows name(); contact and phone are
        // not searched.
        if (!q.isEmpty() && !s.givenName().toLower().contains(q))
            continue;
        Row r;
        r.id = s.idValue();
        r.name = s.name();
        r.contact = s.givenContactPerson();
        r.phone = s.givenPhone();
        out.append(r);
    }
    return out;
}

QList<SuppliersModel::Row> SuppliersModel::rows(const QString &search) const
{
    // The figures are kept between builds and follow the books' changes: a
    // keystroke reads no purchase.
    const std::shared_ptr<const SupplierBooks> books = SupplierFigures::instance().books(pid_);
    // The shared pointer taken above keeps one set of figures alive for the whole loop, so all
    // rows come from the same state.
    QList<Row> out = names(search);
    for (Row &r : out) {
        const SupplierFigure f = books->of(r.id);
        r.purchases = f.purchases;
        r.totalPurchases = f.total;
        r.owed = f.owed;
    }
    return out;
}

SuppliersModel::Tiles SuppliersModel::tiles(const QList<Row> &rows) const
{
    Tiles t;
    t.count = int(rows.size());
    // Both counts are the number of rows passed in, and the debt is their sum, so a searched list
    // gives the tiles of that search. Rows from names() would give a debt of 0.
    t.active = t.count;
    for (const Row &r : rows)
        t.owed += r.owed;
    const QDate today = platform::Clock::instance().nowLocal().date();
    // Unlike the other tiles this one covers the whole pharmacy, whatever rows were passed. The
    // month is that of the local clock.
    t.purchasesThisMonth = SupplierFigures::instance().books(pid_)->purchasesIn(today.year(), today.month());
    return t;
}

bool SuppliersModel::exists(const js::Value &id) const
{
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_))
        if (acc::SupplierView(v.toMap()).idValue() == id)
            return true;
    return false;
}

SuppliersModel::Form SuppliersModel::formOf(const js::Value &id) const
{
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_)) {
        const acc::SupplierView s(v.toMap());
        if (s.idValue() != id)
            continue;
        return {s.givenName(), s.givenContactPerson(), s.givenPhone(), s.givenAddress()};
    }
    return {};
}

acc::OpResult<> SuppliersModel::save(const std::optional<js::Value> &id, const Form &form) const
{
    js::Record fields;
    fields.insert(acc::SupplierView::kName, js::jsTrim(form.name));
    fields.insert(acc::SupplierView::kContactPerson, js::jsTrim(form.contactPerson));
    fields.insert(acc::SupplierView::kPhone, js::jsTrim(form.phone));
    fields.insert(acc::SupplierView::kAddress, js::jsTrim(form.address));
    // The trimmed name is tested, so a name made of blanks is refused as well.
    if (js::jsTrim(form.name).isEmpty())
        return acc::OpResult<>::refused(u"اسم المورد مطلوب"_s);
    // Tested for edits only, as a new supplier has no id to look up.
    if (id && !exists(*id))
        return acc::OpResult<>::refused(vanishedMessage());
    const js::Value pid = pid_;
    return acc::refusingOnError([&] {
        acc::PartiesBook &db = acc::partiesBook();
        if (!id) {
            // The pharmacy id is added for a new supplier only; an edit hands over just the four
            // form fields.
            js::Record added = fields;
            added.insert("pharmacyId"_L1, pid);
            db.addSupplier(added);
        } else {
            db.updateSupplier(*id, fields);
        }
    });
}

acc::OpResult<> SuppliersModel::checkDelete(const js::Value &id) const
{
    const double owed = acc::partiesBook().supplierOwedAmount(pid_, id);
    // There is no tolerance here as there is in the payment check: an amount above zero blocks the
    // delete, zero or less lets it through.
    if (owed > 0)
        return acc::OpResult<>::refused(u"لا يمكن حذف هذا المورّد — له رصيد آجل مستحق ("_s +
                                        format::money(js::Value(owed)) + u"). سدّد الرصيد أولاً."_s);
    return acc::OpResult<>::ok();
}

acc::OpResult<> SuppliersModel::remove(const js::Value &id) const
{
    // The debt is checked again although the page has already asked, since a purchase may have
    // been posted while the question was open.
    const acc::OpResult<> allowed = checkDelete(id);
    if (!allowed)
        return allowed;
    if (!exists(id))
        return acc::OpResult<>::refused(vanishedMessage());
    return acc::refusingOnError([&] { acc::partiesBook().deleteSupplier(id); });
}

} // namespace vamlor::models
