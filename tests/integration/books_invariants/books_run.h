#pragma once

// Seeded random books made the way the screens make them, checked after
// every action. The fixture holds what the test knows besides the store
// (the items and what they held when they came in, the parties, the
// documents it made) and the tallies the run prints at its end; the actions
// and the checks live in the files beside this one.

#include "unit/pos_models/pos_fixture.h"

#include "models/till/till_model.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <random>

namespace vamlor::test::books_run {

using namespace vamlor::test::pos;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

// The seeds and the number of actions of a run: a few of each in the
// suite's time; scripts/books-invariants gives its own through
// VAMLOR_BOOKS_SEED and VAMLOR_BOOKS_ACTIONS.
QList<unsigned> runSeeds();
int runActions();

// What one write as a page makes it came to: saved, or refused with the
// page's message.
struct Attempt
{
    bool saved = false;
    QString message;
};

class BooksThroughPages : public PosModelTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // ---- the run ----------------------------------------------------------------
    std::mt19937 gen_{GetParam()};
    int pick(int n) { return n <= 0 ? 0 : int(gen_() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T> const T &anyOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }
    QString awkward();
    // A day of the last few as the date fields take it (yyyy-MM-dd), today
    // most often.
    QString recentDay();
    QString today() const;

    Record item(const QString &id) const;
    double onHand(const QString &id) const;

    // Runs one write; a refusal must leave the books exactly as they were.
    // Counted under its kind; the text says what came of it, lastSaved_
    // whether it was saved.
    QString attempt(const QString &kind, const std::function<Attempt()> &write);
    // An action that did not get as far as a write.
    QString skipped(const QString &kind, const QString &why);
    bool lastSaved_ = false;

    // ---- actions (counter_actions.cpp, stock_actions.cpp, money_actions.cpp) -----
    QString sale();
    QString manualInvoice();
    QString deleteSale();
    QString returnInParts();
    QString editReturn();
    QString resellThenEditReturn();
    QString editSale();
    QString payment();
    QString tillMovement();
    QString purchase();
    QString purchaseReturn();
    QString editPurchase();
    QString deletePurchase();
    QString count();
    QString preparation();
    QString expense();
    QString voucher();
    QString dollarMoves();
    // One action, drawn by its weight.
    QString act();

    // Sells all that is on hand of these items at the counter, or a pack
    // of each; the sale's text.
    QString sellAgain(const QStringList &ids, bool all);
    std::optional<Record> someSale();
    void makeFormula();

    // ---- checks (books_checks.cpp) ------------------------------------------------
    // Empty when the books hold together, else one problem a line.
    QString checkBooks();
    QStringList checkCents() const;
    QStringList checkRefunds() const;
    QStringList checkTill() const;
    QStringList checkStock() const;
    QStringList checkJournal() const;
    QStringList checkParties() const;
    QStringList checkReports();
    // Every collection and both maps of the books, as JSON.
    static QHash<QString, QByteArray> snapshot();

    models::TillModel till_{kPosPid};
    QString cashierId_;
    QStringList itemIds_;
    // The items bought, returned to suppliers and counted: the seed's (the
    // preparations' products have no barcode).
    QStringList boughtIds_;
    // Packs each item held when it came into the books.
    QHash<QString, double> base_;
    QList<Value> customers_;
    QList<Value> suppliers_;
    QStringList saleIds_;
    QString formulaId_;
    // The local days the run has dated something on, for the reports' ranges.
    QStringList days_;

    // Writes by kind: saved and refused; checks by name.
    QMap<QString, QPair<int, int>> writes_;
    QMap<QString, int> checks_;
    // Refusals that changed the books, found by attempt().
    QStringList refusalProblems_;
};

} // namespace vamlor::test::books_run
