/*
 * Turns a flat push button into a text link that runs the action given at construction. An empty
 * action leaves the link visible, but a click does nothing.
 */
#include "ui/screens/auth/back_link.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

namespace vamlor::ui {

BackLink::BackLink(std::function<void()> onPressed, QWidget *parent) : QPushButton(label(), parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(14, QFont::DemiBold));
    // The focused state takes its 2 px border out of the padding, so focus does not shift the
    // text: with px(6) = 6, 2 + 4 is again 6.
    setStyleSheet(QStringLiteral("QPushButton { color: #666666; border: none; padding: %1px %2px; }"
                                 "QPushButton:hover { color: #1f5fa3; }"
                                 "QPushButton[kvKeyboardFocus=\"true\"]:focus {"
                                 " border: 2px solid #2a75c6; border-radius: %3px; padding: %4px %5px; }")
                      .arg(px(6))
                      .arg(px(12))
                      .arg(px(4))
                      .arg(px(6) - 2)
                      .arg(px(12) - 2));
    KvFocusRing::install(this);
    connect(this, &QPushButton::clicked, this, [action = std::move(onPressed)] {
        if (action)
            action();
    });
}

} // namespace vamlor::ui
