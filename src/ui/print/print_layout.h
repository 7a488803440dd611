#pragma once

#include "ui/print/page_format.h"
#include "ui/print/print_block.h"
#include "ui/print/print_theme.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <vector>

class QPainter;

namespace vamlor::ui {

// A document's blocks flowed onto pages, measured once. The same pages are
// drawn into the PDF and onto a printer, so both show the same breaks.
// Coordinates are PDF points from the top-left corner of the page.
class PrintLayout
{
public:
    PrintLayout(const PageFormat &format, const PrintTheme &theme, const QList<PrintBlock> &blocks);
    ~PrintLayout();
    PrintLayout(const PrintLayout &) = delete;
    PrintLayout &operator=(const PrintLayout &) = delete;

    int pageCount() const;
    // The format's page; a roll's page is as tall as its content.
    QSizeF pageSize() const;
    // Draws one page (0-based) with a painter whose unit is the point.
    void paintPage(QPainter &painter, int page) const;
    // The whole document as PDF, fonts embedded, with the title as its title.
    QByteArray toPdf(const QString &title) const;

    struct Piece;

private:
    PageFormat format_;
    double pageHeight_ = 0;
    std::vector<std::vector<Piece>> pages_;
};

} // namespace vamlor::ui
