#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vamlor::models {

// The category and substance tree beside the catalogue list: the read-only
// drug tree (its level-4 ATC categories open into their active substances,
// asked for once per code and kept for the page's life) and the non-drug
// tree, which pharmacies extend. The model turns the open parts of both into
// rows; the widget draws them.
class CategoryTreeModel
{
public:
    struct Substance
    {
        QString code;
        QString label;
        bool operator==(const Substance &) const = default;
    };

    struct Selection
    {
        QString categoryId; // empty: none
        QString categoryType;
        QString substanceCode; // empty: none
    };

    struct Row
    {
        enum class Kind { heading, category, leaf };
        Kind kind = Kind::category;
        QString type; // "drug" or "non_drug"
        QString id;
        QString label;
        QString code; // the category's ATC code, or the leaf substance's code
        QString substanceLabel;
        int depth = 0;
        int indent = 0; // layout units
        QString arrow;
        bool atcCategory = false;
        bool expandable = false;
        bool selected = false;
        bool clickable = true;
        bool leftToRight = false;
        bool operator==(const Row &) const = default;
    };

    // The ATC code a category's name begins with: one to seven ASCII letters
    // or digits, a blank, an em dash and a blank.
    static std::optional<QString> codeOf(const QString &name);
    // Whether a code has the shape of an ATC code of any level (A, A01, A01B,
    // A01BC, A01BC02; either case). Only such codes go into a request path.
    static bool isAtcCode(const QString &code);

    void setTrees(const js::List &drug, const js::List &nonDrug, const js::Value &nonDrugRootId);
    const js::Value &nonDrugRootId() const { return nonDrugRootId_; }
    bool hasTrees() const { return !drug_.isEmpty() || !nonDrug_.isEmpty(); }

    // Opens or closes a category. Answers the code whose substances must be
    // loaded now: only at the first opening of an ATC category whose code has
    // no cache entry (a loading entry is put in at once) and whose code has
    // the ATC shape (any other gets an empty list without a request).
    std::optional<QString> toggle(const QString &id, const QString &code, bool atcCategory);
    bool isExpanded(const QString &id) const { return expanded_.contains(id); }
    // Stores the substances of a code (an empty list after a failure).
    void setSubstances(const QString &code, const QList<Substance> &substances);
    bool hasCacheEntry(const QString &code) const { return cache_.contains(code); }
    bool isLoading(const QString &code) const;
    // The substances of an "/atc-substances" reply's "results" list.
    static QList<Substance> substancesOf(const js::Record &reply);

    // The rows of both trees with headings, open subtrees and substance lines
    // in place.
    QList<Row> rows(const Selection &selection) const;
    // The rows of one tree only (no heading), as rows() builds them.
    QList<Row> rowsOf(const js::List &nodes, const QString &type, const Selection &selection) const;

    // Where a new non-drug category goes: under the selected category when it
    // is a non-drug one, else under the non-drug root.
    js::Value parentForNewCategory(const Selection &selection) const;

    static QString drugHeading() { return QStringLiteral("💊 الأدوية (عرض فقط)"); }
    static QString nonDrugHeading() { return QStringLiteral("🧴 غير الأدوية (قابلة للتعديل)"); }
    static QString loadingLeaf() { return QStringLiteral("جارٍ التحميل..."); }
    static QString emptyLeaf() { return QStringLiteral("لا توجد مواد فعالة مسجّلة لهذا الكود بعد"); }

private:
    void addNodes(QList<Row> &out, const js::List &nodes, const QString &type, int depth,
                  const Selection &selection) const;

    js::List drug_;
    js::List nonDrug_;
    js::Value nonDrugRootId_;
    QSet<QString> expanded_;
    // none while loading
    QHash<QString, std::optional<QList<Substance>>> cache_;
};

} // namespace vamlor::models
