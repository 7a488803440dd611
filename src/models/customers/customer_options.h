#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The entries of the customer picker of each pharmacy, made once and kept
// across the pages that show it: at 5,000 customers making them is a good
// part of a page's opening. A change that leaves every entry as it was (a
// sale writes its customer's loyalty points) keeps them; one that adds,
// removes or renames a customer drops them, to be made again at the next use.
class CustomerOptions : public QObject
{
    Q_OBJECT

public:
    struct Entries
    {
        // ("", "اختر عميلاً...") then (id text, label) per customer, stored order.
        QList<QPair<QString, QString>> options;
        QHash<QString, qsizetype> placeOf;  // id text -> its first place in options
        QHash<QString, js::Value> storedIds; // id text -> the id as stored
        QSet<QString> repeated;              // ids more than one customer carries
        QString longestLabel;              // the label of most characters
    };

    static CustomerOptions &instance();
    std::shared_ptr<const Entries> of(const js::Value &pharmacyId);
    // "name — phone", or the name alone without a phone.
    static QString labelOf(const js::Record &customer);
    // Tests: forget what was made.
    void forget() { kept_.clear(); }

signals:
    // Entries were dropped: pages showing them take them again.
    void dropped();

private:
    CustomerOptions();
    void onBooksChanged(const acc::BooksChange &change);
    // Whether the change leaves these entries as they are.
    static bool keeps(const Entries &entries, const js::Value &pharmacyId, const acc::BooksChange &change);

    struct Kept
    {
        js::Value pharmacyId;
        std::shared_ptr<const Entries> entries;
        // The books they were made from, to tell other books (a restart of
        // the store) or a change never announced.
        const void *books = nullptr;
        qsizetype customers = 0;
    };
    QHash<QString, Kept> kept_; // pharmacy id text -> entries
};

} // namespace vamlor::models
