/*
 * Builds two modal dialogs for a stock item: a quick card of facts and buttons, and the history of
 * its prices. Both look the item up first and end without a dialog when it is not found; otherwise
 * they give kvModalAny a function that builds the body, and wait for the dialog. Button handlers
 * hold the dialog and the calling widget through QPointer, as either may be gone when a click or
 * an awaited result arrives. The history opens from the card and leaves it open, while the item
 * card, ledger and cart buttons dismiss the card before they call out.
 */
#include "ui/screens/pos/item_quick_info_dialog.h"

#include "acc/views/stock_item_view.h"

#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/bidi_text.h"
#include "core/js/js_values.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ItemQuickInfo;

namespace {

QLabel *plain(const QString &text, QWidget *parent, QRgb color = 0xFF222222, bool bold = false)
{
    auto *l = new KvPlainLabel(text, {}, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(p);
    QFont f = l->font();
    f.setPixelSize(px(13));
    f.setBold(bold);
    l->setFont(f);
    return l;
}

KvButton *wide(const QString &label, KvBtnColor color, std::function<void()> action, QWidget *parent)
{
    auto *b = new KvButton(label, std::move(action), parent);
    b->setColor(color);
    // Takes the whole width of the dialog but keeps its own height, so the stacked buttons line
    // up.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Right after start-up the flag waits for the books whole; the dialog may
// be closed by then.
QCoro::Task<> toggleReorder(QPointer<KvDialogOverlay> dlg, QPointer<QWidget> caller, js::Value pharmacyId,
                            js::Value stockId)
{
    QCoro::Task<acc::OpResult<QString>> toggling = ItemQuickInfo::toggleNeedsReorder(pharmacyId, stockId);
    const acc::OpResult<QString> done = co_await toggling;
    if (!done) {
        // A refusal is shown on the card while it is open, otherwise on the widget that opened it.
        // Success after the card was closed says nothing.
        QWidget *shown = dlg ? static_cast<QWidget *>(dlg.data()) : caller.data();
        if (shown && !done.msg().isEmpty())
            kvToast(shown, done.msg(), ToastKind::error);
        co_return;
    }
    if (!dlg)
        co_return;
    // The toast is raised before the dismissal, while the dialog it is given is still open.
    kvToast(dlg, *done, ToastKind::ok);
    dlg->dismiss();
}

} // namespace

PriceHistoryListView::PriceHistoryListView(const js::Record &item, bool hideCost, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(4));
    // Read once, here: the view does not follow later price changes, so a new one is made each
    // time the dialog opens.
    const QList<ItemQuickInfo::PriceEntry> entries = ItemQuickInfo::priceHistory(item, hideCost);
    if (entries.isEmpty())
        layout->addWidget(plain(ItemQuickInfo::noHistoryText(), this, 0xFF757575));
    for (const ItemQuickInfo::PriceEntry &e : entries) {
        QString head = e.when;
        layout->addWidget(plain(head, this, 0xFF222222, true));
        if (!e.reason.isEmpty())
            layout->addWidget(plain(e.reason, this, 0xFF757575));
        if (e.saleChanged) {
            // Red marks a change of the sale price that was not a rise.
            const QRgb c = e.saleRose ? 0xFF222222 : 0xFFD32F2F;
            // The isolate keeps the figures in their own left-to-right order inside the Arabic
            // line.
            layout->addWidget(plain(u"سعر البيع: "_s + js::isolateLtr(e.saleText), this, c));
        }
        // hideCost already went into priceHistory, so only the entry's own flag is asked here.
        if (e.costShown)
            layout->addWidget(plain(u"سعر الشراء: "_s + js::isolateLtr(e.costText), this));
        auto *rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        layout->addWidget(rule);
    }
}

// The ids are taken by value because a coroutine keeps its parameters in its frame; a reference
// could dangle once it is suspended.
QCoro::Task<> viewItemPriceHistory(QWidget *context, js::Value pharmacyId, js::Value stockId, bool hideCost)
{
    const auto card = ItemQuickInfo::card(pharmacyId, stockId);
    if (!card)
        co_return;
    const js::Record item = card->item;
    KvModalBody body = [item, hideCost](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget(dialog);
        auto *l = new QVBoxLayout(box);
        l->addWidget(plain(u"السعر الحالي: "_s + format::money(acc::StockItemView(item).salePriceLeading()), box, 0xFF222222, true));
        l->addSpacing(px(8));
        l->addWidget(new PriceHistoryListView(item, hideCost, box));
        l->addSpacing(px(12));
        QPointer<KvDialogOverlay> dlg(dialog);
        auto *close = new KvButton(u"إغلاق"_s, [dlg] {
            if (dlg)
                dlg->dismiss();
        }, box);
        close->setColor(KvBtnColor::ghost);
        // AlignAbsolute holds the button at the physical left even when the layout runs right to
        // left.
        l->addWidget(close, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        dialog->setInitialFocus(close);
        return box;
    };
    auto dialog = kvModalAny(context, std::move(body), u"أسعار الصنف — "_s + card->title,
                             QColor::fromRgba(kKvModalColor), 420);
    co_await dialog;
}

QCoro::Task<> openItemQuickInfo(QWidget *context, js::Value pharmacyId, js::Value stockId, bool hideCost,
                                ItemQuickInfoActions actions)
{
    const auto card = ItemQuickInfo::card(pharmacyId, stockId);
    if (!card)
        co_return;
    QPointer<QWidget> caller(context);
    // The actions take the id as text, while the lookups and the reorder flag take the value
    // itself.
    const QString id = js::jsStr(stockId);
    KvModalBody body = [card = *card, caller, pharmacyId, stockId, id, hideCost,
                        actions](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget(dialog);
        auto *l = new QVBoxLayout(box);
        auto *facts = new QGridLayout;
        facts->setHorizontalSpacing(px(6));
        int i = 0;
        for (const auto &[label, value] : card.facts) {
            // The barcode fact is shown from the card's own barcode field, with a dash when that
            // is empty; the other facts show the value they came with.
            const QString shown = label == u"الباركود"_s ? (card.barcode.isEmpty() ? u"—"_s : card.barcode) : value;
            // Two facts to a row: the seventh (i = 6) stands alone in row 3, column 0.
            facts->addWidget(plain(label + u": "_s + shown, box, 0xFF222222, false), i / 2, i % 2);
            ++i;
        }
        l->addLayout(facts);
        l->addSpacing(px(12));
        QPointer<KvDialogOverlay> dlg(dialog);
        l->addWidget(wide(u"🪪 كرت الصنف"_s, KvBtnColor::ghost, [dlg, actions, id] {
            if (dlg)
                dlg->dismiss();
            if (actions.openItemCard)
                actions.openItemCard(id);
        }, box));
        const QString name = card.title;
        // The ledger is opened by the item's title, not by its id.
        l->addWidget(wide(u"📜 حركة الصنف"_s, KvBtnColor::ghost, [dlg, actions, name] {
            if (dlg)
                dlg->dismiss();
            if (actions.go)
                actions.go(ItemQuickInfo::ledgerLocation(name));
        }, box));
        // The card serves as the context of the history dialog, so nothing opens once the card is
        // gone.
        l->addWidget(wide(u"💰 أسعار الصنف"_s, KvBtnColor::ghost, [dlg, pharmacyId, stockId, hideCost] {
            if (dlg)
                async::detach(viewItemPriceHistory(dlg, pharmacyId, stockId, hideCost));
        }, box));
        l->addWidget(wide(u"🛒 إضافة الصنف إلى السلة"_s, KvBtnColor::blue, [dlg, caller, actions, id] {
            if (dlg)
                dlg->dismiss();
            if (!actions.addToCart)
                return;
            // An empty answer shows nothing. The over-stock notice is recognised by its exact
            // wording and shown as information, any other text as an error, so this string has to
            // stay equal to the one the cart answers. The toast goes to the caller because the
            // card was dismissed just above.
            const QString answer = actions.addToCart(id);
            if (!answer.isEmpty() && caller)
                kvToast(caller, answer,
                        answer == u"تنبيه: الكمية تتجاوز المتوفر في المخزون"_s ? ToastKind::info : ToastKind::error);
        }, box));
        // Label and colour are those of the moment the card was built. They need no update after a
        // toggle, since success closes the card and a refusal changes nothing in it.
        l->addWidget(wide(card.reorderLabel, card.flagged ? KvBtnColor::yellow : KvBtnColor::ghost,
                          [dlg, caller, pharmacyId, stockId] {
                              async::detach(toggleReorder(dlg, caller, pharmacyId, stockId));
                          },
                          box));
        return box;
    };
    auto dialog = kvModalAny(context, std::move(body), card->title, QColor::fromRgba(kKvModalColor), 380);
    co_await dialog;
}

} // namespace vamlor::ui
