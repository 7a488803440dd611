/*
 * Reads and changes a pharmacy's general settings, categories, till password and branches through
 * the shared admin book. The model caches nothing but the pharmacy id and the staff check, so each
 * read shows the books as they are at that moment. Changes ask access() first, then check the
 * input, then write inside acc::refusingOnError, whose result tells the page whether the write was
 * taken. Saving the general section also switches the currency symbol used for formatting.
 */
#include "models/settings/settings_model.h"

#include "acc/admin_book.h"
#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/views/branch_view.h"
#include "acc/views/settings_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "core/js/record_numbers.h"
#include "models/kit/number_reader.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;
using acc::SettingsView;

SettingsModel::SettingsModel(js::Value pharmacyId, StaffAtControls staffAtControls)
    : pid_(std::move(pharmacyId)), staffAtControls_(std::move(staffAtControls))
{
}

QString SettingsModel::ownerOnlyMessage()
{
    return u"الإعدادات للمالك فقط — بدّل إلى المالك من زر \"🔑 المالك / 👤 الموظف\" أولاً"_s;
}

// The staff check runs at every call, so a switch of user while the page is open takes effect on
// the next action. Without a staff check given, access is granted.
OpResult<> SettingsModel::access() const
{
    if (staffAtControls_ && staffAtControls_())
        return OpResult<>::refused(ownerOnlyMessage());
    return OpResult<>::ok();
}

const QList<SettingsModel::Currency> &SettingsModel::currencies()
{
    // Built once on first use and kept for the program's life, which is why handing out a
    // reference is sound. The list's order is the order offered to the user.
    static const QList<Currency> list{{u"ل.س"_s, u"ل.س ليرة سورية"_s},
                                      {u"﷼"_s, u"﷼ ريال سعودي"_s},
                                      {u"$"_s, u"$ دولار"_s},
                                      {u"€"_s, u"€ يورو"_s}};
    return list;
}

QString SettingsModel::defaultCurrency()
{
    return u"ل.س"_s;
}

// Matches the stored text exactly: "$" gives "$", while "USD" is not in the list and gives the
// default "ل.س".
QString SettingsModel::shownCurrency(const QString &currency)
{
    for (const Currency &c : currencies())
        if (c.value == currency)
            return currency;
    return defaultCurrency();
}

// Fields stay optional so that the form can tell a value the settings lack from one it should
// show.
SettingsModel::General SettingsModel::general() const
{
    const SettingsView s(acc::adminBook().getSettings(pid_));
    General g;
    g.name = s.textIfGiven(SettingsView::kName);
    g.taxNo = s.textIfGiven(SettingsView::kTaxNo);
    g.address = s.textIfGiven(SettingsView::kAddress);
    g.license = s.textIfGiven(SettingsView::kLicense);
    g.phone = s.textIfGiven(SettingsView::kPhone);
    g.email = s.textIfGiven(SettingsView::kEmail);
    g.currency = s.textIfGiven(SettingsView::kCurrency);
    g.taxRate = s.textIfGiven(SettingsView::kTaxRate);
    return g;
}

js::Value SettingsModel::vatRateOf(const QString &text)
{
    // An infinite rate would make every tax figure it touches nonsense and
    // cannot travel in JSON: it is read like any text that is no number.
    return js::jn(NumberReader::read(text, 0).value_or(0));
}

OpResult<> SettingsModel::saveGeneral(const GeneralInput &in) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return allowed;
    // All eight keys go into one patch and one save, so there is a single result to report. The
    // texts are stored as typed; the tax rate alone is converted, which is why a stored rate can
    // differ from the text in the form.
    js::Record patch;
    patch.insert(SettingsView::kName, in.name);
    patch.insert(SettingsView::kTaxNo, in.taxNo);
    patch.insert(SettingsView::kAddress, in.address);
    patch.insert(SettingsView::kLicense, in.license);
    patch.insert(SettingsView::kPhone, in.phone);
    patch.insert(SettingsView::kEmail, in.email);
    patch.insert(SettingsView::kCurrency, in.currency);
    patch.insert(SettingsView::kTaxRate, vatRateOf(in.taxRate));
    const OpResult<> saved = acc::refusingOnError([&] { acc::adminBook().saveSettings(pid_, patch); });
    // The symbol is shared by the whole program, so it changes only once the save has succeeded;
    // otherwise amounts would show a currency the settings do not hold.
    if (saved)
        format::setCurrentCurrencySymbol(in.currency);
    return saved;
}

QString SettingsModel::storedCurrencySymbol() const
{
    return acc::adminBook().currencySymbolFor(pid_);
}

QStringList SettingsModel::categories() const
{
    return acc::adminBook().getCategories(pid_);
}

QString SettingsModel::emptyCategoryMessage()
{
    return u"أدخل اسم التصنيف"_s;
}

OpResult<> SettingsModel::addCategory(const QString &name) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return allowed;
    // Trimming comes before the empty check, so a name of spaces alone is refused and " x " is
    // stored as "x".
    const QString trimmed = js::jsTrim(name);
    if (trimmed.isEmpty())
        return OpResult<>::refused(emptyCategoryMessage());
    return acc::refusingOnError([&] { acc::adminBook().addCategory(pid_, trimmed); });
}

bool SettingsModel::hasTillPassword() const
{
    return acc::adminBook().hasTillPassword(pid_);
}

QString SettingsModel::tillPasswordLine(bool set)
{
    return set ? u"🔒 مفعّلة حاليًا"_s : u"غير مفعّلة — أي موظف يمكنه فتح/إغلاق الجلسة بلا كلمة مرور"_s;
}

// The password is passed on untrimmed, so spaces count as part of it and a text of spaces alone
// enables it. Only the truly empty text gives the "disabled" message.
OpResult<QString> SettingsModel::saveTillPassword(const QString &password) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return OpResult<QString>::refusalOf(allowed);
    js::Record patch;
    patch.insert(SettingsView::kTillPassword, password);
    const OpResult<> saved = acc::refusingOnError([&] { acc::adminBook().saveSettings(pid_, patch); });
    if (!saved)
        return OpResult<QString>::refusalOf(saved);
    return OpResult<QString>::ok(password.isEmpty() ? u"تم تعطيل كلمة مرور الجلسة"_s
                                                    : u"تم تفعيل كلمة مرور الجلسة"_s);
}

QList<SettingsModel::BranchRow> SettingsModel::branches() const
{
    QList<BranchRow> rows;
    for (const js::Value &v : acc::adminBook().getBranches(pid_)) {
        if (!v.isMap())
            continue;
        const acc::BranchView branch(v.toMap());
        const QString address = branch.address();
        // The number comes from the rows kept so far, not from the position in the stored list, so
        // a skipped entry leaves no gap: a map, a non-map and a map give rows 1 and 2.
        rows.append({QString::number(rows.size() + 1), branch.name(), address.isEmpty() ? u"—"_s : address});
    }
    return rows;
}

QString SettingsModel::branchNameRequiredMessage()
{
    return u"اسم الفرع مطلوب"_s;
}

// Only the name is required. An address of spaces is trimmed to an empty text before it goes to
// the store, and branches() shows an empty address as a dash.
OpResult<> SettingsModel::addBranch(const QString &name, const QString &address) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return allowed;
    const QString trimmed = js::jsTrim(name);
    if (trimmed.isEmpty())
        return OpResult<>::refused(branchNameRequiredMessage());
    return acc::refusingOnError(
        [&] { acc::adminBook().addBranch(pid_, trimmed, js::Value(js::jsTrim(address))); });
}

// Tells the page whether to read again. A section that starts reading another collection must add
// its key here, or the page would miss changes to it.
bool SettingsModel::concerns(const acc::BooksChange &change)
{
    return change.settings || change.touches(acc::CollectionKeys::kCategories()) ||
           change.touches(acc::CollectionKeys::kBranches());
}

} // namespace vamlor::models
