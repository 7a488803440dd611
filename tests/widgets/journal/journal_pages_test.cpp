// The trial balance's print read back from its PDF, and the vouchers page's
// save button held from the press until the save ends.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "models/journal/vouchers_model.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/journal/trial_balance_screen.h"
#include "ui/screens/journal/vouchers_screen.h"

#include "../print/recording_print_sink.h"

#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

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

} // namespace
