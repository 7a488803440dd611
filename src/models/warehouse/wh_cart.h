#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

// The warehouse cart of one pharmacy: its lines, their stored form (the
// preference "zr_wh_cart_" + pharmacy id, a JSON array of lines with the keys
// item_id, name, unit, unit_price, material_id, qty in that order), adding,
// re-ordering and what checkout sends. Widget-free; the page writes
// storedText() after every change.
class WhCart
{
public:
    static QString prefKey(const QString &pharmacyId);
    // The lines of a stored text: the records of a JSON array, in order;
    // anything else (no value, broken JSON, not an array) is an empty cart.
    static WhCart fromStored(const std::optional<QString> &stored);
    QString storedText() const;

    const QList<js::Record> &lines() const { return lines_; }
    bool isEmpty() const { return lines_.isEmpty(); }
    int size() const { return int(lines_.size()); }

    // Adds the item with the typed quantity at the tier price (none: the
    // item's price), replacing the line of the same item. Refuses a quantity
    // that is not a finite number above 0, or above what the warehouse has.
    acc::OpResult<> add(const js::Record &item, const QString &quantityText, std::optional<double> tierPrice);
    static QString addedMessage();

    // The items of a past order: quantities add up on lines of the same item
    // (whose price stays), other items come as new lines at the past price
    // and without a material. Items without an id, or whose quantity or price
    // is no finite number, are left out.
    void reorder(const QList<js::Record> &orderItems);
    static QString reorderedMessage();

    void removeAt(int index);
    void clear();

    // The distinct material ids of the lines, in first-seen order; the
    // interaction check runs only for two or more.
    js::List interactionIds() const;

    // The line's unit price as the cart shows it; one that is no number
    // says so, while the totals count it as 0.
    static QString unitPriceText(const js::Record &line);
    static double lineTotal(const js::Record &line);
    double total() const;

    // The checkout's items [{item_id, qty}], in cart order.
    js::List checkoutItems() const;
    // What a checkout the server took leaves: its items' quantities off
    // their lines, a line with nothing left gone.
    void takeOffSent(const js::List &items);
    // Refusals before a checkout is sent; none when it may go.
    std::optional<QString> checkoutRefusal(bool hasToken) const;
    // The alert after a checkout the server accepted.
    static QString checkoutDoneMessage(const js::Record &order);

private:
    QList<js::Record> lines_;
};

} // namespace vamlor::models
