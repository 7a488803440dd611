#pragma once

#include "core/js/value.h"
#include "models/kit/toast_timeline.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

// The request to the administration to add a missing drug: the typed texts,
// the active substances picked from the ATC search (one entry per code, in
// upper case) and the body that is sent.
class MaterialRequestForm
{
public:
    QString name;
    QString genericName;
    QString barcode;
    QString imageUrl;

    // Adds the substance of an ATC search result unless its code (trimmed,
    // upper case) is empty or already added. True when added.
    bool addSubstance(const js::Record &result);
    void removeAt(int index);
    const js::List &ingredients() const { return ingredients_; }
    // The chip text of an added ingredient.
    static QString chipText(const js::Record &ingredient);
    // The suggestion line of an ATC search result.
    static QString suggestionText(const js::Record &result);

    // The refusal shown before anything is sent, none when the form may go.
    std::optional<QString> refusal() const;
    // {name, generic_name, barcode, image_url, active_ingredients}.
    js::Record body() const;
    // After a request was sent (not after one that was queued).
    void clear();

    struct Badge
    {
        QString text;
        // "orange", "green", "red" or "gray"
        QString kind;
        bool operator==(const Badge &) const = default;
    };
    static Badge statusBadge(const js::Value &status);
    // The requests of a "/material-requests/mine" reply: its "requests" list
    // (older servers answer "results").
    static js::List requestsOf(const js::Record &reply);

    static QString sentText() { return QStringLiteral("تم إرسال الطلب للإدارة للمراجعة"); }
    static QString noRequestsText() { return QStringLiteral("لا توجد طلبات مُرسَلة بعد"); }
    static QString signInText() { return QStringLiteral("سجّل الدخول لعرض طلباتك"); }

private:
    js::List ingredients_;
};

} // namespace vamlor::models
