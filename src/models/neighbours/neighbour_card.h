#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// One line waiting to be sent to or received from the neighbour. A send line
// carries its stock item's id; a return line is found by its name.
struct StagedLine
{
    QString name;
    double qty = 0;
    js::Value stockId;
    double unitValue = 0;

    bool operator==(const StagedLine &) const = default;
};

// The card of one neighbouring pharmacy without widgets: the name that
// creates, renames or switches the card, the phone, the lines staged for
// sending and for receiving back with their bounds, the cash settlement, the
// item register and the money statement. Every record lives in the books;
// the card keeps only what the user typed and staged.
class NeighbourCard
{
public:
    static constexpr auto kLocation = "/app/takas-profile";

    // neighbourId: the location's "id" ("" when it has none). An id that
    // names no card of this pharmacy (another pharmacy's among them) opens
    // an empty card.
    NeighbourCard(js::Value pharmacyId, QString neighbourId);

    // The location of a card.
    static QString locationOf(const QString &neighbourId);
    // Whether a committed change wrote what the card shows.
    static bool concerns(const acc::BooksChange &change);

    // What an action tells the page: nothing, a toast (ok or error), or a
    // location to go to.
    struct Outcome
    {
        enum class Kind { none, ok, error, go };
        Kind kind = Kind::none;
        QString text; // the toast, or the location for go

        bool operator==(const Outcome &) const = default;
    };

    // The texts the page's inputs hold.
    QString nameText;
    QString phoneText;
    QString sendQtyText;
    QString sendUnitText;
    QString returnQtyText;
    QString returnUnitText;
    QString cashAmountText;
    QString cashNotesText;

    // The card this page shows, when the pharmacy has it.
    std::optional<js::Record> current() const;
    bool hasCard() const { return current().has_value(); }
    const QString &neighbourId() const { return neighbourId_; }
    // Every card's name, in stored order (the name input's suggestions).
    QStringList cardNames() const;

    // Name and phone.
    Outcome commitName(const QString &text);
    void phoneFocused() { phoneOnFocus_ = phoneText; }
    // Stores the phone when it changed since the focus came, on this
    // pharmacy's card only; an error when the write fails.
    Outcome phoneLeft();

    // The two entry rows' selects: ("", "اختر صنفًا...") then the items.
    struct Option
    {
        QString value;
        QString label;
        bool operator==(const Option &) const = default;
    };
    QList<Option> sendOptions() const;
    QList<Option> returnOptions() const;
    // The picks as the selects show them ("" when no longer listed).
    QString sendPick() const;
    QString returnPick() const;
    void chooseSend(const QString &stockId);
    void chooseReturn(const QString &name);

    Outcome addSend();
    Outcome addReturn();
    const QList<StagedLine> &sendLines() const { return sendLines_; }
    const QList<StagedLine> &returnLines() const { return returnLines_; }
    void removeSendLine(qsizetype index);
    void removeReturnLine(qsizetype index);
    // "name — qty × value = total".
    static QString stagedText(const StagedLine &line);

    Outcome submitSend();
    Outcome submitReturn();
    Outcome submitCash();

    // Reloads name, phone and the two tiles from the books.
    void syncCardFields();
    const QString &openItemsText() const { return openItemsText_; }
    const QString &lastTxnText() const { return lastTxnText_; }

    enum class Tone { plain, ours, theirs }; // red: owed to us; green: we owe
    struct Balance
    {
        QString text;
        Tone tone = Tone::plain;
    };
    Balance balance() const;

    struct TallyRow
    {
        QString name, sent, returned, remaining;
        bool outstanding = false; // remaining above 0: red and bold
        bool operator==(const TallyRow &) const = default;
    };
    QList<TallyRow> tally() const;
    QString tallyEmptyText() const;

    enum class Badge { send, back };
    struct StatementRow
    {
        QString date;
        QString badge;
        Badge badgeKind = Badge::send;
        QString detail;
        QString debit, credit, balance;
        bool operator==(const StatementRow &) const = default;
    };
    // Oldest first, with the running balance.
    QList<StatementRow> statement() const;
    QString statementEmptyText() const;

    // The unit value of the newest send of that name (0 when none).
    double lastSentUnitValue(const QString &name) const;

private:
    js::List sendItems() const;
    js::List outstanding() const;
    js::List transactionsOldestFirst() const;
    void clearPicks();

    js::Value pid_;
    QString neighbourId_;
    QString phoneOnFocus_;
    QString sendPick_;
    QString returnPick_;
    QList<StagedLine> sendLines_;
    QList<StagedLine> returnLines_;
    QString openItemsText_ = QStringLiteral("0");
    QString lastTxnText_ = QStringLiteral("—");
};

} // namespace vamlor::models
