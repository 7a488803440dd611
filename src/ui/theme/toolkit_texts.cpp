/*
 * Installs Qt's Arabic translations on the application, trying once and keeping the outcome for
 * later calls.
 */
#include "ui/theme/toolkit_texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace vamlor::ui {

QLocale toolkitTextLocale()
{
    return QLocale(QLocale::Arabic, QLocale::Syria);
}

bool installToolkitTranslations()
{
    // A failed first try is not repeated, so the application object must exist before the first
    // call.
    static const bool installed = [] {
        auto *translator = new QTranslator(QCoreApplication::instance());
        // Tries names with the country first, then falls back to plain qtbase_ar.
        if (!translator->load(toolkitTextLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            qWarning().noquote() << "the toolkit's Arabic texts were not found in"
                                 << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

} // namespace vamlor::ui
