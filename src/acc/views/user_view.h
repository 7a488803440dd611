#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace vamlor::acc {

// A typed view over a record of the USERS collection: the keys in one place
// and each field's lenient reader, so pages never spell the keys or guess
// how a stored value reads. The record is shared, not copied.
class UserView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kRole{"role"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kHiddenPages{"hiddenPages"};
    static constexpr QLatin1StringView kHiddenSections{"hiddenSections"};
    // The status text of a stopped member; any other value is active.
    static QString stoppedStatus() { return QStringLiteral("متوقّف"); }

    explicit UserView(js::Record record) : record_(std::move(record)) {}

    const js::Record &record() const { return record_; }
    // The id as text ("5" for the number 5), "" when absent.
    QString id() const;
    // The name as text, "" when absent or null.
    QString name() const;
    // The role as stored, "" when absent or null.
    QString role() const;
    bool isStopped() const;
    // Each element as text; a missing value or one that is no list is empty.
    QStringList hiddenPages() const;
    QStringList hiddenSections() const;

private:
    QString textOrEmpty(QLatin1StringView key) const;
    QStringList texts(QLatin1StringView key) const;

    js::Record record_;
};

} // namespace vamlor::acc
