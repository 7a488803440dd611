#pragma once

#include "models/shell/announcement.h"

#include <QCoro/QCoroTask>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace vamlor::ui {

// The operator's announcement: a coloured strip with the severity tag and the
// message scrolling sideways every 16 s; nothing at all while there is none.
// Loads once, when created; every failure leaves it empty.
class AnnounceBar : public QWidget
{
    Q_OBJECT

public:
    explicit AnnounceBar(bool onLoginScreen, QWidget *parent = nullptr);

    const std::optional<models::Announcement> &announcement() const { return announcement_; }
    // Shows an announcement (the loader, and tests).
    void show(const models::Announcement &announcement);
    QLabel *tag() const { return tag_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> load(QPointer<AnnounceBar> bar, bool onLoginScreen);

    bool onLoginScreen_;
    std::optional<models::Announcement> announcement_;
    QLabel *tag_ = nullptr;
    QWidget *area_ = nullptr;
    QVariantAnimation marquee_;
};

// The login pop-up: once per pop-up id and pharmacy, a picture over a dark
// barrier; remembered as seen when it closes. Silent on every failure.
QCoro::Task<> maybeShowLoginPopup(QWidget *context, QString pharmacyId);

} // namespace vamlor::ui
