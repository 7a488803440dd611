#pragma once

#include "models/stock/item_ledger_model.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvGrid;
class KvInput;
class KvStat;
class KvSuggestAnchor;
class KvTableTotal;

// The item ledger page ("/app/item-ledger", optional `item`): one item's
// movements over a date range with opening, running and closing balances.
class ItemLedgerScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ItemLedgerScreen(std::optional<QString> item, QWidget *parent = nullptr);

    models::ItemLedgerModel &model() { return model_; }
    KvInput *itemField() const { return field_; }
    KvGrid *grid() const { return grid_; }
    KvButton *showButton() const { return showButton_; }
    void showLedger();
    // Shows a ledger read for the reading of that number, unless a later
    // choice overtook it.
    void takeLedger(const std::optional<js::Record> &ledger, quint64 reading);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void choose(const js::Record &item);
    void refresh();

    models::ItemLedgerModel model_;
    quint64 readings_ = 0;
    KvInput *field_ = nullptr;
    KvSuggestAnchor *anchor_ = nullptr;
    KvDateInput *from_ = nullptr;
    KvDateInput *to_ = nullptr;
    KvButton *showButton_ = nullptr;
    QLabel *info_ = nullptr;
    QList<KvStat *> tiles_;
    KvGrid *grid_ = nullptr;
    QLabel *noEvents_ = nullptr;
    KvTableTotal *total_ = nullptr;
    QTimer hide_;
};

} // namespace vamlor::ui
