#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace vamlor::models {

class ItemCatalogueSource;

// Linking a stock item by hand to a catalogue material found by name: the
// search runs 300 ms after the typing stops, and only the reply to the
// latest search is shown (a slow reply to an older text never replaces the
// results of a newer one, so nobody links to a material of a stale list).
class ItemManualLink : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        js::Value id;
        QString name;
        QString strength; // "" when none
    };
    // What shows under the input: nothing, the results, or a grey message.
    struct Shown
    {
        bool visible = false;
        QList<Result> results;
        QString message; // "لا توجد نتائج" or "تعذّر البحث: ..."
    };

    // stillCurrent: whether the alternatives view that offers this link is
    // still the one shown (a search that returns after the selection moved
    // on leaves no trace).
    ItemManualLink(js::Record item, std::function<bool()> stillCurrent, ItemCatalogueSource *source = nullptr,
                   QObject *parent = nullptr);

    static constexpr int kDebounceMs = 300;
    static constexpr int kPerPage = 10;

    // Every change of the input.
    void setText(const QString &text);
    const Shown &shown() const { return shown_; }
    // Runs the pending search at once (tests, Enter).
    void searchNow();

    // Writes the link into the item and the store: the ok message to show
    // (none when the item is gone), or the refusal when the store could not
    // write it (the item is then left unlinked).
    acc::OpResult<std::optional<QString>> link(const Result &result);
    const js::Record &item() const { return item_; }

Q_SIGNALS:
    void changed();
    // After a link was written: the panel loads the alternatives again.
    void linked(const js::Record &item);

private:
    QCoro::Task<> search(QString q, quint64 seq);

    js::Record item_;
    std::function<bool()> stillCurrent_;
    ItemCatalogueSource *source_;
    QTimer debounce_;
    QString text_;
    quint64 seq_ = 0;
    Shown shown_;
};

} // namespace vamlor::models
