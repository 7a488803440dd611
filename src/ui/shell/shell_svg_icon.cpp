/*
 * Holds the toolbar drawings as SVG strings and paints one of them in a square widget. The
 * constructor splits the SVG in two: textsOf() reads the text elements into SvgText records, and
 * what remains after they are removed goes to a QSvgRenderer. paintEvent() then draws the shapes
 * first and the texts over them, both scaled from the same 32-unit box. An SVG from svgFor() fits
 * this scheme; other input needs the same view box and the same plain form of text element.
 */
#include "ui/shell/shell_svg_icon.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextLayout>

namespace vamlor::ui {
namespace {

QString svg(const char *body)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">") + QString::fromUtf8(body)
           + QStringLiteral("</svg>");
}

// The table is built once, on the first call, and shared afterwards. Attributes of a text element
// have to stand in double quotes, because textsOf() reads no others: with single quotes, x and y
// would fall back to 0 and the letter would land in the top left corner. The shapes go to the SVG
// renderer and may use either kind of quote.
const QHash<QString, QString> &icons()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("pos"), svg("<rect x='4' y='3' width='24' height='26' rx='5' fill='#43a047'/>"
                                    "<rect x='8' y='18' width='16' height='7' rx='2' fill='#fff' opacity='.85'/>"
                                    "<text x=\"16\" y=\"14\" font-size=\"10\" fill=\"#fff\" font-weight=\"700\" "
                                    "text-anchor=\"middle\">ل</text>")},
        {QStringLiteral("sales"), svg("<circle cx='16' cy='16' r='12' fill='#1e88e5'/><text x=\"16\" y=\"21\" "
                                      "font-size=\"14\" fill=\"#fff\" font-weight=\"700\" text-anchor=\"middle\">ل</text>")},
        {QStringLiteral("purchases"), svg("<circle cx='16' cy='16' r='12' fill='#1976d2'/>"
                                          "<path d='M9 16h12M17 11l5 5-5 5' stroke='#fff' stroke-width='2.5' "
                                          "fill='none' stroke-linecap='round'/>")},
        {QStringLiteral("returns"), svg("<path d='M6 11h17l-4-4M26 21H9l4 4' stroke='#f57c00' stroke-width='3' "
                                        "fill='none' stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("stock"), svg("<path d='M16 4l12 6v12l-12 6-12-6V10z' fill='#5c6bc0'/>"
                                      "<path d='M4 10l12 6 12-6M16 16v12' stroke='#fff' stroke-width='1.5' fill='none'/>")},
        {QStringLiteral("ledger"), svg("<rect x='6' y='3' width='20' height='26' fill='#fff' stroke='#455a64' stroke-width='1.5'/>"
                                       "<path d='M10 10h12' stroke='#e53935' stroke-width='2'/>"
                                       "<path d='M10 15h12M10 20h12M10 25h8' stroke='#90a4ae' stroke-width='1.5'/>")},
        {QStringLiteral("customers"), svg("<circle cx='12' cy='11' r='5' fill='#1e88e5'/><path d='M3 27c0-6 4-9 9-9s9 3 9 9z' fill='#1e88e5'/>"
                                          "<circle cx='22' cy='12' r='4' fill='#42a5f5'/><path d='M18 27c0-5 2-8 5-8s6 3 6 8z' fill='#42a5f5'/>")},
        {QStringLiteral("suppliers"), svg("<rect x='2' y='9' width='18' height='13' fill='#1976d2'/><path d='M20 13h6l4 5v4H20z' fill='#1976d2'/>"
                                          "<circle cx='8' cy='24' r='3' fill='#263238'/><circle cx='24' cy='24' r='3' fill='#263238'/>")},
        {QStringLiteral("till"), svg("<rect x='4' y='12' width='24' height='16' rx='2' fill='#00897b'/>"
                                     "<rect x='8' y='4' width='16' height='7' fill='#fff' stroke='#00897b'/>"
                                     "<rect x='13' y='19' width='6' height='4' fill='#fff'/>")},
        {QStringLiteral("expense"), svg("<circle cx='16' cy='16' r='12' fill='#e53935'/><text x=\"16\" y=\"21\" "
                                        "font-size=\"16\" fill=\"#fff\" font-weight=\"700\" text-anchor=\"middle\">−</text>")},
        {QStringLiteral("reports"), svg("<rect x='5' y='3' width='22' height='26' fill='#fff' stroke='#90a4ae' stroke-width='1.5'/>"
                                        "<rect x='8' y='18' width='3' height='8' fill='#43a047'/><rect x='13' y='13' width='3' height='13' fill='#1e88e5'/>"
                                        "<rect x='18' y='15' width='3' height='11' fill='#fb8c00'/><rect x='23' y='10' width='2' height='16' fill='#e53935'/>")},
        {QStringLiteral("users"), svg("<circle cx='16' cy='10' r='6' fill='#5c6bc0'/><path d='M5 29c0-7 5-11 11-11s11 4 11 11z' fill='#5c6bc0'/>")},
        {QStringLiteral("settings"), svg("<g stroke='#455a64' stroke-width='3'><path d='M16 3v26M3 16h26M7 7l18 18M25 7L7 25'/></g>"
                                         "<circle cx='16' cy='16' r='8' fill='#455a64'/><circle cx='16' cy='16' r='4' fill='#fff'/>")},
        {QStringLiteral("search"), svg("<circle cx='13' cy='13' r='8' fill='none' stroke='#1e88e5' stroke-width='3'/>"
                                       "<path d='M19 19l8 8' stroke='#1e88e5' stroke-width='4' stroke-linecap='round'/>")},
        {QStringLiteral("pill"), svg("<g transform='rotate(30 16 16)'><path d='M10 10a6 6 0 0 1 12 0v6H10z' fill='#e53935'/>"
                                     "<path d='M10 16h12v6a6 6 0 0 1-12 0z' fill='#fff' stroke='#e53935'/></g>")},
        {QStringLiteral("warehouse"), svg("<path d='M3 14L16 4l13 10v15H3z' fill='#8d6e63'/><rect x='12' y='19' width='8' height='10' fill='#5d4037'/>")},
        {QStringLiteral("onduty"), svg("<circle cx='16' cy='16' r='12' fill='#e53935'/><path d='M16 9v14M9 16h14' stroke='#fff' stroke-width='4'/>")},
        {QStringLiteral("apps"), svg("<rect x='4' y='4' width='11' height='11' fill='#1e88e5'/><rect x='17' y='4' width='11' height='11' fill='#43a047'/>"
                                     "<rect x='4' y='17' width='11' height='11' fill='#fb8c00'/><rect x='17' y='17' width='11' height='11' fill='#e53935'/>")},
        {QStringLiteral("market"), svg("<path d='M3 6h4l3 14h16l3-10H9' fill='#43a047' stroke='#43a047' stroke-width='2'/>"
                                       "<circle cx='12' cy='25' r='2.5' fill='#757575'/><circle cx='24' cy='25' r='2.5' fill='#757575'/>")},
        {QStringLiteral("cart"), svg("<path d='M3 6h4l3 14h16l3-10H9' fill='none' stroke='#1e88e5' stroke-width='2.5'/>"
                                     "<circle cx='12' cy='25' r='2.5' fill='#1e88e5'/><circle cx='24' cy='25' r='2.5' fill='#1e88e5'/>")},
        {QStringLiteral("orders"), svg("<rect x='6' y='3' width='20' height='26' fill='#fff' stroke='#90a4ae' stroke-width='1.5'/>"
                                       "<path d='M10 10h12' stroke='#43a047' stroke-width='2'/><path d='M10 16h12M10 22h9' stroke='#90a4ae' stroke-width='1.5'/>")},
        {QStringLiteral("sell"), svg("<rect x='2' y='8' width='28' height='17' rx='5' fill='#ff9800'/><text x=\"16\" y=\"20\" "
                                     "font-size=\"9\" fill=\"#fff\" font-weight=\"700\" text-anchor=\"middle\">للبيع</text>")},
        {QStringLiteral("note"), svg("<rect x='5' y='4' width='19' height='24' fill='#fff' stroke='#78909c' stroke-width='1.5'/>"
                                     "<path d='M9 11h11M9 16h11M9 21h7' stroke='#78909c' stroke-width='1.5'/>"
                                     "<path d='M27 12l-8 12-3 1 1-3 8-12z' fill='#fb8c00'/>")},
        {QStringLiteral("logout"), svg("<rect x='4' y='3' width='15' height='26' fill='#78909c'/><circle cx='15' cy='16' r='1.5' fill='#fff'/>"
                                       "<path d='M18 16h11M25 12l4 4-4 4' stroke='#e53935' stroke-width='3' fill='none' stroke-linecap='round'/>")},
        {QStringLiteral("gift"), svg("<rect x='5' y='14' width='22' height='15' fill='#e53935'/><rect x='3' y='9' width='26' height='6' fill='#fb8c00'/>"
                                     "<path d='M16 9v20' stroke='#fff' stroke-width='3'/>")},
    };
    return table;
}

// Reads a numeric attribute, giving the fallback when it is absent or is not a plain number: "14"
// gives 14, while "14px" fails to parse and gives the fallback.
double numberOr(const QHash<QString, QString> &attrs, const QString &name, double fallback)
{
    bool ok = false;
    const double v = attrs.value(name).toDouble(&ok);
    return attrs.contains(name) && ok ? v : fallback;
}

} // namespace

ShellSvgIcon::ShellSvgIcon(const QString &svgText, double size, QWidget *parent) : QWidget(parent)
{
    // The texts are read from the full SVG; the removal below works on a copy.
    texts_ = textsOf(svgText);
    // The renderer draws the shapes only; the texts are ours.
    static const QRegularExpression textElement(QStringLiteral("<text[^>]*>[^<]*</text>"));
    QString shapes = svgText;
    // If the text elements stayed in, the renderer could draw them as well and each letter would
    // appear twice. The pattern accepts the same elements as the one in textsOf(), so change both
    // together; an element with nested tags matches neither.
    shapes.remove(textElement);
    // The widget is the renderer's parent and deletes it.
    renderer_ = new QSvgRenderer(shapes.toUtf8(), this);
    setFixedSize(px(size), px(size));
    // Mouse events pass through to the widget beneath, so a button that holds the icon still gets
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ShellSvgIcon::~ShellSvgIcon() = default;

QString ShellSvgIcon::svgFor(const QString &iconKey)
{
    // An unknown key draws the note icon.
    static const QString fallbackKey = QStringLiteral("note");
    // The "note" entry must stay in the table: without it an unknown key would yield an empty
    // string and a blank icon.
    return icons().value(iconKey, icons().value(fallbackKey));
}

QStringList ShellSvgIcon::iconKeys()
{
    // The keys come from a QHash, so their order is arbitrary; sort them where order matters.
    return icons().keys();
}

// Turns a fill value into a colour by building eight hex digits, alpha first: "#43a047" becomes
// "FF43a047" and parses to 0xFF43A047.
QColor ShellSvgIcon::colorOf(const std::optional<QString> &fill)
{
    if (!fill || *fill == u"#fff" || *fill == u"white")
        return QColor(Qt::white);
    QString hex = *fill;
    if (const qsizetype hash = hex.indexOf(u'#'); hash >= 0)
        hex.remove(hash, 1);
    // The short form repeats each digit: "#f80" becomes "ff8800".
    if (hex.size() == 3) {
        QString doubled;
        for (const QChar c : hex)
            doubled += QString(2, c);
        hex = doubled;
    }
    bool ok = false;
    const quint32 argb = QString(QStringLiteral("FF") + hex).toUInt(&ok, 16);
    // A colour name such as "red" ends up here too: doubled to "rreedd", it is not a hex number
    // and gives black.
    return ok ? QColor::fromRgba(argb) : QColor::fromRgba(0xFF000000);
}

// Finds the text elements in document order, which is also the order they are painted in. An
// attribute that is missing takes a default: position 0, size 16, white, normal weight.
QList<ShellSvgIcon::SvgText> ShellSvgIcon::textsOf(const QString &svgText)
{
    static const QRegularExpression element(QStringLiteral("<text([^>]*)>([^<]*)</text>"));
    // The hyphen in the name class lets "font-size" and "font-weight" match as whole names.
    static const QRegularExpression attribute(QStringLiteral("([\\w-]+)=\"([^\"]*)\""));
    QList<SvgText> out;
    for (auto it = element.globalMatch(svgText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QHash<QString, QString> attrs;
        for (auto a = attribute.globalMatch(m.captured(1)); a.hasNext();) {
            const QRegularExpressionMatch am = a.next();
            attrs.insert(am.captured(1), am.captured(2));
        }
        SvgText t;
        t.text = m.captured(2);
        t.x = numberOr(attrs, QStringLiteral("x"), 0);
        t.y = numberOr(attrs, QStringLiteral("y"), 0);
        t.fontSize = numberOr(attrs, QStringLiteral("font-size"), 16);
        const auto fill = attrs.constFind(QStringLiteral("fill"));
        t.color = colorOf(fill != attrs.cend() ? std::optional<QString>(*fill) : std::nullopt);
        const QString weight = attrs.value(QStringLiteral("font-weight"));
        // Just these two spellings count as bold; "600" or "bolder" draws at normal weight.
        t.bold = weight == u"700" || weight == u"bold";
        out.append(t);
    }
    return out;
}

void ShellSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, QRectF(rect()));
    // The widget is square, so one factor serves both axes. At 64 pixels the scale is 2, and the
    // "sales" letter with x 16, y 21 and size 14 gets a 28-pixel font, its centre at 32 and its
    // baseline at 42.
    const double scale = width() / 32.0;
    for (const SvgText &t : std::as_const(texts_)) {
        QFont font = appFont(0);
        // QFont accepts pixel sizes above zero only, so a very small icon still gets 1.
        font.setPixelSize(qMax(1, qRound(t.fontSize * scale)));
        font.setWeight(t.bold ? QFont::Bold : QFont::Normal);
        QTextLayout layout(t.text, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const double w = line.naturalTextWidth();
        painter.setPen(t.color);
        // draw() places the top left of the layout, while the SVG gives the centre and the
        // baseline. Half the natural width and the line's own x are taken off horizontally, and
        // the ascent vertically: a text 12 pixels wide centred at 32 starts at 26.
        line.draw(&painter, QPointF(t.x * scale - w / 2 - line.x(), t.y * scale - line.ascent()));
    }
}

} // namespace vamlor::ui
