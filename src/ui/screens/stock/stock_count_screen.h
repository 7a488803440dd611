/*
 * Declares a page widget that owns one count model and reaches its child controls through raw
 * pointers. The public methods are the page's actions, and the accessors hand out the model and
 * the controls those actions work on. The private render methods and the status line carry the
 * model's state back to the screen, while one flag tells whether the report is showing.
 */
#pragma once

#include "models/stock/stock_count_model.h"

#include "ui/kit/kv_button.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvCheckLabel;
class KvDateInput;
class KvGrid;
class KvInput;
class KvSection;

// The stock count page ("/app/stock-count", optional `id`): saved counts,
// scanning with a barcode scanner (each code ends with Enter), and the
// report against the books with its one approval.
class StockCountScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StockCountScreen(std::optional<QString> id, QWidget *parent = nullptr);
    ~StockCountScreen() override;

    // Dereferences the pointer unchecked, so it may only be called while a model is set. The
    // reference must not be kept beyond the screen's life.
    models::StockCountModel &model() { return *model_; }
    KvInput *scanField() const { return scan_; }
    KvInput *countField() const { return count_; }
    KvGrid *linesGrid() const { return lines_; }
    KvGrid *reportGrid() const { return report_; }
    KvGrid *savedGrid() const { return saved_; }
    KvButton *button(const QString &label) const;
    QLabel *statusLine() const { return status_; }
    bool showsReport() const { return reportShown_; }

    void addScan();
    void openReport();
    void backToScan();
    void approve();
    void saveDraft();
    // Applies the catalogue's answer for an unknown barcode.
    void applyCatalogue(int generation, const QString &barcode, const std::optional<js::Record> &material);

private:
    // Takes the id by value because a coroutine keeps its parameters in its own frame. A reference
    // could dangle after the first suspension.
    QCoro::Task<> init(std::optional<QString> id);
    void showStatus(const models::StockCountModel::Status &status);
    void renderSaved();
    void renderLines();
    void renderReport();
    void refresh();
    KvButton *addButton(QWidget *parent, const QString &label, KvBtnColor color, std::function<void()> action);

    std::unique_ptr<models::StockCountModel> model_;
    KvGrid *saved_ = nullptr;
    KvSection *scanSection_ = nullptr;
    KvSection *reportSection_ = nullptr;
    KvDateInput *startDate_ = nullptr;
    KvInput *scan_ = nullptr;
    KvInput *count_ = nullptr;
    KvCheckLabel *loose_ = nullptr;
    KvDateInput *expiry_ = nullptr;
    QString expiryText_;
    QLabel *status_ = nullptr;
    KvGrid *lines_ = nullptr;
    QLabel *linesCount_ = nullptr;
    KvGrid *report_ = nullptr;
    QLabel *unregistered_ = nullptr;
    KvCheckLabel *zero_ = nullptr;
    QLabel *unscannedHead_ = nullptr;
    QLabel *unscanned_ = nullptr;
    // Holds plain pointers, so clearing or destroying the list deletes no button.
    QList<KvButton *> buttons_;
    bool reportShown_ = false;
};

} // namespace vamlor::ui
