// How the data grid's cost grows with its rows: showing a grid (rows handed
// in, first paint) and scrolling it by one page, at 5,000 and 50,000 rows.
// Only the rows in view are measured and painted, so the larger list should
// cost about as much as the smaller one.
//
// Its input is its own, not the realistic books (real_books.h): the grid is
// measured by its rows, whatever holds them.

#include "bench_widgets_main.h"

#include "ui/kit/kv_grid.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using vamlor::models::KvColumn;
using vamlor::ui::KvGrid;
using vamlor::ui::KvGridCell;
using vamlor::ui::KvGridRow;

namespace {

QList<KvColumn> columns()
{
    auto fixed = [](const char16_t *label, double width, bool numeric) {
        KvColumn c;
        c.label = QString::fromUtf16(label);
        c.width = width;
        c.numeric = numeric;
        return c;
    };
    KvColumn name;
    name.label = QStringLiteral("الصنف");
    name.flex = 2;
    KvColumn note;
    note.label = QStringLiteral("ملاحظات");
    return {fixed(u"#", 60, true), name, fixed(u"السعر", 90, true), fixed(u"الكمية", 70, true),
            fixed(u"التاريخ", 100, false), note, fixed(u"إجراء", 80, false)};
}

// A stock list: numbers, distinct Arabic names, amounts, dates, a note on
// some rows, and a button per row.
const QList<KvGridRow> &rowsOf(int count)
{
    static QHash<int, QList<KvGridRow>> cache;
    auto it = cache.find(count);
    if (it != cache.end())
        return *it;
    QList<KvGridRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append({QString::number(i + 1), QStringLiteral("باراسيتامول %1 ملغ أقراص").arg(100 + i),
                     QString::number(1.25 * (i % 4000), 'f', 2), QString::number(i % 300),
                     QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10,
                                                                                             QLatin1Char('0')),
                     i % 7 == 0 ? QStringLiteral("ينتهي قريباً") : QString(),
                     KvGridCell::widget(QStringLiteral("delete"), [](QWidget *parent) {
                         return new QPushButton(QStringLiteral("حذف"), parent);
                     })});
    }
    return *cache.insert(count, std::move(rows));
}

void showGrid(KvGrid &grid, const QList<KvGridRow> &rows, bool autoLayout)
{
    grid.resize(1200, 700);
    grid.setColumns(columns());
    grid.setAutoLayout(autoLayout);
    grid.setRows(rows);
    grid.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(grid.viewport()->grab());
}

void BM_GridShow(benchmark::State &state)
{
    const QList<KvGridRow> &rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        KvGrid grid;
        showGrid(grid, rows, false);
    }
    state.SetLabel("rows in, first paint");
}

void BM_GridShowAutoLayout(benchmark::State &state)
{
    const QList<KvGridRow> &rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        KvGrid grid;
        showGrid(grid, rows, true);
    }
    state.SetLabel("auto-layout measures every row");
}

void BM_GridScrollPage(benchmark::State &state)
{
    const QList<KvGridRow> &rows = rowsOf(int(state.range(0)));
    KvGrid grid;
    showGrid(grid, rows, false);
    QScrollBar *bar = grid.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.viewport()->grab());
    }
    state.SetLabel("one page down, repaint");
}

BENCHMARK(BM_GridShow)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridShowAutoLayout)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollPage)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN()
