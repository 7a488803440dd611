#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::acc {

class AccountingDB;

// The documents whose recording moved stock and posted journal entries:
// sales, sales returns, purchases and purchase returns. An import moves no
// stock and posts nothing, so it may bring such a document only as the books
// already know it, or as a new one that comes with the entries the books
// post when they record it.
class PostedDocuments
{
public:
    // Whether documents of the storage key post entries.
    static bool isPostedKey(const QString &key);
    // Whether entries of the type are posted from such documents.
    static bool isPostedEntryType(const QString &type);

    // The refusal (an Arabic sentence) of a stored document that an import
    // brings changed; none when it keeps what was posted from it (its
    // number, lines, amounts, date and parties).
    static std::optional<QString> changeRefusalOf(const QString &key, const js::Record &stored,
                                                  const js::Record &imported);

    // One pharmacy's entries of the posted types in the journal as an import
    // leaves it, handed out to the new documents the import brings.
    class Journal
    {
    public:
        // brought: the import writes the entry (a new one, or one changed).
        void add(const js::Value &id, const js::Value &type, const js::Value &ref, const js::Value &lines,
                 bool brought);
        // Takes the entries the books post for a new document of the key
        // (books: as the import leaves them); the refusal of the first one
        // the journal lacks. A cost the document does not carry on every
        // line was read from the stock as it was then: its cost entries are
        // taken as they are.
        std::optional<QString> take(const AccountingDB &books, const QString &key, const js::Value &pharmacyId,
                                    const js::Record &document);
        // The first entry the import writes that no new document took: its
        // id and the refusal.
        struct Stray
        {
            QString id;
            QString why;
        };
        std::optional<Stray> stray() const;

    private:
        struct Held
        {
            QString id;
            QString type;
            QString ref;
            QStringList lines; // "account|debit cents|credit cents", sorted
            QString amount;
            bool brought = false;
            bool taken = false;
        };
        QList<Held> held_;
        QHash<QString, QList<qsizetype>> byTypeAndRef_;
    };
};

} // namespace vamlor::acc
