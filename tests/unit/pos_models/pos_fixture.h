/*
 * Builds a PosController over a store that the test fills, and replaces its cloud calls with ones
 * the test controls. pos() creates the controller on first use with the callbacks from backend().
 * A callback that asks for a check appends a HeldReply to held and returns a coroutine waiting on
 * that reply's timer. The test then calls answer(), offline() or release(), and the coroutine
 * resumes when the event loop runs, so answers can come late, out of order or not at all.
 */
#pragma once

// The point-of-sale model tests: a clean store of one pharmacy with a fixed
// clock, preferences in a temporary file, and a scripted cloud whose safety
// checks and number reservations answer only when the test releases them.

#include "acc/accounting_db.h"
#include "core/api/safety_check_result.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "support/acc_store_test.h"
#include "support/settle.h"

#include <QCoro/QCoroSignal>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace vamlor::test::pos {

using js::List;
using js::Record;
using js::Value;
using models::PosController;
using namespace accstore;

inline const Value kPosPid = Value(42);

// One request of the scripted cloud, held until the test releases it.
struct HeldReply
{
    QString kind; // "interactions", "allergy" or "reserve"
    List ids;
    QString customerId;
    // Shared pointers, because the copy kept in held and the suspended coroutine must see the same
    // timer and result; this also lets const methods fill them in.
    std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();
    std::shared_ptr<api::SafetyCheckResult> result = std::make_shared<api::SafetyCheckResult>();

    // Answers with the server's object.
    void answer(const Record &object) const
    {
        // The result is filled in before the release, since the coroutine copies it as soon as it
        // resumes.
        result->state = api::SafetyCheckResult::State::Checked;
        result->answer = object;
        release();
    }
    void offline() const
    {
        result->state = api::SafetyCheckResult::State::CouldNotCheck;
        result->offline = true;
        result->message = QStringLiteral("لا يوجد اتصال بالخادم");
        release();
    }
    void release() const
    {
        gate->setSingleShot(true);
        // A zero timeout fires from the event loop and not inside this call, so the test has to
        // run the loop, for example with spin(), before it sees the effect.
        gate->start(0);
    }
};

// The pointers are taken by value so that they live in the coroutine's frame: the HeldReply local
// to the callback is gone by the time the timer fires.
inline QCoro::Task<api::SafetyCheckResult> posHeldCheck(std::shared_ptr<QTimer> gate,
                                                        std::shared_ptr<api::SafetyCheckResult> result)
{
    co_await qCoro(gate.get(), &QTimer::timeout);
    co_return *result;
}

// Even when released it yields no number, so it delays a reservation but never grants one.
inline QCoro::Task<std::optional<qint64>> posHeldReservation(std::shared_ptr<QTimer> gate)
{
    co_await qCoro(gate.get(), &QTimer::timeout);
    co_return std::nullopt;
}

inline QCoro::Task<std::optional<qint64>> posNoReservation()
{
    co_return std::nullopt;
}

inline QCoro::Task<QString> posCashierName()
{
    co_return QStringLiteral("سارة");
}

inline QCoro::Task<bool> posAnswer(bool yes)
{
    co_return yes;
}

class PosModelTest : public StoreTest<>
{
protected:
    PosModelTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 77) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        prefs_ = std::make_unique<settings::LocalPrefs>(dir_.filePath(QStringLiteral("prefs.json")));
        settings::LocalPrefs::setInstance(prefs_.get());
    }
    void TearDown() override
    {
        // The controller goes first, while the store and preferences it was built on still exist;
        // the global pointer is cleared before the preferences it points to are freed.
        controller_.reset();
        settings::LocalPrefs::setInstance(nullptr);
        prefs_.reset();
        StoreTest::TearDown();
    }

    PosController::Backend backend()
    {
        PosController::Backend b;
        b.checkInteractions = [this](List ids) {
            HeldReply r;
            r.kind = QStringLiteral("interactions");
            r.ids = ids;
            held.append(r);
            return posHeldCheck(r.gate, r.result);
        };
        b.checkAllergy = [this](QString customerId, List ids, QString) {
            HeldReply r;
            r.kind = QStringLiteral("allergy");
            r.ids = ids;
            r.customerId = customerId;
            held.append(r);
            return posHeldCheck(r.gate, r.result);
        };
        // Reads the member on each call, so a test can change token after the controller exists.
        b.pharmacyToken = [this] { return token; };
        b.reserveNumber = [this](Value) {
            if (!holdReservation)
                return posNoReservation();
            HeldReply r;
            r.kind = QStringLiteral("reserve");
            held.append(r);
            return posHeldReservation(r.gate);
        };
        b.userName = [](QString) { return posCashierName(); };
        b.reportEInvoice = [this](Record sale) { reported.append(sale); };
        return b;
    }

    // pid counts just for the call that creates the controller; later calls return the same one
    // whatever they pass.
    PosController &pos(const Value &pid = kPosPid)
    {
        if (!controller_) {
            controller_ = std::make_unique<PosController>(pid, backend());
            controller_->init();
        }
        return *controller_;
    }
    // The next pos() builds a fresh controller over the same store and preferences. References
    // from an earlier pos() are invalid from here on.
    void reopen()
    {
        controller_.reset();
    }

    // A stock item of the pharmacy; returns its id.
    static Value addItem(const QString &id, const QString &name, double qty, double price, double cost = 0,
                         const Record &extra = {}, const Value &pid = kPosPid)
    {
        Record item;
        item.insert(QStringLiteral("id"), id);
        item.insert(QStringLiteral("pharmacyId"), pid);
        item.insert(QStringLiteral("name"), name);
        item.insert(QStringLiteral("barcode"), QString(id + QStringLiteral("00")));
        item.insert(QStringLiteral("qty"), acc::jn(qty));
        item.insert(QStringLiteral("reservedQty"), 0);
        item.insert(QStringLiteral("looseQty"), 0);
        item.insert(QStringLiteral("unitSalePrice"), acc::jn(price));
        item.insert(QStringLiteral("unitCostPrice"), acc::jn(cost));
        // Copied last so that extra can replace a default, such as looseQty.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            item.insert(it.key(), it.value());
        List list = db().accReadAll(acc::AccountingDB::kStock());
        list.append(item);
        db().accWriteAll(acc::AccountingDB::kStock(), list);
        return Value(id);
    }

    static void addCustomer(const QString &id, const QString &name, const QString &phone = {},
                            const List &allergies = {})
    {
        List list = db().accReadAll(acc::AccountingDB::kCustomers());
        Record c;
        c.insert(QStringLiteral("id"), id);
        c.insert(QStringLiteral("pharmacyId"), kPosPid);
        c.insert(QStringLiteral("name"), name);
        c.insert(QStringLiteral("phone"), phone);
        c.insert(QStringLiteral("allergy_atc_codes"), allergies);
        list.append(c);
        db().accWriteAllLocal(acc::AccountingDB::kCustomers(), list);
    }

    // A copy of the line as it is now; call it again after an edit.
    static Record line(const PosController &p, int i) { return p.cart().at(i).toMap(); }
    static double num(const Record &r, const char *key) { return js::pf(r.value(QLatin1String(key))); }

    // Lets started checks reach their first wait.
    static void spin()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QList<HeldReply> held;
    QList<Record> reported;
    QString token = QStringLiteral("tok");
    bool holdReservation = false;

private:
    QTemporaryDir dir_;
    std::unique_ptr<settings::LocalPrefs> prefs_;
    std::unique_ptr<PosController> controller_;
};

} // namespace vamlor::test::pos
