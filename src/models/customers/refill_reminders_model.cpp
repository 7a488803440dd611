#include "models/customers/refill_reminders_model.h"

#include "acc/accounting_db.h"
#include "core/files/whatsapp.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/given_text.h"

#include <QUrlQuery>

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

RefillRemindersModel::RefillRemindersModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

QList<StatTile> RefillRemindersModel::tiles() const
{
    const AccountingDB &db = AccountingDB::instance();
    const js::List all = db.getRefillReminders(pharmacyId_);
    qsizetype sent = 0;
    qsizetype dismissed = 0;
    for (const js::Value &v : all) {
        const js::Value status = v.toMap().value("status"_L1);
        if (status == js::Value(u"sent"_s))
            ++sent;
        else if (status == js::Value(u"dismissed"_s))
            ++dismissed;
    }
    return {
        {0xFF1E88E5, u"💬"_s, u"إجمالي التذكيرات"_s, QString::number(all.size())},
        {0xFFD32F2F, u"⏰"_s, u"مستحقة الآن"_s, QString::number(db.getDueRefillReminders(pharmacyId_).size())},
        {0xFF43A047, u"✅"_s, u"مُرسَلة"_s, QString::number(sent)},
        {0xFF90A4AE, u"🚫"_s, u"متجاهَلة"_s, QString::number(dismissed)},
    };
}

js::List RefillRemindersModel::reminders(const Filters &f) const
{
    QString from = f.from;
    QString to = f.to;
    if (!from.isEmpty() && !to.isEmpty() && from > to)
        std::swap(from, to);
    QStringList fields;
    if (f.dateField == u"any")
        fields = {u"reminderDate"_s, u"saleDate"_s, u"endDate"_s};
    else
        fields = {f.dateField};
    const QString q = f.query.toLower();

    js::List kept;
    for (const js::Value &v : AccountingDB::instance().getRefillReminders(pharmacyId_)) {
        const js::Record r = v.toMap();
        if (!f.status.isEmpty() && f.status != u"all" && r.value("status"_L1) != js::Value(f.status))
            continue;
        if (!f.customerId.isEmpty() && !js::sameId(r.value("customerId"_L1), js::Value(f.customerId)))
            continue;
        if (!q.isEmpty() && !givenText(r.value("customerName"_L1)).toLower().contains(q)
            && !givenText(r.value("itemName"_L1)).toLower().contains(q))
            continue;
        if (!from.isEmpty() || !to.isEmpty()) {
            bool inside = false;
            for (const QString &field : std::as_const(fields)) {
                const js::Value d = r.value(field);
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
    return AccountingDB::sorted(kept, [](const js::Value &a, const js::Value &b) {
        const double ta = js::jsTime(a.toMap().value("reminderDate"_L1));
        const double tb = js::jsTime(b.toMap().value("reminderDate"_L1));
        if (std::isnan(ta) || std::isnan(tb) || ta == tb)
            return 0;
        return ta < tb ? -1 : 1;
    });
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
    QList<QPair<QString, QString>> out{{QString(), u"كل العملاء"_s}};
    for (const js::Value &v : AccountingDB::instance().getCustomers(pharmacyId_)) {
        const js::Record c = v.toMap();
        const js::Value name = c.value("name"_L1);
        out.append({js::jsStr(c.value("id"_L1)), name.isNull() || name.isUndefined() ? QString() : js::jsStr(name)});
    }
    return out;
}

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

QString RefillRemindersModel::itemDetails(const js::Record &reminder) const
{
    js::Record source = reminder;
    const js::Value stockId = reminder.value("stockId"_L1);
    if (js::present(stockId)) {
        if (const std::optional<js::Record> item = AccountingDB::instance().findById(AccountingDB::kStock(), stockId);
            item && item->value("pharmacyId"_L1) == pharmacyId_)
            source = *item;
    }
    QStringList parts;
    for (QLatin1StringView key : {"manufacturer"_L1, "strength"_L1, "form"_L1})
        if (js::present(source.value(key)))
            parts.append(js::jsStr(source.value(key)));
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
    for (const QChar c : files::normalizePhoneForWhatsapp(reminder.value("customerPhone"_L1)))
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return std::nullopt;
    // The message is taken from the one composition of the reminder text and
    // put back as a single encoded query component.
    const QUrl composed(files::whatsappReminderLink(
        reminder, AccountingDB::instance().getSettings(reminder.value("pharmacyId"_L1))));
    const QString message = QUrlQuery(composed).queryItemValue(u"text"_s, QUrl::FullyDecoded);
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(u"wa.me"_s);
    url.setPath(u"/"_s + digits);
    url.setQuery(u"text="_s + QString::fromLatin1(QUrl::toPercentEncoding(message)), QUrl::StrictMode);
    return url;
}

QString RefillRemindersModel::notOpenedMessage()
{
    return u"تعذّر فتح محادثة واتساب — بقي التذكير دون إرسال"_s;
}

acc::OpResult<> RefillRemindersModel::send(const js::Value &id, const std::function<bool(const QUrl &)> &open) const
{
    AccountingDB &db = AccountingDB::instance();
    const std::optional<js::Record> reminder = db.findById(AccountingDB::kRefill(), id);
    if (!reminder)
        return acc::OpResult<>::refused(QString());
    const std::optional<QUrl> url = chatUrl(*reminder);
    if (!url || !open(*url))
        return acc::OpResult<>::refused(notOpenedMessage());
    return acc::refusingOnError([&] { db.markRefillReminderSent(id); });
}

void RefillRemindersModel::dismiss(const js::Value &id) const
{
    AccountingDB::instance().dismissRefillReminder(id);
}

void RefillRemindersModel::reactivate(const js::Value &id) const
{
    AccountingDB::instance().reactivateRefillReminder(id);
}

void RefillRemindersModel::remove(const js::Value &id) const
{
    AccountingDB::instance().deleteRefillReminder(id);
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

acc::OpResult<> RefillRemindersModel::canAddManual() const
{
    if (AccountingDB::instance().getCustomers(pharmacyId_).isEmpty())
        return acc::OpResult<>::refused(u"أضف عميلاً أولاً من قائمة العملاء"_s);
    return acc::OpResult<>::ok();
}

QList<QPair<QString, QString>> RefillRemindersModel::manualCustomerOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), u"— اختر عميلاً —"_s}};
    for (const js::Value &v : AccountingDB::instance().getCustomers(pharmacyId_)) {
        const js::Record c = v.toMap();
        const js::Value name = c.value("name"_L1);
        QString label = name.isNull() || name.isUndefined() ? QString() : js::jsStr(name);
        if (js::present(c.value("phone"_L1)))
            label += u" — "_s + js::jsStr(c.value("phone"_L1));
        out.append({js::jsStr(c.value("id"_L1)), label});
    }
    return out;
}

acc::OpResult<js::Record> RefillRemindersModel::addManual(const QString &customerId, const QString &itemText,
                                                          const js::Record &lineData, const QString &day) const
{
    const QString name = itemText.trimmed();
    if (customerId.isEmpty() || name.isEmpty() || day.isEmpty())
        return acc::OpResult<js::Record>::refused(u"عبّئ كل الحقول"_s);
    std::optional<js::Record> customer;
    for (const js::Value &v : AccountingDB::instance().getCustomers(pharmacyId_))
        if (js::sameId(v.toMap().value("id"_L1), js::Value(customerId))) {
            customer = v.toMap();
            break;
        }
    if (!customer || !js::present(customer->value("phone"_L1)))
        return acc::OpResult<js::Record>::refused(u"هذا العميل بلا رقم جوال — لا يمكن إرسال تذكير واتساب له"_s);

    auto dataOr = [&lineData](QLatin1StringView key, const js::Value &fallback) {
        const js::Value v = lineData.value(key);
        return v.isUndefined() ? fallback : v;
    };
    js::Record r;
    r.insert("pharmacyId"_L1, pharmacyId_);
    r.insert("customerId"_L1, customer->value("id"_L1));
    r.insert("customerName"_L1, customer->value("name"_L1));
    r.insert("customerPhone"_L1, customer->value("phone"_L1));
    r.insert("stockId"_L1, dataOr("stockId"_L1, js::Value(nullptr)));
    r.insert("materialId"_L1, dataOr("materialId"_L1, js::Value(nullptr)));
    for (QLatin1StringView key : {"barcode"_L1, "manufacturer"_L1, "strength"_L1, "form"_L1})
        r.insert(key, dataOr(key, js::Value(QString())));
    r.insert("itemName"_L1, name);
    r.insert("saleId"_L1, js::Value(nullptr));
    r.insert("saleDate"_L1, js::Value(nullptr));
    r.insert("durationDays"_L1, 0);
    r.insert("endDate"_L1, js::Value(nullptr));
    const std::optional<QDateTime> midnight = js::jsDate(js::Value(day + u"T00:00:00"_s));
    r.insert("reminderDate"_L1, midnight ? js::toIsoJs(*midnight) : AccountingDB::iso());
    return acc::refusingOnError([&] { return AccountingDB::instance().addRefillReminder(r); });
}

} // namespace vamlor::models
