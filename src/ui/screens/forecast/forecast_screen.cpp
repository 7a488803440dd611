/*
 * Builds the forecast page once, in its constructor, from a single reading of the model's tables,
 * and exports the reorder plan on request. Each table goes through tableGrid, which turns plain
 * strings into columns and styled rows; the price and plan grids are then adjusted by reading
 * their columns or rows back, changing them and setting them again. The grids are appended to
 * grids_ in a fixed order that the header's accessors rely on. Export asks the model for the plan
 * again instead of reading the grid, so the saved file can differ from what the page shows.
 */
#include "ui/screens/forecast/forecast_screen.h"

#include "core/async/detach.h"
#include "core/format/csv_writer.h"
#include "core/platform/clock.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/stock/stock_dialogs.h"
#include "ui/theme/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ForecastModel;
using models::ForecastTable;
using Style = KvGridCell::TextStyle;

namespace {

// Written as 0xAARRGGBB with full alpha, since colour() reads them with QColor::fromRgba, which
// keeps the alpha byte.
constexpr QRgb kGreen = 0xFF388E3C;
constexpr QRgb kRed = 0xFFD32F2F;
constexpr QRgb kTeal = 0xFF00695C;

// Per column of a table: how its cells look (none: the grid's own).
using ColumnStyles = QList<std::optional<Style>>;

// Columns from index numericFrom onward are marked numeric: with 2, columns 0 and 1 stay text and
// all later ones are numbers. A caller that needs an exception changes the columns afterwards.
KvGrid *tableGrid(const ForecastTable &table, int numericFrom, const ColumnStyles &styles, bool autoLayout = false)
{
    auto *grid = new KvGrid;
    QList<models::KvColumn> columns;
    for (int i = 0; i < table.columns.size(); ++i) {
        models::KvColumn c = models::kvColumn(table.columns.at(i));
        c.numeric = i >= numericFrom;
        columns.append(c);
    }
    grid->setColumns(columns);
    grid->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid->setAutoLayout(autoLayout);
    grid->setEmptyText(table.emptyText);
    QList<KvGridRow> rows;
    for (const QStringList &texts : table.rows) {
        KvGridRow row;
        for (int i = 0; i < texts.size(); ++i) {
            // QList::value gives a default, here nullopt, past the end of the list. So styles may
            // be shorter than the row: a list of three styles column 2 and leaves column 3 onward
            // to the grid.
            const std::optional<Style> style = styles.value(i);
            row.append(style ? KvGridCell::text(texts.at(i), *style) : KvGridCell(texts.at(i)));
        }
        rows.append(row);
    }
    grid->setRows(rows);
    return grid;
}

Style colour(QRgb rgb, bool bold)
{
    return Style{QColor::fromRgba(rgb), bold, 0};
}

// Sets the weight only; the colour stays an invalid QColor.
Style bold()
{
    return Style{QColor(), true, 0};
}

} // namespace

ForecastScreen::ForecastScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId))
{
    // The clock is read once for all four tables, so they describe the same moment.
    const auto [workspace, body, v] = kvPageBody(this);
    const models::ForecastTables tables = model_.tables(platform::Clock::instance().nowMs());

    // Sales forecast, with its note under the table.
    grids_.append(tableGrid(tables.forecast, 1,
                            {std::nullopt, std::nullopt, bold()}));
    auto *forecast = new QWidget;
    auto *fv = new QVBoxLayout(forecast);
    fv->setContentsMargins(0, 0, 0, px(4));
    fv->setSpacing(px(4));
    fv->addWidget(grids_.at(0));
    auto *note = new KvPlainLabel(ForecastModel::forecastNote(), u"color: #888888;"_s);
    note->setFont(appFont(12));
    note->setWordWrap(true);
    note->setContentsMargins(px(6), 0, px(6), 0);
    fv->addWidget(note);
    v->addWidget(new KvSection(forecast, ForecastModel::forecastTitle()));

    // Supplier prices: the cheapest in green, the dearest in red.
    grids_.append(tableGrid(tables.prices, 2,
                            {std::nullopt, std::nullopt, colour(kGreen, true), std::nullopt, colour(kRed, false),
                             bold()},
                            true));
    // The supplier columns hold text: only the prices and the saving are numeric.
    QList<models::KvColumn> priceColumns = grids_.at(1)->columns();
    // Starting at 2, tableGrid marked columns 2, 3, 4 and later numeric; index 3 lies between the
    // green price at 2 and the red one at 4 and goes back to text. The list is a copy, so the
    // change counts only once it is set on the grid again.
    priceColumns[3].numeric = false;
    grids_.at(1)->setColumns(priceColumns);
    v->addWidget(new KvSection(grids_.at(1), ForecastModel::priceTitle()));

    grids_.append(tableGrid(tables.suggestions, 1, {}));
    v->addWidget(new KvSection(grids_.at(2), ForecastModel::suggestionsTitle()));

    // The plan: a shelf in teal, "—" for none; the quantity to order in bold.
    KvGrid *planGrid = tableGrid(tables.plan, 2, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, bold()});
    // A style per column can't depend on the cell's value, so the shelf cells are replaced after
    // the build. Column 1 keeps its plain cell where the text equals noShelf(); the rows are a
    // copy and must be set again.
    QList<KvGridRow> rows = planGrid->rows();
    for (KvGridRow &row : rows)
        if (row.at(1).plainText() != ForecastModel::noShelf())
            row[1] = KvGridCell::text(row.at(1).plainText(), colour(kTeal, true));
    planGrid->setRows(rows);
    grids_.append(planGrid);
    auto *planSection = new KvSection(planGrid, ForecastModel::planTitle());
    export_ = new KvButton(ForecastModel::exportLabel(), [this] { async::detach(exportPlan()); }, planSection);
    export_->setColor(KvBtnColor::ghost);
    export_->setSmall(true);
    planSection->setTrailing(export_);
    v->addWidget(planSection);
    v->addStretch();
    workspace->setBody(body);
    focusOnShow(export_);
}

QCoro::Task<> ForecastScreen::exportPlan()
{
    // The plan as the books hold it now, not as the table was built.
    const auto text = ForecastModel::planCsv(model_.plan());
    // On failure the model's message is shown and no file is written.
    if (!text) {
        kvToast(this, text.msg(), ToastKind::error);
        co_return;
    }
    const QString name = ForecastModel::planFileName(platform::Clock::instance().nowMs());
    auto saving = saveExport(this, name, format::csv::fileBytes(text.value()), ForecastModel::exportedText());
    co_await std::move(saving);
}

} // namespace vamlor::ui
