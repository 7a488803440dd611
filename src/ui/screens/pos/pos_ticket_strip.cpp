/*
 * Draws a row of ticket tabs from the controller's list and rebuilds it as a whole when something
 * it shows has changed. refresh() reduces the tickets to a text key, compares it with the key of
 * the last build and, on a difference, empties the flow layout and fills it again. Clicks carry a
 * ticket's position: a tab switches on the controller directly, while closing and creating go to
 * the two callbacks. Nothing here listens to the controller, so the owner calls refresh() after a
 * change.
 */
#include "ui/screens/pos/pos_ticket_strip.h"

#include "acc/views/pos_ticket_view.h"

#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

// The layout has to exist before the first refresh(), which fills it. shown_ is still empty then
// and a key holds at least the active index, so the first build is not skipped.
PosTicketStrip::PosTicketStrip(models::PosController *pos, std::function<void(int)> onClose,
                               std::function<void()> onCreate, QWidget *parent)
    : QWidget(parent), pos_(pos), onClose_(std::move(onClose)), onCreate_(std::move(onCreate))
{
    setObjectName(u"posTicketStrip"_s);
    flow_ = new KvFlowLayout(this);
    flow_->setItemSpacing(px(2));
    flow_->setLineSpacing(px(2));
    // No bottom margin, so the tabs reach down to the line that paintEvent draws.
    flow_->setContentsMargins(px(4), px(4), px(4), 0);
    refresh();
}

void PosTicketStrip::refresh()
{
    if (!pos_)
        return;
    const QList<js::Record> &tickets = pos_->tickets();
    // Example: ticket 0 active, "A" with 2 lines and "B" with none give "0|A:2|B:0". A new
    // quantity on an existing line leaves the key, and so the strip, unchanged.
    QString key = QString::number(pos_->activeTicket());
    for (const js::Record &t : tickets)
        key += u'|' + acc::PosTicketView(t).label() + u':' + QString::number(acc::PosTicketView(t).cart().size());
    if (key == shown_)
        return;
    shown_ = key;
    while (QLayoutItem *item = flow_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion is deferred because the click that led here may come from a button in this
            // very tab; hiding removes the old tab from view at once.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and the item does not own its widget.
        delete item;
    }
    const bool many = tickets.size() > 1;
    for (int i = 0; i < tickets.size(); ++i) {
        const bool active = i == pos_->activeTicket();
        auto *tab = new QWidget;
        tab->setObjectName(u"posTicketTab"_s);
        // The id selector keeps the border and background off the button and pill inside the tab.
        tab->setStyleSheet(u"#posTicketTab{background:%1;border:1px solid #B9C7D3;border-bottom:none;"
                           "border-top-left-radius:3px;border-top-right-radius:3px}"_s.arg(active ? u"white"_s
                                                                                                 : u"#EAEEF2"_s));
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(px(10), px(4), px(8), px(4));
        row->setSpacing(px(6));
        const acc::PosTicketView ticket(tickets[i]);
        const QString label = ticket.label();
        // The position stays right because a change in the number of tickets changes the key and
        // rebuilds the tabs.
        auto *button = new KvButton(label, [this, i] {
            if (pos_)
                pos_->switchTicket(i);
        });
        button->setObjectName(u"ticketTab_"_s + QString::number(i));
        button->setColor(KvBtnColor::ghost);
        button->setBold(active);
        row->addWidget(button);
        const qsizetype lines = ticket.cart().size();
        if (lines > 0) {
            auto *pill = new QLabel(QString::number(lines));
            pill->setAlignment(Qt::AlignCenter);
            pill->setMinimumWidth(px(14));
            pill->setFont(appFont(12, QFont::Bold));
            pill->setStyleSheet(u"color:white;background:%1;border-radius:%2px;padding:0 %3px"_s
                                    .arg(active ? u"#43A047"_s : u"#1E88E5"_s)
                                    .arg(px(10))
                                    .arg(px(5)));
            row->addWidget(pill);
        }
        if (many) {
            auto *close = new KvIconBtn(u"✕"_s, QColor::fromRgba(0xFF888888));
            close->setObjectName(u"ticketClose_"_s + QString::number(i));
            close->setToolTip(u"إغلاق"_s);
            close->setOnTap([this, i] {
                if (onClose_)
                    onClose_(i);
            });
            row->addWidget(close);
        }
        flow_->addWidget(tab);
    }
    auto *create = new KvButton(u"+ نقطة بيع"_s, [this] {
        if (onCreate_)
            onCreate_();
    });
    create->setObjectName(u"newTicket"_s);
    create->setColor(KvBtnColor::ghost);
    create->setBold(true);
    create->setTooltipText(u"فتح نقطة بيع جديدة"_s);
    flow_->addWidget(create);
}

void PosTicketStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFF5F7F9));
    p.setPen(QColor::fromRgba(0xFFB9C7D3));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace vamlor::ui
