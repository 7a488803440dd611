/*
 * Fills one window with the kit's widgets, brings it to a state worth looking at, saves it as a
 * PNG and then checks that no single-line text is wider than the room its widget gives it. build()
 * creates the widgets and leaves in Gallery the two the test needs afterwards; two others are
 * found again by object name and by title. The order matters: widths and clicks mean something
 * only once the window is shown and laid out, and the picture is taken only after the opened
 * section has reached its full height.
 */
#include "ui/kit/barcode_text.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_action_button.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_dashed_line.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_inline_label.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/theme/ui_scale.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Handling one event can post another, such as a layout request that leads to a repaint, so the
// queue is run several times rather than once.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lays the widgets side by side in a holder that becomes their parent; the caller's layout then
// takes over the holder. The stretch at the end soaks up spare width, so a select or button keeps
// its own size instead of being pulled across the page.
QWidget *row(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(6));
    for (QWidget *w : widgets)
        layout->addWidget(w);
    if (stretch)
        layout->addStretch(1);
    return holder;
}

QIcon tileIcon()
{
    QPixmap pixmap(px(20), px(20));
    // A new pixmap starts with undefined contents, so it is cleared before anything is drawn on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    // A pen 2 wide reaches 1 beyond the line it follows; the inset of 2 keeps the whole ring
    // inside the pixmap.
    p.drawEllipse(QRectF(pixmap.rect()).adjusted(2, 2, -2, -2));
    p.drawLine(QPointF(pixmap.width() / 2.0, 4), QPointF(pixmap.width() / 2.0, pixmap.height() - 4));
    return QIcon(pixmap);
}

// Draws a small picture in memory and returns it as a data URL, so the image widget has something
// real to decode without a file or a network.
QString pictureDataUrl()
{
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(QColor(0xFFE3F2FD));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFFD32F2F));
    p.setPen(Qt::NoPen);
    // The capsule sits in the middle of the 120 x 80 picture: 20 + 80 + 20 across and 28 + 24 + 28
    // down. A radius of 12 is half its height, which makes the ends fully round.
    p.drawRoundedRect(QRectF(20, 28, 80, 24), 12, 12);
    // The painter has to let go of the image before it is encoded below.
    p.end();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
}

// The window owns every widget placed in it; the two pointers only refer to its children and are
// good for as long as the window lives.
struct Gallery
{
    QWidget window;
    KvSuggestAnchor *anchor = nullptr;
    DrugImage *image = nullptr;
};

// Stacks the samples from top to bottom in the workspace's body. Texts mix Arabic with Latin
// letters, digits and signs, since those are the lines whose width and order are easiest to get
// wrong.
void build(Gallery &g)
{
    auto *outer = new QVBoxLayout(&g.window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new KvWorkspace;
    outer->addWidget(workspace);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(8));
    workspace->setBody(body);

    column->addWidget(row({new VamlorLogo(22.4), KvBadge::of(u("نسخة 1.2.19"), KvBadgeKind::blue)}));

    auto *save = new KvButton(u("💾 حفظ"), [] {});
    // The test looks this button up by its object name to give it the focus; change both together.
    save->setObjectName(QStringLiteral("gallerySave"));
    save->setColor(KvBtnColor::green);
    auto *cancel = new KvButton(u("إلغاء"), [] {});
    cancel->setColor(KvBtnColor::ghost);
    auto *remove = new KvButton(u("حذف الفاتورة"), [] {});
    remove->setColor(KvBtnColor::red);
    auto *search = new KvButton(u("بحث F3"), [] {});
    search->setSmall(true);
    auto *warn = new KvButton(u("تنبيه"), [] {});
    warn->setColor(KvBtnColor::yellow);
    // Made without a callback, while the other KvButtons of this row get one that does nothing.
    auto *disabled = new KvButton(u("طباعة (غير متاح)"));
    disabled->setColor(KvBtnColor::gray);
    auto *bold = new KvButton(u("دفع 1,250.00 ل.س"), [] {});
    bold->setBold(true);
    bold->setColor(KvBtnColor::teal);
    auto *deleteLine = new KvIconBtn(u("✕"), QColor(0xFFE53935));
    deleteLine->setBackground(QColor(0xFFFFEBEE));
    deleteLine->setBorderColor(QColor(0xFFE53935));
    column->addWidget(row({save, cancel, remove, search, warn, disabled, bold, deleteLine}));
    column->addWidget(row({new KvActionButton(u("بيع"), tileIcon(), KvBtnColor::green),
                           new KvActionButton(u("إرجاع"), tileIcon(), KvBtnColor::red),
                           new KvActionButton(u("الخزينة"), tileIcon(), KvBtnColor::primary)}));

    // A form inside a section.
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(px(8), px(8), px(8), px(4));
    formLayout->setSpacing(0);
    auto *name = new KvInput;
    name->setText(u("باراسيتامول 500 ملغ"));
    formLayout->addWidget(new KvFormRow(u("الاسم"), name));
    auto *price = new KvInput;
    price->setNumberFilter(true);
    price->setText(QStringLiteral("1250.50"));
    price->setBold(true);
    formLayout->addWidget(new KvFormRow(u("السعر"), price));
    formLayout->addWidget(new KvFormRow(u("الباركود"), new KvReadOnlyInput(QStringLiteral("6281000123456"))));
    auto *notes = new KvTextArea;
    notes->setHint(u("ملاحظات عن الصنف…"));
    // Two lines of opposite direction, to show both in the same text area.
    notes->setValue(u("يُحفظ بعيدًا عن الضوء\nDose: 1 tab / 8 h"));
    auto *notesRow = new KvFormRow(u("ملاحظات"), notes);
    notesRow->setTopAlign(true);
    formLayout->addWidget(notesRow);
    auto *category = new KvSelect;
    category->setOptions(
        {{QVariant(1), u("أدوية")}, {QVariant(2), u("مستلزمات طبية")}, {QVariant(3), u("تجميل")}});
    category->setCurrentValue(QVariant(2));
    // As wide as its labels need but at most 200. The labels are listed again here, so a new
    // option above has to be added to this list too.
    category->setWidth(std::min(200.0, KvSelect::naturalWidth({u("أدوية"), u("مستلزمات طبية"), u("تجميل")})));
    formLayout->addWidget(new KvFormRow(u("الفئة"), row({category})));
    auto *status = new KvNativeSelect;
    status->setTextOptions({{QString(), u("الكل")}, {QStringLiteral("low"), u("مخزون منخفض (أقل من 10)")}});
    status->setValue(QStringLiteral("low"));
    formLayout->addWidget(new KvFormRow(u("الحالة"), row({status})));
    auto *expiry = new KvDateInput;
    expiry->setValue(QStringLiteral("2026-03-07"));
    // Left without a value, to show the empty look beside a filled date.
    auto *emptyDate = new KvDateInput;
    formLayout->addWidget(
        new KvFormRow(u("الانتهاء"), row({expiry, new KvInlineLabel(u("إلى")), emptyDate})));
    auto *supplier = new KvDatalistInput;
    supplier->setOptions({u("شركة الأمل للأدوية"), u("مستودع الشفاء")});
    supplier->setHint(u("اختر المورد أو اكتب اسمه"));
    formLayout->addWidget(new KvFormRow(u("المورد"), supplier));
    auto *section = new KvSection(form, u("بيانات الصنف"));
    auto *sectionTrailing = new KvButton(u("تعديل"), [] {});
    sectionTrailing->setSmall(true);
    sectionTrailing->setColor(KvBtnColor::ghost);
    section->setTrailing(sectionTrailing);
    column->addWidget(section);

    auto *tabs = new KvMiniTabs;
    tabs->setLabels({u("الكل"), u("أدوية"), u("مستلزمات (12)")});
    tabs->setSelected(1);
    column->addWidget(tabs);

    // A search field with its suggestions open.
    auto *query = new KvInput;
    query->setHint(u("ابحث عن صنف بالاسم أو الباركود..."));
    query->setText(u("بنا"));
    // Has no suggestions yet; the test hands them over once the window is on screen.
    g.anchor = new KvSuggestAnchor(query);
    auto *field = new KvField(u("بحث سريع"), g.anchor);
    field->setWidth(320);
    auto *check = new KvCheckbox;
    check->setValue(true);
    auto *checkLabel = new KvCheckLabel(u("عرض المنتهية فقط (30 يومًا)"));
    auto *checkLabel2 = new KvCheckLabel(u("مع الكميات الصفرية"));
    checkLabel2->setValue(true);
    checkLabel2->setFontSize(13);
    column->addWidget(row({field, check, checkLabel, checkLabel2}));

    auto *stats = new KvStats;
    auto *sales =
        new KvStat(QColor(0xFF43A047), u("💰"), u("مبيعات اليوم (ل.س)"), QStringLiteral("125,000.00 ل.س"));
    auto *debt = new KvStat(QColor(0xFFFFCA28), u("⚠"), u("إجمالي الآجل (ل.س)"), QStringLiteral("-3,250.75"));
    debt->setValueColor(QColor(0xFFD32F2F));
    // The last tile has a whole sentence for its value, to show how a tile copes with far more
    // text than its neighbours.
    stats->setTiles({sales, debt,
                     new KvStat(QColor(0xFF2A75C6), u("📦"), u("عدد الأصناف"), QStringLiteral("1,284")),
                     new KvStat(QColor(0xFF26A69A), u("🧾"), u("فواتير اليوم"),
                                QStringLiteral("37 فاتورة بقيمة إجمالية 125,000.00 ل.س"))});
    column->addWidget(stats);

    column->addWidget(
        new KvAlert(KvAlertKind::warn, u("تنبيه: الكمية تتجاوز المتوفر في المخزون (المتوفر 12)")));
    column->addWidget(
        new KvAlert(KvAlertKind::info, u("آخر مزامنة: 07/03/2025 14:05 — 3 عمليات بانتظار الإرسال")));
    column->addWidget(new KvAlert(KvAlertKind::error, u("خطأ: تعذّر الاتصال بالخادم")));
    column->addWidget(new KvAlert(KvAlertKind::ok, u("تم الحفظ بنجاح")));

    column->addWidget(
        row({KvBadge::of(u("نشط"), KvBadgeKind::green), KvBadge::of(u("متوقّف"), KvBadgeKind::red),
             KvBadge::of(u("آجل 30 يوم"), KvBadgeKind::blue),
             KvBadge::of(u("ينتهي خلال 15 يوم"), KvBadgeKind::orange),
             KvBadge::of(u("مسودة"), KvBadgeKind::gray)}));
    column->addWidget(new KvDashedLine(QColor(0xFF90A4AE)));

    auto *barcode = new BarcodeText(vamlor::js::Value(QStringLiteral("6281000123456")));
    // A null value in place of a code, shown next to a real one.
    auto *noBarcode = new BarcodeText(vamlor::js::Value(nullptr));
    column->addWidget(row({new QLabel(u("الباركود:")), barcode, new QLabel(u("بدون:")), noBarcode}));
    // The code comes as a number this time, not as text. It has 13 digits, far beyond the
    // 2,147,483,647 a 32-bit integer can hold, hence qint64.
    column->addWidget(
        new ItemDetailsWithBarcode(u("فايزر · 500 ملغ · أقراص"), vamlor::js::Value(qint64(6291041500213))));

    g.image = new DrugImage;
    g.image->setBoxSize(QSizeF(160, 120));
    g.image->setImageUrl(pictureDataUrl());
    auto *missing = new DrugImage;
    missing->setBoxSize(QSizeF(160, 120));
    auto *placeholder = new QLabel(u("لا توجد صورة"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setStyleSheet(QStringLiteral("background: #eceff1; color: #607d8b;"));
    missing->setErrorWidget(placeholder);
    missing->setImageUrl(QString());
    column->addWidget(row({g.image, missing}));

    auto *closed = new KvCollapsibleSection(new QLabel(u("تفاصيل")), u("تفاصيل إضافية (مغلق)"));
    auto *openBody = new QLabel(u("الجرعة: قرص كل 8 ساعات بعد الطعام"));
    openBody->setContentsMargins(px(8), px(6), px(8), px(6));
    // The test finds this section by its title and clicks it open; the one above stays as it was
    // built.
    auto *opened = new KvCollapsibleSection(openBody, u("معلومات الجرعة"));
    opened->setHeaderColor(QColor(0xFFD32F2F));
    column->addWidget(closed);
    column->addWidget(opened);
    // Takes the height left over in the tall window, so the rows stay together at the top.
    column->addStretch(1);
}

// A wrapped label may hold text longer than its width without losing any, so the width check has
// to pass it over. Anything that is not a QLabel counts as not wrapped.
bool isWordWrapped(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && label->wordWrap();
}

// Drives the gallery as a user would, saves the picture and then measures the texts. The picture
// is saved before the measuring, so it is there to look at when a text turns out too wide.
TEST(KitGallery, RendersRightToLeftWithoutClippedLabels)
{
    Gallery g;
    build(g);
    g.window.resize(px(1100), px(1900));
    g.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.window));
    settle();
    KvCollapsibleSection *opening = nullptr;
    // Both collapsible sections are found here; the title tells which one to open.
    for (auto *collapsible : g.window.findChildren<KvCollapsibleSection *>()) {
        if (collapsible->title() == u("معلومات الجرعة"))
            opening = collapsible;
    }
    ASSERT_NE(opening, nullptr);
    // Aims 4 below the top edge, where the header is. Without a position QTest would click the
    // widget's centre.
    QTest::mouseClick(opening, Qt::LeftButton, {}, QPoint(opening->width() / 2, 4));
    QList<QWidget *> rows;
    for (const char *text : {"بنادول 500 ملغ", "بنادول إكسترا", "بنادول نايت (غير متوفر)"})
        rows << new KvSuggestItem(u(text));
    g.anchor->setItems(rows);
    // The section opens over time, and the wait keeps the event loop running so that it can. A
    // picture taken before the fraction reaches 1.0 would show it half open.
    ASSERT_TRUE(QTest::qWaitFor([opening] { return opening->openFraction() == 1.0; }, 5000));
    settle();

    // One button as a keyboard user reaches it, to show the focus ring.
    if (auto *save = g.window.findChild<KvButton *>(QStringLiteral("gallerySave")))
        save->setFocus(Qt::TabFocusReason);
    settle();

    // Lies under the directory the test is run from. mkpath also succeeds when the folder is
    // already there.
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("kit_gallery.png"));
    ASSERT_TRUE(g.window.grab().save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;

    EXPECT_EQ(g.image->state(), DrugImage::State::shown);

    // Gathers every text that is too wide instead of stopping at the first, so one run names them
    // all.
    QStringList clipped;
    for (QWidget *w : g.window.findChildren<QWidget *>()) {
        // A hidden widget may never have been laid out, so its width says nothing.
        if (!w->isVisible() || isWordWrapped(w))
            continue;
        // Stays empty for a widget of none of the four kinds below, which is then skipped. A new
        // kit widget that paints its own text needs a branch here to be checked.
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            text = button->text();
        else if (const auto *badge = qobject_cast<const KvBadge *>(w))
            text = badge->text();
        else if (const auto *barcode = qobject_cast<const BarcodeText *>(w))
            text = barcode->shownText();
        if (text.isEmpty())
            continue;
        // The width of the text on one line in the widget's own font, set against the space inside
        // its margins. A text needing 130 in a space of 120 is listed as "text (130 > 120)"; one
        // needing exactly 120 passes.
        const int needed = w->fontMetrics().horizontalAdvance(text);
        if (needed > w->contentsRect().width())
            clipped << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(w->contentsRect().width());
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral("; ")).toStdString();
}

} // namespace
