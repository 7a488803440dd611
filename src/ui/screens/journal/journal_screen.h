#pragma once

#include "core/js/value.h"
#include "models/journal/journal_register.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvDateInput;
class KvInput;
class KvListToolbar;
class KvSelect;
class KvStat;

// "/app/journal": every entry the books posted, one grid row per line, with
// the totals of what the filters keep.
class JournalScreen : public QWidget
{
    Q_OBJECT

public:
    explicit JournalScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    models::KvListToolbarController *controller() const { return controller_; }
    KvListToolbar *list() const { return list_; }
    KvInput *searchField() const { return search_; }
    KvDateInput *fromField() const { return from_; }
    KvDateInput *toField() const { return to_; }
    KvSelect *typeSelect() const { return type_; }
    const QList<KvStat *> &tiles() const { return tiles_; }

    // "↺ الكل": every filter and the search cleared, page 1.
    void clearFilters();
    // One page of the register for the list's params, its totals kept for
    // the tiles.
    models::ListPage loadNow(const js::Record &params);
    // The first page off the front of the journal while its figures are
    // read (none when the list asks for more): the tiles busy meanwhile, and
    // the page loaded again once they are read.
    std::optional<models::ListPage> frontPageNow(const js::Record &params);
    // The journal's figures were read: the page shown off the front of the
    // journal loads again from them.
    void figuresRead();

private:
    // The totals of the last load, or busy (none known yet).
    void showTotals(bool known);
    void reloadList();

    js::Value pharmacyId_;
    models::JournalRegister model_;
    models::JournalRegister::Totals totals_;
    // The totals of the load under way; none for a page off the front.
    std::optional<models::JournalRegister::Totals> pending_;
    bool loaded_ = false;
    bool awaitingFigures_ = false;
    models::KvListToolbarController *controller_;
    KvListToolbar *list_ = nullptr;
    KvInput *search_ = nullptr;
    KvDateInput *from_ = nullptr;
    KvDateInput *to_ = nullptr;
    KvSelect *type_ = nullptr;
    QList<KvStat *> tiles_;
};

} // namespace vamlor::ui
