/*
 * Shows the trial balance up to an applied day in tiles, a grid and a total line, and prints what
 * is shown. Picking a day just stores it; apply() makes it count and calls render(), which uses a
 * kept result, computes at once, or starts computeAndShow to do the work away from the page. Each
 * of these ends in showResult. The counter renders_ ties a waiting task to the render that began
 * it, so an overtaken one ends without showing anything.
 */
#include "ui/screens/journal/trial_balance_screen.h"

#include "core/async/detach.h"
#include "core/format/money.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_document.h"
#include "ui/print/table_print.h"
#include "ui/screens/journal/journal_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::kvColumn;
using models::TrialBalanceModel;
using journal::smallButton;

// At a year of books the balance without a day waits for the journal's
// sums, read on the thread pool once after start-up, and a balance up to a
// day sums the journal's every line there; a later applied day overtakes an
// earlier one's sums.
QCoro::Task<> computeAndShow(QPointer<TrialBalanceScreen> page, js::Value pharmacyId, QString applied,
                             quint64 changes, quint64 render)
{
    QCoro::Task<> sums = TrialBalanceModel::sumsRead(pharmacyId, applied);
    co_await sums;
    // The page may be closed or rendered again during the wait. If render 3 waits and another day
    // is applied, renders_ becomes 4 and task 3 stops here; the same test is needed after the
    // second wait.
    if (!page || page->renders_ != render)
        co_return;
    // A result may have been kept while this task waited, which saves computing it again.
    if (const std::optional<TrialBalanceModel::Result> kept = page->model_.kept()) {
        page->showResult(*kept);
        co_return;
    }
    QCoro::Task<std::optional<TrialBalanceModel::Result>> away = TrialBalanceModel::computeAway(pharmacyId, applied);
    std::optional<TrialBalanceModel::Result> result = co_await away;
    if (!page || page->renders_ != render)
        co_return;
    // With no result from away, the balance is computed on the page's model and shown without
    // being kept. Otherwise it is kept under the change count read before the work began, not a
    // newer one.
    if (!result)
        result = page->model_.compute(); // here instead
    else
        page->model_.keep(*result, changes);
    page->showResult(*result);
}

TrialBalanceScreen::TrialBalanceScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pharmacyId_(pharmacyId), model_(pharmacyId)
{
    setObjectName(u"TrialBalanceScreen"_s);
    QBoxLayout *column = journal::pageColumn(this);
    tiles_ = {journal::statTile(0xFF1E88E5, u"📊"_s, u"عدد الحسابات النشطة"_s, u"0"_s),
              journal::statTile(0xFF43A047, u"➕"_s, u"إجمالي الأرصدة المدينة (ل.س)"_s, u"0.00"_s),
              journal::statTile(0xFFD32F2F, u"➖"_s, u"إجمالي الأرصدة الدائنة (ل.س)"_s, u"0.00"_s),
              journal::statTile(0xFF26A69A, u"⚖"_s, u"حالة الميزان"_s, QString())};
    auto *stats = new KvStats;
    stats->setTiles({tiles_.begin(), tiles_.end()});
    column->addWidget(stats);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(px(8), px(8), px(8), px(8));
    bodyColumn->setSpacing(px(8));
    auto *controls = new QWidget(body);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(8));
    date_ = new KvDateInput(controls);
    date_->setObjectName(u"asOfDate"_s);
    date_->setWidth(170);
    // Picking a day recomputes nothing: the grid stays on the applied day until the apply button
    // is pressed.
    connect(date_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.picked = d;
        date_->setValue(d);
    });
    auto *field = journal::field(u"كما في تاريخ:"_s, date_, 0, controls);
    // The field has its label above the input, so bottom alignment puts the buttons level with the
    // input itself.
    row->addWidget(field, 0, Qt::AlignBottom);
    auto *applyButton = smallButton(u"تطبيق"_s, KvBtnColor::blue, [this] { apply(); }, controls);
    applyButton->setObjectName(u"applyAsOf"_s);
    row->addWidget(applyButton, 0, Qt::AlignBottom);
    auto *printButton = smallButton(u"🖨 طباعة"_s, KvBtnColor::ghost, [this] { async::detach(print()); }, controls);
    printButton->setObjectName(u"printTrialBalance"_s);
    row->addWidget(printButton, 0, Qt::AlignBottom);
    row->addStretch(1);
    bodyColumn->addWidget(controls);

    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid_->setColumns({kvColumn(u"الكود"_s, 80), kvColumn(u"اسم الحساب"_s), kvColumn(u"مدين"_s, 110, true),
                       kvColumn(u"دائن"_s, 110, true), kvColumn(u"رصيد مدين"_s, 120, true),
                       kvColumn(u"رصيد دائن"_s, 120, true)});
    grid_->setEmptyText(TrialBalanceModel::emptyText());
    bodyColumn->addWidget(new KvTableWrap(grid_));
    total_ = new KvTableTotal(body);
    bodyColumn->addWidget(total_);
    column->addWidget(new KvSection(body, u"⚖ ميزان المراجعة"_s));
    column->addStretch(1);
    // Must follow the creation of the tiles, grid and total line, since a kept or quickly computed
    // result is written to them within this call.
    render();
    focusOnShow(date_);
}

void TrialBalanceScreen::apply()
{
    model_.apply();
    render();
}

void TrialBalanceScreen::render()
{
    // Raised before any early return, so that showing a kept result also makes the tasks still
    // waiting stale.
    const quint64 render = ++renders_;
    if (const std::optional<TrialBalanceModel::Result> kept = model_.kept()) {
        showResult(*kept);
        return;
    }
    // Read before computing, so a posting that arrives during the work is not counted as included
    // in the result.
    const quint64 changes = TrialBalanceModel::journalChanges();
    if (TrialBalanceModel::quickToCompute()) {
        const TrialBalanceModel::Result result = model_.compute();
        model_.keep(result, changes);
        showResult(result);
        return;
    }
    async::detach(computeAndShow(this, pharmacyId_, model_.applied, changes, render));
}

void TrialBalanceScreen::showResult(const TrialBalanceModel::Result &result)
{
    // Print works from this copy, so the paper matches the rows on screen even when another day
    // has been picked but not applied.
    shown_ = result;
    const QStringList texts = TrialBalanceModel::tileTexts(shown_);
    for (int i = 0; i < 3; ++i)
        tiles_.at(i)->setValue(texts.at(i));
    journal::setStateTile(tiles_.at(3), texts.at(3), shown_.balanced);

    QList<KvGridRow> rows;
    const KvGridCell::TextStyle bold{QColor(), true, 0};
    for (const TrialBalanceModel::Row &r : shown_.rows) {
        // The type label follows the name in grey: name "Cash" with type "Asset" reads "Cash
        // (Asset)".
        const KvGridCell name = KvGridCell::runs(
            {{r.name + u' ', QColor(), false}, {u"("_s + r.typeLabel + u")"_s, QColor::fromRgba(0xFF999999), false}});
        rows.append({r.code, name, r.debit, r.credit,
                     r.hasDebitBalance ? KvGridCell::text(r.debitBalance, bold) : KvGridCell(r.debitBalance),
                     r.hasCreditBalance ? KvGridCell::text(r.creditBalance, bold) : KvGridCell(r.creditBalance)});
    }
    grid_->setRows(rows);
    total_->setItems({{u"الإجمالي:"_s, format::money(js::Value(shown_.totalDebit))},
                      {QString(), format::money(js::Value(shown_.totalCredit))}});
}

QCoro::Task<> TrialBalanceScreen::print()
{
    const TrialBalanceModel::Print p = model_.print(shown_);
    TablePrint doc;
    doc.title = p.heading;
    doc.titleSize = 14;
    doc.tableSize = 9;
    // The second column gets width 3 against 1 for the others, and the flag is set from the third
    // column on.
    for (int i = 0; i < p.header.size(); ++i)
        doc.columns.append({p.header.at(i), i == 1 ? 3.0 : 1.0, i >= 2});
    doc.rows = p.rows;
    const QString totalLine = p.totalLine;
    // The table and total line are captured by value, so building pages needs nothing from the
    // screen, which may be closed by then.
    PageBuilder builder = [doc, totalLine](const PrintContext &) {
        QList<PrintBlock> blocks = tablePrintBlocks(doc);
        blocks.append(PrintSpace{6});
        PrintText total;
        total.text = totalLine;
        total.size = 10;
        blocks.append(total);
        return blocks;
    };
    const QPointer<TrialBalanceScreen> self(this);
    // The print button detaches this task and does not see its outcome, so a failure is reported
    // here, provided the screen still exists.
    try {
        co_await printDocument(p.title, tablePrintFormat(false), std::move(builder));
    } catch (const std::exception &e) {
        if (self)
            kvToast(self, u"تعذّرت الطباعة: "_s + QString::fromUtf8(e.what()), ToastKind::error);
    }
}

} // namespace vamlor::ui
