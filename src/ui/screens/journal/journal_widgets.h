#pragma once

#include "ui/kit/kv_button.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QBoxLayout;
class QWidget;

namespace vamlor::ui {

class KvField;
class KvSelect;
class KvStat;
class KvStats;
class KvWorkspace;

namespace journal {

// The page's scrolling workspace and the column its sections go in, 6 apart.
QBoxLayout *pageColumn(QWidget *page);
KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed,
                      QWidget *parent = nullptr);
// A labelled field (label above), `width` layout units wide (0: natural).
KvField *field(const QString &label, QWidget *input, double width, QWidget *parent);
// A select of (value, label) choices that shows what it is picked.
KvSelect *choiceSelect(const QList<QPair<QString, QString>> &options, const QString &current,
                       std::function<void(const QString &)> onPicked, QWidget *parent);
KvStat *statTile(QRgb color, const QString &emoji, const QString &label, const QString &value);
// Sets a state tile's value and colour (green when good, red otherwise).
void setStateTile(KvStat *tile, const QString &text, bool good);

} // namespace journal

} // namespace vamlor::ui
