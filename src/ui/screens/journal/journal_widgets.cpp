/*
 * Small builders shared by the journal pages, so that their columns, buttons, fields, selects and
 * tiles are set up alike. They return bare widgets or layouts and keep no state; what a pick or a
 * press does is left to the caller's callback.
 */
#include "ui/screens/journal/journal_widgets.h"

#include "ui/kit/kv_field.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

namespace vamlor::ui::journal {

QBoxLayout *pageColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new KvWorkspace(page);
    outer->addWidget(workspace);
    // The returned column belongs to this body, not to the page, so sections added to it go inside
    // the workspace.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(6));
    workspace->setBody(body);
    return column;
}

KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, QWidget *parent)
{
    auto *b = new KvButton(label, std::move(onPressed), parent);
    b->setColor(color);
    b->setSmall(true);
    return b;
}

KvField *field(const QString &label, QWidget *input, double width, QWidget *parent)
{
    auto *f = new KvField(label, input, parent);
    if (width > 0)
        f->setWidth(width);
    return f;
}

KvSelect *choiceSelect(const QList<QPair<QString, QString>> &options, const QString &current,
                       std::function<void(const QString &)> onPicked, QWidget *parent)
{
    auto *select = new KvSelect(parent);
    QList<KvOption> list;
    for (const auto &[value, label] : options)
        list.append({value, label});
    select->setOptions(list);
    select->setCurrentValue(current);
    // The select shows the pick before the callback runs, so a callback may read or change it. An
    // invalid variant becomes an empty string, which callers can use as their "no choice" value.
    QObject::connect(select, &KvSelect::picked, select, [select, onPicked](const QVariant &v) {
        const QString value = v.isValid() ? v.toString() : QString();
        select->setCurrentValue(value);
        if (onPicked)
            onPicked(value);
    });
    return select;
}

KvStat *statTile(QRgb color, const QString &emoji, const QString &label, const QString &value)
{
    return new KvStat(QColor::fromRgba(color), emoji, label, value);
}

void setStateTile(KvStat *tile, const QString &text, bool good)
{
    // Text and colour are set together, so a state tile cannot keep the colour of an earlier
    // state.
    tile->setValue(text);
    tile->setValueColor(QColor::fromRgba(good ? 0xFF43A047 : 0xFFD32F2F));
}

} // namespace vamlor::ui::journal
