#include "ui/kit/kv_dialogs.h"

#include "core/js/bidi_text.h"

#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

namespace {

const QString kOk = QStringLiteral("موافق");
const QString kCancel = QStringLiteral("إلغاء");

// Barrier colours: the modal's own, and the standard one of message dialogs
// (black at 54 %).
constexpr QRgb kModalBarrier = 0x8C000000;
constexpr QRgb kMessageBarrier = 0x8A000000;

// The kit's button at its default size, not bold, radius 2. Reachable with
// Tab, but a click leaves the focus where it was (in a prompt's input), as the
// kit's buttons do in dialogs.
KvButton *dialogButton(const QString &label, KvBtnColor color, std::function<void()> onPressed)
{
    auto *button = new KvButton(label, std::move(onPressed));
    button->setColor(color);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

int heightFor(QWidget *widget, int width)
{
    if (!widget)
        return 0;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return h >= 0 ? h : widget->sizeHint().height();
}

// The one plain dialog behind confirm, alert and prompt: the message, an input
// for a prompt, then the buttons at the end of the line. Yields true/false for
// the buttons, the typed text for a prompt's "موافق", nothing otherwise.
QCoro::Task<std::any> messageDialog(QWidget *context, QString message, bool withCancel, bool withInput,
                                    bool obscure)
{
    if (!context)
        co_return std::any{};
    auto *overlay = new KvDialogOverlay(context->window(), QColor::fromRgba(kMessageBarrier));

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("kvMessagePanel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#kvMessagePanel { background-color: #ffffff; border-radius: %1px; }")
            .arg(px(6)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(px(18), px(18), px(18), px(18));
    column->setSpacing(0);

    // An address or figure inside the Arabic message keeps its own order.
    auto *text = new QLabel(js::isolateLatinRuns(message));
    text->setObjectName(QStringLiteral("kvMessageText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(appFont(14));
    text->setStyleSheet(QStringLiteral("color: #222222;"));
    column->addWidget(text);

    KvInput *input = nullptr;
    if (withInput) {
        column->addSpacing(px(10));
        input = new KvInput;
        input->setObjectName(QStringLiteral("kvPromptInput"));
        input->setObscure(obscure);
        column->addWidget(input);
        overlay->setInitialFocus(input);
    }

    column->addSpacing(px(16));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // In reading order at the end of the line: the stretch takes the start.
    buttons->addStretch(1);
    const QPointer<KvInput> field = input;
    auto confirm = [overlay, field, withInput] {
        overlay->closeWith(withInput ? std::any(field ? field->text() : QString()) : std::any(true));
    };
    if (withCancel) {
        buttons->addWidget(dialogButton(kCancel, KvBtnColor::ghost, [overlay, withInput] {
            overlay->closeWith(withInput ? std::any{} : std::any(false));
        }));
        buttons->addSpacing(px(6));
    }
    auto *ok = dialogButton(kOk, KvBtnColor::primary, confirm);
    ok->setObjectName(QStringLiteral("kvMessageOk"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // "موافق" is the default: Enter takes it (a prompt's input submits on
    // Enter itself), Escape closes without an answer.
    if (!input)
        overlay->setInitialFocus(ok);
    if (input)
        QObject::connect(input, &KvInput::submitted, overlay, confirm);

    KvDialogOverlay::Limits limits;
    limits.maxWidth = px(440);
    limits.minWidth = px(280);
    limits.edgeGapX = px(40);
    limits.edgeGapY = px(24);
    overlay->setPanel(panel, limits);
    overlay->open();
    co_return co_await overlay->closed();
}

} // namespace

QCoro::Task<std::any> kvModalAny(QWidget *context, KvModalBody body, QString title, QColor color, int width)
{
    if (!context)
        co_return std::any{};
    auto *overlay = new KvDialogOverlay(context->window(), QColor::fromRgba(kModalBarrier));

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("kvModalPanel"));
    const int radius = px(3);
    panel->setStyleSheet(
        QStringLiteral("QFrame#kvModalPanel { background-color: #ffffff; border-radius: %1px; }")
            .arg(radius));
    overlay->setPanelShadow(QColor::fromRgba(0x66000000), px(8), px(30));

    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("kvModalTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#kvModalTitleBar { background-color: %1;"
                                      " border-top-left-radius: %2px; border-top-right-radius: %2px; }")
                           .arg(color.name(QColor::HexRgb))
                           .arg(radius));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(px(12), px(8), px(12), px(8));
    barRow->setSpacing(0);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("kvModalTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(appFont(14, QFont::DemiBold));
    titleLabel->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    barRow->addWidget(titleLabel, 1);
    auto *closeButton = new QPushButton(QStringLiteral("✕"));
    closeButton->setObjectName(QStringLiteral("kvModalClose"));
    closeButton->setFont(appFont(18));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setFlat(true);
    closeButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: #ffffff; background: transparent; border: none; padding: 0px; }"));
    barRow->addWidget(closeButton);
    QObject::connect(closeButton, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    column->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("kvModalScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#kvModalScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kvModalContent"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(px(12), px(12), px(12), px(12));
    contentColumn->setSpacing(0);
    if (body) {
        if (QWidget *built = body(overlay))
            contentColumn->addWidget(built);
    }
    // A form with the standard footer saves on Enter in its last field.
    if (auto *save = content->findChild<QAbstractButton *>(QStringLiteral("kvModalSave")))
        overlay->setDefaultButton(save);
    scroll->setWidget(content);
    // The scroll area paints its widget with the page colour; the body shows
    // the panel's white.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    const QPointer<QWidget> barRef = bar;
    const QPointer<QWidget> contentRef = content;
    auto naturalHeight = [barRef, contentRef](int w) {
        return heightFor(barRef, w) + heightFor(contentRef, w);
    };

    KvDialogOverlay::Limits limits;
    limits.maxWidth = px(width);
    limits.edgeGapX = px(20);
    limits.edgeGapY = px(20);
    limits.maxHeightShare = 0.9;
    overlay->setPanel(panel, limits, naturalHeight);
    overlay->followLayoutOf(content);
    overlay->open();
    co_return co_await overlay->closed();
}

QWidget *kvModalFooter(QWidget *context, std::function<void()> onSave, const QString &saveLabel)
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("kvModalFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(px(12));
    auto *line = new QFrame;
    line->setFixedHeight(std::max(1, px(1)));
    line->setStyleSheet(QStringLiteral("background-color: #eeeeee; border: none;"));
    column->addWidget(line);
    column->addSpacing(px(8));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // The dialog is looked up at the click: the footer may be built before it
    // is placed in the body.
    const QPointer<QWidget> ctx = context;
    row->addWidget(dialogButton(kCancel, KvBtnColor::ghost, [ctx, footer] {
        KvDialogOverlay *dialog = ctx ? KvDialogOverlay::of(ctx) : nullptr;
        if (!dialog)
            dialog = KvDialogOverlay::of(footer);
        if (dialog)
            dialog->dismiss();
    }));
    row->addSpacing(px(6));
    KvButton *save = dialogButton(saveLabel, KvBtnColor::green, std::move(onSave));
    save->setObjectName(QStringLiteral("kvModalSave"));
    row->addWidget(save);
    column->addLayout(row);
    return footer;
}

QCoro::Task<bool> kvConfirm(QWidget *context, QString message)
{
    const std::any value = co_await messageDialog(context, std::move(message), true, false, false);
    const bool *answer = std::any_cast<bool>(&value);
    co_return answer &&*answer;
}

QCoro::Task<void> kvAlert(QWidget *context, QString message)
{
    co_await messageDialog(context, std::move(message), false, false, false);
}

QCoro::Task<std::optional<QString>> kvPrompt(QWidget *context, QString message, bool obscure)
{
    const std::any value = co_await messageDialog(context, std::move(message), true, true, obscure);
    if (const QString *text = std::any_cast<QString>(&value))
        co_return *text;
    co_return std::nullopt;
}

} // namespace vamlor::ui
