#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::models {

// The navigation vocabulary of the application frame: how a location reduces
// to its base location and page key, which ribbon tab and open-tab label each
// page has, the toolbar buttons of each ribbon tab and the catalogue of the
// quick page search. Constant tables and pure functions only.

struct RibbonTab
{
    QString key;
    QString label;
    std::optional<QString> route; // none: the tab only selects its toolbar
};

struct ToolbarItem
{
    QString route;     // "#" for an action button, "" for a separator
    QString label;
    QString iconKey;   // "" for a separator
    std::optional<QString> actionKey; // "logout", "shortcuts" or "about"
    bool separator = false;

    friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
};

struct SearchEntry
{
    QString label;
    QString route;
    QString section;
    QString keywords; // words separated by blanks

    friend bool operator==(const SearchEntry &, const SearchEntry &) = default;
};

// Whether a location is hidden from whoever is at the controls.
using HiddenPageTest = std::function<bool(const QString &location)>;

class ShellConfig
{
public:
    ShellConfig() = delete;

    static constexpr auto kDashboard = "/app/dashboard";
    static constexpr int kTabLimit = 12;

    // The location cut at its first "#", then at its first "?".
    static QString baseHref(const QString &location);
    // The last path segment of the base location.
    static QString pageKeyOf(const QString &location);
    // The ribbon tab of a page; "home" for a page the table lacks.
    static QString tabForPage(const QString &pageKey);
    // The open-tab label of a page; "صفحة" for a page the table lacks.
    static QString pageTabLabel(const QString &pageKey);
    // Every page key of the frame, in table order.
    static QStringList pageKeys();

    // The eleven ribbon tabs, in display order.
    static const QList<RibbonTab> &ribbonTabs();
    // The buttons of a ribbon tab (the home tab's for an unknown key) without
    // the hidden pages' buttons; no separator leads, trails or doubles.
    static QList<ToolbarItem> toolbarItems(const QString &tabKey, const HiddenPageTest &isHidden);
    // The raw button list of a tab, none for an unknown key.
    static std::optional<QList<ToolbarItem>> rawToolbar(const QString &tabKey);

    // The quick-search catalogue in its order.
    static const QList<SearchEntry> &searchCatalog();
    // Empty query: the first 8 visible entries; otherwise the first 10
    // visible entries whose label, keywords and section contain the query,
    // ignoring letter case. The query is used as given (not trimmed).
    static QList<SearchEntry> searchMenu(const QString &query, const HiddenPageTest &isHidden);
    // The pages the owner can hide from a staff member: the catalogue
    // without the dashboard and the users page.
    static QList<SearchEntry> pageCatalog();

    // The label cut into pieces, every occurrence of query (letter case
    // ignored) a marked piece in the label's own letters. Empty query: one
    // plain piece.
    struct Piece
    {
        QString text;
        bool marked = false;
        friend bool operator==(const Piece &, const Piece &) = default;
    };
    static QList<Piece> highlight(const QString &label, const QString &query);
};

} // namespace vamlor::models
