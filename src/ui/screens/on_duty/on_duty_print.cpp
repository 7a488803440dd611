/*
 * Draws the on-duty roster for paper and for phone stories. The poster is a list of print blocks:
 * posterBlocks() measures its top and bottom parts, puts the spare height between them, and
 * PrintLayout turns the result into PDF bytes or a print job. The story is painted by hand:
 * paintStoryPage() draws each page from odStoryPages() in fixed 1080 x 1920 coordinates, on an
 * image or on a PDF page alike. The PNG bytes are made from those images, so the story's outputs
 * share one drawing routine.
 */
#include "ui/screens/on_duty/on_duty_print.h"

#include "core/js/js_values.h"
#include "models/on_duty/on_duty_entry_view.h"
#include "models/on_duty/on_duty_story.h"
#include "ui/print/print_context.h"
#include "ui/print/print_job.h"
#include "ui/print/print_sink.h"
#include "ui/print/print_fonts.h"
#include "ui/print/print_layout.h"
#include "ui/print/qr_image.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextOption>

#include <algorithm>
#include <stdexcept>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::OdStoryPage;

namespace {

constexpr QRgb kPrintGreen = 0xFF2E7D32;
constexpr QRgb kPrintGrey = 0xFF616161;

// ---- the poster -----------------------------------------------------------

PageFormat posterFormat()
{
    // Lengths are in points: 595.28 x 841.89 is A4 in portrait, and the margins are converted from
    // millimetres.
    PageFormat f = PageFormat::a4(0);
    f.width = 595.28;
    f.height = 841.89;
    f.marginLeft = f.marginRight = PageFormat::mm(14);
    f.marginTop = f.marginBottom = PageFormat::mm(18);
    return f;
}

// The blocks of the poster's text are all made here, so they are all centred; black is the colour
// unless another is given.
PrintText line(const QString &text, double size, bool bold, QRgb color = 0xFF000000)
{
    PrintText t;
    t.text = text;
    t.size = size;
    t.bold = bold;
    t.color = color;
    t.align = PrintAlign::center;
    return t;
}

// The QR code, 11 cm, in a box with 12 of white around it, a 3.5 green
// border and rounded corners; drawn at 4 pixels a point.
QImage posterQrBox(const QString &url)
{
    // About 311.8 points for the code, plus 31 for the white and the border on both sides, gives a
    // side of 342.8 points, or 1371 pixels at this scale.
    constexpr double qr = PageFormat::mm(110);
    constexpr double pad = 12, border = 3.5, scale = 4;
    const double side = qr + 2 * (pad + border);
    // Opaque, on the page's white: the page is white around it anyway.
    QImage image(int(side * scale), int(side * scale), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the corners outside the rounded box are never
    // painted over.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing is in points; the painter turns them into pixels.
    p.scale(scale, scale);
    p.setPen(QPen(QColor::fromRgba(kPrintGreen), border));
    p.setBrush(Qt::white);
    // The pen is centred on the outline, so the rectangle is set in by half the border: the stroke
    // then runs from 0 to 3.5 and is not cut at the image's edge.
    p.drawRoundedRect(QRectF(border / 2, border / 2, side - border, side - border), 16, 16);
    // Smoothing would blur the edges between the black and white squares, which a camera has to
    // tell apart.
    p.setRenderHint(QPainter::Antialiasing, false);
    paintQr(p, qrImage(url), QRectF(border + pad, border + pad, qr, qr));
    return image;
}

// Lays the blocks out on a roll as wide as the page and reads back how tall it became. The roll's
// height includes the margins, so they are taken off to leave the height of the blocks alone.
double blocksHeight(const PageFormat &format, const PrintTheme &theme, const QList<PrintBlock> &blocks)
{
    PageFormat roll = format;
    // A height of 0 stands for a roll that grows with its content, not for a page of no height.
    roll.height = 0;
    // Measured with a picture's room in its place: only the heights count.
    QList<PrintBlock> measured;
    for (const PrintBlock &b : blocks) {
        if (const auto *image = std::get_if<PrintImage>(&b))
            measured << PrintSpace{image->height + image->marginTop + image->marginBottom};
        else
            measured << b;
    }
    const PrintLayout layout(roll, theme, measured);
    return layout.pageSize().height() - format.marginTop - format.marginBottom;
}

// Builds the poster from the top down, then the lines that belong at the foot, and joins the two
// with a space sized to push the foot to the bottom of the page. The context must hold the same
// format and theme as the final layout, or the measured heights will not match the printed ones.
QList<PrintBlock> posterBlocks(const OnDutyPoster &poster, const PrintContext &context)
{
    QList<PrintBlock> top;
    top << line(u"الصيدليات المناوبة الآن"_s, 46, true) << PrintSpace{8};
    top << line(u"في "_s + poster.cityName + (poster.area.isEmpty() ? QString() : u" — "_s + poster.area), 24, true,
                kPrintGreen);
    top << PrintSpace{22};
    const QImage box = posterQrBox(poster.url);
    // The same sum as the side in posterQrBox(), in points. The two must change together, or the
    // picture is scaled and the code no longer prints at 11 cm.
    const double side = PageFormat::mm(110) + 2 * (12 + 3.5);
    top << PrintImage{box, side, side, PrintAlign::center, 0, 0};
    top << PrintSpace{18} << line(u"امسح الرمز بكاميرا هاتفك"_s, 26, true) << PrintSpace{8};
    top << line(u"تعرض الصفحة دائمًا الصيدليات المناوبة لهذه الليلة وعناوينها، من نشرة المناوبة الرسمية — تُحدَّث كل أسبوع."_s,
                15, false, kPrintGrey);
    top << PrintSpace{6};
    PrintText address = line(models::odShownAddress(poster.url), 13, false, kPrintGrey);
    // An address inside right-to-left text would otherwise have its slashes and dots reordered.
    address.leftToRight = true;
    top << address;

    QList<PrintBlock> bottom;
    // Without a name the line is left out altogether, and the space above the brand grows by its
    // height.
    if (!poster.name.isEmpty())
        bottom << line(poster.name, 22, true);
    bottom << line(u"VAMLOR"_s, 12, false, kPrintGrey);

    // The flexible space: what the page leaves between the two, less a point
    // so rounding never pushes the brand onto a second page.
    const double used = blocksHeight(context.format, context.theme, top) + blocksHeight(context.format, context.theme, bottom);
    // With 740 points of content height and 600 used, the gap is 139. When the texts wrap to more
    // than the page holds, the gap is 0 and not negative.
    QList<PrintBlock> blocks = top;
    blocks << PrintSpace{std::max(0.0, context.format.contentHeight() - used - 1)};
    blocks += bottom;
    return blocks;
}

// ---- the story ------------------------------------------------------------

constexpr double kWidth = 1080, kHeight = 1920;
constexpr QRgb kStoryDarkGreen = 0xFF0B3D20, kStoryGreen = 0xFF2E7D32, kGold = 0xFFFFD54F, kPale = 0xFFC8E6C9;

// Sizes are in pixels, not points, so a text takes the same room whatever the resolution of the
// device. A fraction of a size is dropped.
QFont font(const PrintTheme &theme, double size, bool bold)
{
    QFont f = bold ? theme.bold : theme.base;
    f.setPixelSize(int(size));
    return f;
}

// One line of text in the box; right to left unless said otherwise, cut with
// an ellipsis when it does not fit.
void text(QPainter &p, const QRectF &box, const QString &value, const QFont &f, QRgb color, Qt::Alignment align,
          bool leftToRight = false)
{
    p.setFont(f);
    p.setPen(QColor::fromRgba(color));
    const QFontMetricsF m(f);
    // Right means right: in right-to-left text Qt would mirror it otherwise.
    QTextOption option(align | Qt::AlignAbsolute);
    option.setTextDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(box, m.elidedText(value, Qt::ElideRight, box.width()), option);
}

// Used both to size the boxes and to step down the page, so the two cannot drift apart.
double lineHeight(const QFont &f) { return QFontMetricsF(f).height(); }

struct PillLook
{
    QRgb fill, ink;
};

// A duty type other than the two named gets the pale green look, so a new type still draws a
// readable pill. The screen's card() picks the same colours in its own style strings; change them
// together.
PillLook pillLook(const QString &dutyType)
{
    if (dutyType == u"h24")
        return {0xFF2E7D32, 0xFFFFFFFF};
    if (dutyType == u"until_morning")
        return {0xFFEDE7F6, 0xFF6A1B9A};
    return {0xFFE8F5E9, 0xFF1B5E20};
}

// Paints one page from top to bottom. A running y carries the position through the heading, the
// panel of entries and the QR row, so a taller panel moves what follows it down, while the brand
// at the foot is placed from the bottom edge. The painter must work in units of 1080 x 1920; both
// callers prepare their device for that. The QR image is handed in because it is the same on every
// page.
void paintStoryPage(QPainter &p, const OnDutyStory &story, const OdStoryPage &page, const PrintTheme &theme,
                    const QImage &qr)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(0, 0, 0, kHeight);
    gradient.setColorAt(0, QColor::fromRgba(kStoryDarkGreen));
    gradient.setColorAt(1, QColor::fromRgba(kStoryGreen));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), gradient);

    const double left = 50, right = kWidth - 50, width = right - left;
    double y = 70;
    // Draws one centred line over the full width and moves y below it, so the order of the calls
    // is the order on the page.
    const auto row = [&](const QString &value, double size, bool bold, QRgb color, bool ltr = false) {
        const QFont f = font(theme, size, bold);
        const double h = lineHeight(f);
        text(p, QRectF(left, y, width, h), value, f, color, Qt::AlignCenter, ltr);
        y += h;
    };
    row(u"الصيدليات المناوبة"_s, 64, true, 0xFFFFFFFF);
    const models::OnDutyView &view = story.view;
    // The dash belongs to the title and goes with it when the title is empty.
    row(view.cityName() + (story.title.isEmpty() ? QString() : u" — "_s + story.title), 40, true, kGold);
    y += 6;
    row(u"من "_s + models::odDm(view.rosterText(u"starts_on"_s)) + u" إلى "_s
            + models::odDm(view.rosterText(u"ends_on"_s)) + u" · "_s
            + models::odTime12(view.rosterText(u"start_time"_s)) + u" حتى "_s
            + models::odTime12(view.rosterText(u"end_time"_s)),
        32, false, kPale);
    y += 26;

    // The white panel of the entries.
    const QRectF panel(left, y, width, page.panelHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(panel, 28, 28);
    const QRectF inner = panel.adjusted(40, 15, -40, -15);
    // An empty page still has its panel; the message is centred in it and the loop below does
    // nothing.
    if (page.entries.isEmpty()) {
        text(p, inner, u"لا توجد صيدليات في هذه المنطقة"_s, font(theme, 34, false), 0xFF9E9E9E, Qt::AlignCenter);
    }
    double ry = inner.top();
    for (const js::Record &e : page.entries) {
        const models::OnDutyEntryView fields(e);
        const QRectF r(inner.left(), ry, inner.width(), models::kOdStoryRow);
        // The separator lies in the last 2 units of the row itself, so it adds nothing to the
        // row's height.
        p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), QColor::fromRgba(0xFFE8F0EA));
        // The pill at the row's end (the left).
        const QString label = view.dutyLabel(e);
        const QFont pillFont = font(theme, 26, true);
        const QFontMetricsF pm(pillFont);
        // The label gets 18 of room on each side and 6 above and below. As the box is always wider
        // than its label, text() has no need to cut it.
        const QSizeF pill(pm.horizontalAdvance(label) + 36, pm.height() + 12);
        const QRectF pillBox(r.left(), r.center().y() - pill.height() / 2, pill.width(), pill.height());
        const PillLook look = pillLook(fields.dutyType());
        // text() leaves its colour in the pen, so the outline has to be switched off again for
        // every pill.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(look.fill));
        p.drawRoundedRect(pillBox, 22, 22);
        text(p, pillBox, label, pillFont, look.ink, Qt::AlignCenter);
        // The name over the address at its start (the right).
        const QFont nameFont = font(theme, 36, true), addressFont = font(theme, 28, false);
        const double textHeight = lineHeight(nameFont) + lineHeight(addressFont);
        // The names get what the pill leaves. In a row from 90 to 990 with a pill 200 wide, the
        // pill ends at 290, and the names run from 306 to 990, 684 wide. A longer label therefore
        // shortens the name, which text() then cuts.
        const QRectF names(pillBox.right() + 16, r.center().y() - textHeight / 2, r.right() - pillBox.right() - 16,
                           textHeight);
        text(p, QRectF(names.left(), names.top(), names.width(), lineHeight(nameFont)),
             fields.name(), nameFont, 0xFF212121, Qt::AlignRight | Qt::AlignVCenter);
        text(p, QRectF(names.left(), names.top() + lineHeight(nameFont), names.width(), lineHeight(addressFont)),
             fields.address(), addressFont, kPrintGrey, Qt::AlignRight | Qt::AlignVCenter);
        ry += models::kOdStoryRow;
    }
    y = panel.bottom() + 40;

    // The QR code at the row's end (the left), the call to scan at its start.
    const double qrBox = 276 + 2 * 12;
    const QRectF box(left, y, qrBox, qrBox);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(box);
    // Off for the code only, to keep its squares sharp, and on again for what follows.
    p.setRenderHint(QPainter::Antialiasing, false);
    paintQr(p, qr, box.adjusted(12, 12, -12, -12));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF column(box.right() + 30, y, right - box.right() - 30, qrBox);
    double cy = column.top();
    // The counterpart of row for the column beside the code: it aligns right and moves its own cy,
    // leaving y alone.
    const auto columnLine = [&](const QString &value, double size, bool bold, QRgb color, bool ltr) {
        const QFont f = font(theme, size, bold);
        text(p, QRectF(column.left(), cy, column.width(), lineHeight(f)), value, f, color,
             Qt::AlignRight | Qt::AlignVCenter, ltr);
        cy += lineHeight(f);
    };
    columnLine(u"امسح الرمز لمعرفة"_s, 40, true, 0xFFFFFFFF, false);
    columnLine(u"المناوبين الآن"_s, 40, true, 0xFFFFFFFF, false);
    cy += 10;
    columnLine(models::odShownAddress(story.url), 26, false, kPale, true);
    if (!page.counter.isEmpty())
        columnLine(page.counter, 26, false, kPale, true);

    const QFont brand = font(theme, 30, true);
    // Measured from the bottom edge: the line ends 40 above it, however much the page holds.
    text(p, QRectF(left, kHeight - 40 - lineHeight(brand), width, lineHeight(brand)), u"VAMLOR"_s, brand,
         0xFFFFFFFF, Qt::AlignCenter, true);
}

} // namespace

// Uses the same format and blocks as printOnDutyPoster(), so the file and the printed sheet agree.
QByteArray onDutyPosterPdf(const OnDutyPoster &poster)
{
    const PrintTheme theme = PrintFonts::theme();
    const PageFormat format = posterFormat();
    const PrintLayout layout(format, theme, posterBlocks(poster, PrintContext{format, theme}));
    return layout.toPdf(kOnDutyPosterTitle);
}

// Takes the poster by value, so the coroutine keeps its own copy and the caller's may go while the
// print sink is awaited.
QCoro::Task<> printOnDutyPoster(OnDutyPoster poster)
{
    const PrintTheme theme = PrintFonts::theme();
    const PageFormat format = posterFormat();
    auto pages = std::make_shared<const PrintLayout>(format, theme, posterBlocks(poster, PrintContext{format, theme}));
    // The job carries the PDF bytes and the layout itself; the layout is shared, so it lives as
    // long as the job needs it.
    PrintJob job{kOnDutyPosterTitle, pages->toPdf(kOnDutyPosterTitle), pages};
    co_await PrintSink::instance().print(std::move(job));
}

// Draws each page on an image of its own, in page order. The theme is the one stored in the story
// and is not fetched here, since makeStory() has this run on a pool thread.
QList<QImage> onDutyStoryImages(const OnDutyStory &story)
{
    const PrintTheme &theme = story.theme;
    const QImage qr = qrImage(story.url);
    QList<QImage> images;
    for (const OdStoryPage &page : models::odStoryPages(story.entries)) {
        QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72 dots per inch: a point a pixel
        image.setDotsPerMeterY(2835);
        image.fill(Qt::white);
        QPainter p(&image);
        paintStoryPage(p, story, page, theme, qr);
        // Painting ends before the image is put in the list, so the list does not take it from
        // under an active painter.
        p.end();
        images << image;
    }
    return images;
}

QByteArray onDutyStoryPdf(const OnDutyStory &story)
{
    const PrintTheme &theme = story.theme;
    const QImage qr = qrImage(story.url);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit of the painter is one point, so the coordinates of
    // paintStoryPage() fill the page exactly as they fill the image.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(kWidth, kHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(u"الصيدليات المناوبة"_s);
    QPainter p(&writer);
    const QList<OdStoryPage> pages = models::odStoryPages(story.entries);
    // The writer starts with its first page open, so a new one is asked for only between pages:
    // three pages need two calls.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        paintStoryPage(p, story, pages[i], theme, qr);
    }
    // Ending the painter writes the closing part of the PDF; the bytes are not complete before
    // that.
    p.end();
    return bytes;
}

// Fails as a whole: when one page cannot be encoded the exception leaves the function and no
// partial list is returned.
QList<QByteArray> onDutyStoryPngs(const OnDutyStory &story)
{
    QList<QByteArray> out;
    for (const QImage &image : onDutyStoryImages(story)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw std::runtime_error("the story image could not be encoded");
        out << png;
    }
    return out;
}

} // namespace vamlor::ui
