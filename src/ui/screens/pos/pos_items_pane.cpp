/*
 * Shows the active ticket's lines in a grid of eleven columns with a strip of totals below, both
 * filled from the controller by refresh(). A widget cell carries a key, a function that makes its
 * widget and one that fills it with the values of that refresh. Edits and clicks go back to the
 * controller, which holds the lines; the pane keeps no figures of its own, so refresh() has to run
 * after a change for it to be seen.
 */
#include "ui/screens/pos/pos_items_pane.h"

#include "acc/views/pos_ticket_view.h"

#include "core/js/number_text.h"
#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/pos_line_ref.h"
#include "ui/screens/pos/pos_name_link.h"
#include "ui/screens/pos/pos_screen_wiring.h"
#include "ui/screens/pos/pos_toast.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;
using models::KvColumn;
using models::kvColumn;
using models::PosController;

namespace {

// An editor cell bound to its line by identity, not by row.
KvGridCell editorCell(PosController *pos, QWidget *pane, const QString &key, const Record &line,
                      const QString &value, double width, const QString &lineKey, const QString &tooltip)
{
    const PosLineRef ref = PosLineRef::of(*pos, line);
    // The functions below outlive this call, so they hold guarded pointers to the controller and
    // the pane and test them when they run.
    QPointer<PosController> guard(pos);
    QPointer<QWidget> host(pane);
    const bool quantity = lineKey == acc::CartLineView::kQty;
    return KvGridCell::widget(
        key,
        [host, quantity](QWidget *parent) -> QWidget * {
            auto *input = new CellInput(parent);
            // Only the quantity cell reports Enter to the pane. The connection is queued, so
            // quantityEntered goes out after the editor has finished with the key, and what
            // follows from it does not run inside the editor's own event.
            if (auto *pane = qobject_cast<PosItemsPane *>(host.data()); pane && quantity)
                QObject::connect(input, &QLineEdit::returnPressed, pane, &PosItemsPane::quantityEntered,
                                 Qt::QueuedConnection);
            return input;
        },
        [=](QWidget *w) {
            auto *input = static_cast<CellInput *>(w);
            input->setNumeric(true);
            input->setCellWidth(width);
            if (!tooltip.isEmpty())
                input->setToolTip(tooltip);
            input->setCellValue(value);
            // Entering a cell selects its line, so the selection follows the keyboard as well as a
            // tap on the row.
            input->setOnFocus([guard, ref] {
                if (guard)
                    ref.selectIn(*guard);
            });
            input->setOnCommit([guard, host, ref, lineKey](const QString &text) {
                if (!guard)
                    return;
                // The line's place is looked up at the moment of commit, as lines may have come or
                // gone since the cell was filled. If the line is no longer in the cart, the edit
                // is dropped.
                const auto i = ref.indexIn(*guard);
                if (!i)
                    return;
                const std::optional<QString> message = guard->updateCartLine(*i, lineKey, text);
                // A quantity edit shows whatever message the controller returns. The discount
                // cells pass on only the saving message and keep quiet about others.
                if (host && lineKey == u"qty")
                    posToast(host, message);
                else if (host && message == PosController::savingMessage())
                    posToast(host, message);
            });
        });
}

} // namespace

PosItemsPane::PosItemsPane(PosController *pos, QWidget *parent) : QWidget(parent), pos_(pos)
{
    setObjectName(u"posItemsPane"_s);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    grid_ = new KvGrid;
    grid_->setObjectName(u"posItemsGrid"_s);
    // The barcode column holds a 13-digit barcode whole.
    grid_->setColumns({kvColumn(QString(), 24, false, true), kvColumn(u"اسم الصنف"_s, std::nullopt, false),
                       kvColumn(u"الباركود"_s, 140, true), kvColumn(u"سعر البيع"_s, 70, true),
                       kvColumn(u"الكمية"_s, 50, true), kvColumn(u"المخزون"_s, 50, true),
                       kvColumn(u"ض.ق.م"_s, 50, true), kvColumn(u"ق.مضاف"_s, 70, true),
                       kvColumn(u"خصم %"_s, 60, true), kvColumn(u"ق.الخصم"_s, 70, true),
                       kvColumn(u"الإجمالي"_s, 100, true)});
    grid_->setShowHeader(true);
    grid_->setAutoLayout(false);
    grid_->setFlexWidth(120);
    grid_->setEmptyText(u"لا توجد أصناف مضافة — اكتب في حقل البحث لبدء البيع"_s);
    grid_->setEmptyColor(QColor::fromRgba(0xFF999999));
    grid_->setEmptyPadding(20);
    grid_->setMinimumHeight(px(110));
    // The row number goes to the controller as the line's index, which holds because refresh()
    // makes one row per cart line in the same order.
    grid_->setOnRowTap([this](int row) {
        if (pos_)
            pos_->selectCartLine(row);
    });
    col->addWidget(grid_, 1);
    totals_ = new KvTableTotal;
    totals_->setBordered(true);
    totals_->setPadding(QMarginsF(8, 4, 8, 4));
    col->addWidget(totals_);
    auto *wrap = new KvTableWrap(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(wrap);
    refresh();
}

// Column 4 is the quantity, after number, name, barcode and price; a change to the column order
// must be made in the constructor, in refresh() and here. The row comes from the cart's size and
// not from the grid, so it fits only once refresh() has run for that cart.
CellInput *PosItemsPane::lastQuantityEditor() const
{
    const int lines = pos_ ? int(pos_->cartSize()) : 0;
    return lines > 0 ? qobject_cast<CellInput *>(grid_->cellWidget(lines - 1, 4)) : nullptr;
}

QList<CellInput *> PosItemsPane::lastDiscountEditors() const
{
    const int lines = pos_ ? int(pos_->cartSize()) : 0;
    QList<CellInput *> editors;
    // Column 8 is the discount as a percentage and 9 as an amount, returned in that order. An
    // empty cart gives an empty list, and a cell without an editor is left out.
    for (const int cell : {8, 9}) {
        if (auto *editor = lines > 0 ? qobject_cast<CellInput *>(grid_->cellWidget(lines - 1, cell)) : nullptr)
            editors.append(editor);
    }
    return editors;
}

void PosItemsPane::refresh()
{
    if (!pos_)
        return;
    PosController *pos = pos_;
    const js::List cart = pos->cart();
    // Goes into the key of each widget cell along with the row and the line. The prefix (n, b, q,
    // d, da or x) keeps the cells of one row apart.
    const int ticket = pos->activeTicket();
    QList<KvGridRow> rows;
    for (qsizetype i = 0; i < cart.size(); ++i) {
        const Record line = cart.at(i).toMap();
        const acc::CartLineView view(line);
        const int row = int(i);
        KvGridRow cells;
        cells << QString::number(row + 1);
        const QString name = view.name();
        const QString detail = view.itemDetails().join(u" · "_s);
        const Value stockId = view.stockIdValue();
        QPointer<PosController> nameGuard(pos);
        QPointer<QWidget> host(this);
        cells << KvGridCell::widget(
            PosLineRef::key(u"n"_s, ticket, row, line, true),
            [](QWidget *parent) -> QWidget * { return new PosNameLink(parent); },
            [name, detail, stockId, nameGuard, host](QWidget *w) {
                auto *link = static_cast<PosNameLink *>(w);
                link->setTexts(name, detail);
                // Without this, filling the same link twice would leave two handlers, and one
                // click would open the information twice.
                QObject::disconnect(link, &QAbstractButton::clicked, nullptr, nullptr);
                // Holds the stock id and not the row, so the link opens this item even if the
                // lines above it have changed.
                QObject::connect(link, &QAbstractButton::clicked, link, [stockId, nameGuard, host] {
                    if (nameGuard && host)
                        openPosItemQuickInfo(host, nameGuard, stockId);
                });
            });
        cells << barcodeCell(PosLineRef::key(u"b"_s, ticket, row, line, true), view.raw(acc::CartLineView::kBarcode));
        cells << js::toFixed(2, view.typedUnitPrice());
        cells << editorCell(pos, this, PosLineRef::key(u"q"_s, ticket, row, line, true), line,
                            js::jsNumberText(view.qty()), 50, acc::CartLineView::kQty, QString());
        const QString stock = js::jsNumberText(view.stock());
        // What counts as short is the controller's decision; the pane does not compare quantity
        // and stock itself.
        if (PosController::lineShort(line))
            cells << KvGridCell::text(stock, {QColor::fromRgba(0xFFE53935), true, 0})
                         .withToolTip(u"الكمية المطلوبة أكبر من المتوفر"_s);
        else
            cells << stock;
        cells << QString(js::jsNumberText(view.vatPct()) + u"%"_s);
        cells << js::toFixed(2, view.computedVat());
        cells << editorCell(pos, this, PosLineRef::key(u"d"_s, ticket, row, line, true), line,
                            PosController::shortNum(view.discountPct()), 50, acc::CartLineView::kDiscount,
                            u"الخصم بالنسبة المئوية"_s);
        // Another view of the discount in the cell before it: this one shows the computed amount
        // and commits under a key of its own, by which the controller can tell an amount from a
        // percentage.
        cells << editorCell(pos, this, PosLineRef::key(u"da"_s, ticket, row, line, true), line,
                            PosController::shortNum(view.computedDiscount()), 64, PosController::discountAmountKey(),
                            u"الخصم بالمبلغ — يُحوَّل لنسبة من إجمالي السطر"_s);
        const PosLineRef ref = PosLineRef::of(*pos, line);
        const QString total = js::toFixed(2, view.computedTotal());
        QPointer<PosController> guard(pos);
        cells << KvGridCell::widget(
            PosLineRef::key(u"x"_s, ticket, row, line, true),
            [](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                auto *h = new QHBoxLayout(box);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(px(2));
                auto *label = new QLabel(box);
                label->setObjectName(u"total"_s);
                label->setTextFormat(Qt::PlainText);
                QFont f = label->font();
                f.setBold(true);
                label->setFont(f);
                auto *remove = new KvIconBtn(u"✕"_s, QColor::fromRgba(0xFFE53935), box);
                remove->setObjectName(u"remove"_s);
                remove->setToolTip(u"حذف السطر"_s);
                remove->setFixedSize(px(16), px(16));
                h->addWidget(label);
                h->addWidget(remove);
                return box;
            },
            [guard, ref, total](QWidget *w) {
                // Written only when the figure differs, so an unchanged total costs the label
                // nothing.
                if (auto *label = w->findChild<QLabel *>(u"total"_s); label && label->text() != total)
                    label->setText(total);
                // The action is set anew at each fill, so the button acts on the line the cell
                // shows now even when the widget served before.
                if (auto *remove = w->findChild<KvIconBtn *>(u"remove"_s))
                    remove->setOnTap([guard, ref] {
                        if (!guard)
                            return;
                        // Looked up by identity at the click: with the third of four lines gone,
                        // the button of the fourth removes index 2, and a line that is no longer
                        // there is left alone.
                        if (const auto i = ref.indexIn(*guard))
                            guard->removeCartLine(*i);
                    });
            });
        rows << cells;
    }
    grid_->setRows(rows);
    // Comes after setRows() because the selection is an index into the rows just given.
    grid_->setSelectedRow(pos->selectedLine());
    // The figures come from the controller and are not added up from the rounded texts in the
    // cells. The first is its t.qty, not the number of rows.
    const PosController::Totals t = pos->totals();
    totals_->setItems({{u"عدد الأصناف:"_s, js::jsNumberText(t.qty)},
                       {u"إجمالي الخصم:"_s, js::toFixed(2, t.discount)},
                       {u"إجمالي الض.مضافة:"_s, js::toFixed(2, t.tax)},
                       {u"الإجمالي:"_s, js::toFixed(2, t.total)}});
}

} // namespace vamlor::ui
