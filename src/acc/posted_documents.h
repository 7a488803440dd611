#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::acc {

// The documents whose recording moved stock and posted a journal entry:
// sales, sales returns, purchases and purchase returns. An import moves no
// stock and posts nothing, so it may bring such a document only as the books
// already know it, or as a document that agrees with itself and its entry.
// Pure: the caller gives the documents and the entries.
class PostedDocuments
{
public:
    // Whether documents of the storage key post an entry.
    static bool isPostedKey(const QString &key);

    // The entries' amounts by the document they belong to, from journal
    // entries (each a record with "type", "ref" and "lines"); a document's
    // amount is what its entry debits.
    using Amounts = QHash<QString, QList<double>>;
    static void addEntry(Amounts &amounts, const js::Record &entry);

    // The refusal (an Arabic sentence) of a document of the key that an
    // import brings; none when it may be stored. A document that replaces a
    // stored one must keep what was posted from it (its number, lines,
    // amounts, date and parties); a new one must have a total that its lines
    // add up to or its posted entry carries.
    static std::optional<QString> refusalOf(const QString &key, const std::optional<js::Record> &stored,
                                            const js::Record &imported, const Amounts &amounts);
};

} // namespace vamlor::acc
