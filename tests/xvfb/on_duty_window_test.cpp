// The on-duty page in the program's real window on an X server, signed in as
// the demo pharmacy of Damascus: the search typed after Tab, an area chip,
// another city picked by keys with its late-night toggle, the story images
// saved to the downloads folder, and the door poster printed and read back.
// Every step is photographed (<build>/tests/screenshots/xvfb/) and its texts
// are checked to fit.

#include "core/files/downloads.h"
#include "models/on_duty/on_duty_model.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/platform/url_launcher.h"
#include "ui/print/print_sink.h"
#include "ui/screens/on_duty/on_duty_routes.h"
#include "ui/screens/on_duty/on_duty_screen.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QPdfDocument>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

class RecordingLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return opens;
    }
    QList<QUrl> opened;
    // False: a computer with no file manager or browser to open it in.
    bool opens = true;
};

class OnDutyWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        test::WindowWalk::SetUp();
        UrlLauncher::setInstance(&launcher_);
        files::setDownloadFolderOverride(downloads_.path());
    }
    void TearDown() override
    {
        files::setDownloadFolderOverride(QString());
        UrlLauncher::setInstance(nullptr);
        test::WindowWalk::TearDown();
    }

    QStringList cardNames(OnDutyScreen *page) const
    {
        QStringList out;
        for (QWidget *c : page->cards())
            out << c->accessibleName();
        return out;
    }

    RecordingLauncher launcher_;
    QTemporaryDir downloads_;
};

TEST_F(OnDutyWindow, SearchesChoosesAnAreaAndACityMakesAStoryAndAPoster)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerOnDutyRoutes}));
    VamlorApp *window = window_;
    OnDutyScreen *page = test::openPage<OnDutyScreen>(u"/app/on-duty"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->view().has_value(); }, test::kWalkLimitMs));
    EXPECT_EQ(page->model()->slug(), u"damascus"_s);
    test::shoot(window, u"on_duty_page"_s);
    {
        SCOPED_TRACE("on-duty page");
        test::expectTextsFit(page);
    }

    // The search, reached by Tab and typed.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->searchField(), u"الياسمين"_s));
    ASSERT_TRUE(test::spinUntil([&] { return cardNames(page).size() == 2; }, 3000)) << cardNames(page).join(u',').toStdString();
    EXPECT_EQ(cardNames(page), QStringList({u"صيدلية الشام المركزية"_s, u"صيدلية الياسمين"_s}));
    test::shoot(window, u"on_duty_search"_s);

    // An area chip clears the search.
    test::clickOn(page->chip(u"المزة"_s));
    ASSERT_TRUE(test::spinUntil([&] { return page->searchField()->text().isEmpty(); }, 3000));
    EXPECT_EQ(cardNames(page), QStringList({u"صيدلية الشام المركزية"_s, u"صيدلية الأمل"_s, u"صيدلية الرازي"_s}));
    test::shoot(window, u"on_duty_area"_s);

    // The story of the chosen area: one picture in the downloads folder.
    test::clickOn(page->storyButton());
    const QString story = QDir(downloads_.path()).filePath(u"on-duty-1.png"_s);
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(story) && !page->model()->busy(); }, test::kWalkLimitMs));
    EXPECT_EQ(QImage(story).size(), QSize(1080, 1920));
    QFile::remove(test::screenshotFolder() + u"/on_duty_story.png"_s);
    QFile::copy(story, test::screenshotFolder() + u"/on_duty_story.png"_s);
    EXPECT_TRUE(test::toastTexts(window).contains(u"حُفظت الصورة في مجلد التنزيلات — انشرها كحالة من واتساب"_s));

    // Where no file manager opens the folder, the image is still said to be
    // saved, and apart from it, that the folder did not open and where it is.
    launcher_.opens = false;
    QFile::remove(story);
    test::clickOn(page->storyButton());
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(story) && !page->model()->busy(); }, test::kWalkLimitMs));
    const QString notOpened = models::OnDutyModel::folderNotOpenedText(QDir::toNativeSeparators(downloads_.path()));
    ASSERT_TRUE(test::spinUntil([&] { return test::toastTexts(window).contains(notOpened); }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"حُفظت الصورة في مجلد التنزيلات — انشرها كحالة من واتساب"_s));
    for (const QString &toast : test::toastTexts(window))
        EXPECT_FALSE(toast.startsWith(u"تعذّر إنشاء الصورة"_s)) << toast.toStdString();
    test::shoot(window, u"on_duty_story_folder_not_opened"_s);
    launcher_.opens = true;

    // The door poster: the dialog, then the print sink.
    {
        test::RecordingPrintSink recorder;
        PrintSink::setInstance(&recorder);
        for (KvButton *b : page->findChildren<KvButton *>())
            if (b->text() == u"🖨 ملصق الباب (QR)"_s)
                test::clickOn(b);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
        test::shoot(window, u"on_duty_poster_dialog"_s);
        KvButton *print = test::buttonIn(dialog, u"طباعة الملصق"_s);
        ASSERT_TRUE(print);
        test::clickOn(print);
        ASSERT_TRUE(test::spinUntil([&] { return !recorder.jobs.isEmpty(); }, test::kWalkLimitMs));
        PrintSink::setInstance(nullptr);
        QPdfDocument doc;
        test::readPdf(recorder.jobs.first().pdf, test::screenshotFolder() + u"/on_duty_poster.pdf"_s, doc);
        ASSERT_EQ(doc.pageCount(), 1);
        const QString text = test::pdfText(doc).remove(QRegularExpression(u"\\s"_s));
        EXPECT_TRUE(text.contains(u"امسحالرمزبكاميراهاتفك"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"فيدمشق—المزة"_s)) << text.toStdString();
        test::savePdfPage(doc, 0, QSize(595, 842), u"on_duty_poster"_s);
    }

    // Another city, picked by keys: late at night, the closed ones offered.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->citySelect(), u"حلب"_s));
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->view() && page->model()->slug() == u"aleppo"_s; },
                                test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return page->showAllToggle() != nullptr; }, 3000));
    EXPECT_EQ(page->showAllToggle()->text(), u"عرض كل صيدليات الليلة (3 أغلقت الساعة 1:30)"_s);
    test::clickOn(page->showAllToggle());
    ASSERT_TRUE(test::spinUntil([&] { return cardNames(page).size() == 5; }, 3000));
    test::shoot(window, u"on_duty_late"_s);
    {
        SCOPED_TRACE("late page");
        test::expectTextsFit(page);
    }
}

} // namespace
