/*
 * Drives the datalist input with mouse and key events in a shown window and checks when it reports
 * a text through picked. Each DatalistCase brings its own steps; the shared test body builds the
 * page, focuses the input, runs the steps and compares the reports, the final text and the focus.
 * A separate test covers which options are offered and when the list goes away.
 */
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_item.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vamlor::ui;

namespace {

// Events handled in one round may post more, so a few rounds are run before anything is looked up
// or compared.
void settleDatalist()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Sends the click to the window, not to the widget, so it lands on whatever lies at that point, as
// a user's would. The target must be inside the window, and the window must have been shown, or it
// has no handle yet.
void clickDatalistAt(QWidget *window, QWidget *target)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(window, target->rect().center()));
    settleDatalist();
}

// What a case's steps work on. The window owns both inputs; picks collects every reported text in
// order, so a text reported twice shows up as two entries.
struct Page
{
    std::unique_ptr<QWidget> window;
    KvDatalistInput *datalist = nullptr;
    KvInput *other = nullptr;
    QStringList picks;

    // Finds an offered row by its exact text, case included. A hidden row does not count, and null
    // means the text is not on offer right now.
    KvSuggestItem *row(const QString &text) const
    {
        for (auto *item : window->findChildren<KvSuggestItem *>()) {
            if (item->text() == text && item->isVisible())
                return item;
        }
        return nullptr;
    }
};

// One scenario: the text to start from, the steps, and what must hold afterwards. An empty picks
// list means that nothing may be reported.
struct DatalistCase
{
    const char *name;
    const char *startText;
    std::function<void(Page &)> act;
    QStringList picks;
    const char *finalText;
    bool inputFocusedAfter;
};

class DatalistCommits : public ::testing::TestWithParam<DatalistCase>
{
};

TEST_P(DatalistCommits, ReportsEachChangedTextOnce)
{
    const DatalistCase &c = GetParam();
    Page page;
    page.window = std::make_unique<QWidget>();
    page.window->resize(500, 400);
    auto *column = new QVBoxLayout(page.window.get());
    page.datalist = new KvDatalistInput;
    page.datalist->setOptions(
        {QStringLiteral("Panadol"), QStringLiteral("panadol extra"), QString::fromUtf8("بروفين")});
    // Set before the signal is connected, so the starting text can never end up among the recorded
    // picks.
    page.datalist->input()->setText(QString::fromUtf8(c.startText));
    page.other = new KvInput;
    // The other input lies above: the list hangs below the datalist.
    column->addWidget(page.other);
    column->addWidget(page.datalist);
    column->addStretch(1);
    QObject::connect(page.datalist, &KvDatalistInput::picked, [&page](const QString &t) { page.picks << t; });
    page.window->show();
    page.window->activateWindow();
    // Only an active window gives its widgets the keyboard focus, on which every case depends.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.window.get()));
    clickDatalistAt(page.window.get(), page.datalist->input());
    ASSERT_TRUE(page.datalist->input()->hasFocus());

    c.act(page);

    EXPECT_EQ(page.picks, c.picks);
    EXPECT_EQ(page.datalist->input()->text(), QString::fromUtf8(c.finalText));
    EXPECT_EQ(page.datalist->input()->hasFocus(), c.inputFocusedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, DatalistCommits,
    ::testing::Values(DatalistCase{"focus_and_leave_without_change",
                                   "Panadol",
                                   [](Page &p) { clickDatalistAt(p.window.get(), p.other); },
                                   {},
                                   "Panadol",
                                   false},
                      DatalistCase{"type_then_leave_reports_once",
                                   "",
                                   [](Page &p) {
                                       // Three keystrokes but one expected report: typing alone
                                       // must not report, leaving does. No option contains "abc".
                                       QTest::keyClicks(p.datalist->input(), QStringLiteral("abc"));
                                       clickDatalistAt(p.window.get(), p.other);
                                   },
                                   {QStringLiteral("abc")},
                                   "abc",
                                   false},
                      DatalistCase{"row_click_reports_once_and_keeps_focus",
                                   "",
                                   [](Page &p) {
                                       // "pana" fits both Latin options, whatever their case.
                                       QTest::keyClicks(p.datalist->input(), QStringLiteral("pana"));
                                       // Gives the list time to appear before its row is looked
                                       // up.
                                       settleDatalist();
                                       KvSuggestItem *row = p.row(QStringLiteral("panadol extra"));
                                       // On failure this leaves only the lambda; the comparisons
                                       // in the test body still run.
                                       ASSERT_NE(row, nullptr);
                                       clickDatalistAt(p.window.get(), row);
                                   },
                                   {QStringLiteral("panadol extra")},
                                   "panadol extra",
                                   true},
                      DatalistCase{"row_pick_not_reported_again_when_leaving",
                                   "",
                                   [](Page &p) {
                                       QTest::keyClicks(p.datalist->input(), QStringLiteral("pana"));
                                       settleDatalist();
                                       clickDatalistAt(p.window.get(), p.row(QStringLiteral("Panadol")));
                                       // The pick already reported this text, so leaving with it
                                       // unchanged must not report it again.
                                       clickDatalistAt(p.window.get(), p.other);
                                   },
                                   {QStringLiteral("Panadol")},
                                   "Panadol",
                                   false},
                      DatalistCase{"enter_commits_and_leaving_adds_nothing",
                                   "",
                                   [](Page &p) {
                                       // "x" also occurs in "panadol extra", yet Enter has to
                                       // report what was typed, not an option.
                                       QTest::keyClicks(p.datalist->input(), QStringLiteral("x"));
                                       QTest::keyClick(p.datalist->input(), Qt::Key_Return);
                                       clickDatalistAt(p.window.get(), p.other);
                                   },
                                   {QStringLiteral("x")},
                                   "x",
                                   false}),
    vamlor::test::CaseName());

TEST(DatalistList, OffersMatchesAndHidesWhenNothingMatches)
{
    QWidget window;
    window.resize(400, 300);
    auto *column = new QVBoxLayout(&window);
    auto *datalist = new KvDatalistInput;
    datalist->setOptions({QStringLiteral("Panadol"), QStringLiteral("panadol extra")});
    column->addWidget(datalist);
    column->addStretch(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    datalist->input()->setFocus();
    // Both options match when case is ignored, but the one equal to the typed text is left out, as
    // it would add nothing.
    QTest::keyClicks(datalist->input(), QStringLiteral("Panadol"));
    settleDatalist();
    EXPECT_EQ(datalist->shownOptions(), QStringList{QStringLiteral("panadol extra")});
    EXPECT_TRUE(datalist->isListShowing());
    // Typed after the first word, this makes "Panadolzz", which no option contains.
    QTest::keyClicks(datalist->input(), QStringLiteral("zz"));
    settleDatalist();
    EXPECT_FALSE(datalist->isListShowing());
}

} // namespace
