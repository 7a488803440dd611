// The toolkit's file dialog as the program opens it to restore a backup or
// import a data file: in the downloads folder, where the program writes
// them, with its sizes, kinds and dates in Arabic in columns that hold them.

#include "core/files/downloads.h"
#include "support/settle.h"
#include "ui/platform/file_picker.h"
#include "ui/theme/toolkit_texts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;

namespace {

QFileDialog *openFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(FileDialog, OpensInTheDownloadsFolderWithArabicColumnsThatHoldTheirTexts)
{
    ASSERT_TRUE(installToolkitTranslations());
    QTemporaryDir downloads;
    ASSERT_TRUE(QDir(downloads.path()).mkdir(QStringLiteral("قديم")));
    QFile backup(QDir(downloads.path()).filePath(QStringLiteral("vamlor-backup.json")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(QByteArray(1570, 'x'));
    backup.close();
    files::setDownloadFolderOverride(downloads.path());

    QWidget window;
    window.resize(1280, 800);
    window.show();
    std::unique_ptr<FilePicker> picker = FilePicker::createSystem();
    QCoro::Task<std::optional<QString>> picking = picker->openFile(&window, QStringLiteral("استعادة نسخة"));
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = openFileDialog()) != nullptr; }, 5000));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(downloads.path()).canonicalPath());

    auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    QAbstractItemModel *model = list->model();
    // The folder is listed as it is read, away from the interface thread.
    ASSERT_TRUE(test::spinUntil([&] { return model->rowCount(list->rootIndex()) == 2; }, 5000));
    QStringList shown;
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 1; column <= 3; ++column) {
            const QString text = model->index(row, column, list->rootIndex()).data().toString();
            cells << text;
            EXPECT_LT(metrics.horizontalAdvance(text), list->header()->sectionSize(column)) << text.toStdString();
        }
        shown << cells.join(u'|');
    }
    shown.sort();
    // The date as every date of the program reads, day first.
    static const QRegularExpression date(QStringLiteral("\\|\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("1.53 ك.بايت|ملف JSON|"))) << shown.at(0).toStdString();
    EXPECT_TRUE(shown.at(1).startsWith(QStringLiteral("|مجلد|"))) << shown.at(1).toStdString();
    for (const QString &s : shown)
        EXPECT_TRUE(date.match(s).hasMatch()) << s.toStdString();

    dialog->reject();
    EXPECT_FALSE(test::settle(std::move(picking)).value->has_value());
    files::setDownloadFolderOverride(QString());
}

} // namespace
