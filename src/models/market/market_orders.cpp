/*
 * Keeps the tables of order statuses, payment statuses, issue types and payment methods, and the
 * rules for what an order's viewer is offered. Labels and badge tones come from one lookup over
 * the status tables, and the order of a table's rows carries through to the lists made from it.
 * Nothing here changes after the static tables are built on first use, so results depend on the
 * arguments alone, apart from the local time zone for dates.
 */
#include "models/market/market_orders.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"

#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

namespace {

// The pointers must refer to string literals: orderStatuses copies them, not the text, into its
// own list.
struct Row
{
    const char *key;
    const char *label;
    BadgeTone tone;
};

// The row order is what orderStatuses and orderStatusLabels hand on, and orderEventLabel reads its
// labels here too, so a change of wording shows in all three.
const QList<Row> &statusRows()
{
    static const QList<Row> rows = {
        {"pending", "قيد الانتظار", BadgeTone::Orange}, {"confirmed", "مؤكدة", BadgeTone::Blue},
        {"preparing", "قيد التجهيز", BadgeTone::Blue},   {"shipped", "تم الشحن", BadgeTone::Blue},
        {"delivered", "تم التسليم", BadgeTone::Green},   {"cancelled", "ملغاة", BadgeTone::Red},
    };
    return rows;
}

const QList<Row> &paymentRows()
{
    static const QList<Row> rows = {
        {"unpaid", "غير مدفوع", BadgeTone::Red},
        {"partial", "مدفوع جزئيًا", BadgeTone::Orange},
        {"paid", "مدفوع بالكامل", BadgeTone::Green},
        {"refunded", "مُسترجَع", BadgeTone::Gray},
    };
    return rows;
}

// The comparison is exact, including case. A key without a row becomes its own label, so a status
// the table lacks still shows: "returned" gives "returned" in gray.
StatusLabel lookup(const QList<Row> &rows, const QString &key)
{
    for (const Row &row : rows)
        if (key == QLatin1StringView(row.key))
            return {QString::fromUtf8(row.label), row.tone};
    return {key, BadgeTone::Gray};
}

QStringList labelsOf(const QList<Row> &rows)
{
    QStringList labels;
    for (const Row &row : rows)
        labels << QString::fromUtf8(row.label);
    return labels;
}

} // namespace

StatusLabel orderStatusLabel(const QString &status)
{
    return lookup(statusRows(), status);
}

StatusLabel paymentStatusLabel(const QString &status)
{
    return lookup(paymentRows(), status);
}

QStringList orderStatusLabels()
{
    return labelsOf(statusRows());
}

QStringList paymentStatusLabels()
{
    return labelsOf(paymentRows());
}

QString orderEventLabel(const QString &event)
{
    // The payment events have no row in the status table, so they are matched first; without this
    // their raw keys would be shown.
    if (event == QLatin1StringView("payment_partial"))
        return QStringLiteral("دفعة جزئية");
    if (event == QLatin1StringView("payment_paid"))
        return QStringLiteral("اكتمل الدفع");
    return lookup(statusRows(), event).label;
}

const QList<KeyLabel> &orderStatuses()
{
    // Derived from statusRows once, on the first call, so the filter cannot drift from the badge
    // table.
    static const QList<KeyLabel> list = [] {
        QList<KeyLabel> out;
        for (const Row &row : statusRows())
            out.append(KeyLabel{row.key, row.label});
        return out;
    }();
    return list;
}

const QList<KeyLabel> &issueTypes()
{
    static const QList<KeyLabel> list = {
        {"invoice_issue", "فاتورة ناقصة/خاطئة"},
        {"missing_item", "صنف ناقص"},
        {"damaged_item", "صنف تالف"},
        {"wrong_item", "صنف خاطئ"},
        {"cross_shipping", "شحن متقاطع (وصل لصيدلية أخرى)"},
        {"wrong_expiry_item", "صنف بتاريخ صلاحية خاطئ"},
        {"non_standard_item", "صنف غير مطابق للمواصفات"},
    };
    return list;
}

const QList<KeyLabel> &paymentMethods()
{
    static const QList<KeyLabel> list = {
        {"cash", "نقدًا"},
        {"bank_transfer", "تحويل بنكي"},
        {"on_credit", "آجل"},
    };
    return list;
}

QStringList issueTypesInOrder(const QSet<QString> &chosen)
{
    QStringList keys;
    // Walks the table and not the set, since a QSet has no dependable order: ticking wrong_item
    // and then missing_item gives missing_item, wrong_item. A chosen key that is not in the table
    // is dropped.
    for (const KeyLabel &type : issueTypes())
        if (chosen.contains(QString::fromLatin1(type.key)))
            keys << QString::fromLatin1(type.key);
    return keys;
}

// Each flag is worked out on its own from the arguments. For a pending, unpaid order the seller
// gets "confirmed" as the next status, with cancelling and payment; the buyer gets only the last
// two.
OrderActions orderActions(const QString &status, OrderRole role, const QString &paymentStatus, bool hasReview)
{
    OrderActions a;
    const bool seller = role == OrderRole::Seller;
    if (seller) {
        if (status == QLatin1StringView("pending")) {
            a.nextStatus = QStringLiteral("confirmed");
            a.nextLabel = QStringLiteral("✅ تأكيد الطلبية");
        } else if (status == QLatin1StringView("confirmed")) {
            a.nextStatus = QStringLiteral("preparing");
            a.nextLabel = QStringLiteral("📦 بدء التجهيز");
        } else if (status == QLatin1StringView("preparing")) {
            a.nextStatus = QStringLiteral("shipped");
            a.nextLabel = QStringLiteral("🚚 تم الشحن");
        }
    }
    // The role is not asked: either side can cancel until the order is shipped.
    a.canCancel = status == QLatin1StringView("pending") || status == QLatin1StringView("confirmed") ||
                  status == QLatin1StringView("preparing");
    a.receipt = !seller && status == QLatin1StringView("shipped");
    // Depends on the payment status alone; "partial" still leaves a payment open.
    a.payment = paymentStatus != QLatin1StringView("paid");
    const bool delivered = !seller && status == QLatin1StringView("delivered");
    // The form and the shown review exclude each other, and a seller gets neither.
    a.reviewForm = delivered && !hasReview;
    a.reviewShown = delivered && hasReview;
    return a;
}

CancelDecision cancelDecision(const std::optional<QString> &answer)
{
    // No answer and an empty answer differ: the first keeps the order, while "" or "  " trims to
    // nothing and cancels without a note.
    if (!answer)
        return {};
    const QString note = jsTrim(*answer);
    return {true, note.isEmpty() ? std::nullopt : std::optional<QString>(note)};
}

std::optional<double> paymentAmount(const QString &typed)
{
    const auto v = NumberReader::read(typed, 0);
    // Written as !(v > 0) so that NaN is refused too; v <= 0 would let it pass.
    if (!v || !(*v > 0))
        return std::nullopt;
    return v;
}

QString expectedDeliveryDate(const Value &value)
{
    // Parsed as a script parses it, a plain date is midnight UTC: the day
    // before west of UTC.
    if (value.isString())
        if (const auto start = localDayStartMs(value.toString()))
            return shortDate(Value(double(*start)));
    // Reached by values that are not strings and by strings for which localDayStartMs finds no
    // day.
    return shortDate(value);
}

} // namespace vamlor::models::market
