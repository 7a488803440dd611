#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The cashier's drawer of one pharmacy: opening a session, recording cash in
// and out, correcting manual movements, the blind close and the log of closed
// sessions. Every change is one store operation together with its line in the
// activity log (who, when, the old and the new values). Money is kept in
// cents (rounded half up). Widget-free; UI thread.
class TillModel
{
public:
    // The figures of the statistics row (without an open session all 0).
    struct Stats
    {
        double opening = 0;
        double receipts = 0;
        double payments = 0;
        double current = 0;
    };

    // One row of the movements grid: the opening row, then the movements
    // oldest first, each with the balance after it.
    struct MovementRow
    {
        QString number;
        QString time;
        bool in = true;        // "قبض" or "صرف"
        QString reason;
        QString amount;        // "+12.50 ل.س", or the plain opening amount
        QString balance;
        bool opening = false;  // the first row: no actions
        bool fromSale = false; // made by a sale: corrected only by a counter-movement
        js::Record movement;   // empty for the opening row
    };

    // What the add-movement block is filled with to correct a sale's movement.
    struct MovementDraft
    {
        QString kind; // "in" or "out"
        QString amount;
        QString reason;
    };

    struct CloseOutcome
    {
        js::Record session;
        double expected = 0;
        double actual = 0;
        double diff = 0;
        bool balanced = false; // |diff| below half a cent
        QString message;       // the toast: ok when balanced, error otherwise
    };

    explicit TillModel(js::Value pharmacyId);

    const js::Value &pharmacyId() const { return pharmacyId_; }

    // ---- reading -----------------------------------------------------------
    std::optional<js::Record> openSession() const;
    Stats stats() const;
    QList<MovementRow> movementRows() const;
    // The pharmacy's users who are not stopped, stored order.
    js::List cashiers() const;
    // The picked cashier when listed, else the active staff member when
    // listed, else the first listed user; "" when nobody is listed.
    QString cashierValue(const QString &picked, const QString &activeStaffId) const;
    // Closed sessions, newest close first (stable), searched by cashier name
    // (params "q", any part, ignoring case), paged in memory.
    ListPage closedLog(const js::Record &params) const;
    // The log as it follows the store's change notices: closed sessions,
    // each read again by its id.
    ListBooksRows closedLogRows() const;
    // Whether a committed change wrote what the page shows besides the log:
    // the sessions with their movements, or the users it offers as cashiers.
    static bool concerns(const acc::BooksChange &change);
    // Whether a till password guards opening, closing and corrections.
    bool hasPassword() const;

    // ---- actions -----------------------------------------------------------
    // Refused before anything is asked while a session is open.
    std::optional<QString> openRefusal() const;
    acc::OpResult<js::Record> open(const QString &cashierId, const QString &openingText, const QString &userName);
    acc::OpResult<js::Record> addMovement(const QString &kind, const QString &amountText, const QString &note,
                                         const QString &userName);
    // Only a manual movement of the session that is open now, with an amount
    // above 0 (as when adding). A movement that has gone meanwhile is refused
    // with an empty message (nothing to report: the grid shows it gone).
    acc::OpResult<js::Record> editMovement(const js::Value &sessionId, const js::Value &movementId,
                                          const QString &kind, const QString &amountText, const QString &note,
                                          const QString &userName);
    acc::OpResult<js::Record> deleteMovement(const js::Value &movementId, const QString &userName);
    // The opposite movement that corrects a sale's one.
    static MovementDraft counterMovementDraft(const js::Record &movement);

    // The close in two steps around its waits (password, confirmation): the
    // session as it is when the user asks, then the close of exactly that
    // session, which stops when another close or a sync changed it meanwhile.
    acc::OpResult<js::Record> closeStart() const;
    static QString closeConfirmText(const QString &countedText);
    acc::OpResult<CloseOutcome> close(const js::Value &pinnedSessionId, const QString &countedText,
                                      const QString &notes, const QString &userName);

    // The password check shared by open, close and corrections: asks through
    // `ask` (none: cancelled, silently false) and reports a wrong password or
    // a check that cannot be made through `error`. True at once when the
    // pharmacy has no till password.
    using AskPassword = std::function<QCoro::Task<std::optional<QString>>()>;
    using ReportError = std::function<void(const QString &)>;
    QCoro::Task<bool> verifyPassword(AskPassword ask, ReportError error) const;

    // ---- rules -------------------------------------------------------------
    // A typed amount in cents, read with JavaScript number rules (Arabic-Indic
    // digits too); unreadable text reads as 0. None for a number the books
    // cannot take (an infinity, or beyond the books' limit): refused with
    // NumberReader's message.
    static std::optional<double> amountOf(const QString &text);
    static double cents(double amount);
    static bool isBalanced(double diff);
    static double signedAmount(const js::Record &movement);
    // "2025-03-07T14:05..." as "07/03/2025, 14:05"; "" for any other text.
    static QString datetimeLocalDisplay(const QString &text);
    // Day and month, a blank and the time: "07/03 14:05".
    static QString dayMonthTime(const js::Value &iso);

    // Texts shown by the page.
    static QString alreadyOpenMessage();
    static QString noCashierMessage();
    static QString noOpenSessionMessage();
    static QString openFirstMessage();
    static QString badAmountMessage();
    static QString saleMovementMessage();
    static QString closedSessionMessage();
    static QString sessionChangedMessage();
    static QString wrongPasswordMessage();

private:
    // The entry of the activity log; its details a text the log shows as it is.
    void log(const QString &userName, const QString &action, const QString &details);
    // The store write and its activity-log entry as one operation; the
    // write's refusal as it is (an empty message refuses silently).
    acc::OpResult<js::Record> writeLogged(const std::function<acc::OpResult<js::Record>()> &write,
                                          const std::function<void(const js::Record &)> &logWritten);

    js::Value pharmacyId_;
};

} // namespace vamlor::models
