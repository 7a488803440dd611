#pragma once

#include "models/warehouse_staff/staff_portal_model.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;

// "/warehouse-staff/portal", outside the pharmacy shell: the staff member's
// header, attendance with the gate-code scan, the role tabs, the picker queue
// and the courier routes. One toast at a time, removed 2600 ms after it shows.
class StaffPortalScreen : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString &path)>;
    explicit StaffPortalScreen(Navigate navigate, QWidget *parent = nullptr);

    models::StaffPortalModel *model() const { return model_; }
    QLineEdit *codeField() const { return code_; }
    QLabel *toastLabel() const { return toast_; }
    QPushButton *roleTab(const QString &key) const;
    QWidget *content() const { return content_; }

private:
    void render();
    void showToast(const QString &message);
    QCoro::Task<> scan();
    QCoro::Task<> openDeliver(QString orderId, QString orderNo);
    QCoro::Task<> openPickingList(QString orderId);
    QWidget *pickerSection();
    QWidget *courierSection();

    models::StaffPortalModel *model_;
    Navigate navigate_;
    QWidget *content_;
    QVBoxLayout *layout_;
    QLineEdit *code_ = nullptr;
    KvButton *scanButton_ = nullptr;
    QLabel *toast_;
    QTimer toastTimer_;
    QWidget *header_ = nullptr;
    QWidget *attendanceCard_ = nullptr;
    QWidget *sections_ = nullptr;
    QPushButton *pickerTab_ = nullptr;
    QPushButton *courierTab_ = nullptr;
    // What the role's list shows now: only the tab's own data counts.
    struct Shown
    {
        QString tab;
        std::tuple<QString, QString, std::optional<QList<js::Record>>, std::optional<QString>> picker;
        std::tuple<std::optional<QList<js::Record>>, std::optional<QString>, QList<js::Record>> courier;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> shown_;
};

} // namespace vamlor::ui
