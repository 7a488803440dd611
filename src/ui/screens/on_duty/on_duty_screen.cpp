/*
 * Shows the on-duty roster of a city and offers it as story images, a link, the bulletin's
 * pictures and a door poster. The constructor builds the fixed parts once; after that the controls
 * only pass what the user does to the model, and the model's changed signal brings everything back
 * through render(). That method shows or hides the parts and rebuilds the top, the chips and the
 * cards from the model's state. Longer work runs as coroutines, which hold a QPointer to the
 * screen because it may be closed while they wait.
 */
#include "ui/screens/on_duty/on_duty_screen.h"

#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/files/downloads.h"
#include "core/js/js_values.h"
#include "models/on_duty/on_duty_entry_view.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/platform/url_launcher.h"
#include "ui/screens/on_duty/od_bulletin_image.h"
#include "ui/screens/on_duty/on_duty_print.h"
#include "ui/theme/ui_scale.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using models::OnDutyModel;
using models::ToastKind;

namespace {

constexpr QRgb kGreen = 0xFF2E7D32, kDarkGreen = 0xFF1B5E20, kGrey = 0xFF757575, kAmber = 0xFFB26A00;

// Takes a widget off the page now and deletes it once the event that led
// here has finished (the button being tapped may be among them).
void retire(QWidget *w)
{
    w->hide();
    // With no parent the widget is out of reach at once for cards(), chip() and showAllToggle(),
    // which search the children, even though its deletion is still to come.
    w->setParent(nullptr);
    w->deleteLater();
}

// Empties a layout to any depth. takeAt() hands the item over, so it has to be deleted here, but
// deleting it does not delete its widget, which retire() takes care of. Widgets in a nested layout
// belong to the box and not to that layout, so the inner one is emptied before it goes. A stretch
// is neither widget nor layout and is simply deleted: the row of the show-all button holds two of
// them around the button.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            retire(w);
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// The box needs a layout already. That layout stays in place, so the render methods can cast it
// and fill it again.
void clear(QWidget *box) { clearLayout(box->layout()); }

QLabel *label(const QString &text, QWidget *parent, double size, QRgb color, bool bold = false)
{
    return kvWrappedLabel(text, parent, size, QColor::fromRgba(color), bold);
}

struct Look
{
    QRgb fill, ink;
};

// The switch has no default, so a compiler can warn when a tone is added; none, and a value
// outside the list, end in grey.
Look toneLook(OnDutyModel::Tone tone)
{
    switch (tone) {
    case OnDutyModel::Tone::on: return {0xFFE8F5E9, kGreen};
    case OnDutyModel::Tone::late: return {0xFFFFF3E0, kAmber};
    case OnDutyModel::Tone::before: return {0xFFE3F2FD, 0xFF1565C0};
    case OnDutyModel::Tone::none: break;
    }
    return {0xFFF1F1F1, kGrey};
}

// Gives the form a style sheet reads, without the alpha: 0xFF2E7D32 becomes #2e7d32.
QString rgb(QRgb c) { return QColor::fromRgba(c).name(); }

} // namespace

// Builds the widgets, connects the model, renders once and only then starts loading, so that no
// change of the model is missed. With start false the screen is complete but the model's setup is
// not begun from here.
OnDutyScreen::OnDutyScreen(std::optional<auth::Pharmacy> pharmacy, bool start, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacy))
{
    const auto [workspace, body, v] = kvPageBody(this);
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    // Room for the first glyph of a line set against the frame (the title's moon, a letter's overhang).
    column_->setContentsMargins(px(6), 0, px(6), 0);
    column_->setSpacing(px(8));
    auto *section = new KvSection(inner, u"🌙 الصيدليات المناوبة"_s, body);
    auto *refresh = new KvButton(u"🔄 تحديث"_s, [this] { async::detach(model_.load()); }, section);
    refresh->setColor(KvBtnColor::blue);
    refresh->setSmall(true);
    section->setTrailing(refresh);
    v->addWidget(section);
    v->addStretch();

    loading_ = new KvPlainLabel(QString(), QString(), inner);
    loading_->setAlignment(Qt::AlignCenter);
    column_->addWidget(loading_);
    top_ = new QWidget(inner);
    new QVBoxLayout(top_);
    top_->layout()->setContentsMargins(0, 0, 0, 0);
    top_->layout()->setSpacing(px(6));
    column_->addWidget(top_);

    controls_ = new QWidget(inner);
    auto *controls = new KvFlowLayout(controls_);
    controls->setItemSpacing(px(8));
    city_ = new KvNativeSelect(controls_);
    city_->setObjectName(u"onDutyCity"_s);
    connect(city_, &KvNativeSelect::pickedText, this, [this](const QString &slug) {
        async::detach(model_.setCity(slug));
    });
    controls->addWidget(city_);
    search_ = new KvInput(controls_);
    search_->setObjectName(u"onDutySearch"_s);
    search_->setHint(u"🔍 ابحث باسم الصيدلية أو الشارع أو الحي"_s);
    search_->setFixedWidth(px(320));
    // textEdited is emitted for the user's typing only, not for text set by code, so the value
    // render() puts in the field does not come back to the model as a new search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &t) { model_.setSearch(t); });
    controls->addWidget(search_);
    column_->addWidget(controls_);

    chips_ = new QWidget(inner);
    auto *chips = new KvFlowLayout(chips_);
    chips->setItemSpacing(px(6));
    chips->setLineSpacing(px(6));
    column_->addWidget(chips_);
    hint_ = label(u"اختر منطقة أو أكثر لعرض صيدلياتها فقط"_s, inner, 12, kGrey);
    column_->addWidget(hint_);

    actions_ = new QWidget(inner);
    auto *actions = new KvFlowLayout(actions_);
    actions->setItemSpacing(px(8));
    // Makes one button of the action row. Only the story button's pointer is kept, because
    // render() changes its text and state later.
    auto button = [this, actions](const QString &text, KvBtnColor color, std::function<void()> run) {
        auto *b = new KvButton(text, std::move(run), actions_);
        b->setColor(color);
        actions->addWidget(b);
        return b;
    };
    story_ = button(u"📲 صورة حالة واتساب"_s, KvBtnColor::green, [this] { async::detach(makeStory()); });
    button(u"💬 إرسال بواتساب"_s, KvBtnColor::ghost, [this] { open(model_.shareLink()); });
    button(u"📄 النشرة الرسمية"_s, KvBtnColor::ghost, [this] { openImages(); });
    button(u"🖨 ملصق الباب (QR)"_s, KvBtnColor::ghost, [this] { async::detach(printPoster()); });
    button(u"🌐 الصفحة العامة"_s, KvBtnColor::ghost, [this] { open(model_.url()); });
    column_->addWidget(actions_);

    cards_ = new QWidget(inner);
    new QVBoxLayout(cards_);
    cards_->layout()->setContentsMargins(0, 0, 0, 0);
    cards_->layout()->setSpacing(px(8));
    column_->addWidget(cards_);

    workspace->setBody(body);
    connect(&model_, &OnDutyModel::changed, this, [this] { render(); });
    // Nothing is loaded yet; this first pass hides the empty parts and shows the loading line.
    render();
    if (start)
        async::detach(model_.setup());
}

// Brings the page in line with the model and can be called at any time. There are three states:
// without a view only the loading or error line shows; with a view but no roster, the top and,
// where the model allows it, the city choice; with both, everything. hasRoster implies hasView, so
// the parts below may rely on the view once they are reached.
void OnDutyScreen::render()
{
    const bool hasView = model_.view().has_value();
    const bool hasRoster = hasView && model_.view()->roster().has_value();
    loading_->setVisible(!hasView);
    if (!hasView) {
        loading_->setText(model_.loadingText());
        kvSetLabelLook(loading_, 14, QColor::fromRgba(model_.error() ? 0xFFD32F2F : kGrey));
    }
    top_->setVisible(hasView);
    controls_->setVisible(hasView);
    city_->setVisible(model_.citySelectShown());
    search_->setVisible(hasRoster);
    if (model_.citySelectShown()) {
        // The options go in first, so that the slug set next is among them.
        city_->setTextOptions(model_.cityOptions());
        city_->setValue(model_.slug());
    }
    // Written only when it differs: setting the text while the user types would move the cursor to
    // the end.
    if (search_->text() != model_.search())
        search_->setValue(model_.search());
    chips_->setVisible(hasRoster);
    hint_->setVisible(hasRoster && model_.chosen().isEmpty());
    actions_->setVisible(hasRoster);
    cards_->setVisible(hasRoster);
    // Follows the busy flag that makeStory() holds while it draws and saves, which also blocks a
    // second tap.
    story_->setText(model_.busy() ? u"⏳ جارٍ الإنشاء…"_s : u"📲 صورة حالة واتساب"_s);
    story_->setEnabled(!model_.busy());
    // The parts below dereference the view, so they must not run without one.
    if (!hasView)
        return;
    renderTop();
    if (!hasRoster)
        return;
    renderChips();
    renderCards();
}

// Rebuilds the top on every render. It also runs for a view without a roster, since render() calls
// it before testing for one. The notes, the bulletin line and the notice about the user's own
// pharmacy are added only when there is something to say, so no empty boxes are left on the page.
void OnDutyScreen::renderTop()
{
    clear(top_);
    auto *v = static_cast<QVBoxLayout *>(top_->layout());
    v->addWidget(label(model_.headline(), top_, 20, 0xFF212121, true));
    if (const std::optional<QString> line = model_.bulletinLine())
        v->addWidget(label(*line, top_, 12, kGrey));
    const QString notes = model_.view()->rosterText(u"notes"_s);
    if (!notes.isEmpty()) {
        auto *box = new KvPlainLabel(notes, u"background:#E8F5E9; border-radius:8px; padding:6px;"_s, top_);
        box->setObjectName(u"onDutyNotes"_s);
        v->addWidget(box);
    }
    const OnDutyModel::Status status = model_.status();
    const Look look = toneLook(status.tone);
    // The look fills the two places in the style: Tone::late, for one, gives a background of
    // #fff3e0 with text in #b26a00.
    auto *statusBox = new KvPlainLabel(u"● "_s + status.text,
                                       u"background:%1; color:%2; border-radius:8px; padding:8px; font-weight:bold;"_s
                                           .arg(rgb(look.fill), rgb(look.ink)),
                                       top_);
    statusBox->setObjectName(u"onDutyStatus"_s);
    v->addWidget(statusBox);
    if (const std::optional<QString> mine = model_.mineNotice()) {
        auto *notice = new KvPlainLabel(
            *mine, u"background:#FFF8E1; color:#8D5A00; border:1px solid #FFB300; border-radius:8px; padding:8px; font-weight:bold;"_s,
            top_);
        notice->setObjectName(u"onDutyMine"_s);
        v->addWidget(notice);
    }
}

void OnDutyScreen::renderChips()
{
    // Chips are rebuilt only when what they show changes: a tap must not
    // delete the button that is being tapped.
    QStringList shown{model_.slug()};
    const QStringList areas = model_.view()->areas();
    // The bar keeps the two lists apart: areas A and B with none chosen give A, B, bar, while area
    // A with B chosen gives A, bar, B. Without it both would look the same and the chips would not
    // be rebuilt.
    shown << areas << u"|"_s << model_.chosen();
    // Joined with a control character that is not expected in a name, so two short names cannot
    // read as one long name.
    const QString signature = shown.join(QChar(0x1F));
    if (signature == chipsShown_)
        return;
    chipsShown_ = signature;
    // The cast relies on the constructor having given chips_ a KvFlowLayout.
    auto *flow = static_cast<KvFlowLayout *>(chips_->layout());
    clear(chips_);
    const auto chip = [this, flow](const QString &text, const QString &area, bool selected) {
        auto *b = new QPushButton(text, chips_);
        b->setObjectName(u"onDutyChip"_s);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(selected ? u"QPushButton{background:#2E7D32; color:white; font-weight:bold; border:1px solid #2E7D32; border-radius:14px; padding:4px 12px;}"_s
                                  : u"QPushButton{background:white; color:#263238; border:1px solid #CFD8DC; border-radius:14px; padding:4px 12px;}"_s);
        b->setProperty("selected", selected);
        // The area is captured by value, as the list it comes from is gone when the chip is
        // tapped.
        connect(b, &QPushButton::clicked, this, [this, area] { model_.toggleArea(area); });
        flow->addWidget(b);
    };
    // The chip for all areas passes an empty area and is the selected one while none is chosen.
    chip(u"كل المناطق"_s, QString(), model_.chosen().isEmpty());
    for (const QString &a : areas)
        chip(a, a, model_.isSelected(a));
}

// Rebuilds the cards on every render: the pinned ones first, then each group with its header, and
// last the button that switches between all and fewer, when the model has a label for it. Unlike
// the chips there is no check for a change, so each change of the model, a typed letter of the
// search included, makes new cards.
void OnDutyScreen::renderCards()
{
    clear(cards_);
    auto *v = static_cast<QVBoxLayout *>(cards_->layout());
    // Wraps cards in a flow box of their own. card() returns a frame without a parent, and adding
    // it to the layout gives it one.
    const auto flowOf = [this](const QList<Record> &entries, bool pinned) {
        auto *box = new QWidget(cards_);
        auto *flow = new KvFlowLayout(box);
        flow->setItemSpacing(px(8));
        flow->setLineSpacing(px(8));
        for (const Record &e : entries)
            flow->addWidget(card(e, pinned));
        return box;
    };
    const QList<Record> pinned = model_.view()->pinned();
    if (!pinned.isEmpty())
        v->addWidget(flowOf(pinned, true));
    const QList<OnDutyModel::ShownGroup> groups = model_.shownGroups();
    for (const OnDutyModel::ShownGroup &g : groups) {
        auto *header = new QWidget(cards_);
        auto *h = new QHBoxLayout(header);
        h->setContentsMargins(0, px(4), 0, 0);
        h->addWidget(label(g.title, header, 15, kDarkGreen, true), 1);
        h->addWidget(label(g.count, header, 12, kGrey));
        v->addWidget(header);
        // A group without cards keeps its header and says so beneath it, which is different from
        // having no groups at all.
        if (g.cards.isEmpty())
            v->addWidget(label(u"لا توجد صيدليات مفتوحة الآن هنا"_s, cards_, 12, kGrey));
        else
            v->addWidget(flowOf(g.cards, false));
    }
    // Looks at the groups only, so this line can stand below pinned cards.
    if (groups.isEmpty()) {
        QLabel *none = label(u"لا توجد نتائج"_s, cards_, 14, kGrey);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
    }
    if (const std::optional<QString> toggle = model_.toggleLabel()) {
        auto *b = new KvButton(*toggle, [this] { model_.flipShowAll(); }, cards_);
        b->setObjectName(u"onDutyShowAll"_s);
        b->setColor(KvBtnColor::ghost);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(b);
        row->addStretch();
        v->addLayout(row);
    }
}

// Builds the card of one entry; the caller takes it over by adding it to a layout. It dereferences
// the model's view, so it may only be called while there is one, as renderCards() is.
QWidget *OnDutyScreen::card(const Record &entry, bool pinned)
{
    const models::OnDutyView &view = *model_.view();
    const bool mine = model_.isMine(entry);
    auto *frame = new QFrame;
    frame->setObjectName(u"onDutyCard"_s);
    frame->setFixedWidth(px(300));
    // The user's own pharmacy wins over pinned: an entry that is both gets the amber look.
    const QString look = mine ? u"background:#FFF8E1; border:2px solid #FFB300;"_s
                         : pinned ? u"background:#E8F5E9; border:1px solid #43A047;"_s
                                  : u"background:white; border:1px solid #E0E0E0;"_s;
    // The rule names the object because a QLabel is a QFrame too: a rule for QFrame alone would
    // put the border and background around every label in the card.
    frame->setStyleSheet(u"QFrame#onDutyCard{"_s + look + u" border-radius:10px;}"_s);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(px(10), px(8), px(10), px(8));
    v->setSpacing(px(4));

    const models::OnDutyEntryView fields(entry);
    const QString name = fields.name();
    frame->setAccessibleName(name);
    auto *first = new QHBoxLayout;
    first->addWidget(label(name + (mine ? u" ⭐"_s : QString()), frame, 14, 0xFF212121, true), 1);
    const QString type = fields.dutyType();
    // The same three looks as pillLook() gives the story images, with the last one for any other
    // type.
    const QString pill = type == u"h24"             ? u"background:#2E7D32; color:white;"_s
                         : type == u"until_morning" ? u"background:#EDE7F6; color:#6A1B9A;"_s
                                                    : u"background:#E8F5E9; color:#1B5E20;"_s;
    auto *duty = new KvPlainLabel(view.dutyLabel(entry), pill + u" border-radius:9px; padding:2px 8px; font-weight:bold;"_s,
                                  frame);
    duty->setObjectName(u"onDutyPill"_s);
    first->addWidget(duty);
    v->addLayout(first);
    const QString address = fields.address();
    if (!address.isEmpty())
        v->addWidget(label(u"📍 "_s + address, frame, 12, kGrey));
    auto *last = new QHBoxLayout;
    // The entry is copied into the handler, since the list it was read from does not outlive the
    // render.
    auto *directions = new KvButton(u"🗺 الاتجاهات"_s, [this, entry] { open(model_.mapLink(entry)); }, frame);
    directions->setColor(KvBtnColor::ghost);
    directions->setSmall(true);
    last->addWidget(directions);
    const QString phone = fields.phone();
    if (!phone.isEmpty()) {
        QLabel *p = label(u"📞 "_s + phone, frame, 13, kGreen, true);
        // Lets the number be marked with the mouse and copied.
        p->setTextInteractionFlags(Qt::TextSelectableByMouse);
        last->addWidget(p);
    }
    last->addStretch();
    v->addLayout(last);
    if (view.isClosed(entry)) {
        // The effect covers the frame with all it contains, so a closed pharmacy fades as a whole
        // at 55 percent. The buttons still work. The frame owns the effect.
        auto *fade = new QGraphicsOpacityEffect(frame);
        fade->setOpacity(0.55);
        frame->setGraphicsEffect(fade);
    }
    return frame;
}

// Searches at every depth, since the cards sit inside flow boxes and not directly under cards_.
// The pointers last only until the next render, which replaces the cards.
QList<QWidget *> OnDutyScreen::cards() const
{
    QList<QWidget *> out;
    for (QFrame *f : cards_->findChildren<QFrame *>(u"onDutyCard"_s))
        out << f;
    return out;
}

// Finds a chip by its exact text and gives null when there is none. The pointer is good only until
// the chips are rebuilt.
QPushButton *OnDutyScreen::chip(const QString &text) const
{
    for (QPushButton *b : chips_->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Null when the last render had no label for the button.
QAbstractButton *OnDutyScreen::showAllToggle() const
{
    return cards_->findChild<QAbstractButton *>(u"onDutyShowAll"_s);
}

// Strict parsing leaves a malformed link as an invalid URL instead of correcting it into another
// address. A launcher that reports failure is answered with a message.
void OnDutyScreen::open(const QString &link)
{
    if (!UrlLauncher::instance().openUrl(QUrl(link, QUrl::StrictMode)))
        kvToast(this, u"تعذّر فتح الرابط"_s, ToastKind::error);
}

// Opens a dialog with the bulletin's pictures, each of which loads on its own, so a page that
// fails shows its line of text while the others still appear.
void OnDutyScreen::openImages()
{
    if (!model_.view())
        return;
    const QStringList images = model_.view()->images();
    // The addresses are held by value, so the dialog does not depend on the view, which may be
    // replaced while it is open.
    auto body = [images](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        if (images.isEmpty())
            v->addWidget(new KvPlainLabel(u"لا توجد صور"_s));
        for (const QString &url : images)
            v->addWidget(new OdBulletinImage(url, px(780), box));
        Q_UNUSED(dialog);
        return box;
    };
    // The dialog's answer is not needed, so a small coroutine waits for it and drops it. It takes
    // the task as a parameter, which moves the task into its own frame and keeps it alive until
    // the dialog closes.
    async::detach([](QCoro::Task<std::optional<bool>> t) -> QCoro::Task<> { co_await t; }(
        kvModal<bool>(this, body, u"📄 نشرة المناوبة الرسمية"_s, QColor::fromRgba(kGreen), 820)));
}

// Draws the story on the pool, saves its pages to the downloads one after another, then reports
// and opens their folder. It gives up early when work is already running, when there is no view,
// or when the model has a reason to refuse, which is shown. These returns come before the busy
// flag is set, so they leave nothing to undo.
QCoro::Task<> OnDutyScreen::makeStory()
{
    if (model_.busy() || !model_.view())
        co_return;
    if (const std::optional<QString> refusal = model_.storyRefusal()) {
        kvToast(this, *refusal, ToastKind::info);
        co_return;
    }
    // After each co_await the screen may be gone, so this and model_ are touched only behind a
    // test of the pointer.
    QPointer<OnDutyScreen> self = this;
    model_.setBusy(true);
    try {
        // A copy of all the drawing needs, made on the interface thread together with its theme.
        // The pool works on that copy and never on the model.
        const OnDutyStory story{model_.storyEntries(), model_.storyTitle(), model_.url(), *model_.view()};
        // Drawn on the pool; the work and its future are named (see the
        // model's load).
        auto work = [story] { return onDutyStoryPngs(story); };
        QFuture<QList<QByteArray>> drawing = async::offThread(std::move(work));
        const QList<QByteArray> pngs = co_await drawing;
        QString last;
        // File numbers start at 1, so the first page is saved under storyFileName(1). The loop
        // uses nothing of the screen: once drawn, the pages are saved even if it has been closed.
        // The last path is enough to find the folder afterwards.
        for (qsizetype i = 0; i < pngs.size(); ++i) {
            auto saving = files::saveDownload(OnDutyModel::storyFileName(int(i) + 1), pngs[i]);
            last = co_await saving;
        }
        if (self) {
            kvToast(this, OnDutyModel::storySavedText(int(pngs.size())), ToastKind::ok);
            // The images are saved whether a file manager opens or not: a
            // folder that does not open is said apart, with where to look.
            const QString folder = QFileInfo(last).absolutePath();
            if (!UrlLauncher::instance().openUrl(QUrl::fromLocalFile(folder)))
                kvToast(this, OnDutyModel::folderNotOpenedText(QDir::toNativeSeparators(folder)), ToastKind::error);
        }
    } catch (const std::exception &e) {
        if (self)
            kvToast(this, u"تعذّر إنشاء الصورة: "_s + QString::fromUtf8(e.what()), ToastKind::error);
    }
    // Stands after the catch, so the flag is cleared after success and after an exception alike;
    // otherwise the button would stay disabled.
    if (self)
        model_.setBusy(false);
}

// Asks for the area and the name in a dialog, then prints the poster with the answers. The dialog
// writes into two shared strings, which this coroutine reads once the dialog has closed and its
// fields are no longer needed.
QCoro::Task<> OnDutyScreen::printPoster()
{
    if (!model_.view())
        co_return;
    QPointer<OnDutyScreen> self = this;
    QStringList areas = model_.view()->areas();
    // Shared between the dialog's handlers and this coroutine, so neither depends on how long the
    // other lives. They start from the model's suggestions, which stand if the user changes
    // nothing.
    auto area = std::make_shared<QString>(model_.posterArea());
    auto name = std::make_shared<QString>(model_.posterName());
    auto body = [areas, area, name](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->addWidget(kvWrappedLabel(u"يُطبع مرة واحدة ويبقى صالحًا كل أسبوع: الرمز يفتح دائمًا المناوبين الحاليين."_s, box,
                                    12, QColor::fromRgba(kGrey)));
        auto *select = new KvNativeSelect(box);
        select->setObjectName(u"posterArea"_s);
        // The first option has an empty value, which means the whole city both here and when the
        // address is built.
        QList<QPair<QString, QString>> options{{QString(), u"كل المناطق"_s}};
        for (const QString &a : areas)
            options.append({a, a});
        select->setTextOptions(options);
        select->setValue(*area);
        select->setExpand(true);
        // The box is the context, so the connection ends with the dialog.
        QObject::connect(select, &KvNativeSelect::pickedText, box, [area](const QString &a) { *area = a; });
        v->addWidget(kvCaptioned(u"منطقة صيدليتك (تفتح الصفحة عليها أولًا)"_s, select, box));
        auto *input = new KvInput(box);
        input->setObjectName(u"posterName"_s);
        input->setValue(*name);
        // Connected after the first value is set. textChanged reports every change, by code or by
        // hand, so the string holds what the field shows.
        QObject::connect(input, &QLineEdit::textChanged, box, [name](const QString &t) { *name = t; });
        v->addWidget(kvCaptioned(u"الاسم أسفل الملصق"_s, input, box));
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *cancel = new KvButton(u"إلغاء"_s, [dialog] { dialog->closeWith(false); }, box);
        cancel->setColor(KvBtnColor::gray);
        auto *print = new KvButton(u"طباعة الملصق"_s, [dialog] { dialog->closeWith(true); }, box);
        print->setColor(KvBtnColor::green);
        row->addWidget(cancel);
        row->addWidget(print);
        v->addLayout(row);
        return box;
    };
    // Tasks are named before they are awaited (see the model's load).
    auto dialog = kvModal<bool>(this, body, u"🖨 ملصق الباب — رمز QR لصفحة المناوبة"_s, QColor::fromRgba(kGreen), 420);
    const std::optional<bool> accepted = co_await dialog;
    // A dialog closed without an answer counts as cancelled, and nothing is printed for a screen
    // that has gone.
    if (!self || !accepted.value_or(false))
        co_return;
    try {
        // No area gives an empty list and so the address without a choice of area; otherwise the
        // one picked is passed, and the QR code carries it.
        const QString url = model_.url(area->isEmpty() ? QStringList() : QStringList{*area});
        // A name of spaces alone is trimmed to nothing, and posterBlocks() then leaves its line
        // out.
        OnDutyPoster poster{*area, model_.view()->cityName(), name->trimmed(), url};
        auto printing = printOnDutyPoster(std::move(poster));
        co_await printing;
    } catch (const std::exception &e) {
        // Printing is awaited too, so the screen is tested again before a message is shown on it.
        if (self)
            kvToast(this, u"تعذّرت الطباعة: "_s + QString::fromUtf8(e.what()), ToastKind::error);
    }
}

} // namespace vamlor::ui
