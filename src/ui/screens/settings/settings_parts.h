#pragma once

#include "acc/op_result.h"
#include "ui/kit/kv_badge.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui::settings_parts {

inline constexpr QRgb kGrey = 0xFF777777;
inline constexpr QRgb kGreen = 0xFF2E7D32;

// A titled section with its body padded by 8.
QWidget *section(QWidget *body, const QString &title);
// A column layout on the widget, without margins, gap in layout units.
QVBoxLayout *column(QWidget *body, double gapUnits);
// A grey 12-unit help or status line (plain text, wrapping).
QLabel *note(const QString &text);
// Widgets in a line that wraps when the width runs out.
QWidget *flow(const QList<QWidget *> &widgets, double gapUnits);
// The badge colours of the categories by position: blue, green, orange,
// grey, red, then again from blue.
KvBadgeKind categoryBadgeKind(int position);
// An ok toast with the value, or an error toast with the refusal. False
// when the page has gone or the result was refused.
bool toastResult(const QPointer<QWidget> &page, const acc::OpResult<QString> &result);

} // namespace vamlor::ui::settings_parts
