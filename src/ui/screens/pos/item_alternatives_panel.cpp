/*
 * Shows what can be sold in place of an item: a status text, the alternatives as buttons and, when
 * the model offers it, a search that links the item by hand. showItem starts two loads on the
 * model, and its changed signal leads to rebuild, which redraws from the model's current state.
 * Pressing an available row hands its stock id to the addToCart callback. The manual link has its
 * own changed signal, which redraws its results alone, and its linked signal loads the
 * alternatives again, which closes the circle.
 */
#include "ui/screens/pos/item_alternatives_panel.h"

#include "core/async/detach.h"
#include "models/pos/item_alternatives.h"
#include "models/pos/item_manual_link.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ItemAlternatives;
using models::ItemManualLink;

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent, QRgb color = 0xFF555555, bool bold = false)
{
    auto *l = new KvPlainLabel(text, {}, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(p);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The kit button's look with its text wrapped to the width it is given: a
// name with its maker, strength and barcode is often wider than the panel,
// and on one line it pushed the price or "غير متوفر لديك" out of sight.
class WrappedRowButton final : public KvButton
{
public:
    // The height limits are lifted after setSmall, so that a wrapped text can make the button
    // taller than one line.
    WrappedRowButton(const QString &text, QWidget *parent) : KvButton(text, parent)
    {
        setSmall(true);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The preferred width is the kit button's own; the height then follows from wrapping the text
    // at that width.
    QSize sizeHint() const override
    {
        const int w = KvButton::sizeHint().width();
        return {w, heightForWidth(w)};
    }
    // A small minimum width lets a narrow panel squeeze the button, and the text wraps instead of
    // widening the panel.
    QSize minimumSizeHint() const override { return {px(60), px(22)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The rectangle is tall enough not to limit the lines, and its width stays at least 1 when
        // the button is narrower than its padding. With a padding of 8, a width of 100 leaves 84
        // for the text, while a width of 10 would give -6 and becomes 1.
        const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width - 2 * pad()), 100000),
                                                             Qt::AlignCenter | Qt::TextWordWrap, this->text());
        // With px(3) as 3 and px(22) as 22, a text 15 high needs 21 and gets 22, and one 34 high
        // gets 40.
        return std::max(px(22), text.height() + 2 * px(3));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one-pixel border on whole pixels, so it is neither blurred
        // nor cut at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = pxF(2);
        p.setBrush(shownFill());
        p.setPen(hasBorder() ? QPen(QColor(0xFFA0A0A0), 1) : Qt::NoPen);
        p.drawRoundedRect(hasBorder() ? box : QRectF(rect()), radius, radius);
        p.setPen(textColor());
        p.setFont(font());
        // The padding and flags must match those in heightForWidth, or the text would wrap
        // differently from what was measured and lose lines.
        p.drawText(rect().adjusted(pad(), 0, -pad(), 0), Qt::AlignCenter | Qt::TextWordWrap, text());
        if (KvFocusRing::shows(this))
            KvFocusRing::paint(p, QRectF(rect()), radius);
    }

private:
    static int pad() { return px(8); }
};

// One alternative: a row the keyboard reaches; an unavailable one is dimmed
// and does nothing.
KvButton *rowButton(const ItemAlternatives::Row &row, QWidget *parent,
                    const std::function<void(const QString &)> &add)
{
    // The first three parts are joined without a separator; the barcode is added only when there
    // is one, and the value comes last.
    QString text = row.name + row.stockQty + row.details;
    if (!row.barcode.isEmpty())
        text += u"  "_s + row.barcode;
    text += u"  —  "_s + row.value;
    auto *b = new WrappedRowButton(text, parent);
    b->setColor(KvBtnColor::ghost);
    b->setTooltipText(row.tooltip);
    if (row.available) {
        // The id is copied because the row belongs to the model's view, which can change while the
        // button is still shown.
        const QString id = row.stockId;
        b->setOnPressed([add, id] { add(id); });
    } else {
        auto *dim = new QGraphicsOpacityEffect(b);
        dim->setOpacity(0.6);
        b->setGraphicsEffect(dim);
        // With no press handler and no focus, the keyboard passes over an unavailable row.
        b->setFocusPolicy(Qt::NoFocus);
    }
    return b;
}

} // namespace

// The model is built from the member pharmacyId_, since the parameter has been moved from; the
// member must therefore be declared before model_.
ItemAlternativesPanel::ItemAlternativesPanel(js::Value pharmacyId, AddToCart addToCart,
                                             models::ItemCatalogueSource *source, QWidget *parent)
    : QWidget(parent), pharmacyId_(std::move(pharmacyId)), addToCart_(std::move(addToCart)), source_(source),
      model_(new ItemAlternatives(pharmacyId_, source, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(6), px(6), px(6), px(6));
    layout->setSpacing(px(4));
    status_ = plainLabel(QString(), this, 0xFF00695C);
    layout->addWidget(status_);
    // The holder keeps a fixed place between the status and the stretch, so content replaced later
    // lands in the same spot.
    auto *holder = new QWidget(this);
    contentLayout_ = new QVBoxLayout(holder);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(px(2));
    layout->addWidget(holder);
    layout->addStretch(1);
    connect(model_, &ItemAlternatives::changed, this, &ItemAlternativesPanel::rebuild);
}

ItemAlternativesPanel::~ItemAlternativesPanel() = default;

// Neither load is awaited. Each rebuild reads the model afresh, so it does not depend on which of
// the two finishes first.
void ItemAlternativesPanel::showItem(const js::Record &item)
{
    async::detach(model_->loadIdentity(item));
    async::detach(model_->loadAlternatives(item));
}

void ItemAlternativesPanel::rebuild()
{
    QString status = model_->linkStatus();
    if (!model_->activeIngredient().isEmpty())
        status += u"\nالمادة الفعّالة: "_s + model_->activeIngredient() + u"\nكود ATC: "_s + model_->atcCode();
    // Set before the early return below, so the status stays current even when the content is
    // kept.
    status_->setText(status);

    const ItemAlternatives::View &view = model_->view();
    // The manual link keeps its input while its view stays (typing must not
    // be reset by a change of the identity line).
    if (content_ && link_ && view.offerManualLink && link_->item() == view.linkItem)
        return;
    // Deleted later rather than at once, because a click on a result inside this content can lead
    // here through the linked signal.
    if (content_)
        content_->deleteLater();
    content_ = new QWidget(contentLayout_->parentWidget());
    contentLayout_->addWidget(content_);
    auto *l = new QVBoxLayout(content_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(px(3));
    // The rows holding this callback are descendants of the panel, so they do not outlive the
    // captured pointer. An empty addToCart_ makes a press do nothing.
    const auto add = [this](const QString &id) {
        if (addToCart_)
            addToCart_(id);
    };
    if (!view.heading.isEmpty())
        l->addWidget(plainLabel(view.heading, content_, 0xFF757575));
    for (const ItemAlternatives::Group &g : view.groups) {
        l->addSpacing(px(6));
        l->addWidget(plainLabel(g.title, content_, 0xFF222222, true));
        for (const ItemAlternatives::Row &r : g.rows)
            l->addWidget(rowButton(r, content_, add));
    }
    for (const ItemAlternatives::Row &r : view.fallback)
        l->addWidget(rowButton(r, content_, add));
    for (const QString &note : view.notes)
        l->addWidget(plainLabel(note, content_, 0xFF757575));

    // Both widgets belong to the old content. Clearing the pointers keeps rebuildLinkResults from
    // filling a widget that is about to be deleted.
    linkInput_ = nullptr;
    linkResults_ = nullptr;
    if (link_)
        link_->deleteLater();
    if (view.offerManualLink) {
        // The link's results count only while its view is the one shown.
        QPointer<QWidget> shownContent(content_);
        // Checked first, because the callback reads content_ through it. Once rebuild has put new
        // content in place the comparison fails, even while the old widget still waits for its
        // deletion.
        QPointer<ItemAlternativesPanel> self(this);
        link_ = new ItemManualLink(
            view.linkItem, [self, shownContent] { return self && shownContent && shownContent == self->content_; },
            source_, content_);
        auto *rule = new QFrame(content_);
        rule->setFrameShape(QFrame::HLine);
        l->addWidget(rule);
        l->addWidget(plainLabel(u"🔗 ربط يدوي بمادة من الشجرة (مفيد إن كان اسم الصنف مكتوبًا بأبجدية مختلفة عن اسم المادة المسجَّلة):"_s,
                                content_, 0xFF555555));
        linkInput_ = new KvInput(content_);
        linkInput_->setHint(u"اكتب اسم المادة كما هو مسجَّل في الشجرة..."_s);
        l->addWidget(linkInput_);
        linkResults_ = new QWidget(content_);
        new QVBoxLayout(linkResults_);
        linkResults_->layout()->setContentsMargins(0, 0, 0, 0);
        l->addWidget(linkResults_);
        ItemManualLink *link = link_;
        connect(linkInput_, &KvInput::textEdited, link, &ItemManualLink::setText);
        connect(linkInput_, &KvInput::submitted, link, &ItemManualLink::searchNow);
        connect(link, &ItemManualLink::changed, this, &ItemAlternativesPanel::rebuildLinkResults);
        // Linking gives the item to search with, and the reload it starts brings the new
        // alternatives in through rebuild.
        connect(link, &ItemManualLink::linked, this, [this](const js::Record &item) {
            async::detach(model_->loadAlternatives(item));
        });
    }
}

void ItemAlternativesPanel::rebuildLinkResults()
{
    if (!link_ || !linkResults_)
        return;
    QLayout *l = linkResults_->layout();
    while (QLayoutItem *item = l->takeAt(0)) {
        // A chip or row may be the one whose click led here.
        if (QWidget *w = item->widget()) {
            // Hidden at once, since deleteLater leaves the widget alive until the event loop runs
            // and it would show beside the new results.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so each is released
        // separately.
        delete item;
    }
    const ItemManualLink::Shown &shown = link_->shown();
    if (!shown.visible)
        return;
    // A message stands in place of the results, never above them.
    if (!shown.message.isEmpty()) {
        l->addWidget(plainLabel(shown.message, linkResults_, 0xFF757575));
        return;
    }
    QPointer<ItemManualLink> link = link_;
    for (const ItemManualLink::Result &r : shown.results) {
        QString text = r.name;
        if (!r.strength.isEmpty())
            text += u" ("_s + r.strength + u')';
        text += u"   ربط ↩"_s;
        auto *b = new WrappedRowButton(text, linkResults_);
        b->setColor(KvBtnColor::ghost);
        b->setTooltipText(u"اربط هذا الصنف بهذه المادة"_s);
        QPointer<ItemAlternativesPanel> self(this);
        // The result is captured by value, as the list it comes from may be replaced before the
        // click.
        b->setOnPressed([self, link, r] {
            if (!self || !link)
                return;
            // Three outcomes: a failure shows its message as an error, a success with a text shows
            // that text, and a success without one stays silent.
            const acc::OpResult<std::optional<QString>> linked = link->link(r);
            if (!linked)
                kvToast(self, linked.msg(), ToastKind::error);
            else if (linked.value())
                kvToast(self, *linked.value(), ToastKind::ok);
        });
        l->addWidget(b);
    }
}

} // namespace vamlor::ui
