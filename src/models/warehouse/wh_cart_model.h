#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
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
// never with the Idempotency-Key the cart keeps in the preferences until the
// server answers, so the same cart and note sent again, from another visit
// of the page or after a restart, make one order. A failed checkout (no
// connection included) leaves the cart and the note as they were and nothing
// in the outbox; one the server took takes the lines it sent off the cart
// (a line added meanwhile stays). One checkout at a time.
class WhCartModel : public QObject
{
    Q_OBJECT

public:
    WhCartModel(QString pharmacyId, QString token, QObject *parent = nullptr);

    // The cart of the pharmacy as the pages show it: one model for every
    // visit of the page while one holds it (its checkout holds it while it
    // is out), with the token of the latest visit.
    static std::shared_ptr<WhCartModel> shared(const QString &pharmacyId, const QString &token);
    // The preference that keeps the key of the pharmacy's checkout.
    static QString sendKeyPref(const QString &pharmacyId);

    // Reads the stored cart once; a model read before only tells its cart.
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

    // The done message, or the refusal or "خطأ: " and the failure; refused
    // without a message while another checkout is out.
    QCoro::Task<acc::OpResult<QString>> checkout(QString note);
    bool sending() const { return sending_; }
    QCoro::Task<acc::OpResult<QString>> reorder(QString orderId);

Q_SIGNALS:
    void changed();

private:
    void save();
    void setSending(bool sending);

    QString pid_;
    QString token_;
    WhCart cart_;
    bool loaded_ = false;
    bool sending_ = false;
    std::optional<QList<js::Record>> warnings_;
    WhLatest checks_;
};

} // namespace vamlor::models
