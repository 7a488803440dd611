#include "models/warehouse/wh_cart_model.h"

#include "core/api/materials_api.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/kit/reply_values.h"

#include <QLatin1StringView>
#include <QPointer>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;
const QString kOrdersPath = QStringLiteral("/warehouse/orders");

} // namespace

WhCartModel::WhCartModel(QString pharmacyId, QString token, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), token_(std::move(token))
{
}

QCoro::Task<> WhCartModel::load()
{
    QPointer<WhCartModel> self(this);
    const std::optional<QString> stored = co_await settings::LocalPrefs::instance().read(WhCart::prefKey(pid_));
    if (!self)
        co_return;
    cart_ = WhCart::fromStored(stored);
    Q_EMIT changed();
}

QString WhCartModel::warningLine(const js::Record &row)
{
    const js::Value ar = row.value(L("severity_ar"));
    const QString severity = js::present(ar) ? js::jsStr(ar) : whStr(row.value(L("severity")));
    return QStringLiteral("•  (") + severity + QStringLiteral(") ") + js::escStr(row.value(L("description_ar")));
}

void WhCartModel::save()
{
    // Written in call order by the preferences; not awaited.
    settings::LocalPrefs::instance().write(WhCart::prefKey(pid_), cart_.storedText());
    Q_EMIT changed();
}

acc::OpResult<> WhCartModel::add(const js::Record &item, const QString &quantityText, std::optional<double> tierPrice)
{
    acc::OpResult<> r = cart_.add(item, quantityText, tierPrice);
    if (r)
        save();
    return r;
}

void WhCartModel::removeAt(int index)
{
    cart_.removeAt(index);
    save();
}

void WhCartModel::clear()
{
    cart_.clear();
    save();
}

QCoro::Task<> WhCartModel::checkInteractions()
{
    QPointer<WhCartModel> self(this);
    const quint64 ticket = checks_.take();
    const js::List ids = cart_.interactionIds();
    if (ids.size() < 2) {
        warnings_.reset();
        Q_EMIT changed();
        co_return;
    }
    const api::SafetyCheckResult result = co_await api::MaterialsApi::instance().checkDrugInteractions(ids);
    if (!self || !checks_.isLatest(ticket))
        co_return;
    warnings_.reset();
    if (result.checked() && js::present(result.answer.value(L("has_interaction")))) {
        try {
            const QList<js::Record> rows = _rows(js::Value(result.answer), QStringLiteral("interactions"));
            if (!rows.isEmpty())
                warnings_ = rows;
        } catch (const std::exception &) {
        }
    }
    Q_EMIT changed();
}

QCoro::Task<acc::OpResult<QString>> WhCartModel::checkout(QString note)
{
    if (const auto refusal = cart_.checkoutRefusal(!token_.isEmpty()))
        co_return acc::OpResult<QString>::refused(*refusal);
    QPointer<WhCartModel> self(this);
    const QString pid = pid_;
    const js::List items = cart_.checkoutItems();
    const QString trimmed = js::jsTrim(note);
    js::Record request;
    request.insert(L("items"), items);
    request.insert(L("pharmacy_note"), trimmed.isEmpty() ? js::Value(nullptr) : js::Value(trimmed));
    const QString sent = SendKeys::requestOf(QStringLiteral("POST"), kOrdersPath, request);
    // Held by the send: the page may close while it is out.
    const std::shared_ptr<SendKeys> keys = keys_;
    const QString key = keys->keyFor(sent);
    js::Record reply;
    try {
        reply = co_await api::MaterialsApi::instance().checkoutWarehouseOrder(items, trimmed, token_, key);
    } catch (...) {
        keys->ended(sent, std::current_exception());
        co_return acc::OpResult<QString>::refused(whErrorText(std::current_exception()));
    }
    keys->ended(sent);
    if (!self) {
        // The order is placed: the page closed meanwhile must not open on it again.
        settings::LocalPrefs::instance().write(WhCart::prefKey(pid), QStringLiteral("[]"));
        co_return acc::OpResult<QString>::ok({});
    }
    cart_.clear();
    save();
    co_await checkInteractions();
    co_return acc::OpResult<QString>::ok(
        WhCart::checkoutDoneMessage(asMap(reply.value(L("order"))).value_or(js::Record())));
}

QCoro::Task<acc::OpResult<QString>> WhCartModel::reorder(QString orderId)
{
    QPointer<WhCartModel> self(this);
    QList<js::Record> items;
    try {
        const js::Record reply = co_await api::MaterialsApi::instance().getWarehouseOrder(orderId, token_);
        const js::Record order = asMap(reply.value(L("order"))).value_or(js::Record());
        items = _rows(js::Value(order), QStringLiteral("items"));
    } catch (...) {
        co_return acc::OpResult<QString>::refused(whErrorText(std::current_exception()));
    }
    if (!self)
        co_return acc::OpResult<QString>::ok({});
    cart_.reorder(items);
    save();
    co_return acc::OpResult<QString>::ok(WhCart::reorderedMessage());
}

} // namespace vamlor::models
