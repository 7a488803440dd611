#pragma once

#include "models/stock/stock_card_model.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

class DrugImage;
class KvButton;
class KvCheckLabel;
class KvDialogOverlay;
class KvInput;
class KvSuggestAnchor;

// The body of the item card: the drug-or-not box, the item pane with its
// four cards, or the drug pane with the catalogue search, the found drug and
// the new-drug request; the footer's button saves or sends accordingly.
class StockCardForm : public QWidget
{
    Q_OBJECT

public:
    StockCardForm(std::unique_ptr<models::StockCardModel> model, KvDialogOverlay *dialog,
                  std::function<void()> onChanged);
    ~StockCardForm() override;

    models::StockCardModel &model() { return *model_; }
    KvInput *field(const QString &key) const { return fields_.value(key); }
    KvButton *saveButton() const { return save_; }
    // Applies one answer of a catalogue search started with `number`.
    void applyLinkResults(int number, const js::List &results);
    void applyDrugResults(int number, const QString &query, const js::List &results);
    void applyAtcResults(int number, const js::List &results);
    void applyBarcodeCheck(int number, const QString &barcode, const js::List &results);
    // The save or the request, as the footer's button runs it.
    void submit();

private:
    QWidget *buildItemPane();
    QWidget *buildDrugPane();
    QWidget *card(const QString &title, const QList<QPair<QWidget *, bool>> &cells);
    QWidget *field(const QString &label, QWidget *control, const QString &hint = {}, bool required = false);
    KvInput *textField(const QString &key, const QString &hint = {});
    QWidget *buildAtcBox();
    void rebuildBarcodeRows();
    void rebuildChips();
    void refreshMode();
    void refreshLink();
    void refreshFound();
    void collect();
    void startBarcodeCheck(bool forSave);
    void finishSave();

    std::unique_ptr<models::StockCardModel> model_;
    QPointer<KvDialogOverlay> dialog_;
    std::function<void()> onChanged_;
    QHash<QString, KvInput *> fields_;
    QHash<QString, KvInput *> requestFields_;
    KvCheckLabel *drugBox_ = nullptr;
    QWidget *itemPane_ = nullptr;
    QWidget *drugPane_ = nullptr;
    QWidget *barcodeRows_ = nullptr;
    QVBoxLayout *barcodeRowsLayout_ = nullptr;
    QList<KvInput *> barcodeInputs_;
    QWidget *chips_ = nullptr;
    QLabel *noChips_ = nullptr;
    KvCheckLabel *rx_ = nullptr;
    DrugImage *preview_ = nullptr;
    KvInput *linkSearch_ = nullptr;
    KvSuggestAnchor *linkAnchor_ = nullptr;
    QWidget *linkedBox_ = nullptr;
    KvInput *atcSearch_ = nullptr;
    KvSuggestAnchor *atcAnchor_ = nullptr;
    KvInput *drugSearch_ = nullptr;
    KvSuggestAnchor *drugAnchor_ = nullptr;
    QWidget *foundCard_ = nullptr;
    QVBoxLayout *foundLayout_ = nullptr;
    QWidget *requestCard_ = nullptr;
    KvButton *save_ = nullptr;
    QTimer linkDebounce_;
    QTimer drugDebounce_;
    QTimer atcDebounce_;
    bool saving_ = false;
    bool sending_ = false;
};

} // namespace vamlor::ui
