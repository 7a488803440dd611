/*
 * Merges two notifier signals into one changed(): remote revisions pass straight through, and a
 * local change passes when it touches a watched key.
 */
#include "ui/screens/sales/books_change_relay.h"

#include "acc/acc_notifiers.h"

namespace vamlor::ui {

BooksChangeRelay::BooksChangeRelay(QStringList keys, QObject *parent)
    : QObject(parent), keys_(std::move(keys))
{
    acc::AccNotifiers &notifiers = acc::AccNotifiers::instance();
    connect(&notifiers, &acc::AccNotifiers::accRemoteRevision, this, &BooksChangeRelay::changed);
    connect(&notifiers, &acc::AccNotifiers::booksChanged, this, [this](const acc::BooksChange &change) {
        if (change.fromServer)
            return; // the remote revision follows
        // Stops at the first match, so a change that touches two watched keys is reported once.
        for (const QString &key : keys_) {
            if (change.touches(key)) {
                emit changed();
                return;
            }
        }
    });
}

} // namespace vamlor::ui
