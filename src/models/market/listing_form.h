#pragma once

#include "core/js/value.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vamlor::models::market {

// The own-listing form without widgets: what it holds, the link to a
// catalogue material (and the lock of a drug's fields), the checks before a
// save and the body that is sent.
struct ListingForm
{
    QString editingId;
    QString linkedName;
    QString materialId;
    QString productName;
    QString barcode;
    QString quantity;
    QString price;
    QString manufacturer;
    QString batchNo;
    QString imageUrl;
    QString description;
    QString minOrder = QStringLiteral("1");
    QString expiryDate; // yyyy-mm-dd
    QString categoryId;
    QString unit = QStringLiteral("pack");
    QString linkInfo;
    bool locked = false;
    bool editing = false;

    static constexpr auto kLinkedInfo = "🔗 مرتبط بشجرة المواد";
    static constexpr auto kLockNote =
        "🔒 الاسم/المصنّع/الباركود/الصورة تُعدَّل من شجرة المواد فقط — امسح خانة البحث لفك الربط";

    // Empties the form for a new listing.
    void reset() { *this = ListingForm(); }
    // Opens a listing of the list for editing.
    void openListing(const js::Record &listing);
    // The user typed into the product-name field: the link and lock end.
    void typeProductName(const QString &text);
    // A material picked from the search: links (and locks a drug); the price
    // and category come along when it has them.
    void pick(const js::Record &material, const QList<QPair<QString, QString>> &categoryOptions);

    // The first failed check's message, none when the form may be sent.
    std::optional<QString> check() const;
    // The body of a create or an update, keys in the order the server reads.
    js::Record body() const;
    // The name that is sent.
    QString sentName() const;
};

// Listing statuses in the order the filter offers them.
struct ListingStatus
{
    const char *key;
    const char *label;
};
const QList<ListingStatus> &listingStatuses();
// The label of a status, or the status itself for an unknown one.
QString listingStatusLabel(const QString &status);

// The active badge's text of an active-count reply: meta.total, "0" without one.
QString activeBadgeText(const js::Record &reply);

// The categories of a category tree reply: (id, name) of the first root's
// children.
QList<QPair<QString, QString>> categoryOptions(const js::Record &treeReply);

// The suggestion line of a material in the search list.
QString suggestionDetail(const js::Record &material);

inline constexpr int kMaterialSearchDelayMs = 250;
inline constexpr int kMaterialSearchResults = 8;

} // namespace vamlor::models::market
