#pragma once

#include <QString>

#include <optional>

namespace vamlor::models {

// How the stock pages read what is typed into an amount or quantity field.
// A text that is no number keeps each field's own rule (most read it as 0),
// but a text that reads as an infinite number ("1e400", "Infinity") is
// refused: stored books cannot hold it, and a price of infinity would turn
// every total it touches into nonsense.
class StockNumberInput
{
public:
    StockNumberInput() = delete;

    // The number of the text (JavaScript Number()); an unreadable text gives
    // whenNotNumber; none for an infinite value.
    static std::optional<double> read(const QString &text, double whenNotNumber = 0);
    // Whether a computed amount may be stored.
    static bool isStorable(double value);
    // The refusal shown for such a value.
    static QString notNumberMessage();
};

} // namespace vamlor::models
