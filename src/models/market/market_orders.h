#pragma once

#include "core/js/value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models::market {

// The market orders' tables and the order dialog's rules without widgets.

enum class BadgeTone { Orange, Blue, Green, Red, Gray };

struct StatusLabel
{
    QString label;
    BadgeTone tone = BadgeTone::Gray;
};
// The label and badge of an order status; an unknown one shows itself in gray.
StatusLabel orderStatusLabel(const QString &status);
StatusLabel paymentStatusLabel(const QString &status);
// Every label each of them gives a known status (a badge column is as wide as
// the widest).
QStringList orderStatusLabels();
QStringList paymentStatusLabels();
// The label of a tracking event (order statuses and payment events); an
// unknown one shows itself.
QString orderEventLabel(const QString &event);

struct KeyLabel
{
    const char *key;
    const char *label;
};
// The order statuses in table order (the list's filter).
const QList<KeyLabel> &orderStatuses();
// The issue types of a receipt problem report, in the order they are sent.
const QList<KeyLabel> &issueTypes();
const QList<KeyLabel> &paymentMethods();
// The chosen issue keys in table order, whatever order they were ticked in.
QStringList issueTypesInOrder(const QSet<QString> &chosen);

enum class OrderRole { Buyer, Seller };

// What the order dialog offers the viewer.
struct OrderActions
{
    // The seller's next status and its button; none for the buyer and after
    // shipping.
    std::optional<QString> nextStatus;
    QString nextLabel;
    bool canCancel = false;
    // The buyer's receipt block (confirm or report a problem).
    bool receipt = false;
    bool payment = false;
    // The buyer's star picker (delivered, no review yet).
    bool reviewForm = false;
    // The given review is shown (delivered with a review, buyer).
    bool reviewShown = false;

    bool hasActionRow() const { return nextStatus.has_value() || canCancel; }
};
OrderActions orderActions(const QString &status, OrderRole role, const QString &paymentStatus, bool hasReview);

// The cancel prompt's answer: none (its "إلغاء" or a dismissal) keeps the
// order; a text given with "موافق" cancels, an empty one without a note.
struct CancelDecision
{
    bool cancel = false;
    std::optional<QString> note;
};
CancelDecision cancelDecision(const std::optional<QString> &promptAnswer);

// A payment's amount: a finite number above 0, else the refusal's message.
std::optional<double> paymentAmount(const QString &typed);
inline constexpr auto kAmountRefused = "أدخل مبلغًا صحيحًا";

// The expected delivery date as dd/MM/yyyy. A plain date (yyyy-MM-dd) names
// that local day in every time zone; any other value shows its local date.
QString expectedDeliveryDate(const js::Value &value);

} // namespace vamlor::models::market
