#pragma once

#include "core/js/value.h"
#include "models/kit/toast_timeline.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

// The batch producer of the preparations page: the chosen formula, the
// multiple of its standard batch, the proposed expiry, the preview and cost
// box, and the production itself. Everything is read from the store afresh.
class BatchProducer : public QObject
{
    Q_OBJECT

public:
    explicit BatchProducer(js::Value pharmacyId, QObject *parent = nullptr);

    QString formulaId;
    QString multiplierText = QStringLiteral("1");
    QString expiryDate;
    QString patientName;
    QString doctorName;
    QString preparer;
    QString note;
    QString salePriceText;

    // parseFloat of the multiplier; NaN or 0 gives 1.
    static double multiplierOf(const QString &text);
    double mult() const { return multiplierOf(multiplierText); }

    // The active formulas, in stored order; clears a selection that is no
    // longer among them.
    js::List choosableFormulas();
    void chooseFormula(const QString &id);
    std::optional<js::Record> formula() const;
    // The preview of the chosen formula at the multiplier (no overrides); it
    // proposes the expiry when the expiry text is empty.
    std::optional<js::Record> preview();
    // The proposed expiry: now plus the shelf life (parseFloat; NaN or 0 is
    // 180 days), as a local day.
    static QString proposedExpiry(const js::Record &formula, qint64 nowMs);

    struct CostRow
    {
        QString label;
        QString value;
        bool operator==(const CostRow &) const = default;
    };
    // The cost box; the last row is the batch price.
    QList<CostRow> costRows(const js::Record &formula, const js::Record &preview) const;
    // The batch price in use: the typed price when it reads above 0, else the
    // suggested one. The box and the stored product follow this one rule.
    double priceInUse(const js::Record &preview) const;
    // The sale price passed to the store: the typed text when it reads above
    // 0, else empty (the store then takes the suggested price).
    QString sellPriceOption() const;
    // The refusal of a multiplier or a price that reads as an infinite
    // number ("1e999"): produced, it would put no number in the books.
    std::optional<QString> inputRefusal() const;
    static QStringList previewLineCells(const js::Record &line);
    static QString formulaOptionLabel(const js::Record &formula);

    // The produce options, in the store's order.
    js::Record produceOptions() const;
    bool canProduce(const std::optional<js::Record> &preview) const;
    bool isProducing() const { return producing_; }
    // Reserves a number, produces the batch and resets the producer. A second
    // call while one runs does nothing. The batch on success.
    QCoro::Task<std::optional<js::Record>> produce();
    // After the formula with this id was deleted.
    void formulaDeleted(const QString &id);

    static QString noFormulaHint() { return QStringLiteral("اختر تركيبة أعلاه لعرض المواد الأولية المطلوبة وحساب التكلفة."); }

signals:
    void changed();
    void toast(const QString &message, vamlor::models::ToastKind kind);
    void produced(const QString &batchId);

private:
    void reset();

    js::Value pid_;
    bool producing_ = false;
};

} // namespace vamlor::models
