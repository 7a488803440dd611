// The books page offscreen: its words as plain text, and its two buttons
// handing the choice back to start-up.

#include "models/auth/auth_locations.h"
#include "ui/screens/startup/books_unavailable_screen.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace vamlor::ui {
namespace {

using models::BooksUnavailableModel;
using Facts = BooksUnavailableModel::Facts;

// Kept outside the fixture because fakeResume is a free function with no object to hold them;
// SetUp clears both so that no test sees the calls of another.
QList<bool> g_calls;
bool g_opens = false;

// Plays the start-up side of the page. It notes which choice arrived, true for the download and
// false for a retry, then answers with no value when the books open or with new facts when they do
// not. The tags in the error text let a test see whether they are shown as written.
QCoro::Task<std::optional<Facts>> fakeResume(bool setAside)
{
    g_calls.append(setAside);
    if (g_opens)
        co_return std::nullopt;
    co_return Facts{BooksUnavailableModel::Problem::CannotOpen, QStringLiteral("still <b>broken</b>"),
                    QStringLiteral("/d/vamlor_local.db")};
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class BooksPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_opens = false;
    }

    // The screen keeps a callback that writes to this fixture's went_, so it must not outlive the
    // fixture; each test holds it in a local variable.
    std::unique_ptr<BooksUnavailableScreen> page()
    {
        BooksUnavailableModel model({BooksUnavailableModel::Problem::Missing, QStringLiteral("<i>gone</i>"),
                                     QStringLiteral("/d/vamlor_local.db")});
        auto screen = std::make_unique<BooksUnavailableScreen>(std::move(model), &fakeResume,
                                                               [this](const QString &l) { went_.append(l); });
        screen->resize(1000, 900);
        screen->show();
        return screen;
    }

    // isVisible() is true only when the parents are shown too, which is why page() shows the
    // screen before the labels are read.
    static QStringList texts(const QWidget &w)
    {
        QStringList out;
        for (const QLabel *label : w.findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && label->isVisible())
                out << label->text();
        }
        return out;
    }

    QStringList went_;
};

TEST_F(BooksPage, ShowsWhatHappenedAndTheWaysOutAsPlainText)
{
    const auto screen = page();
    const QStringList shown = texts(*screen);
    const BooksUnavailableModel &m = screen->model();
    for (const QString &expected : {m.title(), m.whatHappened(), m.safetyNote(), m.fileLine(), m.detailLine(),
                                    BooksUnavailableModel::downloadTitle(), m.downloadNote(),
                                    BooksUnavailableModel::backupTitle(), m.backupNote()})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
    // QLabel::text() returns the string as it was set, tags included, whatever the format. The
    // comparisons above would therefore pass even for a label that renders <i>gone</i> as italics,
    // so the format is checked separately.
    for (const QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(screen->downloadButton()->text(), BooksUnavailableModel::downloadLabel());
    EXPECT_EQ(screen->retryButton()->text(), BooksUnavailableModel::retryLabel());
}

TEST_F(BooksPage, DownloadMovesTheFileAsideAndGoesOnToTheSplashPageOnceTheBooksOpen)
{
    g_opens = true;
    const auto screen = page();
    QTest::mouseClick(screen->downloadButton(), Qt::LeftButton);
    settle();
    // Comparing the whole list also catches a second call from the one click.
    EXPECT_EQ(g_calls, QList<bool>{true});
    EXPECT_EQ(went_, QStringList{models::AuthLocations::splash()});
}

TEST_F(BooksPage, ARetryThatStillFailsStaysWithTheNewErrorAndTheButtonsBack)
{
    const auto screen = page();
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(g_calls, QList<bool>{false});
    EXPECT_TRUE(went_.isEmpty());
    // U+202A and U+202C open and close a left-to-right run, which keeps the error's own order
    // inside the Arabic sentence.
    EXPECT_TRUE(texts(*screen).contains(QStringLiteral("ما زال فتح الدفاتر متعذّراً: \u202astill <b>broken</b>\u202c")));
    EXPECT_TRUE(screen->downloadButton()->isEnabled());
    EXPECT_TRUE(screen->retryButton()->isEnabled());
}

} // namespace
} // namespace vamlor::ui
