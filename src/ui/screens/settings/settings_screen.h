#pragma once

#include "core/js/value.h"
#include "models/settings/rate_model.h"
#include "models/settings/settings_model.h"
#include "models/settings/sync_section.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::ui {

class KvButton;
class KvCheckLabel;
class KvGrid;
class KvInput;
class KvSelect;
class KvFlowLayout;

// "/app/settings": the owner edits the pharmacy's identity, currency and VAT
// rate, the dollar rate, the stock categories, the till-session password and
// the branches; below, the backup section (set in by setBackupSection), the
// sync status with "مزامنة الآن", and the pharmacy data export and import. With
// a staff member at the controls it shows only that the page is the owner's.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    // Timings in milliseconds; tests shorten them.
    struct Timing
    {
        int syncRefreshMs = 5000;
        int reloadAfterImportMs = 1000;
        int reloadAfterRestoreMs = 1200;
    };

    explicit SettingsScreen(js::Value pharmacyId, models::SyncSection::Ports syncPorts,
                            QWidget *parent = nullptr);
    explicit SettingsScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    static Timing &timing();

    // The backup section's place, between the branches and the sync status.
    // Takes ownership; the page shows it as it is, and reads its fields from
    // the books again after the section restored them.
    void setBackupSection(QWidget *section);

    const models::SettingsModel &model() const { return model_; }
    const models::SyncSection &syncSection() const { return sync_; }
    // The general fields in the table's order, with no field at the
    // currency's position.
    QList<KvInput *> generalInputs() const { return general_; }
    KvSelect *currencySelect() const { return currency_; }
    KvButton *saveGeneralButton() const { return saveGeneral_; }
    KvInput *rateInput() const { return rate_; }
    KvButton *fetchRateButton() const { return fetchRate_; }
    KvCheckLabel *autoRateCheck() const { return autoRate_; }
    QLabel *rateStatusLabel() const { return rateStatus_; }
    QList<QWidget *> categoryBadges() const;
    KvInput *categoryInput() const { return category_; }
    KvButton *addCategoryButton() const { return addCategory_; }
    KvInput *tillPasswordInput() const { return tillPassword_; }
    KvButton *saveTillPasswordButton() const { return saveTill_; }
    QLabel *tillPasswordLabel() const { return tillLine_; }
    KvGrid *branchesGrid() const { return branches_; }
    KvButton *addBranchButton() const { return addBranch_; }
    QLabel *syncLabel() const { return syncLine_; }
    KvButton *syncNowButton() const { return syncNow_; }
    KvGrid *pendingGrid() const { return pending_; }
    KvButton *exportButton() const { return export_; }
    KvButton *importButton() const { return import_; }
    QLabel *exportLabel() const { return exportLine_; }

    // Reads everything shown from the books again (the fields of the form
    // keep what the user typed unless reload is asked).
    void render();

private:
    void build();
    QWidget *buildGeneral();
    QWidget *buildRate();
    QWidget *buildCategories();
    QWidget *buildTill();
    QWidget *buildBranches();
    QWidget *buildSync();
    QWidget *buildData();
    void loadGeneral();
    void saveGeneral();
    void rateTyped();
    void addCategory();
    void saveTillPassword();
    void refreshSync();
    void renderSync();
    void reloadPage();
    // The books were replaced underneath (an import, a restore): the fields
    // are read again a moment later, so that a save does not write the old
    // ones back.
    void reloadAfter(int ms);
    void onBooksChanged(const acc::BooksChange &change);
    static QCoro::Task<> fetchRate(QPointer<SettingsScreen> page);
    static QCoro::Task<> addBranchDialog(QPointer<SettingsScreen> page);
    static QCoro::Task<> syncNow(QPointer<SettingsScreen> page);
    static QCoro::Task<> exportData(QPointer<SettingsScreen> page);
    static QCoro::Task<> importData(QPointer<SettingsScreen> page);
    bool eventFilter(QObject *watched, QEvent *event) override;

    models::SettingsModel model_;
    models::RateModel rateModel_;
    models::SyncSection sync_;
    QString currencyState_;
    bool fetching_ = false;

    QList<KvInput *> general_;
    KvSelect *currency_ = nullptr;
    KvInput *taxRate_ = nullptr;
    KvButton *saveGeneral_ = nullptr;
    KvInput *rate_ = nullptr;
    KvButton *fetchRate_ = nullptr;
    KvCheckLabel *autoRate_ = nullptr;
    QLabel *rateStatus_ = nullptr;
    QWidget *badges_ = nullptr;
    KvFlowLayout *badgesLayout_ = nullptr;
    KvInput *category_ = nullptr;
    KvButton *addCategory_ = nullptr;
    KvInput *tillPassword_ = nullptr;
    KvButton *saveTill_ = nullptr;
    QLabel *tillLine_ = nullptr;
    KvGrid *branches_ = nullptr;
    KvButton *addBranch_ = nullptr;
    QVBoxLayout *backupSlot_ = nullptr;
    QLabel *syncLine_ = nullptr;
    KvButton *syncNow_ = nullptr;
    QWidget *pendingFrame_ = nullptr;
    KvGrid *pending_ = nullptr;
    KvButton *export_ = nullptr;
    KvButton *import_ = nullptr;
    QLabel *exportLine_ = nullptr;
    QTimer *syncTimer_ = nullptr;
};

} // namespace vamlor::ui
