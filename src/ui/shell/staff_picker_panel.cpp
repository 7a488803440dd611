/*
 * Shows a pop-up with two pages, a list of people and a password form, as a view of
 * models::StaffSwitch. A tap on a row calls pick() on the model and the form calls attempt() or
 * back(); the model answers through its signals, and render() copies its state into the widgets.
 * The list is rebuilt only when the users differ from snapshotUsers_, the copy taken at the last
 * rebuild. The panel refers to the model without owning it, so the model must outlive it.
 */
#include "ui/shell/staff_picker_panel.h"

#include "acc/views/user_view.h"
#include "core/async/detach.h"
#include "models/access/staff_switch.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/painted_shadow.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

// One tappable line of the list, with a dark main text and an optional grey one; an empty part
// gets no label.
class PickRow : public QWidget
{
public:
    // Names and roles come from the books: plain text only.
    PickRow(const QString &main, const QString &grey, bool bold, bool active, std::function<void()> onTap,
            QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(px(12), px(8), px(12), px(8));
        row->setSpacing(0);
        const QList<std::pair<QString, QString>> parts = {{main, QStringLiteral("#222222")},
                                                          {grey, QStringLiteral("#888888")}};
        for (const auto &[text, colour] : parts) {
            if (text.isEmpty())
                continue;
            auto *label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(appFont(13, bold ? QFont::Bold : QFont::Normal));
            label->setStyleSheet(QStringLiteral("QLabel{color:") + colour + QStringLiteral(";}"));
            // The labels let the mouse through, so the row itself gets the release wherever it is
            // tapped.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(label);
        }
        row->addStretch(1);
        // A plain QWidget subclass paints its style sheet's background and border only with this
        // attribute. The #pickRow selector keeps the style off the labels inside.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("pickRow"));
        setStyleSheet(active ? QStringLiteral("#pickRow{background:#e3f2fd;border-bottom:1px solid #eeeeee;}")
                             : QStringLiteral("#pickRow{border-bottom:1px solid #eeeeee;}"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row does nothing, so a press can be cancelled by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

StaffPickerPanel::StaffPickerPanel(models::StaffSwitch &model, QWidget *parent) : QFrame(parent), model_(model)
{
    setObjectName(QStringLiteral("staffPicker"));
    setStyleSheet(QStringLiteral("#staffPicker{background:white;border:1px solid #a0a0a0;border-radius:4px;}"));
    setLayoutDirection(Qt::RightToLeft);
    PaintedShadow::under(this, {QColor::fromRgba(0x33000000), 8, 4, 4});
    setMinimumWidth(px(240));
    setMaximumWidth(px(320));
    setMaximumHeight(px(360));

    auto *outer = new QVBoxLayout(this);
    // The one-pixel margin keeps the pages from covering the panel's border.
    outer->setContentsMargins(1, 1, 1, 1);
    views_ = new QStackedWidget(this);
    outer->addWidget(views_);

    auto *scroll = new QScrollArea(views_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listHost = new QWidget;
    listHost->setStyleSheet(QStringLiteral("background:white;"));
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listHost);
    // Added first, the list is page 0 and the password form page 1; render() relies on these
    // numbers.
    views_->addWidget(scroll);

    auto *passwordView = new QWidget(views_);
    auto *column = new QVBoxLayout(passwordView);
    column->setContentsMargins(px(12), px(10), px(12), px(10));
    column->setSpacing(0);
    heading_ = new QLabel(passwordView);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(appFont(13, QFont::Bold));
    column->addWidget(heading_);
    column->addSpacing(px(8));
    password_ = new KvInput(passwordView);
    password_->setObscure(true);
    password_->setHint(QStringLiteral("كلمة المرور"));
    password_->setFontSize(14);
    column->addWidget(password_);
    column->addSpacing(px(6));
    error_ = new QLabel(passwordView);
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(appFont(12));
    // The height is reserved even without an error, so the buttons do not jump when a message
    // appears.
    error_->setMinimumHeight(px(16));
    error_->setStyleSheet(QStringLiteral("QLabel{color:#c62828;}"));
    column->addWidget(error_);
    column->addSpacing(px(6));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(px(6));
    back_ = new KvButton(QStringLiteral("رجوع"), passwordView);
    back_->setColor(KvBtnColor::ghost);
    back_->setSmall(true);
    enter_ = new KvButton(QStringLiteral("دخول"), passwordView);
    enter_->setColor(KvBtnColor::green);
    enter_->setSmall(true);
    buttons->addWidget(back_, 1);
    buttons->addWidget(enter_, 1);
    column->addLayout(buttons);
    views_->addWidget(passwordView);

    // The password is read when the attempt starts, not when the lambda is made. The same action
    // serves the field's submitted signal and, through enterAction_, the enter button, where
    // render() puts it on or takes it off.
    const auto attempt = [this] { async::detach(model_.attempt(password_->text())); };
    connect(password_, &KvInput::submitted, this, attempt);
    enter_->setProperty("attempt", true);
    connect(&model_, &models::StaffSwitch::changed, this, &StaffPickerPanel::render);
    connect(&model_, &models::StaffSwitch::passwordRefused, this, [this] {
        password_->clear();
        password_->setFocus();
    });
    connect(&model_, &models::StaffSwitch::passwordViewOpened, this, [this] {
        password_->clear();
        // Focus waits for the next turn of the event loop, so that render() can switch to the
        // password page first.
        QTimer::singleShot(0, password_, [p = QPointer<KvInput>(password_)] {
            if (p)
                p->setFocus();
        });
    });
    enterAction_ = attempt;
    // Called directly because render() rebuilds only on a difference: with no staff, the users
    // could equal the initial snapshotUsers_ and even the owner's row would be missing.
    rebuildList();
    render();
}

void StaffPickerPanel::rebuildList()
{
    for (QWidget *row : std::as_const(rows_)) {
        // A rebuild can begin inside a row's own tap handler, through pick() and the changed
        // signal, so the row must not be deleted at once. It is hidden now and deleted later by
        // the event loop.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // This frees the layout items, including the final stretch; the rows themselves are handled
    // above.
    while (list_->count() > 0)
        delete list_->takeAt(0);
    QWidget *host = list_->parentWidget();
    const models::StaffAccessSnapshot &snapshot = model_.snapshot();
    // The owner's row is highlighted when no staff member is active and the state is not locked;
    // while locked with nobody active, no row is.
    const bool ownerActive = !snapshot.active() && !snapshot.isLocked();
    auto *owner = new PickRow(models::StaffSwitch::ownerRowText(), QString(), true, ownerActive,
                              [this] { model_.pick(std::nullopt); }, host);
    list_->addWidget(owner);
    rows_.append(owner);
    const js::List users = snapshot.pickableUsers();
    for (const js::Value &v : users) {
        const acc::UserView user(v.toMap());
        const models::ActiveStaff person{user.id(), user.name()};
        // People are matched by id, so two with the same name are not both highlighted.
        const bool active = snapshot.active() && snapshot.active()->id == person.id;
        auto *row = new PickRow(QStringLiteral("👤 ") + user.name() + u' ', QStringLiteral("— ") + user.role(), false,
                                active, [this, person] { model_.pick(person); }, host);
        list_->addWidget(row);
        rows_.append(row);
    }
    if (users.isEmpty()) {
        auto *none = new QLabel(models::StaffSwitch::noStaffText(), host);
        none->setTextFormat(Qt::PlainText);
        none->setFont(appFont(13));
        none->setContentsMargins(px(12), px(8), px(12), px(8));
        none->setStyleSheet(QStringLiteral("QLabel{color:#999999;}"));
        list_->addWidget(none);
    }
    list_->addStretch(1);
    // Records what the list was built from, for the comparison in render().
    snapshotUsers_ = snapshot.users();
}

void StaffPickerPanel::render()
{
    if (model_.snapshot().users() != snapshotUsers_)
        rebuildList();
    views_->setCurrentIndex(model_.passwordView() ? 1 : 0);
    heading_->setText(model_.heading());
    error_->setText(model_.error());
    // One verification at a time: neither button starts or leaves one
    // while it runs.
    back_->setOnPressed(model_.canGoBack() ? std::function<void()>([this] { model_.back(); }) : nullptr);
    enter_->setText(model_.running() ? QStringLiteral("...") : QStringLiteral("دخول"));
    enter_->setOnPressed(model_.running() ? nullptr : enterAction_);
    // The heading and error texts change the size needed; the panel is fitted again within the
    // limits set in the constructor, 240 to 320 units wide and at most 360 high.
    adjustSize();
}

} // namespace vamlor::ui
