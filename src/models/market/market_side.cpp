/*
 * Reads the side panes' typed answers into values or request bodies, and works out how a group
 * buy's progress is shown. The form readers return either the result or the refusal message to
 * show, so a caller must check which one it holds. The percent is optional throughout: its text
 * and its bar share each have their own fallback when there is none.
 */
#include "models/market/market_side.h"

#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"
#include "models/market/market_side_views.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

namespace {

// Blank text is refused before it reaches the number reader, and !(v > 0) refuses NaN along with
// zero and negative numbers.
std::optional<double> positive(const QString &text)
{
    if (jsTrim(text).isEmpty())
        return std::nullopt;
    const auto v = NumberReader::read(text, std::nan(""));
    if (!v || !(*v > 0))
        return std::nullopt;
    return v;
}

} // namespace

std::variant<WantedInput, QString> readWantedForm(const QString &name, const QString &qty, const QString &maxPrice)
{
    WantedInput input;
    input.name = jsTrim(name);
    const auto q = positive(qty);
    if (input.name.isEmpty() || !q)
        return QStringLiteral("أدخل اسم الصنف والكمية");
    input.qty = *q;
    // Only a wholly empty field means no maximum; the text is not trimmed first, so spaces go to
    // the reader.
    if (!maxPrice.isEmpty()) {
        const auto p = NumberReader::read(maxPrice, std::nan(""));
        if (!p || std::isnan(*p))
            return QStringLiteral("الحد الأقصى للسعر يجب أن يكون رقمًا");
        input.maxPrice = *p;
    }
    return input;
}

Record wantedBody(const WantedInput &input)
{
    Record body;
    body.insert(QStringLiteral("name"), input.name);
    body.insert(QStringLiteral("qty_needed"), _num(input.qty));
    // Without a maximum the key is still sent, with null as its value.
    body.insert(QStringLiteral("max_price"), input.maxPrice ? _num(*input.maxPrice) : Value(nullptr));
    return body;
}

std::variant<Record, QString> readBid(const QString &unitPrice, const QString &qtyAvailable)
{
    // The price is checked first, so when both answers are bad its message is the one returned.
    const auto price = positive(unitPrice);
    if (!price)
        return QStringLiteral("أدخل سعرًا صحيحًا أكبر من صفر");
    const auto qty = positive(qtyAvailable);
    if (!qty)
        return QStringLiteral("أدخل كمية صحيحة أكبر من صفر");
    Record body;
    body.insert(QStringLiteral("unit_price"), _num(*price));
    body.insert(QStringLiteral("qty_available"), _num(*qty));
    return body;
}

std::optional<double> readPledge(const QString &answer)
{
    return positive(answer);
}

std::optional<qint64> groupBuyPercent(const Value &pledged, const Value &target)
{
    // 30 pledged of 40 gives 75, and 60 of 40 gives 150, which is clamped to 100 below. 0 of 0 is
    // NaN and gives none; 5 of 0 is infinite and gives 100.
    const double q = numberJs(pledged) / numberJs(target) * 100;
    if (std::isnan(q))
        return std::nullopt;
    if (std::isinf(q))
        return q > 0 ? 100 : std::optional<qint64>(); // -inf: a negative pledge over 0 shows nothing
    // Halves away from zero; clamped before the conversion, which has no
    // value for a figure past a whole number's range (5e17 pledged of 1).
    return qint64(std::clamp(std::round(q), -1e15, 100.0));
}

QString groupBuyLine(const Record &campaign)
{
    const GroupBuyView c(campaign);
    // The right-to-left mark must come first: digits and signs have no strong direction, so it
    // decides how a line of figures is laid out.
    QString line = QStringLiteral("\u200F") + c.pledged() + QStringLiteral(" / ") + c.target() + QStringLiteral(" (") +
                   groupBuyPercentText(c.percent()) + QStringLiteral("%)");
    if (const auto price = c.suggestedPrice())
        line += QStringLiteral(" — السعر المقترح: ") + *price;
    return line;
}

QString groupBuyPercentText(const std::optional<qint64> &percent)
{
    return percent ? QString::number(*percent) : QStringLiteral("—");
}

double groupBuyBarShare(const std::optional<qint64> &percent)
{
    if (!percent)
        return 0;
    // A negative percent can arrive here and gives an empty bar; 75 gives 0.75.
    return std::clamp(double(*percent) / 100.0, 0.0, 1.0);
}

} // namespace vamlor::models::market
