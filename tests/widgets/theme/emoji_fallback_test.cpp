// Every picture the program's sources draw (emoji on buttons, tiles and
// badges, arrows, marks) has a glyph in the application font or the fonts it
// falls back to, with the fonts this machine has (scripts/setup installs the
// colour emoji font): none is drawn as an empty box.

#include "support/empty_box.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace vamlor;

namespace {

// The pictures written in the interface's sources, each with a file that
// draws it.
QMap<QString, QString> picturesInSources()
{
    QMap<QString, QString> found;
    for (const char *area : {"/ui", "/models"}) {
        QDirIterator files(QStringLiteral(VAMLOR_SOURCE_DIR) + QLatin1String(area),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString &picture : test::pictureCharacters(QString::fromUtf8(file.readAll())))
                found.insert(picture, file.fileName());
        }
    }
    return found;
}

TEST(EmojiFallback, EveryPictureTheProgramDrawsHasAGlyph)
{
    ASSERT_TRUE(ui::registerAppFonts());
    const QMap<QString, QString> pictures = picturesInSources();
    ASSERT_GT(pictures.size(), 50) << "the sources were not read";
    const QList<std::pair<const char *, QFont>> fonts{{"application font", ui::AppTheme::font()},
                                                       {"page font", ui::appFont(19)}};
    for (const auto &[name, font] : fonts) {
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
            EXPECT_FALSE(test::drawnAsEmptyBox(font, it.key()))
                << it.key().toStdString() << " (U+" << QString::number(it.key().toUcs4().first(), 16).toStdString()
                << ", from " << it.value().toStdString() << ") is an empty box in the " << name;
        }
    }
}

TEST(EmojiFallback, ACharacterNoFontHasIsSeenAsAnEmptyBox)
{
    EXPECT_TRUE(test::drawnAsEmptyBox(ui::appFont(19), QString(QChar(0x0378))));
    EXPECT_FALSE(test::drawnAsEmptyBox(ui::appFont(19), QStringLiteral("A")));
}

} // namespace
