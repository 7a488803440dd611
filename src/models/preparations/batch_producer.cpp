/*
 * Holds the inputs for producing a batch and carries them from the choice of a formula to the
 * stored batch. Choosing a formula empties the expiry, preview() then proposes a new one from the
 * shelf life, and produceOptions() gathers the fields for the preparations book. produce() is a
 * coroutine: it checks the input, waits for a number to be reserved, and only then makes the
 * batch. The producing_ flag spans that wait and blocks a second run. Views learn of new state
 * through changed().
 */
#include "models/preparations/batch_producer.h"

#include "acc/admin_book.h"
#include "acc/op_result.h"
#include "acc/preparations_book.h"
#include "acc/views/batch_preview_view.h"
#include "acc/views/batch_view.h"
#include "acc/views/formula_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/kit/number_reader.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>

namespace vamlor::models {
using acc::BatchView;
using acc::FormulaView;

BatchProducer::BatchProducer(js::Value pharmacyId, QObject *parent) : QObject(parent), pid_(std::move(pharmacyId))
{
}

// Text with no leading number and "0" both give 1, so an empty box means one standard batch; "0.5"
// stays 0.5 for half of one.
double BatchProducer::multiplierOf(const QString &text)
{
    const double m = js::parseFloatJs(js::Value(text));
    return std::isnan(m) || m == 0 ? 1 : m;
}

js::List BatchProducer::choosableFormulas()
{
    js::List out;
    bool found = false;
    for (const js::Value &v : acc::preparationsBook().getFormulas(pid_)) {
        const FormulaView f(v.toMap());
        if (f.isRetired())
            continue;
        out.append(f.record());
        // Only formulas that are not retired can confirm the selection, so retiring the chosen
        // formula drops it just as deleting it does.
        found = found || f.id() == formulaId;
    }
    if (!formulaId.isEmpty() && !found)
        formulaId.clear();
    return out;
}

void BatchProducer::chooseFormula(const QString &id)
{
    // Choosing the same formula again must not go further: clearing the expiry below would lose a
    // date the user has typed.
    if (formulaId == id)
        return;
    formulaId = id;
    // The old date belonged to the previous formula. Left in place, it would stop preview() from
    // proposing one that fits the new shelf life.
    expiryDate.clear();
    emit changed();
}

std::optional<js::Record> BatchProducer::formula() const
{
    if (formulaId.isEmpty())
        return std::nullopt;
    return acc::preparationsBook().getFormula(pid_, formulaId);
}

QString BatchProducer::proposedExpiry(const js::Record &formula, qint64 nowMs)
{
    double shelf = FormulaView(formula).shelfLifeDays();
    if (std::isnan(shelf) || shelf == 0)
        shelf = 180;
    // One day is 86,400,000 ms, so the default of 180 days adds 15,552,000,000 ms. That exceeds 32
    // bits, hence qint64. A fractional shelf life counts too: 0.5 adds 43,200,000 ms.
    return js::dateISO(js::Value(nowMs + qint64(std::llround(shelf * 86400000.0))));
}

std::optional<js::Record> BatchProducer::preview()
{
    const auto f = formula();
    if (!f)
        return std::nullopt;
    auto p = acc::preparationsBook().previewBatchCost(pid_, formulaId, js::Value(mult()), js::Record());
    // This is why preview() is not const: it writes the proposal into the field. A date already
    // there is kept, so repeated previews do not overwrite what the user typed.
    if (p && expiryDate.isEmpty())
        expiryDate = proposedExpiry(*f, platform::Clock::instance().nowMs());
    return p;
}

double BatchProducer::priceInUse(const js::Record &preview) const
{
    const double typed = NumberReader::leading(salePriceText).value_or(0);
    return typed > 0 ? typed : acc::BatchPreviewView(preview).suggestedPackPrice();
}

// Uses the same test as priceInUse(), and the two must change together; otherwise the price shown
// in the cost box could differ from the one stored.
QString BatchProducer::sellPriceOption() const
{
    const double typed = NumberReader::leading(salePriceText).value_or(0);
    return typed > 0 ? salePriceText : QString();
}

std::optional<QString> BatchProducer::inputRefusal() const
{
    // An empty optional marks the infinite number. Text without a number reads as 0 and passes, so
    // the sale price may be left blank.
    if (!NumberReader::leading(multiplierText) || !NumberReader::leading(salePriceText))
        return NumberReader::notANumberMessage();
    return std::nullopt;
}

QList<BatchProducer::CostRow> BatchProducer::costRows(const js::Record &formula, const js::Record &preview) const
{
    const acc::BatchPreviewView p(preview);
    return {
        {QStringLiteral("تكلفة المواد الأولية:"), format::money(p.ingredientsCost())},
        {QStringLiteral("تكلفة العمل:"), format::money(p.laborCost())},
        {QStringLiteral("تكاليف إضافية:"), format::money(p.overheadCost())},
        {QStringLiteral("إجمالي التكلفة (") + js::fmt(p.producedQty()) + u' ' + FormulaView(formula).yieldUnit()
             + QStringLiteral("):"),
         format::money(p.totalCost())},
        {QStringLiteral("تكلفة الوحدة الواحدة:"), format::money(p.unitCost())},
        {QStringLiteral("سعر البيع المقترح للدفعة كاملة:"), format::money(js::Value(priceInUse(preview)))},
    };
}

QStringList BatchProducer::previewLineCells(const js::Record &line)
{
    const acc::BatchPreviewLineView l(line);
    const QString unit = l.unit();
    return {l.name(),
            js::fmt(l.needed()) + u' ' + unit,
            js::fmt(l.available()) + u' ' + unit,
            l.sufficient() ? QStringLiteral("✔ كافٍ") : QStringLiteral("⚠ غير كافٍ"),
            format::money(l.lineCost())};
}

QString BatchProducer::formulaOptionLabel(const js::Record &formula)
{
    const FormulaView f(formula);
    QString label = f.name();
    if (const QString form = f.givenForm(); !form.isEmpty())
        label += QStringLiteral(" (") + form + u')';
    return label;
}

js::Record BatchProducer::produceOptions() const
{
    js::Record o;
    o.insert(QStringLiteral("multiplier"), acc::jn(mult()));
    // An empty expiry is sent as an explicit null rather than as empty text, and the key is
    // present either way.
    o.insert(QStringLiteral("expiryDate"), expiryDate.isEmpty() ? js::Value(nullptr) : js::Value(expiryDate));
    o.insert(QStringLiteral("patientName"), patientName.trimmed());
    o.insert(QStringLiteral("doctorName"), doctorName.trimmed());
    o.insert(QStringLiteral("preparedBy"), preparer);
    o.insert(QStringLiteral("prescriptionNote"), note.trimmed());
    o.insert(QStringLiteral("sellPrice"), sellPriceOption());
    return o;
}

bool BatchProducer::canProduce(const std::optional<js::Record> &preview) const
{
    return !producing_ && preview && acc::BatchPreviewView(*preview).allSufficient();
}

QCoro::Task<std::optional<js::Record>> BatchProducer::produce()
{
    if (producing_)
        co_return std::nullopt;
    if (formulaId.isEmpty()) {
        emit toast(QStringLiteral("اختر تركيبة أولاً"), ToastKind::error);
        co_return std::nullopt;
    }
    if (const std::optional<QString> refusal = inputRefusal()) {
        emit toast(*refusal, ToastKind::error);
        co_return std::nullopt;
    }
    // The producer may be destroyed while the coroutine is suspended. The guard lives in the
    // coroutine's own frame, so it can still be tested after the wait.
    QPointer<BatchProducer> self(this);
    // The button stays disabled from the press to the end: a second press
    // while the number is reserved would take the raw materials twice.
    producing_ = true;
    emit changed();
    // A copy in the coroutine frame, so the id handed to the reservation does not depend on this
    // object staying alive.
    const js::Value pid = pid_;
    {
        auto reserve = acc::adminBook().reserveNumber(pid, QStringLiteral("prepbatch"));
        co_await std::move(reserve);
    }
    // This test must come before any use of a member after the wait, since `this` may no longer
    // exist.
    if (!self)
        co_return std::nullopt;
    std::optional<js::Record> batch;
    const acc::OpResult<js::Record> made =
        acc::refusingOnError([&] { return acc::preparationsBook().produceBatch(pid_, formulaId, produceOptions()); });
    if (made)
        batch = made.value();
    else
        emit toast(made.msg().isEmpty() ? QStringLiteral("تعذّر تحضير الدفعة") : made.msg(), ToastKind::error);
    // Cleared on success and on refusal alike, and before the signals that follow, so their
    // handlers no longer see a run in progress. After a refusal the inputs stay as typed and can
    // be tried again.
    producing_ = false;
    if (batch) {
        emit toast(QStringLiteral("تم تحضير الدفعة ") + BatchView(*batch).batchNo()
                       + QStringLiteral(" بنجاح — أصبحت متاحة للبيع من المخزون"),
                   ToastKind::ok);
        // The fields are emptied before produced() is emitted, so its handlers meet a fresh
        // producer; the id they need comes from the batch and not from the fields.
        reset();
        emit produced(BatchView(*batch).id());
    }
    emit changed();
    co_return batch;
}

// The preparer is kept, so the next batch starts with the same name. No signal is sent from here;
// produce() emits changed() afterwards.
void BatchProducer::reset()
{
    patientName.clear();
    doctorName.clear();
    note.clear();
    salePriceText.clear();
    expiryDate.clear();
    multiplierText = QStringLiteral("1");
    formulaId.clear();
}

void BatchProducer::formulaDeleted(const QString &id)
{
    // Deleting some other formula leaves the selection and the typed expiry alone.
    if (formulaId == id) {
        formulaId.clear();
        expiryDate.clear();
        emit changed();
    }
}

} // namespace vamlor::models
