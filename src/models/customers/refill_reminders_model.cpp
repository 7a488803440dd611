/*
 * Lists, counts and changes the refill reminders of one pharmacy and builds the WhatsApp link a
 * reminder is sent by. The model keeps no rows of its own: each listing asks the books again.
 * reminders() filters and then sorts, while send() goes through chatUrl() and the caller's open
 * function before it marks anything. A reminder added by hand passes canAddManual() and the
 * customer picker, and addManual() then checks the fields and builds a record that belongs to no
 * sale.
 */
#include "models/customers/refill_reminders_model.h"

#include "acc/admin_book.h"
#include "acc/parties_book.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "acc/views/customer_view.h"
#include "acc/views/reminder_view.h"
#include "acc/views/stock_item_view.h"
#include "core/files/whatsapp.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QUrlQuery>

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;
using acc::ReminderView;

RefillRemindersModel::RefillRemindersModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

QList<StatTile> RefillRemindersModel::tiles() const
{
    const acc::SalesBook &db = acc::salesBook();
    const js::List all = db.getRefillReminders(pharmacyId_);
    qsizetype sent = 0;
    qsizetype dismissed = 0;
    // A reminder of some other status adds to neither counter, so the tiles need not sum to the
    // total. The due figure comes from a query of its own.
    for (const js::Value &v : all) {
        const ReminderView r(v.toMap());
        if (r.hasStatus(u"sent"_s))
            ++sent;
        else if (r.hasStatus(u"dismissed"_s))
            ++dismissed;
    }
    return {
        {0xFF1E88E5, u"💬"_s, u"إجمالي التذكيرات"_s, QString::number(all.size())},
        {0xFFD32F2F, u"⏰"_s, u"مستحقة الآن"_s, QString::number(db.getDueRefillReminders(pharmacyId_).size())},
        {0xFF43A047, u"✅"_s, u"مُرسَلة"_s, QString::number(sent)},
        {0xFF90A4AE, u"🚫"_s, u"متجاهَلة"_s, QString::number(dismissed)},
    };
}

// A reminder has to pass the status, customer, text and date tests in turn; an empty filter lets
// it through, and so does the status "all". The text test is met by either the customer's or the
// item's name, whatever the case.
js::List RefillRemindersModel::reminders(const Filters &f) const
{
    QString from = f.from;
    QString to = f.to;
    // Bounds given the wrong way round are swapped, so the 20th to the 5th of a month means the
    // 5th to the 20th. They are compared as text, which follows the calendar only for
    // year-month-day texts of fixed width.
    if (!from.isEmpty() && !to.isEmpty() && from > to)
        std::swap(from, to);
    // The date getters to test are picked once, before the loop. A dateField that matches none
    // leaves the list empty, and then no reminder passes once a bound is set.
    QList<js::Value (ReminderView::*)() const> fields;
    const bool any = f.dateField == u"any";
    if (any || f.dateField == ReminderView::kReminderDate)
        fields.append(&ReminderView::reminderDate);
    if (any || f.dateField == ReminderView::kSaleDate)
        fields.append(&ReminderView::saleDate);
    if (any || f.dateField == ReminderView::kEndDate)
        fields.append(&ReminderView::endDate);
    const QString q = f.query.toLower();

    js::List kept;
    for (const js::Value &v : acc::salesBook().getRefillReminders(pharmacyId_)) {
        const ReminderView r(v.toMap());
        if (!f.status.isEmpty() && f.status != u"all" && !r.hasStatus(f.status))
            continue;
        if (!f.customerId.isEmpty() && !js::sameId(r.customerId(), js::Value(f.customerId)))
            continue;
        if (!q.isEmpty() && !r.customerName().toLower().contains(q) && !r.itemName().toLower().contains(q))
            continue;
        // One chosen date inside the range is enough, both ends included. With "any" and the range
        // 10th to 15th, a reminder due on the 9th whose supply ends on the 12th is kept through
        // its end date. Without bounds the dates are not looked at, so a reminder without dates
        // stays.
        if (!from.isEmpty() || !to.isEmpty()) {
            bool inside = false;
            for (const auto field : std::as_const(fields)) {
                const js::Value d = (r.*field)();
                // A missing or unreadable date is passed over before dateISO() is asked for its
                // day, and the next chosen date still gets its turn.
                if (!js::present(d) || !js::jsDate(d))
                    continue;
                const QString day = js::dateISO(d);
                if ((from.isEmpty() || day >= from) && (to.isEmpty() || day <= to)) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                continue;
        }
        kept.append(v);
    }
    return acc::sorted(kept, [](const js::Value &a, const js::Value &b) {
        const double ta = js::jsTime(ReminderView(a.toMap()).reminderDate());
        const double tb = js::jsTime(ReminderView(b.toMap()).reminderDate());
        if (std::isnan(ta) || std::isnan(tb) || ta == tb)
            return 0;
        // The earlier reminder date gives -1, which puts the list in ascending order.
        return ta < tb ? -1 : 1;
    });
}

ListBooksRows RefillRemindersModel::booksRows()
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kRefill();
    // The customers are named as well because both customer pickers of this model are filled from
    // them.
    rows.alsoReads = {acc::CollectionKeys::kCustomers()};
    return rows;
}

QList<QPair<QString, QString>> RefillRemindersModel::statusOptions()
{
    return {{u"all"_s, u"الكل"_s}, {u"pending"_s, u"معلّق"_s}, {u"sent"_s, u"مُرسَل"_s}, {u"dismissed"_s, u"متجاهَل"_s}};
}

QList<QPair<QString, QString>> RefillRemindersModel::dateFieldOptions()
{
    return {{u"any"_s, u"أي تاريخ"_s},
            {u"reminderDate"_s, u"تاريخ التذكير"_s},
            {u"saleDate"_s, u"تاريخ البيع"_s},
            {u"endDate"_s, u"تاريخ الانتهاء المتوقع"_s}};
}

QList<QPair<QString, QString>> RefillRemindersModel::customerOptions() const
{
    // The empty id of the first option is what reminders() takes as no customer filter.
    QList<QPair<QString, QString>> out{{QString(), u"كل العملاء"_s}};
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const CustomerView c(v.toMap());
        out.append({c.id(), c.name()});
    }
    return out;
}

// Only a value that really is a string can match a known status; anything else is shown as its own
// text on a gray badge.
QPair<QString, RefillRemindersModel::Badge> RefillRemindersModel::statusBadge(const js::Value &status)
{
    const QString s = js::jsStr(status);
    if (status.isString() && s == u"pending")
        return {u"معلّق"_s, Badge::orange};
    if (status.isString() && s == u"sent")
        return {u"مُرسَل"_s, Badge::green};
    if (status.isString() && s == u"dismissed")
        return {u"متجاهَل"_s, Badge::gray};
    return {s, Badge::gray};
}

// The stock item's present details win over the copies kept in the reminder, provided the item is
// still found and belongs to this pharmacy. Otherwise the reminder's copies are shown.
QString RefillRemindersModel::itemDetails(const js::Record &reminder) const
{
    const ReminderView r(reminder);
    QStringList parts{r.manufacturer(), r.strength(), r.form()};
    if (r.hasStockId()) {
        if (const std::optional<js::Record> found = acc::storeCore().findById(acc::CollectionKeys::kStock(), r.stockId())) {
            const acc::StockItemView item(*found);
            if (item.raw(acc::StockItemView::kPharmacyId) == pharmacyId_)
                parts = {item.manufacturer(), item.strength(), item.form()};
        }
    }
    // In Qt a null QString equals an empty one, so this drops blank parts of both kinds. An empty
    // manufacturer with "500 mg" and "tablet" gives "500 mg · tablet", without a leading dot.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

QString RefillRemindersModel::dayText(const js::Value &date)
{
    return js::present(date) ? js::shortDate(date) : u"—"_s;
}

QString RefillRemindersModel::durationText(const js::Value &days)
{
    return js::present(days) ? js::jsStr(days) + u" يوم"_s : u"—"_s;
}

std::optional<QUrl> RefillRemindersModel::chatUrl(const js::Record &reminder) const
{
    QString digits;
    const ReminderView r(reminder);
    // Only the digits 0 to 9 are kept after normalizing, because a wa.me path takes the bare
    // number without "+", blanks or dashes.
    for (const QChar c : files::normalizePhoneForWhatsapp(r.customerPhoneValue()))
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return std::nullopt;
    // The message is taken from the one composition of the reminder text and
    // put back as a single encoded query component.
    const QUrl composed(files::whatsappReminderLink(
        reminder, acc::adminBook().getSettings(r.pharmacyId())));
    const QString message = QUrlQuery(composed).queryItemValue(u"text"_s, QUrl::FullyDecoded);
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(u"wa.me"_s);
    url.setPath(u"/"_s + digits);
    // The decoded message is encoded again as a whole, so characters such as "&" and "#" stay
    // inside the one value: "A & B" becomes "A%20%26%20B".
    url.setQuery(u"text="_s + QString::fromLatin1(QUrl::toPercentEncoding(message)), QUrl::StrictMode);
    return url;
}

QString RefillRemindersModel::notOpenedMessage()
{
    return u"تعذّر فتح محادثة واتساب — بقي التذكير دون إرسال"_s;
}

// The order matters: the reminder is marked sent only after open has reported success, so a
// missing number or a chat that did not open leaves its status as it was. An id that is no longer
// found is refused with an empty text, unlike a chat that fails to open.
acc::OpResult<> RefillRemindersModel::send(const js::Value &id, const std::function<bool(const QUrl &)> &open) const
{
    acc::SalesBook &db = acc::salesBook();
    const std::optional<js::Record> reminder = db.findById(acc::CollectionKeys::kRefill(), id);
    if (!reminder)
        return acc::OpResult<>::refused(QString());
    const std::optional<QUrl> url = chatUrl(*reminder);
    if (!url || !open(*url))
        return acc::OpResult<>::refused(notOpenedMessage());
    return acc::refusingOnError([&] { db.markRefillReminderSent(id); });
}

void RefillRemindersModel::dismiss(const js::Value &id) const
{
    acc::salesBook().dismissRefillReminder(id);
}

void RefillRemindersModel::reactivate(const js::Value &id) const
{
    acc::salesBook().reactivateRefillReminder(id);
}

void RefillRemindersModel::remove(const js::Value &id) const
{
    acc::salesBook().deleteRefillReminder(id);
}

QString RefillRemindersModel::deleteQuestion()
{
    return u"حذف هذا التذكير نهائيًا؟"_s;
}

QString RefillRemindersModel::infoText()
{
    return u"💡 التذكيرات تُنشأ تلقائيًا عند تحديد \"مدة العلاج\" لصنف ما في تبويب \"الجرعة\" بنقطة البيع مع اختيار "
           u"عميل مسجَّل له رقم جوال — أو أضِف تذكيرًا يدويًا هنا لحالة لا ترتبط بفاتورة بيع مباشرة. الإرسال عبر "
           u"واتساب يدوي دومًا (لا حساب WhatsApp Business API مربوط بالنظام حاليًا) — زر \"واتساب\" يفتح محادثة "
           u"برسالة جاهزة تضغط إرسال عليها بنفسك."_s;
}

// Only the presence of a customer is tested here; whether the chosen one has a phone is left to
// addManual().
acc::OpResult<> RefillRemindersModel::canAddManual() const
{
    if (acc::partiesBook().getCustomers(pharmacyId_).isEmpty())
        return acc::OpResult<>::refused(u"أضف عميلاً أولاً من قائمة العملاء"_s);
    return acc::OpResult<>::ok();
}

QList<QPair<QString, QString>> RefillRemindersModel::manualCustomerOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), u"— اختر عميلاً —"_s}};
    // Customers without a phone are offered too, by name alone, and addManual() refuses them when
    // chosen.
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const CustomerView c(v.toMap());
        QString label = c.name();
        if (c.hasPhone())
            label += u" — "_s + c.phone();
        out.append({c.id(), label});
    }
    return out;
}

acc::OpResult<js::Record> RefillRemindersModel::addManual(const QString &customerId, const QString &itemText,
                                                          const js::Record &lineData, const QString &day) const
{
    // Trimming comes before the test, so an item text of blanks alone counts as not filled in.
    const QString name = itemText.trimmed();
    if (customerId.isEmpty() || name.isEmpty() || day.isEmpty())
        return acc::OpResult<js::Record>::refused(u"عبّئ كل الحقول"_s);
    std::optional<CustomerView> customer;
    // The picker hands over the id as text, so the customer is looked up with sameId(), and the
    // record below takes the id value as the customer holds it.
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_))
        if (CustomerView c(v.toMap()); js::sameId(c.idValue(), js::Value(customerId))) {
            customer = c;
            break;
        }
    if (!customer || !customer->hasPhone())
        return acc::OpResult<js::Record>::refused(u"هذا العميل بلا رقم جوال — لا يمكن إرسال تذكير واتساب له"_s);

    // Only an undefined value takes the fallback; a null or an empty text given in lineData is
    // kept as it is.
    auto dataOr = [&lineData](QLatin1StringView key, const js::Value &fallback) {
        const js::Value v = lineData.value(key);
        return v.isUndefined() ? fallback : v;
    };
    js::Record r;
    r.insert(ReminderView::kPharmacyId, pharmacyId_);
    r.insert(ReminderView::kCustomerId, customer->idValue());
    r.insert(ReminderView::kCustomerName, customer->raw(CustomerView::kName));
    r.insert(ReminderView::kCustomerPhone, customer->raw(CustomerView::kPhone));
    r.insert(ReminderView::kStockId, dataOr(ReminderView::kStockId, js::Value(nullptr)));
    r.insert(ReminderView::kMaterialId, dataOr(ReminderView::kMaterialId, js::Value(nullptr)));
    for (QLatin1StringView key :
         {ReminderView::kBarcode, ReminderView::kManufacturer, ReminderView::kStrength, ReminderView::kForm})
        r.insert(key, dataOr(key, js::Value(QString())));
    r.insert(ReminderView::kItemName, name);
    // With no sale behind it, the record has null sale and end dates, which leaves the reminder
    // date as the one the date filter of reminders() can find it by.
    r.insert(ReminderView::kSaleId, js::Value(nullptr));
    r.insert(ReminderView::kSaleDate, js::Value(nullptr));
    r.insert(ReminderView::kDurationDays, 0);
    r.insert(ReminderView::kEndDate, js::Value(nullptr));
    // By JavaScript's date rules a bare day means midnight UTC, while a day with a time and no
    // zone means local time. The added time therefore keeps the reminder on the local day picked.
    // A day that cannot be read falls back to acc::iso().
    const std::optional<QDateTime> midnight = js::jsDate(js::Value(day + u"T00:00:00"_s));
    r.insert(ReminderView::kReminderDate, midnight ? js::toIsoJs(*midnight) : acc::iso());
    return acc::refusingOnError([&] { return acc::salesBook().addRefillReminder(r); });
}

} // namespace vamlor::models
