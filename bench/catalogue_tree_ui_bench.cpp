// The category tree of the catalogue page turned into rows, as it is on every
// opening, closing or selection: a drug tree of ATC shape (groups of ten at
// each of four levels, leaves named with their code) with every category
// open, at 50 and at 5,000 nodes. The cost should follow the node count.
//
// Its input is its own, not the realistic books (real_books.h): the
// catalogue's categories come from the server, not from the books.

#include "bench_main.h"

#include "core/js/value.h"
#include "models/catalogue/category_tree_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using vamlor::js::List;
using vamlor::js::Record;
using vamlor::models::CategoryTreeModel;

namespace {

// count nodes in levels of up to `fan` children; names begin with a code.
List treeOf(int count, int fan, QStringList &ids)
{
    int made = 0;
    std::function<List(int, const QString &)> level = [&](int depth, const QString &prefix) {
        List nodes;
        for (int i = 0; i < fan && made < count; ++i) {
            Record n;
            const QString code = prefix + (depth == 0 ? QString(QChar(u'A' + i)) : QString::number(i));
            n.insert(QStringLiteral("id"), ++made);
            ids << QString::number(made);
            n.insert(QStringLiteral("name"), QString(code + QStringLiteral(" — مجموعة علاجية ") + QString::number(made)));
            if (depth < 3)
                n.insert(QStringLiteral("children"), level(depth + 1, code));
            nodes.append(n);
        }
        return nodes;
    };
    List all;
    while (made < count) {
        const List part = level(0, QString());
        for (const auto &v : part)
            all.append(v);
    }
    return all;
}

void BM_TreeRowsAllOpen(benchmark::State &state)
{
    QStringList ids;
    const List drug = treeOf(int(state.range(0)), 10, ids);
    CategoryTreeModel model;
    model.setTrees(drug, List(), 1);
    for (const QString &id : ids)
        model.toggle(id, QString(), false);
    CategoryTreeModel::Selection selection;
    selection.categoryId = ids.value(ids.size() / 2);
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto r = model.rows(selection);
        rows = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_TreeRowsAllOpen)->Arg(50)->Arg(5'000)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
