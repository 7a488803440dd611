/*
 * Puts an about panel over the window and finishes its coroutine once that overlay has closed. The
 * inner widget keeps plain state fields and redraws two areas from them: showUpdate() reads the
 * found release, the message and the checking flag, showContact() reads the error, the loaded flag
 * and the contact record. Two coroutines, one for the contact rows and one for the update check,
 * change those fields and then call the matching redraw. Each holds the widget by QPointer, so
 * closing the dialog during a request ends the coroutine without touching a deleted widget.
 */
#include "ui/shell/about_dialog.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/update/app_updater.h"
#include "models/shell/contact_rows.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/shell/update_prompt.h"
#include "ui/theme/ui_scale.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

// Makes a wrapping label. The format is fixed to plain text, so markup inside a server value shows
// as typed characters instead of being rendered.
QLabel *text(const QString &value, double size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    label->setWordWrap(true);
    QPalette pal = label->palette();
    // fromRgba() keeps the alpha byte, so callers must pass it: 0xFF222222 is opaque, while
    // 0x00222222 would be invisible.
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

// A link value: plain text in link colour; a click opens the link built by
// the contact rules, never the server's text itself.
class LinkLabel : public QLabel
{
public:
    LinkLabel(const QString &value, QUrl link, QWidget *parent) : QLabel(value, parent), link_(std::move(link))
    {
        setTextFormat(Qt::PlainText);
        setFont(appFont(14));
        // With a left-to-right direction Qt does not mirror the alignment, so AlignRight below
        // means the real right edge, where the right-to-left rows begin.
        setLayoutDirection(Qt::LeftToRight);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setStyleSheet(QStringLiteral("QLabel{color:#1565c0;}"));
        setCursor(Qt::PointingHandCursor);
    }
    const QUrl &link() const { return link_; }

protected:
    // The opener is looked up at the click, not when the label is built, so a replacement
    // installed later still applies to labels already shown.
    void mouseReleaseEvent(QMouseEvent *) override { aboutLinkOpener()(link_); }

private:
    QUrl link_;
};

class AboutContent : public QWidget
{
public:
    // Builds every fixed part before the first redraw: showUpdate() writes to check_ and
    // updateRow_, and showContact() fills contact_, so all three must exist by then.
    explicit AboutContent(KvDialogOverlay *dialog) : QWidget(dialog), dialog_(dialog)
    {
        setFixedWidth(px(380));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // A label takes its paragraph direction from the first letter; the
        // right-to-left mark keeps the Latin name at the start (the right),
        // the title aligned with the lines below.
        column->addWidget(text(QStringLiteral("\u200FVAMLOR — نظام إدارة الصيدلية"), 18, QFont::ExtraBold, 0xFF222222, this));
        const update::AppUpdater &updater = update::AppUpdater::instance();
        column->addWidget(text(QStringLiteral("الإصدار ") + updater.currentVersion(), 14, QFont::Normal, 0xFF666666, this));
        column->addSpacing(px(6));
        updateArea_ = new QWidget(this);
        updateRow_ = new QHBoxLayout(updateArea_);
        updateRow_->setContentsMargins(0, 0, 0, 0);
        column->addWidget(updateArea_);
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(px(22));
        divider->setStyleSheet(QStringLiteral("color:#dddddd;"));
        column->addWidget(divider);
        contact_ = new QVBoxLayout;
        contact_->setSpacing(px(4));
        column->addLayout(contact_);
        column->addSpacing(px(16));
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        check_ = new KvButton(QStringLiteral("🔄 التحقق من التحديثات"), this);
        check_->setColor(KvBtnColor::ghost);
        check_->setSmall(true);
        check_->setOnPressed([this] { async::detach(checkUpdate(QPointer<AboutContent>(this))); });
        auto *close = new KvButton(QStringLiteral("إغلاق"), [dialog] { dialog->dismiss(); }, this);
        close->setColor(KvBtnColor::gray);
        close->setSmall(true);
        actions->addWidget(check_);
        actions->addSpacing(px(6));
        actions->addWidget(close);
        column->addLayout(actions);
        // A release the updater already holds is offered at once, without a press on the check
        // button.
        release_ = updater.available();
        showUpdate();
        showContact();
        // The waiting line is already drawn at this point; the request replaces it when it ends.
        async::detach(loadContact(QPointer<AboutContent>(this)));
    }

private:
    // Static, with the widget passed as a QPointer, because the dialog may close while the reply
    // is awaited. Success and failure both end in showContact(). error_ is never cleared, so after
    // a failure the rows are requested again only by opening the dialog anew.
    static QCoro::Task<> loadContact(QPointer<AboutContent> self)
    {
        try {
            const js::Record reply = co_await api::MaterialsApi::instance().contactInfo();
            if (!self)
                co_return;
            // Still inside the try: an exception while reading the reply shows the same error line
            // as a failed request.
            self->contactRecord_ = models::ContactRows::contactOf(js::Value(reply));
            self->loaded_ = true;
        } catch (...) {
            if (!self)
                co_return;
            self->error_ = QStringLiteral("تعذّر تحميل معلومات الاتصال — تحقّق من الاتصال بالإنترنت");
        }
        self->showContact();
    }

    // Runs from a press on the button, so self is alive up to the co_await and has to be tested
    // after it. A failed check leaves release_ as it was; a successful one overwrites it, also
    // with nothing, which withdraws an earlier offer.
    static QCoro::Task<> checkUpdate(QPointer<AboutContent> self)
    {
        self->checking_ = true;
        self->message_.reset();
        self->showUpdate();
        std::optional<update::DesktopRelease> found;
        // Carries the failure out of the catch block, so that one test of self covers both
        // outcomes.
        bool failed = false;
        try {
            found = co_await update::AppUpdater::instance().check(true);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            self->message_ = QStringLiteral("تعذّر التحقق من التحديثات — تحقّق من الاتصال بالإنترنت");
        } else {
            self->release_ = found;
            if (!found)
                self->message_ = QStringLiteral("✅ أنت تستخدم أحدث إصدار");
        }
        self->checking_ = false;
        self->showUpdate();
    }

    // Empties a layout, going into nested ones such as the label and value rows of the contacts.
    // takeAt() hands the item to the caller, and deleting a widget's item does not delete the
    // widget, so both are disposed of here.
    void clear(QLayout *layout)
    {
        while (layout->count() > 0) {
            QLayoutItem *it = layout->takeAt(0);
            if (QWidget *w = it->widget()) {
                // deleteLater() waits for the event loop; without hiding, the old widget would
                // stay visible among the new ones until then.
                w->hide();
                w->deleteLater();
            }
            if (QLayout *l = it->layout())
                clear(l);
            delete it;
        }
    }

    // Redraws the update row from the state. A known release wins over message_, and with neither
    // the row stays empty.
    void showUpdate()
    {
        clear(updateRow_);
        if (release_) {
            updateRow_->addWidget(text(QStringLiteral("⬆ يتوفر الإصدار ") + release_->version, 14, QFont::Bold,
                                       0xFFE65100, updateArea_),
                                  1);
            // Copied for the button's handler, since a later check may replace release_ while the
            // button is still there.
            const update::DesktopRelease release = *release_;
            auto *now = new KvButton(QStringLiteral("تحديث الآن"), updateArea_);
            now->setColor(KvBtnColor::green);
            now->setSmall(true);
            now->setOnPressed([this, release] { async::detach(runDesktopUpdate(this, release)); });
            updateRow_->addWidget(now);
        } else if (message_) {
            updateRow_->addWidget(text(*message_, 14, QFont::Normal, 0xFF666666, updateArea_), 1);
        }
        check_->setText(checking_ ? QStringLiteral("جارٍ التحقق…") : QStringLiteral("🔄 التحقق من التحديثات"));
        // No handler while a check runs, so a second press cannot start another one beside it.
        check_->setOnPressed(checking_ ? std::function<void()>()
                                       : [this] { async::detach(checkUpdate(QPointer<AboutContent>(this))); });
        adjustSize();
    }

    // Redraws the contact area, testing the error first, then the wait, then an empty list. The
    // rows are worked out only once a record has arrived.
    void showContact()
    {
        clear(contact_);
        const auto grey = [this](const QString &t) { contact_->addWidget(text(t, 14, QFont::Normal, 0xFF999999, this)); };
        if (error_) {
            grey(*error_);
        } else if (!loaded_) {
            grey(QStringLiteral("جارٍ تحميل معلومات الاتصال…"));
        } else if (const QList<models::ContactRow> rows = models::ContactRows::rows(contactRecord_); rows.isEmpty()) {
            grey(QStringLiteral("لم تُضف معلومات الاتصال بعد"));
        } else {
            contact_->addWidget(text(QStringLiteral("للتواصل والدعم الفني"), 14, QFont::Bold, 0xFF222222, this));
            for (const models::ContactRow &row : rows) {
                auto *line = new QHBoxLayout;
                line->addWidget(text(row.label + QStringLiteral(": "), 14, QFont::Normal, 0xFF666666, this), 0,
                                Qt::AlignTop);
                // Only a row for which the contact rules built a link is clickable; the others can
                // be selected with the mouse for copying.
                if (row.link) {
                    line->addWidget(new LinkLabel(row.value, *row.link, this), 1);
                } else {
                    QLabel *value = text(row.value, 14, QFont::Normal, 0xFF222222, this);
                    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
                    line->addWidget(value, 1);
                }
                contact_->addLayout(line);
            }
        }
        adjustSize();
    }

    KvDialogOverlay *dialog_;
    QWidget *updateArea_ = nullptr;
    QHBoxLayout *updateRow_ = nullptr;
    QVBoxLayout *contact_ = nullptr;
    KvButton *check_ = nullptr;
    std::optional<update::DesktopRelease> release_;
    std::optional<QString> message_;
    std::optional<QString> error_;
    // Holds a reply only once loaded_ is true.
    js::Record contactRecord_;
    bool loaded_ = false;
    bool checking_ = false;
};

} // namespace

// Returns a reference to a single static, so assigning through it changes the opener for the whole
// process.
std::function<void(const QUrl &)> &aboutLinkOpener()
{
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

// Completes at once on a null context. Otherwise the overlay is laid on the context's top-level
// window, not just on the context itself.
QCoro::Task<> showAboutDialogVamlor(QWidget *context)
{
    if (!context)
        co_return;
    // Black with alpha 0x8C, 140 of 255, so the window behind stays visible at a little under half
    // strength.
    auto *dialog = new KvDialogOverlay(context->window(), QColor::fromRgba(0x8C000000));
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("aboutDialog"));
    panel->setStyleSheet(QStringLiteral("#aboutDialog{background:white;border-radius:6px;}"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(px(24), px(20), px(24), px(16));
    // Created with the dialog as parent, which its close button needs, then moved into the panel
    // that frames it.
    auto *content = new AboutContent(dialog);
    content->setParent(panel);
    column->addWidget(content);
    KvDialogOverlay::Limits limits;
    // The content's fixed 380 units plus the panel's left and right margins of 24 each.
    limits.maxWidth = px(380) + px(48);
    limits.edgeGapX = px(20);
    limits.edgeGapY = px(20);
    limits.maxHeightShare = 0.9;
    dialog->setPanel(panel, limits);
    dialog->followLayoutOf(content);
    dialog->open();
    co_await dialog->closed();
}

} // namespace vamlor::ui
