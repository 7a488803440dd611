#pragma once

#include "core/js/value.h"
#include "models/market/market_values.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace vamlor::ui {

// The pieces the market's panes share.

// A pane of the market page; a later visit of its tab asks it to reload.
class MarketPane : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void reload() {}
};

// The pharmacy token; without one the page says so and moves to the
// pharmacy login 1500 ms later.
std::optional<QString> requireMarketAuth(QWidget *context);
// Shows a feedback as an ok or error toast (nothing when context is gone).
void toastFeedback(const QPointer<QWidget> &context, const models::market::Feedback &feedback);

// A plain-text label (server texts never become markup).
QWidget *marketText(const QString &text, bool bold = false, double sizeUnits = 13, const QString &color = {});
// A centred message with 20 units around it.
QWidget *mktCenterMsg(const QString &text, const QString &color = QStringLiteral("#777"));
// The seller's badges in one row (verified, stars, score).
QWidget *sellerBadgesRow(const js::Value &seller);
// A small rounded pill.
QWidget *marketPill(const QString &text, const QString &background, const QString &color,
                    const QString &border = {}, const QString &tooltip = {});
// The product's picture (web addresses only) or the pill placeholder.
QWidget *marketImage(const js::Value &url, double widthUnits, double heightUnits, double iconUnits);
// A white box with a grey border and round corners (a card, a row).
QFrame *marketCardFrame(int radiusPx);
// A bordered white row around child.
QWidget *mktListRow(QWidget *child);
// A button of the market's panes (small unless told).
class KvButton;
enum class KvBtnColor;
KvButton *marketButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, bool small = true);
// Widgets side by side; the one at stretchAt takes the free width.
QWidget *marketRow(const QList<QWidget *> &widgets, int stretchAt = -1);
// Removes and deletes what a layout holds.
void clearLayout(QLayout *layout);

} // namespace vamlor::ui
