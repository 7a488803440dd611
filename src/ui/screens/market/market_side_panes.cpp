/*
 * Runs three market panes over rows read from the API: wanted requests with their bids, group-buy
 * campaigns and the wishlist. Each load goes through MarketBoxPane::loadRows(), which marks the
 * state as loading, awaits the reply and stores rows or an error; setState() then calls the pane's
 * render(), which redraws from state_ alone. The write actions follow one path: get a token, check
 * the input or ask for it, send through writes_, show the feedback, and load again if the send is
 * done. A pane may be destroyed during an await, so the actions hold a QPointer and test it before
 * going on.
 */
#include "ui/screens/market/market_side_panes.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/market/market_actions.h"
#include "models/market/market_side_views.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dashed_line.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;
using js::Record;
using js::Value;

namespace {

// The side panes' forms keep to one low row.
MktFieldInput *fieldInput(const QString &hint, bool numeric)
{
    return new MktFieldInput({.hint = hint, .height = 24, .numeric = numeric});
}

} // namespace

// Takes a new ticket before the loading state is drawn, so replies to earlier loads are already
// out of date by then. The caller keeps the ticket and compares it when its reply arrives.
quint64 MarketBoxPane::beginLoad()
{
    const quint64 ticket = latest_.next();
    setState(mk::BoxLoading{});
    return ticket;
}

// The one way to change the state: it is stored first because render() reads state_. The pane's
// list or grid must exist before this runs, which is why the constructors start their load last.
void MarketBoxPane::setState(mk::BoxState state)
{
    state_ = std::move(state);
    render();
}

// Awaits a read and shows its result unless the pane is gone or a newer load has begun. If
// reload() is pressed twice and the first reply comes last, that reply is dropped, whether it
// succeeded or failed. The parameters are taken by value because they must live in the coroutine
// across the await.
QCoro::Task<> MarketBoxPane::loadRows(QCoro::Task<Record> reading, QString errorText, std::function<void(int)> onCount)
{
    QPointer<MarketBoxPane> self(this);
    const quint64 ticket = beginLoad();
    try {
        const Record reply = co_await std::move(reading);
        if (!self || !self->isCurrent(ticket))
            co_return;
        const QList<Record> rows = mk::replyResults(reply);
        // The count is reported only for a reply that is used. After a failed load the listener
        // keeps the number it had.
        if (onCount)
            onCount(int(rows.size()));
        self->setState(mk::BoxData{rows});
    } catch (...) {
        // This also catches a throw from reading the rows, from onCount or from drawing them, so
        // each of these ends in the same error text and the callers' await does not throw for
        // them.
        if (self && self->isCurrent(ticket))
            self->setState(mk::BoxError{errorText});
    }
}

// Empties the list and fills in the message for loading, error or no rows; null tells the caller
// that nothing is left to draw. Otherwise the pointer leads into state_, so it is good only until
// the next setState().
const QList<Record> *MarketBoxPane::rowsOrMessage(QVBoxLayout *list, const QString &emptyText)
{
    clearLayout(list);
    if (std::holds_alternative<mk::BoxLoading>(state_)) {
        list->addWidget(marketText(u"جارٍ التحميل..."_s));
        return nullptr;
    }
    if (const auto *error = std::get_if<mk::BoxError>(&state_)) {
        list->addWidget(mktCenterMsg(error->message, u"#C62828"_s));
        return nullptr;
    }
    // Reached when the state is neither loading nor an error. A further kind of state would need
    // its own branch above, since std::get throws on a mismatch.
    const QList<Record> &rows = std::get<mk::BoxData>(state_).rows;
    if (rows.isEmpty()) {
        list->addWidget(mktCenterMsg(emptyText));
        return nullptr;
    }
    return &rows;
}

// --- wanted requests -------------------------------------------------------------

MarketWantedPane::MarketWantedPane(QWidget *parent) : MarketBoxPane(parent)
{
    name_ = fieldInput(u"مثال: أنسولين قلم"_s, false);
    qty_ = fieldInput(QString(), true);
    maxPrice_ = fieldInput(QString(), true);
    QPointer<MarketWantedPane> self(this);
    auto *publishButton = marketButton(u"📣 نشر الطلب"_s, KvBtnColor::green, [self] {
        if (self)
            async::detach(self->publish());
    }, false);
    auto *form = new QWidget;
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mktField(u"اسم الصنف المطلوب"_s, name_, true), 2);
    row->addWidget(mktField(u"الكمية"_s, qty_, true), 1);
    row->addWidget(mktField(u"الحد الأقصى للسعر (اختياري)"_s, maxPrice_), 1);
    row->addWidget(publishButton, 0, Qt::AlignBottom);

    auto *listBody = new QWidget;
    // Redraws clear this layout alone. The form sits in a section of its own, so a reload leaves
    // what the user has typed in place.
    list_ = new QVBoxLayout(listBody);
    list_->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    column->addWidget(new KvSection(form, u"📣 انشر ما تحتاجه — ودَع الصيدليات الأخرى تتنافس بعروض أسعار"_s));
    column->addWidget(new KvSection(listBody, u"الطلبات المفتوحة حاليًا في السوق"_s));
    column->addStretch();
    // Draws the initial state first. A QCoro task starts running at once, so load() then switches
    // the list to the loading text before the constructor returns.
    render();
    async::detach(load());
}

void MarketWantedPane::reload()
{
    async::detach(load());
}

// The open requests are read without a token, unlike the wishlist; here a token is needed just for
// publishing, bidding and accepting.
QCoro::Task<> MarketWantedPane::load()
{
    auto loading = loadRows(api::MaterialsApi::instance().listWantedRequests(), u"تعذّر تحميل الطلبات"_s);
    co_await loading;
}

void MarketWantedPane::render()
{
    const QList<Record> *rows = rowsOrMessage(list_, u"لا توجد طلبات مفتوحة حاليًا"_s);
    if (!rows)
        return;
    QPointer<MarketWantedPane> self(this);
    for (const Record &row : *rows) {
        const mk::WantedRequestView request(row);
        // The buttons capture copies of the ids, because the rows they come from are replaced by
        // the next load.
        const QString id = request.id();
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        QString detail = u" — الكمية: "_s + request.qtyNeeded();
        // The price limit is optional: with a quantity of 5 and a limit of 2000 the text gives
        // both, without a limit it ends after the quantity.
        if (const auto maxPrice = request.maxPrice())
            detail += u" — حتى "_s + *maxPrice;
        auto *texts = new QWidget;
        auto *textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->addWidget(marketRow({marketText(request.name(), true, 14),
                                    marketText(detail, false, 12, u"#777"_s)}, 1));
        textColumn->addWidget(marketText(request.requesterLine(), false, 11, u"#777"_s));
        column->addWidget(marketRow({texts, marketButton(u"💰 قدّم عرض سعر"_s, KvBtnColor::blue, [self, id] {
                                    if (self)
                                        async::detach(self->bid(id));
                                })}, 0));
        const QList<mk::WantedBidView> bids = request.bids();
        if (!bids.isEmpty())
            column->addWidget(new KvDashedLine(QColor(0xB0BEC5)));
        // One line per bid. Its button carries the request id as well as the bid id, since
        // accepting sends both.
        for (const mk::WantedBidView &bid : bids) {
            const QString bidId = bid.id();
            const QString line =
                bid.pharmacyName() + u" — "_s + bid.unitPrice() + u" (متاح: "_s + bid.qtyAvailable() + u")"_s;
            column->addWidget(marketRow({marketText(line, false, 12), marketButton(u"✅ قبول هذا العرض"_s, KvBtnColor::ghost,
                                                                        [self, id, bidId] {
                                                                            if (self)
                                                                                async::detach(self->accept(id, bidId));
                                                                        })},
                                   0));
        }
        list_->addWidget(mktListRow(w));
    }
}

// Publishes the form as a wanted request. The token comes first, so the fields are not even read
// without one.
QCoro::Task<> MarketWantedPane::publish()
{
    QPointer<MarketWantedPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    const auto read = mk::readWantedForm(name_->text(), qty_->text(), maxPrice_->text());
    // The reader gives either a refusal text or the parsed input. Once the refusal has returned,
    // the std::get below finds the input.
    if (const auto *refusal = std::get_if<QString>(&read)) {
        kvToast(this, *refusal, ToastKind::error);
        co_return;
    }
    auto sending = mk::sendReported(
        writes_.createWanted(mk::wantedBody(std::get<mk::WantedInput>(read)), *token), u"تم نشر طلبك"_s,
        {true, u"تعذّر نشر الطلب"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    // The fields are cleared only after a completed send, so a failed one can be repeated without
    // typing it all again.
    if (!r.done)
        co_return;
    name_->setValue(QString());
    qty_->setValue(QString());
    maxPrice_->setValue(QString());
    co_await load();
}

// Asks for the price, then the quantity, and sends both as one bid. The id is taken by value
// because a reload may delete the row and its button while a prompt is open.
QCoro::Task<> MarketWantedPane::bid(QString requestId)
{
    QPointer<MarketWantedPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    auto asking = kvPrompt(this, u"سعر الوحدة المعروض (ل.س):"_s);
    const auto price = co_await asking;
    // Each prompt can outlast the pane or come back without a value. A price of 1500 followed by a
    // dismissed quantity prompt therefore sends nothing.
    if (!self || !price)
        co_return;
    auto asking2 = kvPrompt(self.data(), u"الكمية المتاحة لديك:"_s);
    const auto qty = co_await asking2;
    if (!self || !qty)
        co_return;
    // The two answers are checked together after the second prompt, so a bad price is reported
    // only once the quantity has been given too.
    const auto read = mk::readBid(*price, *qty);
    if (const auto *refusal = std::get_if<QString>(&read)) {
        kvToast(self.data(), *refusal, ToastKind::error);
        co_return;
    }
    auto sending = mk::sendReported(writes_.bid(requestId, std::get<Record>(read), *token),
                                                       u"تم إرسال عرضك"_s, {true, u"تعذّر إرسال العرض"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (r.done)
        co_await load();
}

// Accepts one bid after a confirmation. The pane edits no row itself; the load after a completed
// send brings in the new state of the requests.
QCoro::Task<> MarketWantedPane::accept(QString requestId, QString bidId)
{
    QPointer<MarketWantedPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    auto confirming = kvConfirm(this, u"قبول هذا العرض؟ سيُغلَق الطلب وتُرفَض بقية العروض تلقائيًا."_s);
    const bool yes = co_await confirming;
    if (!self || !yes)
        co_return;
    auto sending = mk::sendReported(writes_.acceptBid(requestId, bidId, *token),
                                                       u"تم قبول العرض"_s, {true, u"تعذّر القبول"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (r.done)
        co_await load();
}

// --- group buys ---------------------------------------------------------------------

MarketGroupBuyPane::MarketGroupBuyPane(QWidget *parent) : MarketBoxPane(parent)
{
    auto *notice = marketText(u"ℹ️ حملات الشراء الجماعي تُنشَأ من إدارة المنصة حصرًا لضمان تنسيقها مع الموردين — دور صيدليتك هنا هو الانضمام بالتعهّد بكمية للحملات المفتوحة أدناه."_s,
                              false, 12, u"#666"_s);
    auto *listBody = new QWidget;
    list_ = new QVBoxLayout(listBody);
    list_->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    column->addWidget(mktListRow(notice));
    column->addWidget(new KvSection(listBody, u"الحملات المفتوحة حاليًا"_s));
    column->addStretch();
    // The same order as in the wanted pane: the list exists, the initial state is drawn, and then
    // the load begins.
    render();
    async::detach(load());
}

void MarketGroupBuyPane::reload()
{
    async::detach(load());
}

QCoro::Task<> MarketGroupBuyPane::load()
{
    auto loading = loadRows(api::MaterialsApi::instance().listGroupBuyCampaigns(), u"تعذّر تحميل الحملات"_s);
    co_await loading;
}

// Draws one box per campaign with its name and deadline, a progress bar, and a summary line next
// to the pledge button.
void MarketGroupBuyPane::render()
{
    const QList<Record> *rows = rowsOrMessage(list_, u"لا توجد حملات مفتوحة حاليًا"_s);
    if (!rows)
        return;
    QPointer<MarketGroupBuyPane> self(this);
    for (const Record &row : *rows) {
        const mk::GroupBuyView c(row);
        const QString id = c.id();
        const auto percent = c.percent();
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(marketRow({marketText(c.name(), true, 14),
                                marketText(u"حتى "_s + c.deadline(), false, 11, u"#777"_s)},
                               0));
        auto *bar = new QProgressBar;
        bar->setRange(0, 1000);
        // The bar counts in thousandths and the cast drops the rest: a share of 0.4567 becomes
        // 456. The share has to stay within 0 and 1, because QProgressBar ignores a value outside
        // its range.
        bar->setValue(int(mk::groupBuyBarShare(percent) * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(px(10));
        // Both %1 marks are replaced by the one arg() call. The radius is half the nominal height
        // of the bar, which rounds its ends fully.
        bar->setStyleSheet(u"QProgressBar{background:#ECEFF1;border:none;border-radius:%1px;}"
                           "QProgressBar::chunk{background:#2E7D32;border-radius:%1px;}"_s.arg(px(5)));
        column->addWidget(bar);
        column->addWidget(marketRow({marketText(mk::groupBuyLine(row), false, 11, u"#777"_s), marketButton(u"🤝 تعهّد بكمية"_s, KvBtnColor::blue,
                                                                                 [self, id] {
                                                                                     if (self)
                                                                                         async::detach(self->pledge(id));
                                                                                 })},
                               0));
        list_->addWidget(mktListRow(w));
    }
}

// Asks for a quantity and sends it as a pledge to the campaign.
QCoro::Task<> MarketGroupBuyPane::pledge(QString campaignId)
{
    QPointer<MarketGroupBuyPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    auto asking = kvPrompt(this, u"الكمية التي تتعهّد بها:"_s);
    const auto answer = co_await asking;
    if (!self || !answer)
        co_return;
    const auto qty = mk::readPledge(*answer);
    // An answer that readPledge() turns down ends the action here, with nothing sent and no toast
    // from this method.
    if (!qty)
        co_return;
    auto sending = mk::sendReported(writes_.pledge(campaignId, *qty, *token), u"تم تسجيل تعهّدك"_s,
                                                       {true, u"تعذّر التعهّد"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (r.done)
        co_await load();
}

// --- wishlist ------------------------------------------------------------------------

MarketWishlistPane::MarketWishlistPane(std::function<void(int)> onCount, QWidget *parent)
    : MarketBoxPane(parent), onCount_(std::move(onCount))
{
    // Unlike the other two panes this one shows its rows in a grid, so render() puts its messages
    // into the grid's empty text.
    keyword_ = fieldInput(u"مثال: باراسيتامول"_s, false);
    QPointer<MarketWishlistPane> self(this);
    auto *addButton = marketButton(u"➕ إضافة"_s, KvBtnColor::green, [self] {
        if (self)
            async::detach(self->add());
    }, false);
    auto *form = new QWidget;
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mktField(u"كلمة مفتاحية (اسم صنف)"_s, keyword_), 1);
    row->addWidget(addButton, 0, Qt::AlignBottom);
    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid_->setColumns({{u"الصنف / الكلمة"_s, 1, false, false, std::nullopt},
                       {u"آخر تنبيه"_s, 1, true, false, 130},
                       {u"إجراءات"_s, 1, false, false, 90}});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    column->addWidget(new KvSection(form, u"⭐ قائمة رغباتي — نُنبِّهك تلقائيًا عند نشر عرض جديد يطابقها"_s));
    column->addWidget(new KvSection(new KvTableWrap(grid_), u"عناصر قائمتك"_s));
    column->addStretch();
    render();
    async::detach(load());
}

void MarketWishlistPane::reload()
{
    async::detach(load());
}

QCoro::Task<> MarketWishlistPane::load()
{
    const auto token = requireMarketAuth(this);
    // Without a token the load ends before the state changes, so the table keeps what it showed.
    if (!token)
        co_return;
    // Set before loadRows(), which draws the loading state right away; render() would otherwise
    // still take the pane as never loaded and show the text for an empty list.
    loadedOnce_ = true;
    // Passing onCount_ makes each successful load update the number on the wishlist tab.
    auto loading = loadRows(api::MaterialsApi::instance().listWishlist(*token), u"تعذّر التحميل"_s, onCount_);
    co_await loading;
}

void MarketWishlistPane::render()
{
    QList<KvGridRow> rows;
    // Reset on each pass, or the red of an earlier error would stay on the loading text of the
    // next try.
    grid_->setEmptyColor(QColor(0x777777));
    // Covers the time before the first load with a token, when there is no result to speak of yet.
    if (!loadedOnce_) {
        grid_->setEmptyText(u"لا توجد عناصر بعد"_s);
    } else if (std::holds_alternative<mk::BoxLoading>(state_)) {
        grid_->setEmptyText(u"جارٍ التحميل..."_s);
    } else if (const auto *error = std::get_if<mk::BoxError>(&state_)) {
        grid_->setEmptyText(error->message);
        grid_->setEmptyColor(QColor(0xC62828));
    } else {
        grid_->setEmptyText(u"لا توجد عناصر بعد"_s);
        QPointer<MarketWishlistPane> self(this);
        for (const Record &row : std::get<mk::BoxData>(state_).rows) {
            const mk::WishlistEntryView entry(row);
            const QString id = entry.id();
            QList<KvGridCell::Run> title{{entry.title(), {}, false}};
            const QString detail = entry.detail();
            // The second line is added only when there is a detail, so an entry without one gets
            // no blank line.
            if (!detail.isEmpty())
                title.append({u"\n"_s + detail, QColor(0x777777), false});
            // The key is built from the entry's id rather than its position, so it stays the same
            // when entries above it go away.
            KvGridCell remove = KvGridCell::widget(u"rm:"_s + id, [self, id](QWidget *parent) -> QWidget * {
                auto *b = new KvButton(u"🗑"_s, [self, id] {
                    if (self)
                        async::detach(self->remove(id));
                }, parent);
                b->setColor(KvBtnColor::red);
                b->setSmall(true);
                return b;
            });
            rows.append({KvGridCell::runs(title), entry.notifiedDay().value_or(u"لم يُنبَّه بعد"_s),
                         remove});
        }
    }
    // Runs in every state. While loading or after an error the rows are empty, which clears the
    // old ones and lets the message show.
    grid_->setRows(rows);
}

QCoro::Task<> MarketWishlistPane::add()
{
    QPointer<MarketWishlistPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    // Trimmed before the check: "  aspirin " is sent as "aspirin", while a field of blanks counts
    // as empty and is refused.
    const QString keyword = js::jsTrim(keyword_->text());
    if (keyword.isEmpty()) {
        kvToast(this, u"أدخل كلمة مفتاحية"_s, ToastKind::error);
        co_return;
    }
    auto sending = mk::sendReported(writes_.addWish(keyword, *token), u"أُضيف لقائمة رغباتك"_s,
                                                       {true, u"تعذّر الإضافة"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    // A failed send leaves the keyword in the field for another try.
    if (!r.done)
        co_return;
    keyword_->setValue(QString());
    co_await load();
}

// Sends the removal without asking first. The row stays in the table until the load after a
// completed send, which also brings the tab's count up to date.
QCoro::Task<> MarketWishlistPane::remove(QString id)
{
    QPointer<MarketWishlistPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    auto sending = mk::sendReported(writes_.removeWish(id, *token), u"تم الحذف"_s, {true, u"تعذّر الحذف"_s});
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (r.done)
        co_await load();
}

} // namespace vamlor::ui
