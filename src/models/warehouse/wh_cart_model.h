#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/send_keys.h"
#include "models/warehouse/wh_cart.h"
#include "models/warehouse/wh_values.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vamlor::models {

// The warehouse page's cart: the lines kept in the preferences, the
// drug-interaction warnings, checkout and re-order. Checkout is sent now or
// never with an Idempotency-Key that stays the same while the same cart and
// note are sent again; a failed checkout (no connection included) leaves the
// cart and the note as they were and nothing in the outbox.
class WhCartModel : public QObject
{
    Q_OBJECT

public:
    WhCartModel(QString pharmacyId, QString token, QObject *parent = nullptr);

    QCoro::Task<> load();
    const WhCart &cart() const { return cart_; }
    // The interaction rows shown above the lines; none without a warning.
    const std::optional<QList<js::Record>> &warnings() const { return warnings_; }
    static QString warningLine(const js::Record &row);

    acc::OpResult<> add(const js::Record &item, const QString &quantityText, std::optional<double> tierPrice);
    void removeAt(int index);
    void clear();

    // The check runs for two or more distinct materials; an answer overtaken
    // by a newer check is dropped, and a failed check shows no warning.
    QCoro::Task<> checkInteractions();

    // The done message, or the refusal or "خطأ: " and the failure.
    QCoro::Task<acc::OpResult<QString>> checkout(QString note);
    QCoro::Task<acc::OpResult<QString>> reorder(QString orderId);

Q_SIGNALS:
    void changed();

private:
    void save();

    QString pid_;
    QString token_;
    WhCart cart_;
    std::optional<QList<js::Record>> warnings_;
    WhLatest checks_;
    std::shared_ptr<SendKeys> keys_ = std::make_shared<SendKeys>();
};

} // namespace vamlor::models
