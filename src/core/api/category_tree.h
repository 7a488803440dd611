#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

namespace vamlor::api {

// Turns the category endpoint's trees into what the catalogue browser and the
// stock item form show. A category node is a map with `id`, `name` and
// `children` (a list of nodes; missing or null means none).
class CategoryTree
{
public:
    CategoryTree() = delete;

    // Loads the drug and the non-drug tree at the same time and answers
    // {drug, drugRootId, nonDrug, nonDrugRootId}: the children of each tree's
    // first top-level node (its root) and that root's id, or an empty list
    // and null when the tree is empty. With multiRootDrug the drug list goes
    // on with the drug tree's second and later top-level nodes themselves.
    // Fails with the first request's error when either request fails (both
    // are waited for), and with std::invalid_argument when a `tree` or a used
    // `children` value is present but not a list, or a top-level node is not
    // a map.
    static QCoro::Task<js::Record> loadTreeData(bool multiRootDrug = false);

    // Appends {id, name, depth} for every node, depth first (each node before
    // its children, which get depth + 1), to `out` and returns it. A null or
    // missing list counts as empty. Throws std::invalid_argument when `nodes`
    // or a node's `children` is present but not a list, or a node is not a map.
    static js::List flatten(const js::Value &nodes, int depth = 0, js::List out = {});
};

} // namespace vamlor::api
