#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vamlor::models {

// What the frame shows of the records a full download set aside because the
// server lacked them: the question when a download waits for the user, and
// the list of set-aside records by collection with their put-back action.
// The notice of a download that set records aside comes ready from
// acc::AccNotifiers::recordsSetAside.
//
// UI thread only.
class SetAsideBooks : public QObject
{
    Q_OBJECT

public:
    explicit SetAsideBooks(QObject *parent = nullptr);

    // The question for the collections a download left as they are; none
    // when nothing waits.
    static std::optional<QString> question();
    // The answer to question(): true takes the server's copy and sets the
    // records aside; false keeps them here and sends them to the server again.
    static void answer(bool takeServerCopy);

    struct Row
    {
        QString key;  // the collection's storage key
        QString text; // "12 من فواتير المبيعات — نُقلت 2025-03-07 10:05"
    };
    static QString title();
    static QString emptyText();
    static QString putBackLabel();
    // The bound pharmacy's set-aside records, by collection.
    static QList<Row> rows();
    // Puts the collection's records back into the books (they go to the
    // server again); answers the message to show.
    static QString putBack(const QString &key);
};

} // namespace vamlor::models
