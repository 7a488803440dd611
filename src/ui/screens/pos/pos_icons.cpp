/*
 * Turns a key into a button icon: the key picks a colour and a path from a fixed table, svg() sets
 * them into a document, and icon() paints that onto a transparent pixmap.
 */
#include "ui/screens/pos/pos_icons.h"

#include "ui/theme/ui_scale.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

QString PosIcons::svg(const QString &key)
{
    // Built once, on the first call. An entry is the fill colour, a bar and the path data, so a
    // path must follow the first bar.
    static const QHash<QString, QString> paths{
        {u"save"_s, u"#fff|M6 2h12a1 1 0 0 1 1 1v19l-7-4-7 4V3a1 1 0 0 1 1-1z"_s},
        {u"invoice"_s, u"#333|M5 2h10l4 4v16H5zM15 2v4h4M8 10h8v1.5H8zM8 14h8v1.5H8zM8 18h5v1.5H8z"_s},
        {u"card"_s, u"#fff|M2 5h20v14H2zM2 8h20v3H2zM5 15h5v2H5z"_s},
        {u"print"_s, u"#fff|M6 2h12v6H6zM3 9h18v8h-3v5H6v-5H3zM8 14v6h8v-6z"_s},
        {u"delete"_s, u"#fff|M9 2h6v2h5v2H4V4h5zM6 8h12l-1 14H7z"_s},
        {u"barcode"_s, u"#fff|M2 4h2v16H2zM6 4h1v16H6zM9 4h3v16H9zM14 4h1v16h-1zM17 4h2v16h-2zM21 4h1v16h-1z"_s},
        {u"clear"_s, u"#fff|M3 3h18v18H3zM10 16.5l-4-4 1.4-1.4 2.6 2.6 6.6-6.6L18 8.5z"_s},
        {u"return"_s, u"#fff|M12 4a8 8 0 1 1-8 8h2.5A5.5 5.5 0 1 0 12 6.5V10L7 5.25 12 .5z"_s},
        {u"customer"_s, u"#1e88e5|M12 3a4.5 4.5 0 1 1 0 9 4.5 4.5 0 0 1 0-9zM3 21c0-4 4-7 9-7s9 3 9 7z"_s},
    };
    const QString entry = paths.value(key);
    // An unknown key gives an empty text, and icon() then returns a blank, fully transparent
    // picture.
    if (entry.isEmpty())
        return {};
    const QString fill = entry.section(u'|', 0, 0);
    const QString d = entry.section(u'|', 1);
    return u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"%1\" d=\"%2\"/></svg>"_s.arg(
        fill, d);
}

QIcon PosIcons::icon(const QString &key, int sizeUnits)
{
    QSvgRenderer renderer(svg(key).toUtf8());
    // Drawn at twice the scaled size: where px(16) is 16, the pixmap is 32 x 32.
    const int side = px(sizeUnits) * 2;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

} // namespace vamlor::ui
