// The trial balance's print read back from its PDF, the vouchers page's
// save button held from the press until the save ends, and the journal
// register opened before the journal's figures are read.

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "models/journal/journal_digest.h"
#include "models/journal/vouchers_model.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "support/pool_hold.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_stat.h"
#include "ui/screens/journal/journal_screen.h"
#include "ui/screens/journal/trial_balance_screen.h"
#include "ui/screens/journal/vouchers_screen.h"

#include "../print/recording_print_sink.h"

#include <QPdfDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <optional>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;

namespace {

const js::Value kPid{7};

class JournalPages : public StoreTest<>
{
protected:
    JournalPages() : StoreTest(localMs(2026, 3, 20, 10), 3) {}

    static void post(const QString &date, const QString &debit, const QString &credit, double amount)
    {
        js::Record entry = rec(R"({"type":"sale","ref":"S","description":"بيع"})");
        entry.insert(u"date"_s, date);
        js::List lines;
        lines.append(js::Record{{u"account"_s, debit}, {u"debit"_s, amount}, {u"credit"_s, 0}});
        lines.append(js::Record{{u"account"_s, credit}, {u"debit"_s, 0}, {u"credit"_s, amount}});
        entry.insert(u"lines"_s, lines);
        db().postJournalEntry(kPid, entry);
    }
};

// Each page's text with the blanks and direction marks a reader adds left
// out, so that texts are found in order.
QStringList pdfTexts(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"doc.pdf"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    QPdfDocument doc;
    EXPECT_EQ(doc.load(path), QPdfDocument::Error::None);
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        QString t = doc.getAllText(i).text();
        for (const char16_t c : {u' ', u'\n', u'\r', u'\u200e', u'\u200f', u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
            t.remove(QChar(c));
        out.append(t);
    }
    return out;
}

TEST_F(JournalPages, TheTrialBalancePrintHoldsTitleRowsAndTotalsInOrder)
{
    post(localIso(2026, 3, 1, 9), u"1010"_s, u"4010"_s, 250);
    post(localIso(2026, 3, 12, 9), u"5020"_s, u"1010"_s, 40);
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    TrialBalanceScreen page(kPid);
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.model().picked = u"2026-03-05"_s;
    page.apply();
    EXPECT_EQ(page.grid()->rowCount(), 2);
    ASSERT_TRUE(settle(page.print()).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs.first().title, u"ميزان المراجعة"_s);
    const QStringList pages = pdfTexts(sink.jobs.first().pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages.first();
    // The heading's day is drawn left to right inside the right-to-left
    // line; the reader gives the line's pieces from the right, so the day
    // comes back as its three numbers from the right.
    const QString day = text.contains(u"2026-03-05"_s) ? u"2026-03-05"_s : u"05-03-2026"_s;
    qsizetype at = 0;
    for (const QString &piece : {u"ميزانالمراجعة"_s, day, u"الكود"_s, u"رصيددائن"_s, u"1010"_s,
                                 u"250.00"_s, u"4010"_s, u"الإجمالي"_s}) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " after " << at << " in " << text.toStdString();
        at = found + piece.size();
    }
    // The expense after the day is not in the print.
    EXPECT_FALSE(text.contains(u"5020"_s));
}

TEST_F(JournalPages, TheSaveButtonIsHeldUntilTheSaveEnds)
{
    auto gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    int asked = 0;
    auto *model = new models::VouchersModel(kPid, [gate, &asked](js::Value, QString) -> QCoro::Task<std::optional<qint64>> {
        ++asked;
        co_await qCoro(gate.get(), &QTimer::timeout);
        co_return std::nullopt;
    });
    VouchersScreen page(kPid, model);
    page.resize(1300, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const VouchersScreen::Form &form = page.form(true);
    form.amount->clear();
    QTest::keyClicks(form.amount, u"75"_s);
    QTest::mouseClick(form.save, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.save->isEnabled());
    QTest::mouseClick(form.save, Qt::LeftButton);
    QTest::keyClick(form.amount, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(db().getReceiptVouchers(kPid).isEmpty());
    gate->start(5);
    ASSERT_TRUE(spinUntil([&] { return form.save->isEnabled(); }));
    EXPECT_EQ(db().getReceiptVouchers(kPid).size(), 1);
    EXPECT_EQ(db().getJournalEntries(kPid).size(), 1);
    EXPECT_EQ(form.amount->text(), u"0.00"_s);
}

// What the register shows: its grid's cells and its tiles.
std::pair<QList<QStringList>, QStringList> shown(const JournalScreen &page)
{
    QList<QStringList> cells;
    const KvGrid *grid = page.list()->grid();
    for (int column = 0; column < 7; ++column)
        cells.append(columnTexts(grid, column));
    QStringList tiles;
    for (const KvStat *tile : page.tiles())
        tiles.append(tile->value());
    return {cells, tiles};
}

// At a year of books the register may open before the journal's figures are
// read: it shows the newest entries at once, its totals busy, follows a
// posting made meanwhile, and once the figures are read shows what a register
// opened after shows, an entry dated after those at the front included.
TEST_F(JournalPages, TheRegisterOpenedBeforeTheJournalIsReadEndsAsOneOpenedAfter)
{
    models::JournalDigest &digest = models::JournalDigest::instance();
    digest.forget();
    digest.setReadHereForTests(0); // read on the pool, as at a year of books
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto restore = qScopeGuard([&digest] {
        db().onCommitted = nullptr;
        digest.setReadHereForTests(models::JournalDigest::kReadHere);
        digest.forget();
    });
    {
        acc::AccountingDB::Operation op(db());
        for (int i = 0; i < 130; ++i)
            post(localIso(2025, 1 + i / 28, 1 + i % 28, 9), u"1010"_s, u"4010"_s, 1 + i);
    }
    // The oldest entry, far behind the front, now dated after every other.
    js::Record moved = db().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}).recordAt(129);
    moved.insert(u"date"_s, localIso(2026, 3, 19, 9));
    {
        acc::AccountingDB::Operation op(db());
        ASSERT_TRUE(db().accReplace(acc::CollectionKeys::kJournal(), moved));
    }

    std::optional<PoolHold> held(std::in_place, async::aheadPool());
    digest.readAhead(kPid);
    JournalScreen early(kPid);
    early.resize(1300, 900);
    early.show();
    ASSERT_TRUE(spinUntil([&] { return early.list()->grid()->rowCount() > 0; }));
    EXPECT_EQ(shown(early).second, (QStringList{u"…"_s, u"…"_s, u"…"_s, u"—"_s}));
    post(localIso(2026, 3, 20, 9), u"5020"_s, u"1010"_s, 0.5);
    ASSERT_TRUE(spinUntil([&] { return columnTexts(early.list()->grid(), 6).value(1) == u"0.50"_s; }));
    EXPECT_EQ(shown(early).second.first(), u"…"_s);

    held.reset();
    ASSERT_TRUE(spinUntil([&] { return shown(early).second.first() != u"…"_s; }));
    ASSERT_FALSE(digest.wouldWait(kPid));
    JournalScreen later(kPid);
    later.resize(1300, 900);
    later.show();
    ASSERT_TRUE(spinUntil([&] { return later.tiles().first()->value() != u"0"_s; }));
    EXPECT_EQ(shown(early), shown(later));
    EXPECT_EQ(shown(later).second.first(), u"131"_s);
    EXPECT_EQ(columnTexts(later.list()->grid(), 5).value(2), u"1.00"_s);
}

} // namespace
