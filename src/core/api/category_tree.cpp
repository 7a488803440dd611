/*
 * Loads the drug and non-drug category trees from the materials API and reshapes them for callers.
 * loadTreeData drops the wrapping root of each tree, handing back that root's children and its id
 * separately. flatten works on its own, turning nested nodes into a flat list of rows that carry
 * their depth. Both throw std::invalid_argument when a list or node has the wrong shape, while a
 * missing or null list counts as empty.
 */
#include "core/api/category_tree.h"

#include "core/api/materials_api.h"
#include "core/js/js_values.h"

#include <exception>
#include <stdexcept>

namespace vamlor::api {
namespace {

using L = QLatin1StringView;

// A list value that may be absent: missing and null read as empty.
js::List listOrEmpty(const js::Value &value, const char *what)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw std::invalid_argument(std::string(what) + " is not a list");
    return value.toArray();
}

// Checks every top-level node here, because childrenOf and idOf call toMap() on them without a
// check of their own.
js::List topLevelNodes(const js::Record &answer)
{
    const js::List nodes = listOrEmpty(js::jget(answer, L("tree")), "a category `tree`");
    for (const js::Value &node : nodes) {
        if (!node.isMap())
            throw std::invalid_argument("a top-level category node is not a map");
    }
    return nodes;
}

js::List childrenOf(const js::Value &node)
{
    return listOrEmpty(js::jget(node.toMap(), L("children")), "a category's `children`");
}

// A missing id becomes null, the same value loadTreeData reports for an empty tree.
js::Value idOf(const js::Value &node)
{
    const js::Value id = js::jget(node.toMap(), L("id"));
    return id.isUndefined() ? js::Value(nullptr) : id;
}

void flattenInto(const js::Value &nodes, int depth, js::List &out)
{
    for (const js::Value &node : listOrEmpty(nodes, "a list of category nodes")) {
        if (!node.isMap())
            throw std::invalid_argument("a category node is not a map");
        const js::Record map = node.toMap();
        js::Record row;
        row.insert(L("id"), js::jget(map, L("id")));
        row.insert(L("name"), js::jget(map, L("name")));
        row.insert(L("depth"), depth);
        out.append(row);
        // The parent's row is already in, so rows come out in display order: A with child B, then
        // C, from depth 0 gives A 0, B 1, C 0.
        flattenInto(js::jget(map, L("children")), depth + 1, out);
    }
}

} // namespace

QCoro::Task<js::Record> CategoryTree::loadTreeData(bool multiRootDrug)
{
    MaterialsApi &api = MaterialsApi::instance();
    // Both requests are started before either is awaited, and both are
    // awaited even when the first fails, so no request outlives the load.
    QCoro::Task<js::Record> drugRequest = api.getTree(QStringLiteral("drug"));
    QCoro::Task<js::Record> nonDrugRequest = api.getTree(QStringLiteral("non_drug"));
    js::Record drugAnswer;
    js::Record nonDrugAnswer;
    std::exception_ptr error;
    try {
        drugAnswer = co_await drugRequest;
    } catch (...) {
        error = std::current_exception();
    }
    try {
        nonDrugAnswer = co_await nonDrugRequest;
    } catch (...) {
        // When both requests fail, the drug error is the one rethrown.
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);

    const js::List drugTree = topLevelNodes(drugAnswer);
    const js::List nonDrugTree = topLevelNodes(nonDrugAnswer);

    js::List drug;
    js::Value drugRootId(nullptr);
    if (!drugTree.isEmpty()) {
        drug = childrenOf(drugTree.first());
        drugRootId = idOf(drugTree.first());
        // With roots R1, R2 and R3 the list is R1's children, then R2 and R3 as whole nodes;
        // drugRootId stays R1's.
        if (multiRootDrug) {
            for (qsizetype i = 1; i < drugTree.size(); ++i)
                drug.append(drugTree.at(i));
        }
    }
    js::List nonDrug;
    js::Value nonDrugRootId(nullptr);
    if (!nonDrugTree.isEmpty()) {
        nonDrug = childrenOf(nonDrugTree.first());
        nonDrugRootId = idOf(nonDrugTree.first());
    }

    js::Record out;
    out.insert(L("drug"), drug);
    out.insert(L("drugRootId"), drugRootId);
    out.insert(L("nonDrug"), nonDrug);
    out.insert(L("nonDrugRootId"), nonDrugRootId);
    co_return out;
}

// New rows go after those already in `out`; `depth` is given to the outermost nodes.
js::List CategoryTree::flatten(const js::Value &nodes, int depth, js::List out)
{
    flattenInto(nodes, depth, out);
    return out;
}

} // namespace vamlor::api
