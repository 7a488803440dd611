#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the USERS collection: the keys in one place
// and each field's lenient reader, so pages never spell the keys or guess
// how a stored value reads. The record is shared, not copied.
class UserView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kUsername{"username"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    // Given only in an add or an edit; the store keeps a hash, never the text.
    static constexpr QLatin1StringView kPassword{"password"};
    // The stored form; a page that hashed the password off the interface
    // thread gives this instead of the text.
    static constexpr QLatin1StringView kPasswordHash{"passwordHash"};
    static constexpr QLatin1StringView kLastLogin{"lastLogin"};
    static constexpr QLatin1StringView kRole{"role"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kHiddenPages{"hiddenPages"};
    static constexpr QLatin1StringView kHiddenSections{"hiddenSections"};
    // The status text of a stopped member; any other value is active.
    static QString stoppedStatus() { return QStringLiteral("متوقّف"); }
    static QString activeStatus() { return QStringLiteral("نشط"); }

    explicit UserView(js::Record record) : RecordView(std::move(record)) {}

    // The id as text ("5" for the number 5), "" when absent.
    QString id() const;
    // The name as text, "" when absent or null.
    QString name() const;
    // The login name as text, "" when absent or null.
    QString username() const { return text(kUsername); }
    // The role as stored, "" when absent or null.
    QString role() const;
    // The last login as stored (for the date text), the absent marker when none.
    js::Value lastLogin() const { return raw(kLastLogin); }
    bool isStopped() const;
    // Each element as text; a missing value or one that is no list is empty.
    QStringList hiddenPages() const;
    QStringList hiddenSections() const;
};

} // namespace vamlor::acc
