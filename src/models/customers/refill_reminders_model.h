#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/customers/stat_tile.h"
#include "models/kit/list_books_rows.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vamlor::models {

// The refill reminders page: tiles, the filtered list, the row texts, the
// WhatsApp action and the status changes, and the manual reminder.
class RefillRemindersModel
{
public:
    explicit RefillRemindersModel(js::Value pharmacyId);

    // The filter bar's view state; the list's own filters `status` and
    // `custId` come with the loader parameters.
    struct Filters
    {
        QString status = QStringLiteral("all");
        QString customerId;               // "" = all customers
        QString query;                    // trimmed by the list
        QString dateField = QStringLiteral("any");
        QString from, to;                 // yyyy-MM-dd or ""
    };

    QList<StatTile> tiles() const;
    js::List reminders(const Filters &f) const;
    // What the page reads of the books: the reminders, and the customers
    // the filter offers. The list loads its page again (silently) on any
    // change of them; the tiles and the filter follow the same changes.
    static ListBooksRows booksRows();

    static QList<QPair<QString, QString>> statusOptions();
    static QList<QPair<QString, QString>> dateFieldOptions();
    // ("", "كل العملاء") and one per customer.
    QList<QPair<QString, QString>> customerOptions() const;

    // Row texts.
    enum class Badge { orange, green, gray };
    static QPair<QString, Badge> statusBadge(const js::Value &status);
    // The second line of the item cell: manufacturer · strength · form of the
    // reminder's stock item when it still exists, else the reminder's own.
    QString itemDetails(const js::Record &reminder) const;
    static QString dayText(const js::Value &date); // shortDate, "—" when not set
    static QString durationText(const js::Value &days);

    // The chat link: https://wa.me/<digits>?text=<message>, built from the
    // phone's digits only with the message as one encoded query component;
    // none without a phone number.
    std::optional<QUrl> chatUrl(const js::Record &reminder) const;

    // Opens the chat through `open` and marks the reminder sent only when
    // the link was opened; otherwise the refusal and the reminder stays as
    // it was. A reminder gone meanwhile gives a refusal without message.
    acc::OpResult<> send(const js::Value &id, const std::function<bool(const QUrl &)> &open) const;
    static QString notOpenedMessage();
    void dismiss(const js::Value &id) const;
    void reactivate(const js::Value &id) const;
    void remove(const js::Value &id) const;
    static QString deleteQuestion(); // "حذف هذا التذكير نهائيًا؟"

    static QString infoText();

    // The manual reminder. Opening it needs customers (else the refusal).
    acc::OpResult<> canAddManual() const;
    QList<QPair<QString, QString>> manualCustomerOptions() const;
    // Stores the reminder for the chosen customer (id text), the item text
    // and the data of a picked item (stockId, materialId, barcode,
    // manufacturer, strength, form) and the day (yyyy-MM-dd), stored as that
    // day's local midnight. The refusal keeps the dialog open.
    acc::OpResult<js::Record> addManual(const QString &customerId, const QString &itemText, const js::Record &lineData,
                                        const QString &day) const;

private:
    js::Value pharmacyId_;
};

} // namespace vamlor::models
