#pragma once

#include "models/on_duty/on_duty_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvInput;
class KvNativeSelect;

// "/app/on-duty": the on-duty pharmacies of a city, its areas and search,
// and the ways to pass the list on (WhatsApp, the public page, the door
// poster, story images). A view of OnDutyModel.
class OnDutyScreen : public QWidget
{
    Q_OBJECT

public:
    // pharmacy: the signed-in pharmacy, none when nobody is. start: run the
    // set-up at once (the route does; tests may set things up first).
    explicit OnDutyScreen(std::optional<auth::Pharmacy> pharmacy, bool start = true, QWidget *parent = nullptr);

    models::OnDutyModel *model() { return &model_; }
    KvInput *searchField() const { return search_; }
    KvNativeSelect *citySelect() const { return city_; }
    KvButton *storyButton() const { return story_; }
    // The cards shown now (pinned first), by the pharmacy's name.
    QList<QWidget *> cards() const;
    QPushButton *chip(const QString &label) const;
    QAbstractButton *showAllToggle() const;

    // The page's actions, as their buttons run them.
    QCoro::Task<> makeStory();
    QCoro::Task<> printPoster();
    void openImages();

private:
    void render();
    void renderTop();
    void renderChips();
    void renderCards();
    QWidget *card(const js::Record &entry, bool pinned);
    void open(const QString &link);

    models::OnDutyModel model_;
    QVBoxLayout *column_ = nullptr;
    QLabel *loading_ = nullptr;
    QWidget *top_ = nullptr;
    QWidget *controls_ = nullptr;
    KvNativeSelect *city_ = nullptr;
    KvInput *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QLabel *hint_ = nullptr;
    QWidget *actions_ = nullptr;
    KvButton *story_ = nullptr;
    QWidget *cards_ = nullptr;
    QString chipsShown_;
};

} // namespace vamlor::ui
