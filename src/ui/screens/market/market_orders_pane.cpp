/*
 * Shows market orders, bought or received, in a paged grid and opens one order in a modal dialog
 * to act on it. The pane mounts a live list when it has a pharmacy token, otherwise an empty grid
 * with a message. A details button runs showMarketOrder, which fetches the order and hands the
 * reply to showMarketOrderReply; there orderBody builds the dialog around an OrderDialogState
 * shared with its handlers. Writes go through runAction, which closes the dialog with true only on
 * success, and that result fires the callback that reloads the pane.
 */
#include "ui/screens/market/market_orders_pane.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/kit/reply_view.h"
#include "models/market/market_actions.h"
#include "models/market/market_order_view.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextOption>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;
using js::Record;
using js::Value;

namespace {

// The switch has no default, so a compiler can warn when a new tone is not handled; Gray and any
// value outside the enum end at the gray return.
KvBadgeKind kindOf(mk::BadgeTone tone)
{
    switch (tone) {
    case mk::BadgeTone::Orange:
        return KvBadgeKind::orange;
    case mk::BadgeTone::Blue:
        return KvBadgeKind::blue;
    case mk::BadgeTone::Green:
        return KvBadgeKind::green;
    case mk::BadgeTone::Red:
        return KvBadgeKind::red;
    case mk::BadgeTone::Gray:
        break;
    }
    return KvBadgeKind::gray;
}

// The prefix in key keeps the order-status and payment badges of a row apart even when their
// labels are equal. The label is captured by value because the factory may run after the caller's
// reference has gone.
KvGridCell badgeCell(const QString &key, const mk::StatusLabel &label)
{
    return KvGridCell::widget(key + label.label, [label](QWidget *parent) -> QWidget * {
        return KvBadge::of(label.label, kindOf(label.tone), parent);
    });
}

// The order here must match the seven cells built in mountList's row builder, since cells are
// paired with columns by position. The signed-out grid uses the same columns, so the headings stay
// put when the list replaces it.
QList<models::KvColumn> orderColumns()
{
    return {{u"رقم الطلبية"_s, 1, false, false, std::nullopt}, {u"الطرف الآخر"_s, 1, false, false, std::nullopt},
            {u"الإجمالي"_s, 1, true, false, 90},
            {u"الحالة"_s, 1, false, false, KvBadge::columnUnits(mk::orderStatusLabels(), 100)},
            {u"الدفع"_s, 1, false, false, KvBadge::columnUnits(mk::paymentStatusLabels(), 100)},
            {u"التاريخ"_s, 1, true, false, 100},
            {u"تفاصيل"_s, 1, false, false, 80}};
}

// The rule is created without a parent; adding it to a layout that sits on a widget gives it an
// owner.
QWidget *line()
{
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(u"color:#E0E0E0;"_s);
    return rule;
}

} // namespace

MarketOrdersPane::MarketOrdersPane(QWidget *parent) : MarketPane(parent)
{
    // The button handlers hold a QPointer rather than this, so a click handled after the pane is
    // destroyed does nothing.
    QPointer<MarketOrdersPane> self(this);
    buyerPill_ = marketButton(u"مشترياتي (كمشترٍ)"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setRole(mk::OrderRole::Buyer);
    });
    sellerPill_ = marketButton(u"طلبات واردة (كبائع)"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setRole(mk::OrderRole::Seller);
    });
    auto *pills = new QWidget;
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->addWidget(buyerPill_);
    pillRow->addWidget(sellerPill_);
    pillRow->addStretch();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pills);
    auto *areaBox = new QWidget;
    area_ = new QVBoxLayout(areaBox);
    area_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(areaBox);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new KvSection(body, u"📦 طلبياتي"_s));
    outer->addStretch();
    // The pills and area_ must exist by now: setRole colours both pills, and reload goes on to
    // mountList, which adds to area_.
    setRole(role_);
    reload();
}

// role_ is stored before mountList because the new list copies it into its loader and row builder.
// Until the first reload sets ready_, a call only records the role and recolours the pills; the
// pill not chosen gets nullopt, which drops its explicit background.
void MarketOrdersPane::setRole(mk::OrderRole role)
{
    role_ = role;
    buyerPill_->setBackground(role == mk::OrderRole::Buyer ? std::optional<QColor>(QColor(0x37474F)) : std::nullopt);
    sellerPill_->setBackground(role == mk::OrderRole::Seller ? std::optional<QColor>(QColor(0x37474F)) : std::nullopt);
    if (ready_)
        mountList(); // a fresh list: page 1, no search, all statuses
}

void MarketOrdersPane::reload()
{
    // This is worked out before token_ is replaced, so it tells whether a token was held at the
    // previous load. Only a token both before and now, with a list present, reloads in place and
    // so keeps the mounted list. Going from signed out to signed in gives shown = false, and
    // mountList swaps the message grid for a list; signing out clears token_ and swaps it back.
    const bool shown = ready_ && token_;
    token_ = mk::ensurePharmacyToken();
    // Set before mountList, which reads it to choose between the sign-in text and the plain empty
    // text.
    ready_ = true;
    if (token_ && shown && list_)
        async::detach(list_->controller()->reload());
    else
        mountList();
}

// Leaves exactly one of list_ and placeholder_ set. The old widget goes through deleteLater, so it
// survives until control returns to the event loop and code still running inside it is not cut
// off; the pointer is cleared at once so nothing here uses it again.
void MarketOrdersPane::mountList()
{
    if (list_) {
        list_->deleteLater();
        list_ = nullptr;
    }
    if (placeholder_) {
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
    if (!token_) {
        auto *grid = new KvGrid;
        grid->setHeightMode(KvGrid::HeightMode::Unbounded);
        grid->setColumns(orderColumns());
        grid->setEmptyText(ready_ ? u"سجّل الدخول لعرض طلبياتك"_s : u"لا توجد طلبيات بعد"_s);
        placeholder_ = grid;
        area_->addWidget(grid);
        return;
    }
    list_ = new KvListToolbar;
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);
    list_->setColumns(orderColumns());
    list_->setSearchHint(u"ابحث برقم الطلبية أو اسم الطرف الآخر..."_s);
    QList<QPair<QString, QString>> statuses;
    for (const auto &s : mk::orderStatuses())
        statuses.append({QString::fromLatin1(s.key), QString::fromUtf8(s.label)});
    list_->setFilters({{u"status"_s, u"كل الحالات"_s, statuses, QString()}});
    auto *controller = list_->controller();
    controller->setEmptyText(u"لا توجد طلبيات بعد"_s);
    // Role and token are fixed for the life of this list, which is why setRole mounts a new one
    // instead of reloading.
    const QString role = role_ == mk::OrderRole::Buyer ? u"buyer"_s : u"seller"_s;
    const QString token = *token_;
    // The lambda's captures live in the lambda object, whereas params is a by-value parameter kept
    // in the coroutine's frame. After the co_await only reply and params are used, so resuming
    // does not touch the captures.
    controller->setLoader([role, token](Record params) -> QCoro::Task<models::ListPage> {
        auto reading = api::MaterialsApi::instance().listMarketOrders(role, params, token);
        const Record reply = co_await reading;
        co_return models::replyPage(reply, u"orders"_s, params);
    });
    QPointer<MarketOrdersPane> self(this);
    // The row builder and the dialog it opens use the role the list was mounted with, so a row is
    // read from the same side as the request that loaded it.
    const mk::OrderRole viewer = role_;
    list_->setRowBuilder([self, viewer](const Value &item) -> KvGridRow {
        const mk::MarketOrderView o(item.toMap());
        const auto other = o.counterpart(viewer);
        const QString id = o.id();
        // The order id in the key makes each row's details cell distinct.
        KvGridCell details = KvGridCell::widget(u"open:"_s + id, [self, id, viewer](QWidget *parent) -> QWidget * {
            auto *b = marketButton(u"تفاصيل"_s, KvBtnColor::ghost, [self, id, viewer] {
                if (!self)
                    return;
                // The dialog can outlive the pane, so the completion callback carries its own
                // QPointer and reloads only if the pane is still there. It runs only after a
                // successful action, not when the dialog is just dismissed.
                QPointer<MarketOrdersPane> pane = self;
                async::detach(showMarketOrder(self.data(), id, [pane] {
                    if (pane)
                        pane->reload();
                }, viewer));
            });
            b->setParent(parent);
            return b;
        });
        // Cells follow orderColumns. An order without a counterpart shows a dash, and the total is
        // written with two decimals.
        return {o.orderNo(), other ? other->name() : u"—"_s, js::toFixed(2, o.totalAmount()),
                badgeCell(u"st:"_s, mk::orderStatusLabel(o.status())),
                badgeCell(u"pay:"_s, mk::paymentStatusLabel(o.paymentStatus())), o.createdDay(), details};
    });
    area_->addWidget(list_);
}

// --- the order dialog ---------------------------------------------------------

namespace {

// What the user has chosen in one open dialog. It is held by shared_ptr because the body builder
// and the button handlers all need it after showMarketOrderReply has suspended. A rating of 0
// means no star has been picked, and method starts at cash so that a payment has a method even if
// the selector is left alone.
struct OrderDialogState
{
    mk::MarketOrderView order{js::Record()};
    mk::OrderRole role = mk::OrderRole::Buyer;
    QString token;
    QSet<QString> issues;
    bool reportOpen = false;
    int rating = 0;
    QString method = QStringLiteral("cash");
    mk::MarketWrites writes;
};

// The order's history, painted: one box per event (its text and, under it,
// its time) with a blue rule at the start edge. A label pair per event is
// two widgets to style and measure for each of a long history's events.
class TrackList : public QWidget
{
public:
    struct Event
    {
        QString text;
        QString time;
    };

    explicit TrackList(QList<Event> events) : events_(std::move(events))
    {
        // Both fonts are set once here and not changed later, which is what lets the cached text
        // widths and boxes depend on the widget's width alone.
        textFont_ = font();
        textFont_.setPixelSize(px(12));
        timeFont_ = font();
        timeFont_.setPixelSize(px(10));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a layout would not ask heightForWidth, and wrapped event texts would
        // not get the extra height they need.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Assistive tools read the painted events, one line each.
        QStringList lines;
        for (const Event &e : events_)
            lines << e.text << e.time;
        setAccessibleName(lines.join(u'\n'));
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // QRect::bottom() is the last row inside the box, hence the + 1. Two boxes 44 high with a
        // gap of 6 cover 0 to 43 and 50 to 93, giving 94; the gap after the last box is not
        // counted.
        const auto &boxes = boxesFor(width);
        return boxes.isEmpty() ? 0 : boxes.last().bottom() + 1;
    }
    QSize sizeHint() const override { return {px(300), heightForWidth(px(300))}; }
    // A zero minimum lets the layout make the list narrower than its hint; the texts then wrap.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QList<QRect> &boxes = boxesFor(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int rule = 3;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const QRect box = boxes[i];
            // Boxes outside the area being repainted are skipped, so scrolling a long history
            // draws only what comes into view.
            if (!box.intersects(event->rect()))
                continue;
            painter.fillRect(box, QColor(0xF7F9FB));
            // QRect::right() is the last column inside the box, so the right-hand rule starts at
            // right - rule + 1: for a box from 0 to 299 it covers 297 to 299.
            painter.fillRect(rtl ? QRect(box.right() - rule + 1, box.top(), rule, box.height())
                                 : QRect(box.left(), box.top(), rule, box.height()),
                             QColor(0x1E88E5));
            const QRect inner = innerOf(box);
            // Measured with the same function that boxesFor used, so the time line lands in the
            // space reserved below the text.
            const int textHeight = textHeightFor(i, inner.width());
            painter.setFont(textFont_);
            painter.setPen(palette().color(QPalette::WindowText));
            drawLine(painter, QRect(inner.left(), inner.top(), inner.width(), textHeight), events_[i].text, true);
            painter.setFont(timeFont_);
            painter.setPen(QColor(0x888888));
            drawLine(painter,
                     QRect(inner.left(), inner.top() + textHeight + lineGap(), inner.width(),
                           QFontMetrics(timeFont_).height()),
                     events_[i].time, false);
        }
    }

private:
    // Each text stands at the start of its own direction, as a label puts it.
    static void drawLine(QPainter &painter, const QRect &box, const QString &text, bool wrap)
    {
        const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        // AlignLeading has the same value as AlignLeft, and visualAlignment mirrors it for
        // right-to-left text. An Arabic note therefore starts at the right edge even in a
        // left-to-right widget.
        QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignTop));
        option.setTextDirection(direction);
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        painter.drawText(QRectF(box), text, option);
    }

    static int gap() { return px(6); }
    static int lineGap() { return px(9); }
    // The left margin stands for the start side and includes 3 for the blue rule, matching the
    // unscaled rule width in paintEvent; change the two together.
    static QMargins margins() { return {px(8) + 3, px(4), px(8), px(4)}; }
    QRect innerOf(const QRect &box) const
    {
        // In a right-to-left layout the margins swap sides. If px left sizes unchanged, a box 300
        // wide would keep an inner width of 300 - 11 - 8 = 281 either way, so the wrapping
        // measured in boxesFor holds for both directions.
        const QMargins m = margins();
        // The rule's side is the start edge.
        return layoutDirection() == Qt::RightToLeft ? box.adjusted(m.right(), m.top(), -m.left(), -m.bottom())
                                                    : box.marginsRemoved(m);
    }

    // The text's height at a width: one line when it fits, else wrapped.
    int textHeightFor(qsizetype i, int width) const
    {
        const QFontMetrics metrics(textFont_);
        // The single-line widths depend only on the text and the font, so they are measured once;
        // a size mismatch means they have not been filled yet. At a new width only texts that are
        // too long go through the costlier wrapped measurement.
        if (advances_.size() != events_.size()) {
            advances_.clear();
            for (const Event &e : events_)
                advances_.append(metrics.horizontalAdvance(e.text));
        }
        if (advances_[i] <= width)
            return metrics.height();
        // The very tall rectangle leaves the height free, so only the width decides where lines
        // break.
        return metrics.boundingRect(QRect(0, 0, width, 100000), int(Qt::AlignLeading | Qt::TextWordWrap), events_[i].text)
            .height();
    }

    // The boxes at a width, kept for the last width asked.
    const QList<QRect> &boxesFor(int width) const
    {
        // The reference returned points into the cache, and a call with another width refills it,
        // so don't keep it across such a call. The initial -1 matches no real width, which forces
        // the first computation.
        if (width == boxesWidth_)
            return boxes_;
        boxes_.clear();
        boxesWidth_ = width;
        const QMargins m = margins();
        // Clamped to 1 so that a widget narrower than its margins, as during early layout, still
        // gives the text measurement a positive width.
        const int innerWidth = std::max(1, width - m.left() - m.right());
        const int timeHeight = QFontMetrics(timeFont_).height();
        int y = 0;
        for (qsizetype i = 0; i < events_.size(); ++i) {
            // Top margin, text, line gap, time and bottom margin. With unscaled sizes, a text of
            // 15 and a time of 12 give 4 + 15 + 9 + 12 + 4 = 44, and the next box starts at 50.
            const int h = m.top() + textHeightFor(i, innerWidth) + lineGap() + timeHeight + m.bottom();
            boxes_.append(QRect(0, y, width, h));
            y += h + gap();
        }
        return boxes_;
    }

    QList<Event> events_;
    QFont textFont_;
    QFont timeFont_;
    // These caches are mutable because const methods such as heightForWidth fill them.
    mutable QList<int> advances_;
    mutable QList<QRect> boxes_;
    mutable int boxesWidth_ = -1;
};

// One action of the dialog: on success the toast, the dialog closes and the
// list reloads; on failure the report, and the dialog keeps what was typed.
QCoro::Task<> runAction(QPointer<KvDialogOverlay> dialog, QCoro::Task<Record> write, QString okText)
{
    auto sending = mk::sendReported(std::move(write), okText);
    const mk::SendResult r = co_await sending;
    // The dialog may have been closed while the write was in flight. The write has run its course
    // by then, but there is nothing left to show the toast on or to close.
    if (!dialog)
        co_return;
    toastFeedback(dialog.data(), r.feedback);
    // closeWith(true) is the value showMarketOrderReply waits for; on failure the dialog stays
    // open, so the inputs keep their contents.
    if (r.done)
        dialog->closeWith(true);
}

QWidget *orderBody(std::shared_ptr<OrderDialogState> st, KvDialogOverlay *dialog)
{
    // Handlers run long after this function has returned, so they hold the dialog as a QPointer
    // and copy id, while o is a reference into st->order for use during building only.
    QPointer<KvDialogOverlay> d(dialog);
    const mk::MarketOrderView &o = st->order;
    const QString id = o.id();
    const bool seller = st->role == mk::OrderRole::Seller;
    const auto review = o.review();
    // Decides which sections below are built at all. It is computed once; after a successful
    // action the dialog closes instead of being rebuilt for the new status.
    const mk::OrderActions actions = mk::orderActions(o.status(), st->role, o.paymentStatus(), review.has_value());
    const auto other = o.counterpart(st->role);

    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    // Header.
    const QString otherName = other ? other->nameOrDash() : u"—"_s;
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(marketText((seller ? u"المشتري"_s : u"البائع"_s) + u": "_s, false, 12, u"#666"_s));
    headRow->addWidget(marketText(otherName, true, 12));
    headRow->addWidget(sellerBadgesRow(other ? Value(other->record()) : Value()), 1);
    column->addWidget(head);
    if (other) {
        const auto phone = other->phone(), address = other->address();
        // The phone and the address each a caption of its own: an emoji
        // inside a text is unpacked from its font at every measure, one that
        // opens a caption is drawn from its shared picture.
        QList<QWidget *> contact;
        if (phone) {
            // A right-to-left mark: the number and its dash read in the
            // Arabic line's order, the telephone at its start.
            auto *call = static_cast<QLabel *>(marketText(
                u"📞 \u200F"_s + *phone + (address ? u" —"_s : QString()), false, 12, u"#666"_s));
            call->setWordWrap(false);
            contact << call;
        }
        if (address)
            contact << marketText(u"📍 "_s + *address, false, 12, u"#666"_s);
        // The emptiness check keeps the index from becoming -1. With both phone and address the
        // last index is 1, with just one of them it is 0.
        if (!contact.isEmpty())
            column->addWidget(marketRow(contact, int(contact.size()) - 1));
    }
    if (const auto expected = o.expectedDeliveryDay())
        column->addWidget(marketText(u"🗓 موعد التسليم المتوقَّع: "_s + *expected, false, 12, u"#666"_s));
    if (const auto note = o.buyerNote())
        column->addWidget(marketText(u"ملاحظة المشتري: "_s + *note, false, 12, u"#666"_s));
    // Items.
    auto *items = new KvGrid;
    items->setHeightMode(KvGrid::HeightMode::Unbounded);
    items->setColumns({{u"الصنف"_s, 1, false, false, std::nullopt},
                       {u"الكمية"_s, 1, true, false, 70},
                       {u"السعر"_s, 1, true, false, 90},
                       {u"الإجمالي"_s, 1, true, false, 100}});
    items->setEmptyText(u"لا توجد بيانات"_s);
    QList<KvGridRow> rows;
    for (const mk::OrderItemView &it : o.items())
        rows.append({it.name(), it.qty(), js::toFixed(2, it.unitPrice()), js::toFixed(2, it.lineTotal())});
    items->setRows(rows);
    column->addWidget(items);
    column->addWidget(marketText(u"الإجمالي: "_s + js::toFixed(2, o.totalAmount()) + u" ل.س"_s, true, 13));
    // Tracking.
    column->addWidget(marketText(u"تتبّع الطلبية:"_s, true, 13));
    QList<TrackList::Event> events;
    for (const mk::OrderEventView &e : o.events()) {
        QString first = mk::orderEventLabel(e.event());
        if (const auto note = e.note())
            first += u" — "_s + *note;
        // The event label, with its note if there is one, becomes the wrapped text; day and time
        // form the single line under it.
        events.append({first, e.day() + u" "_s + e.time()});
    }
    auto *track = new TrackList(std::move(events));
    column->addWidget(track);
    // Actions.
    if (actions.hasActionRow()) {
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        if (actions.nextStatus) {
            // Copied out of the optional because actions is a local that no longer exists when the
            // button is clicked.
            const QString next = *actions.nextStatus;
            r->addWidget(marketButton(actions.nextLabel, KvBtnColor::green, [st, d, id, next] {
                async::detach(runAction(d, st->writes.updateOrderStatus(id, next, std::nullopt, {}, st->token),
                                        u"تم تحديث حالة الطلبية"_s));
            }));
        }
        if (actions.canCancel) {
            r->addWidget(marketButton(u"✖ إلغاء الطلبية"_s, KvBtnColor::red, [st, d, id] {
                // The coroutine captures nothing and takes what it needs as parameters. Parameters
                // are copied into its frame, whereas captures would vanish with this local lambda
                // when the click handler returns, while the prompt is still open.
                auto cancel = [](std::shared_ptr<OrderDialogState> st, QPointer<KvDialogOverlay> d,
                                 QString id) -> QCoro::Task<> {
                    auto asking = kvPrompt(d.data(), u"سبب الإلغاء (اختياري):"_s);
                    const auto answer = co_await asking;
                    // Only "موافق" cancels; "إلغاء" or a dismissal keeps the order.
                    const mk::CancelDecision decision = mk::cancelDecision(answer);
                    // The order dialog can go away while the prompt is open, so it is tested again
                    // before the cancellation is sent.
                    if (!d || !decision.cancel)
                        co_return;
                    auto acting = runAction(d, st->writes.updateOrderStatus(id, u"cancelled"_s, decision.note, {}, st->token),
                                       u"تم تحديث حالة الطلبية"_s);
                    co_await acting;
                };
                async::detach(cancel(st, d, id));
            }));
        }
        r->addStretch();
        column->addWidget(row);
    }
    // Receipt has two routes, and both set the status to delivered: the green button sends no note
    // and no issues, while the report panel adds the ticked issue keys and a trimmed note.
    if (actions.receipt) {
        column->addWidget(line());
        column->addWidget(marketText(u"استلمت الطلبية؟"_s, true, 13));
        auto *report = new QWidget;
        auto *reportColumn = new QVBoxLayout(report);
        reportColumn->setContentsMargins(0, 0, 0, 0);
        for (const auto &type : mk::issueTypes()) {
            const QString key = QString::fromLatin1(type.key);
            auto *check = new KvCheckLabel(QString::fromUtf8(type.label));
            check->setValue(st->issues.contains(key));
            QObject::connect(check, &KvCheckLabel::changed, check, [st, key, check](bool on) {
                check->setValue(on); // the box shows what was ticked
                if (on)
                    st->issues.insert(key);
                else
                    st->issues.remove(key);
            });
            reportColumn->addWidget(check);
        }
        auto *details = new KvTextArea;
        details->setHint(u"تفاصيل إضافية..."_s);
        details->setBoxHeight(44);
        reportColumn->addWidget(details);
        reportColumn->addWidget(marketButton(u"📨 إرسال البلاغ وتأكيد الاستلام"_s, KvBtnColor::yellow, [st, d, id, details] {
            // A report needs at least one ticked issue. Otherwise the handler shows an error and
            // returns before any write, and the dialog stays as it is.
            if (st->issues.isEmpty()) {
                toastFeedback(d.data(), {mk::Feedback::Kind::Error, u"اختر نوع المشكلة أولاً"_s});
                return;
            }
            // The iteration order of a QSet is unspecified, so the ticked keys go through
            // issueTypesInOrder rather than being sent as they come.
            async::detach(runAction(d,
                                    st->writes.updateOrderStatus(id, u"delivered"_s, js::jsTrim(details->toPlainText()),
                                                                 mk::issueTypesInOrder(st->issues), st->token),
                                    u"تم إرسال البلاغ وتأكيد الاستلام — سيراجعه الأدمن"_s));
        }));
        // The panel is built together with the buttons but hidden until the problem button flips
        // reportOpen, so ticks and typed details survive hiding it again.
        report->setVisible(st->reportOpen);
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(marketButton(u"✅ تأكيد الاستلام بدون مشاكل"_s, KvBtnColor::green, [st, d, id] {
            async::detach(runAction(d, st->writes.updateOrderStatus(id, u"delivered"_s, std::nullopt, {}, st->token),
                                    u"تم تأكيد الاستلام"_s));
        }));
        r->addWidget(marketButton(u"⚠️ الإبلاغ عن مشكلة"_s, KvBtnColor::yellow, [st, report] {
            st->reportOpen = !st->reportOpen;
            report->setVisible(st->reportOpen);
        }));
        r->addStretch();
        column->addWidget(row);
        column->addWidget(report);
    }
    if (actions.payment) {
        column->addWidget(line());
        const double remaining = o.remaining();
        column->addWidget(marketText(u"تسجيل دفعة (المتبقي: "_s + js::fmt(Value(remaining)) + u"):"_s, true, 13));
        auto *amount = new KvInput;
        amount->setNumberFilter(true);
        amount->setHint(u"المبلغ"_s);
        amount->setFixedWidth(px(100));
        // Prefilled with the amount still owed, so paying in full needs no typing; a smaller
        // amount can be entered for a part payment.
        amount->setValue(js::fmt(Value(remaining)));
        auto *method = new KvNativeSelect;
        QList<QPair<QString, QString>> methods;
        for (const auto &m : mk::paymentMethods())
            methods.append({QString::fromLatin1(m.key), QString::fromUtf8(m.label)});
        method->setTextOptions(methods);
        method->setValue(st->method);
        // The handler writes the picked value back into the selector as well as into the state. An
        // empty pick is ignored, so st->method always holds a non-empty key.
        QObject::connect(method, &KvNativeSelect::pickedText, method, [st, method](const QString &v) {
            if (!v.isEmpty()) {
                st->method = v;
                method->setValue(v);
            }
        });
        auto *reference = new KvInput;
        reference->setHint(u"مرجع (اختياري)"_s);
        reference->setFixedWidth(px(110));
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(amount);
        r->addWidget(method);
        r->addWidget(reference);
        r->addWidget(marketButton(u"💳 تسجيل الدفع"_s, KvBtnColor::blue, [st, d, id, amount, reference] {
            // An amount that paymentAmount refuses stops here with a message; *value below is read
            // only after this check. The method comes from st at click time, so it is the latest
            // pick.
            const auto value = mk::paymentAmount(amount->text());
            if (!value) {
                toastFeedback(d.data(), {mk::Feedback::Kind::Error, QString::fromUtf8(mk::kAmountRefused)});
                return;
            }
            async::detach(runAction(d, st->writes.payOrder(id, *value, st->method, js::jsTrim(reference->text()), st->token),
                                    u"تم تسجيل الدفعة"_s));
        }));
        r->addStretch();
        column->addWidget(row);
    }
    if (actions.reviewForm) {
        column->addWidget(line());
        column->addWidget(marketText(u"قيّم البائع بعد استلام الطلبية:"_s, true, 13));
        auto *stars = new QWidget;
        auto *starRow = new QHBoxLayout(stars);
        starRow->setContentsMargins(0, 0, 0, 0);
        starRow->setDirection(QBoxLayout::LeftToRight);
        // The list is shared by pointer because each star's handler is created while it is still
        // being filled; by the time of a click it holds all five buttons.
        auto buttons = std::make_shared<QList<KvButton *>>();
        for (int n = 1; n <= 5; ++n) {
            auto *star = marketButton(u"★"_s, KvBtnColor::ghost, [st, buttons, n] {
                st->rating = n;
                // Recolours the whole row, so a lower choice also clears higher stars: with n = 3,
                // indexes 0 to 2 turn yellow and 3 and 4 go back to ghost.
                for (int i = 0; i < buttons->size(); ++i)
                    (*buttons)[i]->setColor(i < n ? KvBtnColor::yellow : KvBtnColor::ghost);
            });
            buttons->append(star);
            starRow->addWidget(star);
        }
        starRow->addStretch();
        column->addWidget(stars);
        auto *comment = new KvTextArea;
        comment->setHint(u"تعليق (اختياري)..."_s);
        comment->setBoxHeight(44);
        column->addWidget(comment);
        column->addWidget(marketButton(u"⭐ إرسال التقييم"_s, KvBtnColor::green, [st, d, id, comment] {
            // Zero means that no star has been clicked, and the review is not sent without one;
            // the comment may stay empty.
            if (st->rating <= 0) {
                toastFeedback(d.data(), {mk::Feedback::Kind::Error, u"اختر عدد النجوم أولاً"_s});
                return;
            }
            async::detach(runAction(d, st->writes.reviewOrder(id, st->rating, js::jsTrim(comment->toPlainText()), st->token),
                                    u"شكرًا لتقييمك — ساعدنا هذا في بناء الثقة داخل السوق"_s));
        }));
    }
    // The test of review itself guards the dereferences below, whatever the flag says.
    if (actions.reviewShown && review) {
        column->addWidget(line());
        auto *given = new QWidget;
        auto *row = new QHBoxLayout(given);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(4));
        row->addWidget(marketText(u"تقييمك للبائع: "_s, true, 13));
        if (const auto stars = mk::marketStars(review->rating(), Value(1)))
            row->addWidget(marketStarsLine(*stars));
        if (const auto comment = review->comment()) {
            // The comment takes the row's remaining width and wraps there; without one, a stretch
            // fills that width so the stars stay next to the caption.
            auto *said = static_cast<QLabel *>(marketText(u"— "_s + *comment, true, 13));
            said->setWordWrap(true);
            row->addWidget(said, 1);
        } else {
            row->addStretch(1);
        }
        column->addWidget(given);
    }
    return w;
}

} // namespace

// Gets a token, loads the order and then shows it; without a token, or if the request throws, no
// dialog opens and onDone is not called. The arguments are taken by value because they must
// survive the suspension during loading.
QCoro::Task<> showMarketOrder(QPointer<QWidget> context, QString orderId, std::function<void()> onDone,
                              mk::OrderRole role)
{
    if (!context)
        co_return;
    const auto token = requireMarketAuth(context.data());
    if (!token)
        co_return;
    Record reply;
    try {
        auto reading = api::MaterialsApi::instance().getMarketOrder(orderId, *token);
        reply = co_await reading;
    } catch (...) {
        toastFeedback(context, mk::marketApiError(std::current_exception()));
        co_return;
    }
    auto showing = showMarketOrderReply(context, reply, std::move(onDone), role, *token);
    co_await showing;
}

QCoro::Task<> showMarketOrderReply(QPointer<QWidget> context, Record reply, std::function<void()> onDone,
                                   mk::OrderRole role, QString token)
{
    // Tested again here because the context widget may have been destroyed while showMarketOrder
    // was waiting for the reply.
    if (!context)
        co_return;
    auto st = std::make_shared<OrderDialogState>();
    st->role = role;
    st->token = token;
    st->order = mk::MarketOrderView::ofReply(reply);
    // The body holds its own reference to the state, and the handlers made by orderBody add
    // theirs, so it stays alive for as long as a button can use it.
    KvModalBody body = [st](KvDialogOverlay *dialog) -> QWidget * { return orderBody(st, dialog); };
    auto dialog = kvModal<bool>(context.data(), body, u"طلبية "_s + st->order.orderNo(),
                                QColor::fromRgba(kKvModalColor), 560);
    const std::optional<bool> done = co_await dialog;
    // The result is empty when the dialog ends without a value. Only an explicit true, which
    // runAction gives after a successful write, calls onDone, and an empty callback is allowed.
    if (done && *done && onDone)
        onDone();
}

} // namespace vamlor::ui
