/*
 * Declares the page for one neighbour's card, which owns the NeighbourCard model and keeps
 * pointers to the widgets that show it. Sending and returning share one row type and one builder,
 * told apart by a flag. Public accessors expose the model and the widgets, while building and
 * redrawing stay private.
 */
#pragma once

#include "core/js/value.h"
#include "models/neighbours/neighbour_card.h"

#include <QWidget>

namespace vamlor::ui {

class KvButton;
class KvDatalistInput;
class KvGrid;
class KvInput;
class KvReadOnlyInput;
class KvSelect;
class KvStat;

// "/app/takas-profile?id=": the card of one neighbouring pharmacy, the
// medicines lent to it and taken back, its cash settlements and statement.
class TakasProfileScreen : public QWidget
{
    Q_OBJECT

public:
    // The route passes a null string as neighbourId when the location has no argument.
    TakasProfileScreen(js::Value pharmacyId, const QString &neighbourId, QWidget *parent = nullptr);
    ~TakasProfileScreen() override;

    // Changes made through this reference appear only at the next render(), which callers cannot
    // start themselves.
    models::NeighbourCard &card() { return card_; }
    KvDatalistInput *nameInput() const { return name_; }
    KvInput *phoneInput() const { return phone_; }
    KvReadOnlyInput *balanceField() const { return balance_; }
    KvStat *openItemsTile() const { return openItems_; }
    KvStat *lastTxnTile() const { return lastTxn_; }
    KvSelect *sendSelect() const { return send_.select; }
    KvInput *sendQtyInput() const { return send_.qty; }
    KvInput *sendUnitInput() const { return send_.unit; }
    KvButton *sendAddButton() const { return send_.add; }
    KvButton *sendButton() const { return send_.submit; }
    // The container lasts as long as the page, but the lines inside are deleted and rebuilt when
    // the list changes, so do not keep pointers to them.
    QWidget *sendStaged() const { return send_.staged; }
    KvSelect *returnSelect() const { return return_.select; }
    KvInput *returnQtyInput() const { return return_.qty; }
    KvInput *returnUnitInput() const { return return_.unit; }
    KvButton *returnAddButton() const { return return_.add; }
    KvButton *returnButton() const { return return_.submit; }
    QWidget *returnStaged() const { return return_.staged; }
    KvInput *cashAmountInput() const { return cashAmount_; }
    KvInput *cashNotesInput() const { return cashNotes_; }
    KvButton *cashButton() const { return cash_; }
    KvGrid *tallyGrid() const { return tally_; }
    KvGrid *statementGrid() const { return statement_; }

private:
    // The widgets of one direction, null until buildEntry() fills them. The widget tree owns them,
    // not this struct.
    struct EntryRow
    {
        KvSelect *select = nullptr;
        KvInput *qty = nullptr;
        KvInput *unit = nullptr;
        KvButton *add = nullptr;
        QWidget *staged = nullptr;
        KvButton *submit = nullptr;
    };
    QWidget *buildCard();
    QWidget *buildEntry(EntryRow &row, bool sending);
    QWidget *buildCash();
    // Handles the result of a card action: a toast, a change of page or nothing, followed by a
    // redraw unless the page changes.
    void tell(const models::NeighbourCard::Outcome &outcome);
    void render();
    void renderStaged(EntryRow &row, const QList<models::StagedLine> &lines, bool sending);

    // Holds the typed texts as well as the staged lines. It is destroyed before the child widgets,
    // which the QWidget base deletes later.
    models::NeighbourCard card_;
    KvDatalistInput *name_ = nullptr;
    KvInput *phone_ = nullptr;
    KvReadOnlyInput *balance_ = nullptr;
    KvStat *openItems_ = nullptr;
    KvStat *lastTxn_ = nullptr;
    EntryRow send_;
    EntryRow return_;
    KvInput *cashAmount_ = nullptr;
    KvInput *cashNotes_ = nullptr;
    KvButton *cash_ = nullptr;
    KvGrid *tally_ = nullptr;
    KvGrid *statement_ = nullptr;
    // Qt would cut this connection by itself only in the QObject destructor, after the child
    // widgets are deleted, so the handle is kept to cut it sooner.
    QMetaObject::Connection focusWatch_;
};

} // namespace vamlor::ui
