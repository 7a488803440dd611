/*
 * Joins the cart to the preferences, the server and the page, which follows it through changed().
 * load() has to finish before the cart is edited, because it replaces the cart as a whole; later
 * edits are written back and signalled in one step. The network calls are coroutines that may
 * outlive the model, so each checks a QPointer after waiting before it touches a member. Checkout
 * works on copies taken at its start and can finish its bookkeeping in the preferences even when
 * the model is gone.
 */
#include "models/warehouse/wh_cart_model.h"

#include "core/api/materials_api.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/kit/cart_checkout.h"
#include "models/kit/reply_values.h"
#include "models/kit/send_keys.h"

#include <QHash>
#include <QLatin1StringView>
#include <QPointer>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

} // namespace

WhCartModel::WhCartModel(QString pharmacyId, QString token, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), token_(std::move(token))
{
}

std::shared_ptr<WhCartModel> WhCartModel::shared(const QString &pharmacyId, const QString &token)
{
    // Weak pointers let the table find a live model without keeping it alive. An unknown pharmacy
    // and one whose model is gone both lock to null, and a new model then takes the entry.
    static QHash<QString, std::weak_ptr<WhCartModel>> held;
    std::shared_ptr<WhCartModel> model = held.value(pharmacyId).lock();
    if (!model) {
        // Let go from the event loop: the last holder may be inside one of its signals.
        model.reset(new WhCartModel(pharmacyId, token), [](WhCartModel *m) { m->deleteLater(); });
        held.insert(pharmacyId, model);
    }
    // Set on a reused model too, so later requests use the newest login; a checkout already out
    // goes on with the token it copied.
    model->token_ = token;
    return model;
}

QString WhCartModel::sendKeyPref(const QString &pharmacyId)
{
    return QStringLiteral("zr_wh_send_") + pharmacyId;
}

QCoro::Task<> WhCartModel::load()
{
    if (loaded_) {
        Q_EMIT changed();
        co_return;
    }
    QPointer<WhCartModel> self(this);
    const std::optional<QString> stored = co_await settings::LocalPrefs::instance().read(WhCart::prefKey(pid_));
    // Two loads may wait at the same time. The first to return sets loaded_, and the second stops
    // here, as its older text would undo edits made in between.
    if (!self || loaded_)
        co_return;
    loaded_ = true;
    cart_ = WhCart::fromStored(stored);
    Q_EMIT changed();
}

QString WhCartModel::warningLine(const js::Record &row)
{
    const js::Value ar = row.value(L("severity_ar"));
    // The Arabic severity is preferred, and the plain "severity" field stands in when it is not
    // present.
    const QString severity = js::present(ar) ? js::jsStr(ar) : whStr(row.value(L("severity")));
    return QStringLiteral("•  (") + severity + QStringLiteral(") ") + js::escStr(row.value(L("description_ar")));
}

void WhCartModel::setSending(bool sending)
{
    sending_ = sending;
    Q_EMIT changed();
}

// Edits of cart_ end here, so the stored text and the page stay in step with the lines.
void WhCartModel::save()
{
    // Written in call order by the preferences; not awaited.
    settings::LocalPrefs::instance().write(WhCart::prefKey(pid_), cart_.storedText());
    Q_EMIT changed();
}

acc::OpResult<> WhCartModel::add(const js::Record &item, const QString &quantityText, std::optional<double> tierPrice)
{
    acc::OpResult<> r = cart_.add(item, quantityText, tierPrice);
    // A refused item changed nothing, so there is nothing to write or signal.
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
    // The ticket is taken before the size test, so that even a call that finds too few materials
    // outdates a check still out; otherwise the older answer could bring back a warning just
    // cleared.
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
    // Cleared before the answer is read: a failed check, an answer without interactions and rows
    // that throw while being read all end with no warning.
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
    // No co_await lies between this test and setSending(true), so a second call on the same thread
    // cannot get through while the first is preparing.
    if (sending_)
        co_return acc::OpResult<QString>::refused(QString());
    QPointer<WhCartModel> self(this);
    // Copies, because token_ and the lines may change during the waits and the model itself may
    // go. The items are also what comes off the cart later, so a line added meanwhile is not
    // counted as sent.
    const QString pid = pid_;
    const QString token = token_;
    const js::List items = cart_.checkoutItems();
    const QString trimmed = js::jsTrim(note);
    js::Record body;
    body.insert(L("items"), items);
    body.insert(L("pharmacy_note"), trimmed.isEmpty() ? js::Value(nullptr) : js::Value(trimmed));
    // The key is looked up by this text, built from the items and the trimmed note. A retry with
    // "note " instead of "note" therefore still matches.
    const QString request = SendKeys::requestOf(QStringLiteral("POST"), QStringLiteral("/warehouse/orders"), body);
    const QString keyPref = sendKeyPref(pid);
    setSending(true);
    js::Record reply;
    // The exception is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the key still has to be dealt with below.
    std::exception_ptr failure;
    try {
        const QString key = co_await StoredSendKey::keyFor(keyPref, request);
        reply = co_await api::MaterialsApi::instance().checkoutWarehouseOrder(items, trimmed, token, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The cart first, then the key: a crash between the two writes leaves
        // a key that only a cart equal to the one sent asks for again, where
        // a key dropped first would let the same cart order twice.
        if (self) {
            self->cart_.takeOffSent(items);
            self->save();
        } else {
            // With the model gone, the sent items come off the stored cart instead, so the next
            // visit does not find them again.
            WhCart stored = WhCart::fromStored(settings::LocalPrefs::instance().readNow(WhCart::prefKey(pid)));
            stored.takeOffSent(items);
            settings::LocalPrefs::instance().write(WhCart::prefKey(pid), stored.storedText());
        }
    }
    // Runs after success and failure alike, with a null failure meaning success. It is awaited
    // before sending_ falls, so a new checkout of this model cannot ask for a key while the old
    // one is being settled.
    auto ending = StoredSendKey::ended(keyPref, request, failure);
    co_await ending;
    if (self)
        self->setSending(false);
    if (failure)
        co_return acc::OpResult<QString>::refused(whErrorText(failure));
    // The lines left may hold fewer materials, so warnings about the ones just ordered must be
    // worked out again.
    if (self)
        co_await self->checkInteractions();
    co_return acc::OpResult<QString>::ok(
        WhCart::checkoutDoneMessage(asMap(reply.value(L("order"))).value_or(js::Record())));
}

// The id is taken by value so that the coroutine owns it across its wait. The cart changes only
// after the whole order has been read, so a failed request or unreadable rows leave it untouched.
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
    // The order was fetched but there is no cart left to fill, so the call ends without an error
    // and with an empty message.
    if (!self)
        co_return acc::OpResult<QString>::ok({});
    cart_.reorder(items);
    save();
    co_return acc::OpResult<QString>::ok(WhCart::reorderedMessage());
}

} // namespace vamlor::models
