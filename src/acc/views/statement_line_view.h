#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one row of a party's account statement (a customer's or
// a supplier's, as the store's party ledger gives it): the document, what
// it added to and took from the account, and the balance after it.
class StatementLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kRef{"ref"};
    static constexpr QLatin1StringView kNote{"note"};
    static constexpr QLatin1StringView kDebit{"debit"};
    static constexpr QLatin1StringView kCredit{"credit"};
    static constexpr QLatin1StringView kBalance{"balance"};
    // The document behind the row: its collection's kind ("sale",
    // "salesReturn", "customerPayment", ...) and its id.
    static constexpr QLatin1StringView kKind{"kind"};
    static constexpr QLatin1StringView kId{"id"};

    explicit StatementLineView(js::Record record) : RecordView(std::move(record)) {}

    // The moment as given, for the date texts.
    js::Value date() const { return raw(kDate); }
    QString type() const { return text(kType); }
    // The texts a search looks in, "" for a falsy value.
    QString givenType() const { return given(kType); }
    QString givenNote() const { return given(kNote); }
    QString givenRef() const { return given(kRef); }
    double debit() const { return money(kDebit); }
    double credit() const { return money(kCredit); }
    double balance() const { return money(kBalance); }
    QString kind() const { return text(kKind); }
    // The document's id as given, for opening it.
    js::Value idValue() const { return raw(kId); }
    QString id() const { return text(kId); }
};

} // namespace vamlor::acc
