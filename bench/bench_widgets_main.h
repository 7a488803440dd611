/*
 * Expands to a whole main for one benchmark program: the platform choice, the application object,
 * the layout direction and the fonts are set in that order, then runBenchmarks takes over and its
 * result becomes the exit code.
 */
#pragma once

// The widget benchmarks' main: widgets on the offscreen platform, right to
// left, in the application's fonts, as the program shows them.

#include "bench_main.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>

// Qt reads QT_QPA_PLATFORM while QApplication is constructed, so the variable must be set before
// it. The object lives on main's stack and so outlasts every benchmark run.
#define VAMLOR_WIDGETS_BENCHMARK_MAIN()                                                                                \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        QApplication app(argc, argv);                                                                                  \
        QApplication::setLayoutDirection(Qt::RightToLeft);                                                             \
        ::vamlor::ui::registerAppFonts();                                                                              \
        return ::vamlor::bench::runBenchmarks(argc, argv);                                                             \
    }
