/*
 * Sends prints through the system sink and answers the QPrintDialog it opens. The fixture puts the
 * sink in scope, and a DialogWatcher created before printDocument finds the dialog by polling,
 * then cancels, accepts or destroys it while settle waits for the print. Accepted prints go to a
 * PDF in a temporary folder, and its raw bytes tell how many pages were printed and at what size.
 * Without a watcher in place first, nothing would answer the dialog.
 */
#include "ui/print/print_document.h"
#include "ui/print/print_sink.h"

#include "recording_print_sink.h"
#include "support/settle.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vamlor::ui;
using vamlor::test::ScopedPrintSink;
using vamlor::test::settle;

namespace {

QPrintDialog *openPrintDialog()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // The cast gives null for other widgets, and the visibility check passes over a dialog
        // that is built but not yet shown.
        if (auto *dialog = qobject_cast<QPrintDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Acts on the print dialog as soon as it shows; the event loop that the
// print's own waiting runs delivers the checks.
class DialogWatcher
{
public:
    explicit DialogWatcher(std::function<void(QPrintDialog *)> action) : action_(std::move(action))
    {
        // The connection belongs to poll_, a member, so it ends with the watcher and the captured
        // this cannot outlive it.
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (QPrintDialog *dialog = openPrintDialog()) {
                // Stopping before the action makes it run once, even if the action lets further
                // timer events through.
                poll_.stop();
                seen_ = true;
                action_(dialog);
            }
        });
        poll_.start(1);
    }
    bool seen() const { return seen_; }

private:
    std::function<void(QPrintDialog *)> action_;
    QTimer poll_;
    // Stays false when no dialog appeared; tests check it so that a print which skipped the dialog
    // cannot pass.
    bool seen_ = false;
};

// The builder captures count by value because it is called after this function has returned.
PageBuilder lines(int count)
{
    return [count](const PrintContext &) {
        QList<PrintBlock> blocks;
        for (int i = 0; i < count; ++i) {
            PrintText text;
            text.text = QStringLiteral("سطر %1").arg(i);
            text.size = 14;
            blocks.append(text);
        }
        return blocks;
    };
}

int pdfPages(const QByteArray &pdf)
{
    // Counts page objects and leaves out the page tree: "/Type /Page" matches, while in "/Type
    // /Pages" the s continues the word and \b fails. Latin-1 maps each byte to one character, so
    // binary streams in the file do no harm.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page\b(?!s))"));
    return int(QString::fromLatin1(pdf).count(page));
}

// The size in points of every page of the PDF.
QList<QSizeF> pdfPageSizes(const QByteArray &pdf)
{
    // Matches boxes that start at 0 0 and captures width and height: "/MediaBox [0 0 298 420]"
    // gives 298 by 420.
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
    QList<QSizeF> sizes;
    for (const QRegularExpressionMatch &m : box.globalMatch(QString::fromLatin1(pdf)))
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    return sizes;
}

class DialogPrintSinkTest : public ::testing::Test
{
protected:
    // Declared before scope_, which is built from its pointer and is destroyed first.
    std::unique_ptr<PrintSink> sink_ = PrintSink::createSystem();
    ScopedPrintSink scope_{sink_.get()};
};

TEST_F(DialogPrintSinkTest, CancelledDialogCompletesWithoutPrinting)
{
    QString title;
    QString jobName;
    DialogWatcher watcher([&](QPrintDialog *dialog) {
        // Title and job name are copied here because the dialog may be gone once the print has
        // settled.
        title = dialog->windowTitle();
        jobName = dialog->printer()->docName();
        dialog->reject();
    });
    const auto done = settle(printDocument(QStringLiteral("إيصال"), PageFormat::a6(), lines(3)));
    EXPECT_TRUE(watcher.seen());
    // Cancelling counts as a normal end, not as an error.
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(title, QStringLiteral("إيصال"));
    EXPECT_EQ(jobName, QStringLiteral("إيصال"));
}

TEST_F(DialogPrintSinkTest, WindowClosedUnderTheDialogEndsThePrint)
{
    // Held by a raw pointer because the watcher's action deletes it in the middle of the print.
    auto *window = new QWidget;
    window->show();
    window->activateWindow();
    // The dialog should get the active window as its parent, so the window has to be active before
    // the print starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    bool parented = false;
    DialogWatcher watcher([&](QPrintDialog *dialog) {
        // Read before the delete, which destroys both window and dialog.
        parented = dialog->parentWidget() == window;
        delete window; // takes the dialog with it, without a result
    });
    const auto done = settle(printDocument(QStringLiteral("إيصال"), PageFormat::a6(), lines(3)));
    EXPECT_TRUE(watcher.seen());
    EXPECT_TRUE(parented) << "the dialog belongs to the active window";
    EXPECT_TRUE(done.ok()) << "the print does not wait for ever";
}

struct RangeCase
{
    const char *name;
    int from; // 0: all pages
    int to;
    int expectedPages; // -1: as many as the document has
};

// Adds the case parameter to the fixture, so the ranged prints use the same sink set-up.
class DialogPrintRange : public DialogPrintSinkTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(DialogPrintRange, AcceptedDialogPrintsTheChosenPagesAtTheDocumentsSize)
{
    const RangeCase &c = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    DialogWatcher watcher([&](QPrintDialog *dialog) {
        QPrinter *printer = dialog->printer();
        // Writing a PDF file keeps the test independent of an installed printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out);
        // A paper the document does not use: it keeps its own page size.
        printer->setPageSize(QPageSize(QPageSize::A3));
        // With from at 0 the printer's range is left as the dialog had it.
        if (c.from > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(c.from, c.to);
        }
        // done() closes it as accepted without reading the form's fields
        // back over the printer settings made above.
        dialog->done(QDialog::Accepted);
    });
    // Sixty lines of 14 points take 840 points before any line spacing, about twice the 420 points
    // of an A6 page, so with margins the report needs at least three pages.
    const auto done = settle(printDocument(QStringLiteral("تقرير"), PageFormat::a6(), lines(60)));
    ASSERT_TRUE(watcher.seen());
    ASSERT_TRUE(done.ok());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    const int pages = pdfPages(pdf);
    const QList<QSizeF> sizes = pdfPageSizes(pdf);
    // One box per page, so the size check below covers the whole document.
    EXPECT_EQ(sizes.size(), pages);
    // The printer names the paper A6: its size in whole points.
    for (const QSizeF &size : sizes) {
        EXPECT_NEAR(size.width(), PageFormat::a6().width, 1);
        EXPECT_NEAR(size.height(), PageFormat::a6().height, 1);
    }
    if (c.expectedPages < 0) {
        // A lower bound, since the exact number depends on line heights. The range from 2 to 99
        // leaves out page one, so there three printed pages mean a document of at least four.
        EXPECT_GE(pages, 3);
    } else {
        EXPECT_EQ(pages, c.expectedPages);
    }
}

TEST_F(DialogPrintSinkTest, ARollPrintedToAFileKeepsItsWidthWhateverPaperTheDialogHolds)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("receipt.pdf"));
    DialogWatcher watcher([&](QPrintDialog *dialog) {
        QPrinter *printer = dialog->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        dialog->done(QDialog::Accepted);
    });
    ASSERT_TRUE(settle(printDocument(QStringLiteral("إيصال"), PageFormat::roll80(), lines(5))).ok());
    ASSERT_TRUE(watcher.seen());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QSizeF> sizes = pdfPageSizes(file.readAll());
    ASSERT_EQ(sizes.size(), 1);
    // 80 mm is about 226.8 points, far from Letter's 612, so taking the dialog's paper would fail
    // clearly.
    EXPECT_NEAR(sizes.first().width(), PageFormat::roll80().width, 0.5);
    // Half of Letter's height is 396 points, while five lines of 14 points come to 70 before
    // spacing and margins.
    EXPECT_LT(sizes.first().height(), QPageSize(QPageSize::Letter).size(QPageSize::Point).height() / 2)
        << "the roll is as long as its five lines";
}

INSTANTIATE_TEST_SUITE_P(Print, DialogPrintRange,
                         ::testing::Values(RangeCase{"all_pages", 0, 0, -1}, RangeCase{"second_page_only", 2, 2, 1},
                                           RangeCase{"range_beyond_the_end_is_cut", 2, 99, -1}),
                         vamlor::test::CaseName());

} // namespace
