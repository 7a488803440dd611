/*
 * Builds the cell variants and keeps what only pieces and views need in a shared, constant Extra.
 * Copying a cell therefore shares its pieces and functions, and the copies made by spanning and
 * withToolTip leave the source cell unchanged.
 */
#include "ui/kit/kv_grid_cell.h"

#include <QWidget>

namespace vamlor::ui {

KvGridCell::KvGridCell(const QString &text) : kind_(Kind::Text), text_(text) {}

KvGridCell KvGridCell::text(const QString &text, const TextStyle &style)
{
    KvGridCell cell(text);
    cell.style_ = style;
    return cell;
}

KvGridCell KvGridCell::runs(const QList<Run> &runs)
{
    KvGridCell cell;
    cell.kind_ = Kind::Runs;
    // Joined here so plainText needs no work later: pieces "Total " and "5" give "Total 5".
    for (const Run &run : runs)
        cell.text_ += run.text;
    cell.extra_ = std::make_shared<const Extra>(Extra{runs, {}, {}});
    return cell;
}

KvGridCell KvGridCell::widget(const QString &key, WidgetFactory create, WidgetBinder bind)
{
    KvGridCell cell;
    cell.kind_ = Kind::Widget;
    // The key shares text_ with the texts, so sameContent compares keys without a separate test.
    cell.text_ = key;
    cell.extra_ = std::make_shared<const Extra>(Extra{{}, std::move(create), std::move(bind)});
    return cell;
}

KvGridCell KvGridCell::spanning(int span) const
{
    KvGridCell cell = *this;
    cell.colSpan_ = true;
    cell.span_ = std::max(1, span);
    return cell;
}

KvGridCell KvGridCell::withToolTip(const QString &toolTip) const
{
    KvGridCell cell = *this;
    cell.toolTip_ = toolTip;
    return cell;
}

const QList<KvGridCell::Run> &KvGridCell::runList() const
{
    // The accessors return references, so a cell without extra_ needs an empty object that
    // outlives the call.
    static const QList<Run> none;
    return extra_ ? extra_->runs : none;
}

const KvGridCell::WidgetFactory &KvGridCell::factory() const
{
    static const WidgetFactory none;
    return extra_ ? extra_->create : none;
}

const KvGridCell::WidgetBinder &KvGridCell::binder() const
{
    static const WidgetBinder none;
    return extra_ ? extra_->bind : none;
}

bool KvGridCell::sameContent(const KvGridCell &other) const
{
    // Tooltip, factory and binder are left out: a change in those alone still counts as the same
    // content.
    return kind_ == other.kind_ && colSpan_ == other.colSpan_ && span_ == other.span_ && text_ == other.text_ &&
           style_ == other.style_ && runList() == other.runList();
}

} // namespace vamlor::ui
