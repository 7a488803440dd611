// The page shown when the books cannot be opened: what it says for each
// failure, where it sends the user, and the notices for rows set aside.

#include "core/db/books_unavailable.h"
#include "core/db/local_db.h"
#include "models/startup/books_notice.h"
#include "models/startup/books_unavailable_model.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace vamlor;
using models::BooksUnavailableModel;
using Problem = BooksUnavailableModel::Problem;

namespace {

// The error and the opening flag go into factsOf; the problem and the source of the path are what
// must come out.
struct FailureCase
{
    const char *name;
    // Holding an exception_ptr lets one table carry unrelated exception types, so factsOf has to
    // find the real type behind the pointer for itself.
    std::exception_ptr error;
    bool opening;
    Problem problem;
    bool carriesPath; // the path comes from the error rather than the data folder
};

class FactsOf : public ::testing::TestWithParam<FailureCase>
{
protected:
    // Built before each case and destroyed after it, so the factsOf call and the expected
    // databasePath() are both evaluated while the same folder object lives.
    test::TempDataFolder folder_;
};

TEST_P(FactsOf, NamesWhatWentWrong)
{
    const FailureCase &c = GetParam();
    const BooksUnavailableModel::Facts facts = BooksUnavailableModel::factsOf(c.error, c.opening);
    EXPECT_EQ(facts.problem, c.problem);
    // A BooksUnavailable brings its own path, which must win over the default one. A plain
    // runtime_error("outbox") has none, so the facts fall back on LocalDb::databasePath().
    EXPECT_EQ(facts.databasePath, c.carriesPath ? QStringLiteral("/x/vamlor_local.db") : db::LocalDb::databasePath());
    EXPECT_FALSE(facts.detail.isEmpty());
}

using Kind = db::BooksUnavailable::Kind;

// A BooksUnavailable decides the problem by its kind, whatever the opening flag says: Missing
// stays Missing with true and with false. For other exception types the flag decides: the
// runtime_error raised while opening becomes CannotOpen, the DbError raised while loading becomes
// LoadFailed.
INSTANTIATE_TEST_SUITE_P(
    Startup, FactsOf,
    ::testing::Values(
        FailureCase{
            "missing_books",
            std::make_exception_ptr(db::BooksUnavailable(Kind::Missing, "gone", "/x/vamlor_local.db")), true,
            Problem::Missing, true},
        FailureCase{
            "file_sqlite_refuses",
            std::make_exception_ptr(db::BooksUnavailable(Kind::CannotOpen, "not a db", "/x/vamlor_local.db")),
            true, Problem::CannotOpen, true},
        FailureCase{
            "schema_from_a_newer_program",
            std::make_exception_ptr(db::BooksUnavailable(Kind::NewerSchema, "newer", "/x/vamlor_local.db")),
            true, Problem::NewerSchema, true},
        // The file and its damaged log were moved aside: the path is where.
        FailureCase{"books_short_of_their_log",
                    std::make_exception_ptr(db::BooksUnavailable(Kind::Incomplete, "log cut", "/x/vamlor_local.db")),
                    true, Problem::Incomplete, true},
        FailureCase{"other_failure_while_opening", std::make_exception_ptr(std::runtime_error("outbox")),
                    true, Problem::CannotOpen, false},
        FailureCase{"failure_while_loading", std::make_exception_ptr(db::DbError("disk I/O error", 10)),
                    false, Problem::LoadFailed, false},
        // The load opened the database itself and that failed.
        FailureCase{
            "missing_books_found_by_the_load",
            std::make_exception_ptr(db::BooksUnavailable(Kind::Missing, "gone", "/x/vamlor_local.db")), false,
            Problem::Missing, true}),
    vamlor::test::CaseName());

// Detail and path are fixed here, so two models differ only in the problem and the backup folder,
// and any difference in their texts comes from those. Leaving out the second argument means no
// folder was chosen.
BooksUnavailableModel modelOf(Problem problem, std::optional<QString> backupFolder = std::nullopt)
{
    return BooksUnavailableModel({problem, QStringLiteral("local database: boom"), QStringLiteral("/d/vamlor_local.db")},
                                 std::move(backupFolder));
}

TEST(BooksUnavailablePage, EachFailureHasItsOwnTitleAndAccount)
{
    // Written out by hand: a value added to Problem is not checked for its own texts until it is
    // added here too.
    const QList<Problem> problems{Problem::CannotOpen, Problem::Missing, Problem::LoadFailed,
                                  Problem::NewerSchema, Problem::Incomplete};
    QStringList titles;
    QStringList accounts;
    for (Problem p : problems) {
        titles << modelOf(p).title();
        accounts << modelOf(p).whatHappened();
    }
    // removeDuplicates() returns how many entries it took out, so 0 means that all five differ. It
    // also changes the list before the message is built: with two equal titles the result is 1 and
    // the message shows the four that are left.
    EXPECT_EQ(titles.removeDuplicates(), 0) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(accounts.removeDuplicates(), 0);
    EXPECT_TRUE(modelOf(Problem::Missing).whatHappened().contains(QStringLiteral("مفقود")));
    EXPECT_TRUE(modelOf(Problem::CannotOpen).whatHappened().contains(QStringLiteral("تالف")));
    EXPECT_TRUE(modelOf(Problem::NewerSchema).whatHappened().contains(QStringLiteral("إصدار أحدث")));
    EXPECT_TRUE(modelOf(Problem::Incomplete).whatHappened().contains(QStringLiteral("نُقل الملف وسجلّه جانباً")));
}

TEST(BooksUnavailablePage, SaysWhatWasKeptSafeAndWhereTheFileAndTheErrorAre)
{
    const BooksUnavailableModel model = modelOf(Problem::Missing);
    EXPECT_TRUE(model.safetyNote().contains(QStringLiteral("لم تبدأ المزامنة")));
    // Paths and errors sit in left-to-right embeddings inside the Arabic line.
    EXPECT_EQ(model.fileLine(), QStringLiteral("الملف: \u202a/d/vamlor_local.db\u202c"));
    // The marks U+202A and U+202C enclose only the Latin text, not the Arabic label. Without them
    // the bidirectional algorithm may move slashes and colons to the wrong side. The exact
    // comparison also fails if the closing mark is lost.
    EXPECT_EQ(model.detailLine(), QStringLiteral("تفاصيل الخطأ: \u202alocal database: boom\u202c"));
    // The download keeps the old file: the page says so before the user acts.
    EXPECT_TRUE(model.downloadNote().contains(QStringLiteral("لا يُحذف")));
}

TEST(BooksUnavailablePage, TheBackupWayNamesTheChosenFolderWhenThereIsOne)
{
    // The leading line break is part of the rule: the folder stands on a line of its own, and
    // endsWith() below requires that line to be the last of the note.
    const QString where = QStringLiteral("\nمجلد النسخ الاحتياطي على هذا الحاسوب: ");
    EXPECT_TRUE(modelOf(Problem::Missing, QStringLiteral("D:/نسخ"))
                    .backupNote()
                    .endsWith(where + QStringLiteral("\u202aD:/نسخ\u202c")));
    EXPECT_FALSE(modelOf(Problem::Missing).backupNote().contains(where));
    // A folder name of blanks alone counts as no folder, otherwise the line would end in nothing
    // the user can read.
    EXPECT_FALSE(modelOf(Problem::Missing, QStringLiteral("  ")).backupNote().contains(where));
    // The advice on restoring a copy does not depend on a folder being known.
    EXPECT_TRUE(modelOf(Problem::Missing).backupNote().contains(QStringLiteral("استعادة نسخة")));
}

TEST(BooksUnavailablePage, OnlyTheDownloadMovesTheFileAsideFirst)
{
    EXPECT_TRUE(BooksUnavailableModel::setsFileAsideFirst(BooksUnavailableModel::Action::Download));
    EXPECT_FALSE(BooksUnavailableModel::setsFileAsideFirst(BooksUnavailableModel::Action::Retry));
}

TEST(BooksUnavailablePage, AFailedActionShowsTheNewFactsAndFreesTheButtons)
{
    BooksUnavailableModel model = modelOf(Problem::Missing);
    EXPECT_EQ(model.status(), QString());
    // Set first so that the check on busy() proves actionFailed() clears the flag, rather than
    // finding it at its initial value.
    model.setBusy(true);
    model.actionFailed({Problem::CannotOpen, QStringLiteral("disk full"), QStringLiteral("/d/vamlor_local.db")});
    EXPECT_FALSE(model.busy());
    // The model started as Missing, so an equal title shows that the facts were replaced and not
    // merely added to the status line.
    EXPECT_EQ(model.title(), modelOf(Problem::CannotOpen).title());
    EXPECT_EQ(model.status(), QStringLiteral("ما زال فتح الدفاتر متعذّراً: \u202adisk full\u202c"));
}

using Row = db::LocalDb::SetAsideRow;

// Rows are grouped by name, and a group stands where its first row was met. The two sales rows are
// not neighbours, yet give one line with the count 2, ahead of items. A row without an id stands
// for a whole map of values, so its line has no count and says that defaults are used instead.
TEST(BooksNotices, OneLinePerCollectionOrMapInTheOrderMet)
{
    const QList<Row> rows{
        {QStringLiteral("sales"), QStringLiteral("s1"), 0},
        {QStringLiteral("items"), QStringLiteral("i9"), 4},
        {QStringLiteral("sales"), QStringLiteral("s7"), 6},
        {QStringLiteral("zr_acc_settings"), std::nullopt, std::nullopt},
    };
    EXPECT_EQ(models::BooksNotice::setAsideNotices(rows),
              QStringList({QStringLiteral("تعذّرت قراءة 2 من سجلات sales، ونُقلت جانباً"),
                           QStringLiteral("تعذّرت قراءة 1 من سجلات items، ونُقلت جانباً"),
                           QStringLiteral("تعذّرت قراءة القيم المحفوظة في zr_acc_settings، ونُقلت جانباً وبُدئ بالقيم"
                                          " الافتراضية")}));
    EXPECT_TRUE(models::BooksNotice::setAsideNotices({}).isEmpty());
}

} // namespace
