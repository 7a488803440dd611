// The market's order and report dialogs: what they show from a reply, and
// that their writes reach the stand-in and a refused or unsent write is
// reported while the dialog stays open with what was chosen.

#include "core/js/js_values.h"
#include "core/sync/outbox_store.h"
#include "models/market/market_orders.h"
#include "support/market_cloud_fixture.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/market/market_browse_pane.h"
#include "ui/screens/market/market_orders_pane.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using vamlor::test::spinUntil;
namespace mk = models::market;

namespace {

// Opens the dialogs over one real window and plays the server with the simulated cloud of the base
// fixture. Dialogs and toasts are found by searching the window's children, since the calls that
// open them return only a pending task. Each test therefore waits for the dialog, acts on its
// widgets, then compares the window with what the simulated server recorded. A test that leaves a
// dialog open closes it itself and settles the task.
class MarketDialogs : public test::MarketCloudFixture
{
protected:
    void SetUp() override
    {
        test::MarketCloudFixture::SetUp();
        window_.resize(1400, 900);
        window_.show();
    }

    // The last open overlay in child order, which is the one drawn on top, or null if none is
    // open. A closed overlay can still be among the children for a while, so existing is not
    // enough.
    KvDialogOverlay *dialog() const
    {
        KvDialogOverlay *top = nullptr;
        for (KvDialogOverlay *d : window_.findChildren<KvDialogOverlay *>())
            if (d->isVisible() && !d->isClosed())
                top = d;
        return top;
    }

    // The predicate stores what it finds, so the same lookup ends the wait and gives the result.
    // If the wait runs out the result is null, which callers must check.
    KvDialogOverlay *waitForDialog() const
    {
        KvDialogOverlay *d = nullptr;
        spinUntil([&] { return (d = dialog()) != nullptr; });
        return d;
    }

    // What the dialog says: its labels' texts, and the lines of what is
    // painted (a painted list or a label that draws its emoji), as told to
    // assistive tools.
    static QStringList labels(QWidget *root)
    {
        QStringList texts;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            // Asks about visibility relative to the root, so a part hidden inside the dialog is
            // left out whatever the state of the windows around it.
            if (!w->isVisibleTo(root))
                continue;
            // The accessible name wins over a label's own text, so a widget with both is listed
            // once. Splitting it gives each painted line its own entry, which lets tests look for
            // whole lines.
            if (!w->accessibleName().isEmpty())
                texts << w->accessibleName().split(u'\n');
            else if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty())
                texts << l->text();
        }
        return texts;
    }

    static QStringList buttons(QWidget *root)
    {
        QStringList texts;
        for (KvButton *b : root->findChildren<KvButton *>())
            if (b->isVisibleTo(root))
                texts << b->text();
        return texts;
    }

    // The text must match exactly, emoji included. Null when no such button is visible, so a step
    // the dialog does not offer is not found.
    static KvButton *button(QWidget *root, const QString &text)
    {
        for (KvButton *b : root->findChildren<KvButton *>())
            if (b->isVisibleTo(root) && b->text() == text)
                return b;
        return nullptr;
    }

    // Toasts stay for a while, so messages from earlier steps of a test can still be in here.
    QStringList toasts() const
    {
        QStringList texts;
        for (KvToast *t : window_.findChildren<KvToast *>())
            texts << t->message();
        return texts;
    }

    // Reads the simulated server's state, not the dialog's. Ids are compared as text, so a numeric
    // id matches too; an unknown id gives an empty record.
    Record simOrder(const QString &id) const
    {
        for (const js::Value &v : sim_.marketOrders())
            if (js::jsStr(v.toMap().value(u"id"_s)) == id)
                return v.toMap();
        return {};
    }

    // The seeded order that waits for the demo pharmacy as its seller.
    QString pendingSale() const
    {
        for (const js::Value &v : sim_.marketOrders()) {
            const Record o = v.toMap();
            if (js::jsStr(o.value(u"seller_id"_s)) == demo_ && js::jsStr(o.value(u"status"_s)) == u"pending")
                return js::jsStr(o.value(u"id"_s));
        }
        return {};
    }

    // Builds a reply by hand, so a test can show any step without bringing the simulated server to
    // it. Only the status, the payment and the review vary.
    static Record orderReply(const QString &status, const QString &payment, bool reviewed)
    {
        Record seller;
        seller.insert(u"id"_s, 7);
        seller.insert(u"name"_s, u"<b>صيدلية الأمل</b>"_s); // a server text stays plain
        seller.insert(u"is_verified"_s, true);
        seller.insert(u"phone"_s, u"0933111222"_s);
        seller.insert(u"address"_s, u"حلب"_s);
        List items;
        // The line totals are 4 x 1700 = 6800 and 2 x 5200.5 = 10401, which add up to the order's
        // total of 17201. The half in the second price shows whether decimals survive.
        for (const auto &[name, qty, price] : {std::tuple{"بنادول 500 ملغ", 4, 1700.0}, std::tuple{"أموكسيل 500 ملغ", 2, 5200.5}}) {
            Record line;
            line.insert(u"name"_s, QString::fromUtf8(name));
            line.insert(u"qty"_s, qty);
            line.insert(u"unit_price"_s, price);
            line.insert(u"line_total"_s, qty * price);
            items.append(line);
        }
        List events;
        Record created;
        created.insert(u"event"_s, u"pending"_s);
        created.insert(u"note"_s, u"أول طلب"_s);
        created.insert(u"created_at"_s, u"2026-12-01T09:30:00Z"_s);
        events.append(created);
        Record o;
        o.insert(u"id"_s, 41);
        o.insert(u"order_no"_s, u"MK-1041"_s);
        o.insert(u"status"_s, status);
        o.insert(u"payment_status"_s, payment);
        o.insert(u"seller"_s, seller);
        o.insert(u"items"_s, items);
        o.insert(u"events"_s, events);
        o.insert(u"total_amount"_s, 17201);
        // A partial payment leaves 17201 - 7201 = 10000 open. A paid order also carries 0 here, so
        // in this reply only payment_status says that it is paid.
        o.insert(u"paid_amount"_s, payment == u"partial" ? 7201 : 0);
        o.insert(u"buyer_note"_s, u"التسليم صباحًا"_s);
        o.insert(u"expected_delivery_date"_s, u"2026-12-20"_s);
        if (reviewed) {
            Record review;
            review.insert(u"rating"_s, 4);
            review.insert(u"comment"_s, u"ممتاز"_s);
            o.insert(u"review"_s, review);
        } else {
            // An order without a review carries an explicit null, not a missing key.
            o.insert(u"review"_s, nullptr);
        }
        Record reply;
        reply.insert(u"order"_s, o);
        return reply;
    }

    QWidget window_;
};

// What the buyer's dialog shows of an order reply, and which actions it
// offers at each step.
TEST_F(MarketDialogs, TheOrderDialogShowsTheReplyAndTheActionsOfItsStep)
{
    // Each row is a step of the order with the buttons the buyer must and must not see. The last
    // two differ only in the review, which takes the rating button away.
    const struct
    {
        const char *status;
        const char *payment;
        bool reviewed;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"pending", "unpaid", false, {u"✖ إلغاء الطلبية"_s, u"💳 تسجيل الدفع"_s},
         {u"✅ تأكيد الطلبية"_s, u"✅ تأكيد الاستلام بدون مشاكل"_s, u"⭐ إرسال التقييم"_s}},
        {"shipped", "partial", false, {u"✅ تأكيد الاستلام بدون مشاكل"_s, u"⚠️ الإبلاغ عن مشكلة"_s, u"💳 تسجيل الدفع"_s},
         {u"✖ إلغاء الطلبية"_s, u"⭐ إرسال التقييم"_s}},
        {"delivered", "paid", false, {u"⭐ إرسال التقييم"_s}, {u"💳 تسجيل الدفع"_s, u"✖ إلغاء الطلبية"_s}},
        {"delivered", "paid", true, {}, {u"⭐ إرسال التقييم"_s, u"💳 تسجيل الدفع"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.payment + (c.reviewed ? " reviewed" : ""));
        auto showing = showMarketOrderReply(&window_, orderReply(QString::fromLatin1(c.status), QString::fromLatin1(c.payment), c.reviewed),
                                            {}, mk::OrderRole::Buyer, token_);
        KvDialogOverlay *d = waitForDialog();
        ASSERT_TRUE(d);
        const QStringList shown = labels(d);
        // Whole entries are compared, so the phone line must match with its right-to-left mark and
        // the dash after it. The seller's name must appear with its tags as plain characters.
        for (const QString &text : QStringList{u"<b>صيدلية الأمل</b>"_s, u"📞 \u200F0933111222 —"_s, u"📍 حلب"_s, u"ملاحظة المشتري: التسليم صباحًا"_s,
                                    u"الإجمالي: 17201.00 ل.س"_s, QString(mk::orderEventLabel(u"pending"_s) + u" — أول طلب"_s)})
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not in " << shown.join(u" | ").toStdString();
        if (c.reviewed) {
            // The review's stars carry their count, as a seller's do.
            EXPECT_NE(shown.join(u'|').indexOf(u"تقييمك للبائع: |★★★★☆|(1)|— ممتاز"_s), -1) << shown.join(u" | ").toStdString();
        }
        auto *items = d->findChild<KvGrid *>();
        ASSERT_TRUE(items);
        ASSERT_EQ(items->rows().size(), 2);
        // The second line stands for both: column 2 holds the unit price and column 3 the line
        // total, each with two decimals.
        EXPECT_EQ(items->rows()[1].value(0).plainText(), u"أموكسيل 500 ملغ"_s);
        EXPECT_EQ(items->rows()[1].value(2).plainText(), u"5200.50"_s);
        EXPECT_EQ(items->rows()[1].value(3).plainText(), u"10401.00"_s);
        const QStringList offered = buttons(d);
        for (const QString &b : c.present)
            EXPECT_TRUE(offered.contains(b)) << b.toStdString();
        for (const QString &b : c.absent)
            EXPECT_FALSE(offered.contains(b)) << b.toStdString();
        // Closing ends the pending task, so it can be settled and the next round finds only its
        // own dialog.
        d->closeWith({});
        test::settle(std::move(showing));
    }
}

// The seller's next step reaches the stand-in and closes the dialog; a
// refused one is reported with the server's message and the dialog stays.
TEST_F(MarketDialogs, TheOrderDialogsStepIsSentAndARefusalIsReported)
{
    const QString id = pendingSale();
    ASSERT_FALSE(id.isEmpty());
    int done = 0;
    // Limited to POST requests under the orders path, so loading the order still works and only
    // the step is refused.
    cloudsim::FaultRule refusal = cloudsim::FaultRule::answer(422, R"({"message":"لا يمكن تأكيد الطلبية الآن"})");
    refusal.method = "POST";
    refusal.pathPrefix = u"/market/orders/"_s;
    const int fault = sim_.addFault(refusal);
    auto first = showMarketOrder(&window_, id, [&done] { ++done; }, mk::OrderRole::Seller);
    KvDialogOverlay *d = waitForDialog();
    ASSERT_TRUE(d);
    KvButton *confirm = button(d, u"✅ تأكيد الطلبية"_s);
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Searches the joined messages, so the server's text is found even when the toast puts other
    // words around it.
    ASSERT_TRUE(spinUntil([&] { return toasts().join(u'|').contains(u"لا يمكن تأكيد الطلبية الآن"_s); }))
        << toasts().join(u" | ").toStdString() << " / status " << js::jsStr(simOrder(id).value(u"status"_s)).toStdString()
        << " / posts " << sim_.requestCount("POST", u"/market/orders/"_s + id + u"/status"_s) << " answered "
        << sim_.requestsTo("POST", u"/market/orders/"_s + id + u"/status"_s).value(0).status;
    // After a refusal nothing has moved: the order is still pending, the same dialog is open, and
    // the callback has not run.
    EXPECT_EQ(js::jsStr(simOrder(id).value(u"status"_s)), u"pending"_s);
    EXPECT_EQ(dialog(), d) << "a refused step closed the dialog";
    EXPECT_EQ(done, 0);
    sim_.removeFault(fault);

    // The very same button is pressed again, so the refusal must have left it in place and usable.
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return js::jsStr(simOrder(id).value(u"status"_s)) == u"confirmed"; }));
    // The server's state changes before the dialog has finished with the answer. Settling the task
    // first makes sure the callback, the closing and the toast are checked only afterwards.
    test::settle(std::move(first));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(toasts().contains(u"تم تحديث حالة الطلبية"_s));
    // The step went straight to the server; nothing was queued to be sent later.
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

// A payment with an amount that is not a number is not sent; offline, the
// payment is reported, nothing waits in the outbox and the amount stays.
TEST_F(MarketDialogs, APaymentThatCannotBeSentIsReportedAndKept)
{
    const QString id = pendingSale();
    auto showing = showMarketOrder(&window_, id, {}, mk::OrderRole::Seller);
    KvDialogOverlay *d = waitForDialog();
    ASSERT_TRUE(d);
    KvInput *amount = nullptr;
    // Found by its hint, since the dialog may hold other inputs.
    for (KvInput *input : d->findChildren<KvInput *>())
        if (input->hint() == u"المبلغ")
            amount = input;
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), u"19800.00"_s) << "the remaining amount is offered";

    // Written like a number but too large for a double, where it becomes infinity. It must be
    // refused before any request is made.
    amount->setValue(u"1e999"_s);
    QTest::mouseClick(button(d, u"💳 تسجيل الدفع"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return toasts().contains(QString::fromUtf8(mk::kAmountRefused)); }));
    EXPECT_EQ(sim_.requestCount("POST", u"/market/orders/"_s + id + u"/pay"_s), 0);

    amount->setValue(u"5000"_s);
    sim_.setOffline(true);
    // The refusal's toast from the first press can still be showing, so the wait below asks for
    // one more than now and not just for any toast.
    const int before = int(toasts().size());
    QTest::mouseClick(button(d, u"💳 تسجيل الدفع"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return toasts().size() > before; }, 8000));
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(amount->text(), u"5000"_s);
    EXPECT_EQ(js::jsStr(simOrder(id).value(u"payment_status"_s)), u"unpaid"_s);
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
    sim_.setOffline(false);
    // The failed payment left the dialog open, so its task would not end by itself.
    d->closeWith({});
    test::settle(std::move(showing));
}

// The report dialog offers the five reasons, sends the chosen one with the
// note, and keeps both when the report cannot be sent.
TEST_F(MarketDialogs, TheReportDialogSendsTheReasonAndKeepsItWhenOffline)
{
    const QString listing = js::jsStr(sim_.marketListings().first().toMap().value(u"id"_s));
    auto reporting = reportListing(&window_, listing);
    KvDialogOverlay *d = waitForDialog();
    ASSERT_TRUE(d);
    auto *reason = d->findChild<KvNativeSelect *>();
    auto *note = d->findChild<KvTextArea *>();
    ASSERT_TRUE(reason && note);
    ASSERT_EQ(reason->count(), 5);
    EXPECT_EQ(reason->shownValue(), u"price"_s);
    // Differs from the reason shown at first, so the check after the failed sending can tell a
    // kept choice from a reset one.
    reason->setValue(u"counterfeit"_s);
    // The spaces around the note are deliberate: the body sent must hold it without them.
    note->setPlainText(u"  العلبة بلا ختم  "_s);

    sim_.setOffline(true);
    QTest::mouseClick(button(d, u"🚩 إرسال البلاغ"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !toasts().isEmpty(); }, 8000));
    // The same dialog, still on the chosen reason, and no report left waiting in the outbox.
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(reason->shownValue(), u"counterfeit"_s);
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);

    sim_.setOffline(false);
    const QString path = u"/market/listings/"_s + listing + u"/report"_s;
    // Nothing is entered again, so what is sent now is what the dialog kept through the failure.
    QTest::mouseClick(button(d, u"🚩 إرسال البلاغ"_s), Qt::LeftButton);
    // Waits for both the request and the closing, because the dialog closes only once the answer
    // is back.
    ASSERT_TRUE(spinUntil([&] { return sim_.requestCount("POST", path) > 0 && !dialog(); }));
    test::settle(std::move(reporting));
    QByteArray body;
    // Keeps the body of the last matching request marked as applied, so an attempt logged without
    // that mark is passed over. If there is none, the body stays empty and the checks on its
    // fields fail.
    for (const cloudsim::LoggedRequest &r : sim_.requests())
        if (r.method == "POST" && r.path == path && r.applied)
            body = r.body;
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(sent.value(u"reason"_s).toString(), u"counterfeit"_s);
    EXPECT_EQ(sent.value(u"note"_s).toString(), u"العلبة بلا ختم"_s);
    EXPECT_TRUE(toasts().contains(u"تم إرسال بلاغك، شكرًا لمساهمتك في أمان السوق"_s));
}

} // namespace
