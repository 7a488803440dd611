/*
 * Checks dialogs laid over a window: confirm, alert and prompt messages and the framed modal, with
 * their answers, focus, keys and layout. The fixture supplies a window whose single line edit
 * plays the page beneath. A typical test calls a dialog function, which opens the overlay and
 * returns a coroutine task, finds that overlay among the window's direct children, closes it by an
 * event or a call, and then waits for the task to read the answer. An open dialog must be closed
 * before its task is waited for, as nothing else would end the wait.
 */
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_input.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor::ui;

namespace {

// Runs several rounds because handling one batch of events can post another, such as the layout
// request after a resize. It waits for no condition, so anything on a timer needs qWaitFor
// instead.
void settleDialogs()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Searches all levels below the widget and gives the first button whose text matches exactly, or
// nullptr when there is none.
KvButton *buttonLabelled(const QWidget *in, const QString &label)
{
    for (auto *b : in->findChildren<KvButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

// The labels come in the order of the object tree, not by position on screen; a test of the
// visible order has to sort by coordinates.
QStringList buttonLabels(const QWidget *in)
{
    QStringList labels;
    for (auto *b : in->findChildren<KvButton *>())
        labels << b->text();
    return labels;
}

// Sets up the page every dialog here lies on. The window must be active before the field can hold
// the focus, so SetUp stops the test if activation fails. TearDown destroys the window and then
// runs the events still pending; it also works when a test has already reset window_.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        auto *column = new QVBoxLayout(window_.get());
        field_ = new QLineEdit(QStringLiteral("125"));
        column->addWidget(field_);
        column->addStretch(1);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        field_->setFocus(Qt::OtherFocusReason);
        settleDialogs();
    }

    void TearDown() override
    {
        window_.reset();
        settleDialogs();
    }

    // Gives the uppermost dialog still open, or nullptr. A closed overlay may still be a child of
    // the window, so isClosed filters it out. The window itself may be gone too, after the
    // windowGone cases.
    KvDialogOverlay *topDialog() const
    {
        KvDialogOverlay *top = nullptr;
        if (!window_)
            return nullptr;
        for (auto *o : window_->findChildren<KvDialogOverlay *>(Qt::FindDirectChildrenOnly)) {
            if (!o->isClosed())
                top = o; // later children lie above
        }
        return top;
    }

    std::unique_ptr<QWidget> window_;
    // Owned by window_ through its layout, so it must not be touched once window_ is reset.
    QLineEdit *field_ = nullptr;
};

// ---- Message dialogs: the answer on every way of closing ------------------

enum class Kind { confirm, alert, prompt };
// barrier is a click on the overlay beside the panel; windowGone destroys the whole window while
// the dialog is open.
enum class Close { ok, cancel, enter, barrier, escape, windowGone };

struct CloseCase
{
    const char *name;
    Kind kind;
    Close close;
    // A null pointer types nothing.
    const char *typed; // keys typed into a prompt first
    const char *expected;
};

// One text for the three result types.
QCoro::Task<QString> answerOf(Kind kind, QWidget *context)
{
    const QString message = QStringLiteral("هل تريد المتابعة؟");
    switch (kind) {
    case Kind::confirm:
        co_return (co_await kvConfirm(context, message)) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::alert:
        co_await kvAlert(context, message);
        co_return QStringLiteral("done");
    case Kind::prompt: {
        // The prefix keeps an empty text apart from no text: OK on an empty field gives "text:",
        // while backing out gives "null".
        const std::optional<QString> text = co_await kvPrompt(context, message);
        co_return text ? QStringLiteral("text:") + *text : QStringLiteral("null");
    }
    }
    co_return QString();
}

class MessageDialogClose : public DialogTest, public ::testing::WithParamInterface<CloseCase>
{
};

// Opens one message dialog, closes it in the way the case names and compares the answer as text.
TEST_P(MessageDialogClose, YieldsTheAnswerOfThatWay)
{
    const auto &c = GetParam();
    // The coroutine runs at once up to the point where it waits for the answer, so the dialog can
    // be looked up on the next line without turning the event loop.
    auto task = answerOf(c.kind, field_);
    KvDialogOverlay *dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    // The keys go to whatever has the focus, which relies on a prompt focusing its input as it
    // opens.
    if (c.typed)
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
    switch (c.close) {
    case Close::ok:
        QTest::mouseClick(buttonLabelled(dialog, QStringLiteral("موافق")), Qt::LeftButton);
        break;
    case Close::cancel:
        QTest::mouseClick(buttonLabelled(dialog, QStringLiteral("إلغاء")), Qt::LeftButton);
        break;
    case Close::enter:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case Close::barrier:
        // This point near the overlay's corner lies outside the panel.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        break;
    case Close::escape:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case Close::windowGone:
        // Destroys the overlay with its parent, so dialog dangles from here on. The task must
        // still finish, and topDialog gives nullptr because window_ is empty.
        window_.reset();
        break;
    }
    EXPECT_EQ(QCoro::waitFor(task), QString::fromUtf8(c.expected));
    EXPECT_EQ(topDialog(), nullptr);
}

// The typed text must come back with its spaces: " 12 " and OK give "text: 12 ". Text typed before
// a prompt is cancelled is dropped, so "abc" followed by Escape gives "null".
INSTANTIATE_TEST_SUITE_P(
    Answers, MessageDialogClose,
    ::testing::Values(
        CloseCase{"confirm_ok_is_true", Kind::confirm, Close::ok, nullptr, "true"},
        CloseCase{"confirm_cancel_is_false", Kind::confirm, Close::cancel, nullptr, "false"},
        CloseCase{"confirm_click_outside_is_false", Kind::confirm, Close::barrier, nullptr, "false"},
        CloseCase{"confirm_escape_is_false", Kind::confirm, Close::escape, nullptr, "false"},
        CloseCase{"confirm_enter_is_true", Kind::confirm, Close::enter, nullptr, "true"},
        CloseCase{"alert_enter_completes", Kind::alert, Close::enter, nullptr, "done"},
        CloseCase{"confirm_window_gone_is_false", Kind::confirm, Close::windowGone, nullptr, "false"},
        CloseCase{"alert_ok_completes", Kind::alert, Close::ok, nullptr, "done"},
        CloseCase{"alert_click_outside_completes", Kind::alert, Close::barrier, nullptr, "done"},
        CloseCase{"alert_escape_completes", Kind::alert, Close::escape, nullptr, "done"},
        CloseCase{"alert_window_gone_completes", Kind::alert, Close::windowGone, nullptr, "done"},
        CloseCase{"prompt_ok_gives_text_untrimmed", Kind::prompt, Close::ok, " 12 ", "text: 12 "},
        CloseCase{"prompt_ok_empty_is_empty_not_null", Kind::prompt, Close::ok, nullptr, "text:"},
        CloseCase{"prompt_enter_is_ok", Kind::prompt, Close::enter, "abc", "text:abc"},
        CloseCase{"prompt_enter_empty_is_empty", Kind::prompt, Close::enter, nullptr, "text:"},
        CloseCase{"prompt_cancel_is_null", Kind::prompt, Close::cancel, "abc", "null"},
        CloseCase{"prompt_click_outside_is_null", Kind::prompt, Close::barrier, "abc", "null"},
        CloseCase{"prompt_escape_is_null", Kind::prompt, Close::escape, "abc", "null"},
        CloseCase{"prompt_window_gone_is_null", Kind::prompt, Close::windowGone, "abc", "null"}),
    vamlor::test::CaseName());

struct ButtonsCase
{
    const char *name;
    Kind kind;
    // The first label is the rightmost button, as the interface reads right to left.
    QStringList labels; // in reading order
};

class MessageDialogButtons : public DialogTest, public ::testing::WithParamInterface<ButtonsCase>
{
};

// Packed at the end of the line in reading order: right to left, "إلغاء"
// stands right of "موافق".
TEST_P(MessageDialogButtons, ShowsItsButtonsInReadingOrder)
{
    const auto &c = GetParam();
    auto task = answerOf(c.kind, field_);
    KvDialogOverlay *dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    auto buttons = dialog->findChildren<KvButton *>();
    // Sorting by falling x puts the rightmost button first. x() is relative to the parent, so the
    // comparison holds for buttons that share one.
    std::sort(buttons.begin(), buttons.end(),
              [](const KvButton *a, const KvButton *b) { return a->x() > b->x(); });
    QStringList shown;
    for (auto *b : buttons)
        shown << b->text();
    EXPECT_EQ(shown, c.labels);
    // Both sit at the panel's end (left edge, right to left).
    const QWidget *panel = dialog->panel();
    // After the sort, back() is the leftmost button. Its position is mapped to the panel, and its
    // left edge must lie in the panel's left half.
    EXPECT_LT(buttons.back()->mapTo(panel, QPoint(0, 0)).x(), panel->width() / 2);
    // The answer is not of interest here; the dialog is dismissed so that the wait can end.
    dialog->dismiss();
    QCoro::waitFor(task);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, MessageDialogButtons,
    ::testing::Values(
        ButtonsCase{"confirm", Kind::confirm, {QStringLiteral("إلغاء"), QStringLiteral("موافق")}},
        ButtonsCase{"alert_has_one_button", Kind::alert, {QStringLiteral("موافق")}},
        ButtonsCase{"prompt", Kind::prompt, {QStringLiteral("إلغاء"), QStringLiteral("موافق")}}),
    vamlor::test::CaseName());

// Without a context there is no window to lay a dialog on, so each task has to finish unaided; if
// one opened a dialog and waited, waitFor would not return.
TEST_F(DialogTest, NullContextAnswersAtOnceWithTheNoValueResult)
{
    EXPECT_FALSE(QCoro::waitFor(kvConfirm(nullptr, QStringLiteral("؟"))));
    EXPECT_EQ(QCoro::waitFor(kvPrompt(nullptr, QStringLiteral("؟"))), std::nullopt);
    // An alert has no result to compare, so this line passes simply by returning.
    QCoro::waitFor(kvAlert(nullptr, QStringLiteral("!")));
    EXPECT_EQ(QCoro::waitFor(kvModal<int>(nullptr, {}, QStringLiteral("t"))), std::nullopt);
}

// Qt hands a mouse press that a widget ignores on to its parent. A click on the text or on the
// bare panel could thus arrive at the overlay and count as a click outside, unless it is stopped
// on the way.
TEST_F(DialogTest, ClickInsideTheDialogKeepsItOpen)
{
    auto task = kvConfirm(field_, QStringLiteral("حذف الصنف؟"));
    KvDialogOverlay *dialog = topDialog();
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("kvMessageText"));
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton);
    // Close to the panel's corner, where the panel itself and not one of its contents is likely to
    // be hit.
    QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(2, 2));
    settleDialogs();
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(topDialog(), dialog);
    dialog->dismiss();
    EXPECT_FALSE(QCoro::waitFor(task));
}

TEST_F(DialogTest, MessageIsPlainText)
{
    auto task = kvAlert(field_, QStringLiteral("<b>x</b>"));
    auto *text = topDialog()->findChild<QLabel *>(QStringLiteral("kvMessageText"));
    // The format is the check that matters: a label left to guess would show a bold x, although
    // text() would still return the string with its tags.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QStringLiteral("<b>x</b>"));
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// No events are processed between opening and checking, so the focus must be set by the time
// kvPrompt returns. The close cases that type into a prompt straight away depend on this.
TEST_F(DialogTest, PromptInputHasTheFocusAtOnce)
{
    auto task = kvPrompt(field_, QStringLiteral("كلمة المرور"));
    auto *input = topDialog()->findChild<KvInput *>();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->hasFocus());
    EXPECT_TRUE(input->text().isEmpty());
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// "موافق" of a confirm or an alert is the default: it holds the focus, so
// Enter takes it, and it shows that it does.
TEST_F(DialogTest, ConfirmOpensWithItsDefaultButtonFocused)
{
    auto task = kvConfirm(field_, QStringLiteral("متابعة؟"));
    // The cast gives nullptr both when nothing has the focus and when something other than a
    // KvButton has it, so one check covers both.
    auto *ok = qobject_cast<KvButton *>(QApplication::focusWidget());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("موافق"));
    EXPECT_TRUE(KvFocusRing::shows(ok));
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// A form opens with its first field that takes typing focused, whatever
// comes before it; without one, its first Tab stop.
TEST_F(DialogTest, ModalOpensWithItsFirstFieldFocused)
{
    // With the field, the order is button, read-only edit, input, and the focus must pass over the
    // first two to reach "name". Without it, no field takes typing, so the focus falls back to the
    // button "first".
    for (const bool withField : {true, false}) {
        SCOPED_TRACE(withField);
        auto task = kvModalAny(
            field_,
            [withField](KvDialogOverlay *dialog) {
                auto *body = new QWidget;
                auto *column = new QVBoxLayout(body);
                auto *button = new QPushButton(QStringLiteral("اختيار"));
                button->setObjectName(QStringLiteral("first"));
                column->addWidget(button);
                auto *fixed = new QLineEdit(QStringLiteral("ثابت"));
                // A read-only line edit can still take the focus, but it must not count as a field
                // that takes typing.
                fixed->setReadOnly(true);
                column->addWidget(fixed);
                if (withField) {
                    auto *name = new KvInput;
                    name->setObjectName(QStringLiteral("name"));
                    column->addWidget(name);
                }
                // Added last, so the footer's buttons come after the body's own widgets in Tab
                // order.
                column->addWidget(kvModalFooter(dialog, [] {}));
                return body;
            },
            QStringLiteral("مورد جديد"));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(),
                  withField ? QStringLiteral("name") : QStringLiteral("first"));
        topDialog()->dismiss();
        QCoro::waitFor(task);
    }
}

TEST_F(DialogTest, ObscuredPromptHidesTheCharactersAndYieldsThemAsTyped)
{
    // The third argument asks for the hidden input; PlainPromptShowsWhatIsTyped covers the call
    // without it.
    auto task = kvPrompt(field_, QStringLiteral("كلمة المرور"), true);
    auto *input = topDialog()->findChild<KvInput *>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    QTest::keyClicks(input, QStringLiteral("s3cret"));
    // Key_Enter is the key on the number pad; the other tests send Key_Return, so between them
    // both keys are covered.
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_EQ(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("s3cret")));
}

TEST_F(DialogTest, PlainPromptShowsWhatIsTyped)
{
    auto task = kvPrompt(field_, QStringLiteral("الكمية"));
    EXPECT_EQ(topDialog()->findChild<KvInput *>()->echoMode(), QLineEdit::Normal);
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// The page beneath cannot take the keyboard while a dialog is open; on close
// the focus goes back where it was.
TEST_F(DialogTest, FocusStaysInsideAndReturnsOnClose)
{
    auto task = kvConfirm(field_, QStringLiteral("متابعة؟"));
    KvDialogOverlay *dialog = topDialog();
    // The overlay may hold the focus itself or leave it to a child; both count as inside.
    EXPECT_TRUE(dialog == QApplication::focusWidget() || dialog->isAncestorOf(QApplication::focusWidget()));
    // Tries to pull the focus back to the page from code. The next line looks at once, so the
    // dialog has to win without a turn of the event loop.
    field_->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(field_->hasFocus());
    // A confirm has two buttons, so five Tabs go past the last one and show that the chain wraps
    // inside the dialog and does not leave it.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        EXPECT_TRUE(now == dialog || dialog->isAncestorOf(now)) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(task));
    // The field had the focus from SetUp, so that is where it must return.
    EXPECT_TRUE(field_->hasFocus());
}

TEST_F(DialogTest, KeysTypedInADialogNeverReachThePage)
{
    auto task = kvAlert(field_, QStringLiteral("تنبيه"));
    // The focused button has no use for digits, and Qt passes an unused key up through the
    // parents. The field still reading "125" shows that none of them got through.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99"));
    EXPECT_EQ(field_->text(), QStringLiteral("125"));
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// A confirm opened from inside a modal lies above it; answering it leaves the
// modal open and in charge of the focus.
TEST_F(DialogTest, DialogsOpenedFromDialogsStack)
{
    // Filled in by the body builder, which has run by the time kvModal returns; the confirm below
    // already uses the button as its context.
    QPointer<QPushButton> inner;
    auto modal = kvModal<int>(
        field_,
        [&inner](KvDialogOverlay *) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            inner = new QPushButton(QStringLiteral("حذف"));
            column->addWidget(inner);
            return body;
        },
        QStringLiteral("تعديل"));
    KvDialogOverlay *lower = topDialog();
    // The context is a button within the modal, yet topDialog looks at direct children of the
    // window only. Finding the confirm there shows that it is a sibling above the modal and not
    // nested in it.
    auto confirm = kvConfirm(inner, QStringLiteral("متأكد؟"));
    KvDialogOverlay *upper = topDialog();
    ASSERT_NE(upper, lower);
    EXPECT_TRUE(upper == QApplication::focusWidget() || upper->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseClick(buttonLabelled(upper, QStringLiteral("موافق")), Qt::LeftButton);
    EXPECT_TRUE(QCoro::waitFor(confirm));
    EXPECT_EQ(topDialog(), lower);
    // The confirm's answer must end its own task alone and leave the one beneath waiting.
    EXPECT_FALSE(modal.isReady());
    lower->dismiss();
    EXPECT_EQ(QCoro::waitFor(modal), std::nullopt);
}

// ---- The framed modal -------------------------------------------------------

QWidget *shortBody(KvDialogOverlay *dialog)
{
    // A modal body with one button for each way a body can close its dialog: with an int, with no
    // value, and with a value of another type. ModalClosing finds the buttons by their object
    // names.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *pick = new QPushButton(QStringLiteral("اختيار"));
    pick->setObjectName(QStringLiteral("pick"));
    // The button is also the connection's context object, so the lambda is dropped together with
    // it.
    QObject::connect(pick, &QPushButton::clicked, pick, [dialog] { dialog->closeWith(42); });
    auto *empty = new QPushButton(QStringLiteral("بلا قيمة"));
    empty->setObjectName(QStringLiteral("empty"));
    QObject::connect(empty, &QPushButton::clicked, empty, [dialog] { dialog->dismiss(); });
    auto *wrongType = new QPushButton(QStringLiteral("نص"));
    wrongType->setObjectName(QStringLiteral("wrongType"));
    // The text "42" could be converted to the number 42. ModalClosing expects no value from it, so
    // the stored type must match the requested one and is not converted.
    QObject::connect(wrongType, &QPushButton::clicked, wrongType,
                     [dialog] { dialog->closeWith(QStringLiteral("42")); });
    column->addWidget(pick);
    column->addWidget(empty);
    column->addWidget(wrongType);
    // Supplies the cancel button that the footerCancel case clicks.
    column->addWidget(kvModalFooter(dialog, [] {}));
    return body;
}

enum class ModalClose {
    valueFromBody,
    bodyWithoutValue,
    bodyWithOtherType,
    cross,
    barrier,
    escape,
    footerCancel
};

struct ModalCase
{
    const char *name;
    ModalClose close;
    std::optional<int> expected;
};

class ModalClosing : public DialogTest, public ::testing::WithParamInterface<ModalCase>
{
};

// Opens the same modal for each case, closes it in one way and compares the optional result. As
// the value type is int, shortBody's 42 can come through while its string cannot.
TEST_P(ModalClosing, YieldsTheBodysValueOrNothing)
{
    const auto &c = GetParam();
    auto task = kvModal<int>(field_, shortBody, QStringLiteral("صنف جديد"));
    KvDialogOverlay *dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    switch (c.close) {
    case ModalClose::valueFromBody:
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pick")), Qt::LeftButton);
        break;
    case ModalClose::bodyWithoutValue:
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("empty")), Qt::LeftButton);
        break;
    case ModalClose::bodyWithOtherType:
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("wrongType")), Qt::LeftButton);
        break;
    case ModalClose::cross:
        // The cross in the title bar is found by its object name, as it is not one of shortBody's
        // buttons.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("kvModalClose")), Qt::LeftButton);
        break;
    case ModalClose::barrier:
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        break;
    case ModalClose::escape:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case ModalClose::footerCancel:
        QTest::mouseClick(buttonLabelled(dialog, QStringLiteral("إلغاء")), Qt::LeftButton);
        break;
    }
    EXPECT_EQ(QCoro::waitFor(task), c.expected);
    EXPECT_EQ(topDialog(), nullptr);
}

// Just the first case carries a value of the requested type and yields 42; the others must end as
// nullopt, which a caller therefore reads as "nothing chosen".
INSTANTIATE_TEST_SUITE_P(
    Results, ModalClosing,
    ::testing::Values(ModalCase{"value_from_body", ModalClose::valueFromBody, 42},
                      ModalCase{"body_closes_without_value", ModalClose::bodyWithoutValue, std::nullopt},
                      ModalCase{"body_value_of_another_type", ModalClose::bodyWithOtherType, std::nullopt},
                      ModalCase{"cross_in_title_bar", ModalClose::cross, std::nullopt},
                      ModalCase{"click_outside", ModalClose::barrier, std::nullopt},
                      ModalCase{"escape", ModalClose::escape, std::nullopt},
                      ModalCase{"footer_cancel", ModalClose::footerCancel, std::nullopt}),
    vamlor::test::CaseName());

// The save button only runs the callback. Closing the dialog is left to that callback, so a save
// that fails can keep the form open.
TEST_F(DialogTest, FooterSaveCallsTheActionAndLeavesTheDialogOpen)
{
    int saves = 0;
    QWidget *footer = nullptr;
    auto task = kvModal<int>(
        field_,
        [&](KvDialogOverlay *dialog) {
            // The footer serves as the whole body here, and the pointer is kept so that its
            // buttons can be looked up directly.
            footer = kvModalFooter(dialog, [&saves] { ++saves; });
            return footer;
        },
        QStringLiteral("حفظ"));
    KvButton *save = buttonLabelled(footer, QStringLiteral("💾 حفظ"));
    // On failure the message lists the labels that do exist, joined by a bar.
    ASSERT_NE(save, nullptr) << buttonLabels(footer).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(save->color(), KvBtnColor::green);
    QTest::mouseClick(save, Qt::LeftButton);
    settleDialogs();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(task.isReady());
    ASSERT_NE(topDialog(), nullptr);
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

// A form saves on Enter in its last field, as its save button would; Enter
// in an earlier field, or in a field that takes no typing, saves nothing.
TEST_F(DialogTest, EnterInTheLastFieldOfAFormSaves)
{
    // Counts the save callback's runs. The callback holds a reference to it, so it has to outlive
    // the dialog.
    int saves = 0;
    QList<QLineEdit *> fields;
    auto task = kvModal<int>(
        field_,
        [&](KvDialogOverlay *dialog) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            for (int i = 0; i < 2; ++i) {
                // Two inputs, so that one is an earlier field and the other the last. The
                // read-only edit added after them must not take over as the last field.
                fields.append(new KvInput);
                column->addWidget(fields.last());
            }
            auto *fixed = new QLineEdit(QStringLiteral("ثابت"));
            fixed->setReadOnly(true);
            column->addWidget(fixed);
            column->addWidget(kvModalFooter(dialog, [&saves] { ++saves; }));
            return body;
        },
        QStringLiteral("مورد جديد"));
    // The builder has filled the list by now, and the modal focuses the first field that takes
    // typing.
    ASSERT_EQ(QApplication::focusWidget(), fields.first());
    KvButton *save = buttonLabelled(topDialog(), QStringLiteral("💾 حفظ"));
    ASSERT_NE(save, nullptr);
    // A button pressed by a key shows pressed at once and clicks a moment later.
    QTest::keyClick(fields.first(), Qt::Key_Return);
    // The press would show at once, so a button that is still up proves that no save is on its
    // way.
    EXPECT_FALSE(save->isDown()) << "Enter in the first field presses save";
    fields.last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fields.last(), Qt::Key_Return);
    EXPECT_TRUE(save->isDown()) << "Enter in the last field does not press save";
    // The click follows the press after a short delay, so the count is awaited, for at most three
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 3000));
    EXPECT_EQ(saves, 1);
    // The button has to be up again before the second half, or the later isDown check would see
    // this first press.
    ASSERT_FALSE(save->isDown());

    // A last field whose page gave Enter its own action (often the save
    // itself) keeps it alone: the form is not saved twice.
    int own = 0;
    // The connection alone changes what Enter does: with a receiver on submitted, the form leaves
    // the key to the field. The cast holds because the builder put only KvInput objects into the
    // list.
    QObject::connect(static_cast<KvInput *>(fields.last()), &KvInput::submitted, [&own] { ++own; });
    QTest::keyClick(fields.last(), Qt::Key_Return);
    // The signal is delivered directly, so the count is right without processing events.
    EXPECT_EQ(own, 1);
    EXPECT_FALSE(save->isDown()) << "Enter presses save besides the field's own action";
    ASSERT_NE(topDialog(), nullptr);
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

TEST_F(DialogTest, FooterTakesACustomSaveLabel)
{
    QWidget *footer = kvModalFooter(
        field_, [] {}, QStringLiteral("إضافة"));
    // Child order puts cancel before save, and the custom text replaces the save label alone,
    // emoji included.
    EXPECT_EQ(buttonLabels(footer), QStringList({QStringLiteral("إلغاء"), QStringLiteral("إضافة")}));
    // The footer was never placed in a dialog, so the test frees it itself.
    delete footer;
}

struct SizeCase
{
    const char *name;
    QSize window;
    // px() turns these units into pixels before they are compared with the panel's size.
    int width; // layout units
    int bodyRows;
};

class ModalSize : public DialogTest, public ::testing::WithParamInterface<SizeCase>
{
};

// The box never exceeds the given width nor 90 % of the window's height, keeps
// 20 units from the edges, and is as small as a short body allows. A taller
// body scrolls under a title bar that stays in place.
TEST_P(ModalSize, StaysInsideItsLimits)
{
    const auto &c = GetParam();
    // Resized before the modal opens, so the box is laid out for the case's window from the start.
    window_->resize(c.window);
    const int rows = c.bodyRows;
    auto task = kvModal<int>(
        field_,
        [rows](KvDialogOverlay *) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            for (int i = 0; i < rows; ++i)
                column->addWidget(new QLabel(QStringLiteral("سطر %1").arg(i)));
            return body;
        },
        QStringLiteral("عنوان"), QColor::fromRgba(0xFF43A047), c.width);
    // Lets the pending layout work run; the geometry read below would otherwise not be final.
    settleDialogs();
    KvDialogOverlay *dialog = topDialog();
    QWidget *panel = dialog->panel();
    const QRect box = panel->geometry();
    EXPECT_LE(box.width(), px(c.width));
    // In a window 700 high the box may be at most 630 high, and at 900 at most 810.
    EXPECT_LE(box.height(), int(window_->height() * 0.9));
    EXPECT_GE(box.left(), px(20));
    EXPECT_GE(box.top(), px(20));
    // QRect::right() is left + width - 1, the last column inside the box; bottom() works in the
    // same way.
    EXPECT_LE(box.right(), window_->width() - px(20));
    EXPECT_LE(box.bottom(), window_->height() - px(20));

    auto *scroll = panel->findChild<QScrollArea *>();
    auto *bar = panel->findChild<QWidget *>(QStringLiteral("kvModalTitleBar"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->y(), 0);
    // A scroll bar has a range above zero only when the content is taller than the visible area.
    const bool tall = scroll->verticalScrollBar()->maximum() > 0;
    // Splits the cases by their row counts, 2 and 120. A new case near 60 rows would need its own
    // look at whether the body fits its window.
    if (rows > 60) {
        EXPECT_TRUE(tall);
        // Scrolls to the very end and checks the bar again, which shows that it lies outside the
        // scrolled content.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settleDialogs();
        EXPECT_EQ(bar->y(), 0);
    } else {
        EXPECT_FALSE(tall);
        EXPECT_LT(box.height(), int(window_->height() * 0.9));
    }
    dialog->dismiss();
    QCoro::waitFor(task);
}

// In the 300 wide window the 520 units cannot fit: with 20 kept free on each side, about 260
// pixels remain when a unit is one pixel. The wide form has both limits in play, 900 units of
// width and 90 % of 900 pixels of height.
INSTANTIATE_TEST_SUITE_P(Boxes, ModalSize,
                         ::testing::Values(SizeCase{"short_body_default_width", QSize(1000, 700), 520, 2},
                                           SizeCase{"tall_body_scrolls", QSize(1000, 700), 520, 120},
                                           SizeCase{"window_narrower_than_width", QSize(300, 700), 520, 2},
                                           SizeCase{"wide_form", QSize(1400, 900), 900, 120}),
                         vamlor::test::CaseName());

TEST_F(DialogTest, ModalTitleBarIsColouredAndTitleIsPlainText)
{
    // The empty second argument gives no body builder, so the frame has to stand without a body.
    auto task = kvModal<int>(field_, {}, QStringLiteral("<i>صنف</i>"), QColor::fromRgba(0xFFD32F2F));
    auto *title = topDialog()->findChild<QLabel *>(QStringLiteral("kvModalTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<i>صنف</i>"));
    auto *bar = topDialog()->findChild<QWidget *>(QStringLiteral("kvModalTitleBar"));
    QWidget *panel = topDialog()->panel();
    // As the window shows it: the bar in its colour, the body white (not the
    // page colour a scroll area would paint).
    const QImage image = window_->grab(panel->geometry()).toImage();
    // Both samples are taken on the middle column: one pixel below the panel's top edge for the
    // bar, then three pixels past the bar's height for the area under it.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1).rgb(), QColor::fromRgba(0xFFD32F2F).rgb());
    EXPECT_EQ(image.pixelColor(image.width() / 2, bar->height() + 3).rgb(), QColor(Qt::white).rgb());
    topDialog()->dismiss();
    QCoro::waitFor(task);
}

} // namespace
