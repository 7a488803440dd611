#pragma once

#include "ui/print/print_layout.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vamlor::ui {

// A finished document on its way to the printer: the PDF, and the same pages
// ready to be drawn onto a printer at its own resolution.
struct PrintJob
{
    QString title; // the print job's name
    QByteArray pdf;
    std::shared_ptr<const PrintLayout> pages;
};

} // namespace vamlor::ui
