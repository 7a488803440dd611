#pragma once

#include "core/js/value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// What a paged list of the books shows, as its model declares it, so that the
// list follows the store's change notices row by row: a notice naming only
// records on the current page refreshes those rows in place; anything else
// it concerns reloads the current page silently (search, filters, page and
// size stay); a collection replaced wholesale is always read again.
struct ListBooksRows
{
    QString rowsKey;       // the collection whose records are the rows
    QStringList alsoReads; // collections the cells read too: a change there reloads the page
    // The record id an item shows.
    std::function<QString(const js::Value &item)> idOf;
    // A shown item made again from its record as the books hold it now,
    // under these loader params; none when they leave it out now or the
    // record is gone (the page then loads again). Without it every change
    // reloads the page.
    std::function<std::optional<js::Value>(const js::Value &shown, const js::Record &params)> itemOf;

    // Whether the change wrote anything the list shows.
    bool concerns(const acc::BooksChange &change) const;
    // Whether one of its collections was replaced wholesale.
    bool replaced(const acc::BooksChange &change) const;
};

} // namespace vamlor::models
