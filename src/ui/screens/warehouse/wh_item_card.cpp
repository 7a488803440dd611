/*
 * Builds the card for one warehouse item and hands add requests to the caller's callback. The
 * constructor lays the card out once from the item record and the facts derived from it; the
 * offers flag picks between a stock label with two price lines and a favourite star with one large
 * price. Tapping a volume tier goes through chooseTier, which stores the tier's price, fills in
 * the quantity and adds at once, while the add button sends the quantity and tier price held at
 * that moment. refreshTiers brings the pills, the quantity's read-only state and the tier price
 * line in step with the choice.
 */
#include "ui/screens/warehouse/wh_item_card.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/warehouse/wh_values.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/warehouse/wh_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1StringView>
#include <QPushButton>
#include <QVBoxLayout>

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;
const QColor kCardGrey(0x75, 0x75, 0x75);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kCardRed(0xC6, 0x28, 0x28);

} // namespace

WhItemCard::WhItemCard(js::Record item, bool inOffers, bool isFavorite, OnAdd onAdd,
                       std::function<void()> onToggleFavorite, QWidget *parent)
    : QFrame(parent), item_(std::move(item)), onAdd_(std::move(onAdd))
{
    setObjectName(QStringLiteral("whItemCard"));
    setStyleSheet(QStringLiteral("#whItemCard{background:white;border:1px solid #cfd8dc;border-radius:6px;}"));
    const models::WhCardFacts facts = models::whCardFacts(item_, inOffers);
    // Each pill's click handler holds an index into this list, so it must not be reordered or
    // shortened once the pills exist.
    tiers_ = facts.tiers;
    const double price = models::whEffectivePrice(item_);
    const QString unit = js::escStr(item_.value(L("unit")));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(px(14), px(12), px(14), px(12));
    v->setSpacing(px(6));

    auto *header = new QHBoxLayout;
    header->addWidget(whLabel(models::whStr(item_.value(L("name"))), 18, true, QColor(0x21, 0x21, 0x21)), 1);
    if (inOffers) {
        header->addWidget(facts.low ? whLabel(QStringLiteral("⚠️ كمية محدودة"), 14, true, kCardRed)
                                    : whLabel(QStringLiteral("● متوفر"), 14, true, kGreen));
    } else {
        // Made only outside offers. In offers star_ stays null, and setFavorite checks for that.
        star_ = new QPushButton(isFavorite ? QStringLiteral("⭐") : QStringLiteral("☆"));
        star_->setFlat(true);
        star_->setToolTip(isFavorite ? QStringLiteral("إزالة من المفضلة") : QStringLiteral("إضافة للمفضلة"));
        // A click only tells the caller; the icon changes when setFavorite is called. An empty
        // callback makes the click do nothing.
        connect(star_, &QPushButton::clicked, this, [cb = std::move(onToggleFavorite)] {
            if (cb)
                cb();
        });
        header->addWidget(star_);
    }
    v->addLayout(header);

    const js::Value barcode = item_.value(L("barcode"));
    // Either the spec text or a barcode is enough for this line. With neither, spec_ stays null.
    if (!facts.spec.isEmpty() || js::present(barcode)) {
        spec_ = new ItemDetailsWithBarcode(facts.spec, barcode);
        spec_->setFont(appFont(15));
        spec_->setTextColor(kCardGrey);
        v->addWidget(spec_);
    }
    if (!facts.badges.isEmpty()) {
        auto *row = new QWidget;
        auto *flow = new KvFlowLayout(row);
        flow->setItemSpacing(px(6));
        flow->setLineSpacing(px(6));
        for (const models::WhBadgeSpec &b : facts.badges)
            flow->addWidget(whBadge(b.text, b.kind));
        v->addWidget(row);
    }

    const QString money = js::arNum(price, 2);
    if (inOffers) {
        v->addWidget(whLabel(QStringLiteral("السعر الأساسي: ") + models::whMoney(item_.value(L("unit_price")))
                                 + QStringLiteral(" ل.س"), 15, false, kCardGrey));
        v->addWidget(whLabel(QStringLiteral("السعر الصافي: ") + money + QStringLiteral(" ل.س / ") + unit, 15, true,
                             kGreen));
        v->addWidget(whLabel(QStringLiteral("المتاح: ") + models::whNum(item_.value(L("qty_available"))) + u' ' + unit,
                             15, false, kCardGrey));
    } else {
        v->addWidget(whLabel(money + QStringLiteral(" ل.س / ") + unit, 23, true, kGreen));
        // Low stock changes three things here: the warning prefix, bold type and the red colour.
        // In offers the header label carries the warning instead.
        v->addWidget(whLabel((facts.low ? QStringLiteral("⚠️ ") : QString()) + QStringLiteral("المتاح: ")
                                 + models::whNum(item_.value(L("qty_available"))) + u' ' + unit,
                             15, facts.low, facts.low ? kCardRed : kCardGrey));
    }

    if (!tiers_.isEmpty()) {
        auto *row = new QWidget;
        auto *flow = new KvFlowLayout(row);
        flow->setItemSpacing(px(6));
        flow->setLineSpacing(px(6));
        const double base = js::numberJs(item_.value(L("unit_price")));
        // The reference captures are used only while the constructor runs. The click handler takes
        // its own copy of the index.
        auto addPill = [&](const QString &text, int index) {
            auto *pillButton = new QPushButton(text);
            pillButton->setCheckable(true);
            connect(pillButton, &QPushButton::clicked, this, [this, index] { chooseTier(index); });
            flow->addWidget(pillButton);
            pills_.append(pillButton);
        };
        // The manual pill goes first with index -1, so pill i stands for tier i - 1.
        addPill(QStringLiteral("يدوي"), -1);
        for (int i = 0; i < tiers_.size(); ++i)
            addPill(models::whTierLabel(tiers_[i], base), i);
        v->addWidget(row);
        // Exists only when there are tiers, which is why refreshTiers tests it for null.
        tierPriceLine_ = whLabel(QString(), 14, false, kGreen);
        v->addWidget(tierPriceLine_);
    }
    v->addStretch(1);

    auto *bottom = new QHBoxLayout;
    qty_ = new KvInput;
    qty_->setNumberFilter(true);
    qty_->setValue(QStringLiteral("1"));
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setBold(true);
    qty_->setFixedWidth(px(104));
    add_ = new KvButton(QStringLiteral("➕ أضف للسلة"));
    add_->setColor(KvBtnColor::green);
    add_->setBold(true);
    add_->setButtonHeight(40);
    // The quantity is read when the button is pressed and goes out as the text typed, not as a
    // number.
    if (facts.addEnabled)
        add_->setOnPressed([this] { onAdd_(item_, qty_->text(), tierPrice_); });
    bottom->addWidget(qty_);
    bottom->addWidget(add_, 1);
    v->addLayout(bottom);
    // Has to come after qty_ is made, since it sets that field's read-only state. tierIndex_
    // starts at -1, so the manual pill begins checked.
    refreshTiers();
}

// With -1 the tier price is dropped, the quantity text stays as it was and nothing is added.
// Otherwise the index must lie within tiers_. A tier with min_qty 10 and unit_price 4.5 puts 10 in
// the quantity, stores 4.5 and calls onAdd_ with both.
void WhItemCard::chooseTier(int index)
{
    tierIndex_ = index;
    if (index < 0) {
        tierPrice_.reset();
        refreshTiers();
        return;
    }
    const js::Record &tier = tiers_.at(index);
    qty_->setValue(js::jsStr(tier.value(L("min_qty"))));
    tierPrice_ = js::numberJs(tier.value(L("unit_price")));
    refreshTiers();
    onAdd_(item_, qty_->text(), tierPrice_);
}

js::Value WhItemCard::itemId() const
{
    return item_.value(L("id"));
}

void WhItemCard::setFavorite(bool favorite)
{
    if (!star_ || star_->text() == (favorite ? QStringLiteral("⭐") : QStringLiteral("☆")))
        return;
    star_->setText(favorite ? QStringLiteral("⭐") : QStringLiteral("☆"));
    star_->setToolTip(favorite ? QStringLiteral("إزالة من المفضلة") : QStringLiteral("إضافة للمفضلة"));
}

void WhItemCard::refreshTiers()
{
    // A checkable button flips its own state when clicked, so this also checks the current pill
    // again after a second tap on it. With tierIndex_ 1, the pill at i = 2 is the checked one.
    for (int i = 0; i < pills_.size(); ++i)
        pills_[i]->setChecked(i - 1 == tierIndex_);
    // A chosen tier fixes the quantity at that tier's minimum; going back to manual unlocks it.
    qty_->setReadOnly(tierIndex_ != -1);
    if (tierPriceLine_) {
        tierPriceLine_->setVisible(tierPrice_.has_value());
        if (tierPrice_)
            tierPriceLine_->setText(QStringLiteral("سعر الوحدة عند هذه الكمية: ") + js::arNum(*tierPrice_, 2)
                                    + QStringLiteral(" ل.س"));
    }
}

// The height depends on the width because the badge and pill rows can wrap. Without a layout the
// size hint's height is used.
int WhItemCard::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

} // namespace vamlor::ui
