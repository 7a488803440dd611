/*
 * Declares one page widget whose build methods make its sections and whose refresh methods bring
 * them up to date, with the shared state held in plain members. The accessors lend out the
 * screen's own widgets and models as raw pointers, so a caller borrows them and takes no
 * ownership. The public coroutines may still be running when the call returns, so a caller that
 * needs the result has to await the task.
 */
#pragma once

#include "core/js/value.h"
#include "models/preparations/preparations_page.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QWidget>

// The members below hold these types by pointer, so a declaration is enough here; PreparationsPage
// is held by value and needs its full header.
class QLabel;
class QVBoxLayout;

namespace vamlor::models {
class BatchProducer;
class KvListToolbarController;
}

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvGrid;
class KvInput;
class KvListToolbar;
class KvSelect;
class KvStat;

// The preparations page at "/app/preparations": statistics, the formula
// library, the batch producer and the batch log with its labels. Reads the
// store on every refresh; the producer's rules are BatchProducer's.
class PreparationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PreparationsScreen(QWidget *parent = nullptr);
    ~PreparationsScreen() override;

    // The pointer members start as null, so an accessor returns null until the member behind it
    // has been assigned.
    models::BatchProducer *producer() const { return producer_; }
    KvInput *librarySearch() const { return librarySearch_; }
    KvButton *newFormulaButton() const { return newFormula_; }
    KvButton *importButton() const { return import_; }
    KvGrid *library() const { return library_; }
    KvSelect *formulaSelect() const { return formulaSelect_; }
    KvInput *multiplierInput() const { return multiplier_; }
    KvInput *priceInput() const { return price_; }
    KvButton *produceButton() const { return produce_; }
    KvGrid *previewGrid() const { return previewGrid_; }
    // Hands out costValues_, not costLabelsText_. The list is a copy, but the labels in it are the
    // screen's own.
    QList<QLabel *> costLabels() const { return costValues_; }
    KvListToolbar *batchLog() const { return log_; }
    QList<KvStat *> stats() const { return stats_; }

    QCoro::Task<> importPresets();
    // The id is taken by value because a coroutine can outlive the caller's string; a reference
    // could dangle after the first suspension.
    QCoro::Task<> editFormula(QString id);
    QCoro::Task<> newFormula();
    QCoro::Task<> deleteFormula(QString id);
    QCoro::Task<> printLabel(QString batchId);

private:
    void build();
    QWidget *buildLibrary();
    QWidget *buildProducer();
    QWidget *buildLog();
    void refreshAll();
    void refreshStats();
    void refreshLibrary();
    void refreshProducer();
    QString pharmacyName() const;

    js::Value pid_;
    // This default is built from an empty js::Value; pid_ plays no part in it.
    models::PreparationsPage page_{js::Value()};
    models::BatchProducer *producer_ = nullptr;
    models::KvListToolbarController *logController_ = nullptr;
    QList<KvStat *> stats_;
    KvInput *librarySearch_ = nullptr;
    KvButton *newFormula_ = nullptr;
    KvButton *import_ = nullptr;
    KvGrid *library_ = nullptr;
    KvSelect *formulaSelect_ = nullptr;
    KvInput *multiplier_ = nullptr;
    KvDateInput *expiry_ = nullptr;
    QLabel *hint_ = nullptr;
    QWidget *details_ = nullptr;
    KvGrid *previewGrid_ = nullptr;
    KvInput *patient_ = nullptr;
    KvInput *doctor_ = nullptr;
    KvSelect *preparer_ = nullptr;
    KvInput *note_ = nullptr;
    QList<QLabel *> costLabelsText_;
    QList<QLabel *> costValues_;
    KvInput *price_ = nullptr;
    KvButton *produce_ = nullptr;
    KvListToolbar *log_ = nullptr;
    KvInput *logSearch_ = nullptr;
};

} // namespace vamlor::ui
