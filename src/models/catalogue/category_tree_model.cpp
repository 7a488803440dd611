/*
 * Flattens two category trees into one list of rows for drawing, and remembers which nodes are
 * open and which substance lists have been asked for. setTrees supplies the nodes. toggle flips a
 * node and may hand back a code to load; the caller answers with setSubstances, for which
 * substancesOf reads the reply. rows and rowsOf read this state without changing it, so rows taken
 * earlier go stale after those calls.
 */
#include "models/catalogue/category_tree_model.h"

#include "acc/views/category_tree_view.h"
#include "acc/views/search_reply_view.h"
#include "core/js/js_values.h"

#include <QRegularExpression>

namespace vamlor::models {

namespace {

bool isAsciiAlnum(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

std::optional<QString> CategoryTreeModel::codeOf(const QString &name)
{
    // Hand-written rather than a regular expression: the list is flattened
    // for thousands of nodes on every change.
    int n = 0;
    // The scan may reach eight, one more than a code can have, so that a longer run differs from
    // one of exactly seven: "Paracetamol" stops at n = 8 and is refused below.
    while (n < name.size() && n < 8 && isAsciiAlnum(name.at(n)))
        ++n;
    if (n < 1 || n > 7)
        return std::nullopt;
    // The size is tested first because at() needs an index inside the text. For "A01BC — x" n is
    // 5, and the blank, dash and blank are looked for at 5, 6 and 7.
    if (name.size() < n + 3 || name.at(n) != u' ' || name.at(n + 1) != QChar(0x2014) || name.at(n + 2) != u' ')
        return std::nullopt;
    return name.left(n);
}

bool CategoryTreeModel::isAtcCode(const QString &code)
{
    // The groups are nested, so a level counts only when the ones before it are complete: "A01B"
    // matches, "A0" and "A01BC0" do not. The pattern is static so that it is built once.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Z](?:[0-9]{2}(?:[A-Z](?:[A-Z](?:[0-9]{2})?)?)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(code).hasMatch();
}

// The open ids and the substance cache are left as they are, so a reload of the trees keeps
// categories open and asks for no substances again.
void CategoryTreeModel::setTrees(const js::List &drug, const js::List &nonDrug, const js::Value &nonDrugRootId)
{
    drug_ = drug;
    nonDrug_ = nonDrug;
    nonDrugRootId_ = nonDrugRootId;
}

std::optional<QString> CategoryTreeModel::toggle(const QString &id, const QString &code, bool atcCategory)
{
    if (expanded_.contains(id)) {
        expanded_.remove(id);
        return std::nullopt;
    }
    expanded_.insert(id);
    // An entry counts whether it is filled or still loading, so closing and reopening a category
    // during a request does not start a second one.
    if (!atcCategory || code.isEmpty() || cache_.contains(code))
        return std::nullopt;
    if (!isAtcCode(code)) {
        // codeOf accepts more than isAtcCode: "1234567 — x" yields a code but has no ATC shape.
        // The empty list makes the row show the empty line instead of a loading line that no reply
        // would replace.
        cache_.insert(code, QList<Substance>());
        return std::nullopt;
    }
    // From here the code counts as loading until setSubstances is called, so the caller has to
    // call it after a failure too.
    cache_.insert(code, std::nullopt);
    return code;
}

void CategoryTreeModel::setSubstances(const QString &code, const QList<Substance> &substances)
{
    cache_.insert(code, substances);
}

bool CategoryTreeModel::isLoading(const QString &code) const
{
    const auto it = cache_.constFind(code);
    // A code without an entry is not loading here, although addNodes draws the loading line for
    // both.
    return it != cache_.cend() && !it->has_value();
}

QList<CategoryTreeModel::Substance> CategoryTreeModel::substancesOf(const js::Record &reply)
{
    QList<Substance> out;
    for (const js::Value &v : acc::SearchReplyView(reply).results()) {
        const acc::AtcCodeHitView hit(v.toMap());
        out.append({hit.code(), hit.name()});
    }
    return out;
}

QList<CategoryTreeModel::Row> CategoryTreeModel::rows(const Selection &selection) const
{
    QList<Row> out;
    Row heading;
    heading.kind = Row::Kind::heading;
    heading.type = QStringLiteral("drug");
    heading.label = drugHeading();
    heading.clickable = false;
    out.append(heading);
    addNodes(out, drug_, QStringLiteral("drug"), 0, selection);
    // The heading was copied into the list, so it can be used again; its kind and clickable =
    // false carry over.
    heading.type = QStringLiteral("non_drug");
    heading.label = nonDrugHeading();
    out.append(heading);
    addNodes(out, nonDrug_, QStringLiteral("non_drug"), 0, selection);
    return out;
}

QList<CategoryTreeModel::Row> CategoryTreeModel::rowsOf(const js::List &nodes, const QString &type,
                                                        const Selection &selection) const
{
    QList<Row> out;
    addNodes(out, nodes, type, 0, selection);
    return out;
}

// Appends a node before its children and descends into open nodes only. A node left open under a
// closed parent keeps its state and shows open again with the parent.
void CategoryTreeModel::addNodes(QList<Row> &out, const js::List &nodes, const QString &type, int depth,
                                 const Selection &selection) const
{
    const bool drug = type == u"drug";
    for (const js::Value &v : nodes) {
        const acc::CategoryNodeView node(v.toMap());
        const js::List children = node.children();
        const bool hasChildren = !children.isEmpty();
        const QString name = node.name();
        const std::optional<QString> code = codeOf(name);
        Row row;
        row.kind = Row::Kind::category;
        row.type = type;
        row.id = node.id();
        row.label = name;
        row.code = code.value_or(QString());
        row.depth = depth;
        row.indent = depth * 14 + 8;
        // Children win over a code: a drug category that has both opens into its children and
        // never asks for substances.
        row.atcCategory = !hasChildren && drug && code.has_value();
        row.expandable = hasChildren || row.atcCategory;
        const bool expanded = expanded_.contains(row.id);
        row.arrow = row.expandable ? (expanded ? QStringLiteral("▾") : QStringLiteral("▸")) : QString();
        row.selected = !selection.categoryId.isEmpty() && selection.categoryId == row.id;
        row.leftToRight = drug;
        out.append(row);
        if (!expanded)
            continue;
        if (hasChildren) {
            addNodes(out, children, type, depth + 1, selection);
        } else if (row.atcCategory) {
            Row leaf;
            leaf.kind = Row::Kind::leaf;
            leaf.type = type;
            leaf.depth = depth + 1;
            // The same indent a child category would have: at depth 2 this is 2 * 14 + 22 = 50,
            // and a category at depth 3 gets 3 * 14 + 8 = 50.
            leaf.indent = depth * 14 + 22;
            leaf.leftToRight = true;
            const auto it = cache_.constFind(row.code);
            // The branches below dereference the entry, so both a missing and an unfilled one must
            // end here.
            if (it == cache_.cend() || !it->has_value()) {
                leaf.label = loadingLeaf();
                leaf.clickable = false;
                out.append(leaf);
            } else if ((*it)->isEmpty()) {
                leaf.label = emptyLeaf();
                leaf.clickable = false;
                out.append(leaf);
            } else {
                for (const Substance &s : **it) {
                    Row sub = leaf;
                    sub.label = QStringLiteral("• ") + s.label + u' ';
                    sub.code = s.code;
                    sub.substanceLabel = s.label;
                    sub.selected = !selection.substanceCode.isEmpty() && selection.substanceCode == s.code;
                    out.append(sub);
                }
            }
        }
    }
}

js::Value CategoryTreeModel::parentForNewCategory(const Selection &selection) const
{
    // A selected drug category falls through to the non-drug root, since the drug tree is not
    // extended.
    if (!selection.categoryId.isEmpty() && selection.categoryType == u"non_drug")
        return selection.categoryId;
    return nonDrugRootId_;
}

} // namespace vamlor::models
