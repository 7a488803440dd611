#pragma once

// Till sessions and their movements.

#include "acc/store_core.h"

namespace vamlor::acc {

class TillBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getTillSessions(const Value &pharmacyId) const;
    // Till sessions: at most one open session per pharmacy; nothing posts.
    std::optional<Record> currentTillSession(const Value &pharmacyId) const;
    // The completed session; refused (alreadyOpenMessage, nothing written)
    // while one is open.
    OpResult<Record> openTillSession(Record session);
    // The completed movement ("mv"); refused (openFirstMessage) for an
    // unknown session id.
    OpResult<Record> addTillMovement(const Value &sessionId, Record movement);
    // The closed session; refused (sessionChangedMessage) for an unknown id.
    OpResult<Record> closeTillSession(const Value &sessionId, const Value &actualBalance, const Value &notes);
    // Amounts and balances of the till are kept rounded half up to cents.
    // A manual movement of a still open session: the patch's keys (not id or
    // time) are written over it and the balance follows; the changed
    // movement. Refused, with nothing written, for a closed session
    // (closedSessionMessage), a movement made by a sale
    // (saleMovementMessage), and with an empty message for an unknown
    // session or movement (the page shows it gone).
    OpResult<Record> updateTillMovement(const Value &sessionId, const Value &movementId, const Record &patch);
    // The same rules; the removed movement.
    OpResult<Record> removeTillMovement(const Value &sessionId, const Value &movementId);
    static QString alreadyOpenMessage();
    static QString openFirstMessage();
    static QString saleMovementMessage();
    static QString closedSessionMessage();
    static QString sessionChangedMessage();
    // A movement a sale made (source "sale", a saleId, or an older sale's
    // reason "فاتورة بيع #..."): it is corrected by a counter-movement only.
    static bool isSaleTillMovement(const Record &movement);
    static double tillExpectedBalance(const Record &session);
};

// The store, seen through this face.
TillBook &tillBook();

} // namespace vamlor::acc
