#pragma once

#include "core/js/value.h"
#include "models/till/till_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::ui {

class KvButton;
class KvGrid;
class KvInput;
class KvReadOnlyInput;
class KvSelect;
class KvStat;

// The till page ("/app/till"): the drawer's figures, opening a session,
// recording cash in and out, the movements of the open session with their
// corrections, the blind close and the log of closed sessions. A view of
// TillModel: it lays out, forwards input and shows the model's answers.
class TillScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TillScreen(js::Value pharmacyId, QWidget *parent = nullptr);
    ~TillScreen() override;

    models::TillModel &model() { return model_; }

    // Parts, for tests and the window walk.
    KvSelect *cashierSelect() const { return cashier_; }
    KvInput *openingInput() const { return opening_; }
    KvButton *openButton() const { return openButton_; }
    KvSelect *kindSelect() const { return kind_; }
    KvInput *amountInput() const { return amount_; }
    KvInput *noteInput() const { return note_; }
    KvButton *addButton() const { return addButton_; }
    KvInput *countedInput() const { return counted_; }
    KvInput *closeNotesInput() const { return closeNotes_; }
    KvButton *closeButton() const { return closeButton_; }
    KvGrid *movementsGrid() const { return grid_; }
    QList<KvStat *> statTiles() const { return tiles_; }
    KvReadOnlyInput *expectedBox() const { return expected_; }

    // The actions of the buttons; each completes when its dialogs are done.
    QCoro::Task<> openSession();
    QCoro::Task<> addMovement();
    QCoro::Task<> closeSession();
    QCoro::Task<> editMovement(js::Record movement);
    QCoro::Task<> deleteMovement(js::Record movement);
    // Fills the movement block with the counter-movement of a sale's one.
    void prepareCounterMovement(const js::Record &movement);

private:
    QWidget *buildStats();
    QWidget *buildOpenBlock();
    QWidget *buildMovementBlock();
    QWidget *buildMovementsGrid();
    QWidget *buildCloseBlock();
    QWidget *buildLog();
    void render();
    void onBooksChanged(const acc::BooksChange &change);
    QCoro::Task<bool> checkPassword();
    // Asks the drawer password, then reads who is signed in: the name when
    // the password was accepted, none when it was not or the page closed.
    QCoro::Task<std::optional<QString>> authorizedUser();
    QCoro::Task<QString> userName();
    QCoro::Task<> loadActiveStaff();
    void toastError(const QString &message);

    models::TillModel model_;
    QString pickedCashier_;
    QString activeStaffId_;

    QList<KvStat *> tiles_;
    KvSelect *cashier_ = nullptr;
    KvReadOnlyInput *openTime_ = nullptr;
    KvInput *opening_ = nullptr;
    KvButton *openButton_ = nullptr;
    KvSelect *kind_ = nullptr;
    KvReadOnlyInput *moveTime_ = nullptr;
    KvInput *amount_ = nullptr;
    KvInput *note_ = nullptr;
    KvButton *addButton_ = nullptr;
    KvGrid *grid_ = nullptr;
    KvReadOnlyInput *closeTime_ = nullptr;
    KvReadOnlyInput *expected_ = nullptr;
    KvInput *counted_ = nullptr;
    KvReadOnlyInput *difference_ = nullptr;
    KvButton *closeButton_ = nullptr;
    KvInput *closeNotes_ = nullptr;
    KvInput *logSearch_ = nullptr;
    models::KvListToolbarController *log_ = nullptr;
    bool busy_ = false; // an action is waiting for a dialog
};

} // namespace vamlor::ui
