#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the catalogue's category tree reply: the drug tree, the
// non-drug tree (each a list of nodes read through CategoryNodeView) and the
// id of the non-drug root. A tree that is no list reads empty.
class CategoryTreeView : public RecordView
{
public:
    static constexpr QLatin1StringView kDrug{"drug"};
    static constexpr QLatin1StringView kNonDrug{"nonDrug"};
    static constexpr QLatin1StringView kNonDrugRootId{"nonDrugRootId"};

    explicit CategoryTreeView(js::Record record) : RecordView(std::move(record)) {}

    js::List drug() const { return list(kDrug); }
    js::List nonDrug() const { return list(kNonDrug); }
    // The root's id as the server gave it (absent when none).
    js::Value nonDrugRootId() const { return raw(kNonDrugRootId); }
};

// A typed view over one node of a category tree.
class CategoryNodeView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kChildren{"children"};

    explicit CategoryNodeView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    // The child nodes; empty when none or no list.
    js::List children() const { return list(kChildren); }
};

} // namespace vamlor::acc
