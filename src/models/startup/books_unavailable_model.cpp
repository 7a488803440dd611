/*
 * Turns a start-up failure into the texts of the page shown in place of the books. factsOf reduces
 * the exception to a Problem, a detail and a path; the constructor keeps these facts, and the text
 * methods choose their words from them on each call. When an action fails, actionFailed swaps in
 * new facts, so the title and the explanation follow the latest failure without further work.
 */
#include "models/startup/books_unavailable_model.h"

#include "core/async/detach.h"
#include "core/db/books_unavailable.h"
#include "core/db/local_db.h"

namespace vamlor::models {

namespace {

// Paths, file names and errors read left to right inside the Arabic lines:
// an embedding keeps their slashes and dots in place (the isolates are not
// kept by every text layout).
QString ltr(const QString &text)
{
    // U+202A opens a left-to-right embedding and U+202C closes it. Both are needed: without the
    // closing mark the direction would run on into the text that follows in the same paragraph.
    return QChar(0x202A) + text + QChar(0x202C);
}

} // namespace

BooksUnavailableModel::Facts BooksUnavailableModel::factsOf(const std::exception_ptr &error, bool opening)
{
    Facts facts;
    facts.detail = async::describe(error);
    facts.databasePath = db::LocalDb::databasePath();
    // This holds for exceptions of other types, which say nothing about the kind of failure; only
    // then does opening decide the outcome.
    facts.problem = opening ? Problem::CannotOpen : Problem::LoadFailed;
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again here to sort it by
        // type. It must not be null, as rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const db::BooksUnavailable &unavailable) {
        // The kind carried by the exception outranks opening: a CannotOpen raised while the books
        // are loading is reported as CannotOpen, not as LoadFailed.
        switch (unavailable.kind()) {
        case db::BooksUnavailable::Kind::Missing:
            facts.problem = Problem::Missing;
            break;
        case db::BooksUnavailable::Kind::NewerSchema:
            facts.problem = Problem::NewerSchema;
            break;
        case db::BooksUnavailable::Kind::Incomplete:
            facts.problem = Problem::Incomplete;
            break;
        case db::BooksUnavailable::Kind::CannotOpen:
            facts.problem = Problem::CannotOpen;
            break;
        }
        // The exception knows which file it is about, so its path replaces the default one set
        // above.
        facts.databasePath = unavailable.path();
    } catch (...) {
    }
    return facts;
}

BooksUnavailableModel::BooksUnavailableModel(Facts facts, std::optional<QString> backupFolder)
    : facts_(std::move(facts)), backupFolder_(std::move(backupFolder))
{
    // A folder of nothing but spaces counts as none; otherwise backupNote would add a line that
    // names no folder.
    if (backupFolder_ && backupFolder_->trimmed().isEmpty())
        backupFolder_.reset();
}

QString BooksUnavailableModel::title() const
{
    switch (facts_.problem) {
    case Problem::Missing:
        return QStringLiteral("دفاتر هذا الحاسوب غير موجودة");
    case Problem::LoadFailed:
        return QStringLiteral("تعذّر تحميل دفاتر هذا الحاسوب");
    case Problem::NewerSchema:
        return QStringLiteral("دفاتر هذا الحاسوب من إصدار أحدث من البرنامج");
    case Problem::Incomplete:
        return QStringLiteral("دفاتر هذا الحاسوب ناقصة");
    case Problem::CannotOpen:
        // Leaves the switch for the shared return below, which also gives every path through the
        // function a value. With no default label, a compiler can warn when a new Problem is not
        // handled here.
        break;
    }
    return QStringLiteral("تعذّر فتح دفاتر هذا الحاسوب");
}

QString BooksUnavailableModel::whatHappened() const
{
    switch (facts_.problem) {
    case Problem::Missing:
        return QStringLiteral("كانت على هذا الحاسوب دفاتر محفوظة، لكن ملف قاعدة البيانات المحلية مفقود الآن أو"
                              " فارغ (حُذف أو أُفرغ أو استُبدل بملف فارغ).");
    case Problem::LoadFailed:
        return QStringLiteral("فُتح ملف قاعدة البيانات المحلية لكن تعذّرت قراءة الدفاتر منه.");
    case Problem::NewerSchema:
        return QStringLiteral(
            "ملف قاعدة البيانات المحلية كتبه إصدار أحدث من هذا البرنامج، فلم يُستعمل كما هو: قد"
            " يفهمه هذا الإصدار خطأً ويكتب فوقه. ثبّت أحدث إصدار من البرنامج ثم أعد المحاولة.");
    case Problem::Incomplete:
        return QStringLiteral("سجلّ الكتابة المرافق لملف قاعدة البيانات المحلية تالف أو مقطوع، فالدفاتر التي فيه"
                              " تنقصها عمليات حُفظت من قبل. نُقل الملف وسجلّه جانباً كما هما (لم يُحذف شيء"
                              " ولم يُكتب فوقهما) إلى المكان المذكور أدناه.");
    case Problem::CannotOpen:
        break;
    }
    return QStringLiteral("ملف قاعدة البيانات المحلية تالف أو لا يمكن الوصول إليه، فلم يُقرأ منه شيء.");
}

QString BooksUnavailableModel::safetyNote() const
{
    return QStringLiteral("لحماية بياناتك لم يبدأ البرنامج العمل على دفاتر فارغة: لم تبدأ المزامنة مع الخادم"
                          " ولا النسخ الاحتياطي التلقائي، ولم يُكتب شيء فوق الملف.");
}

QString BooksUnavailableModel::fileLine() const
{
    return QStringLiteral("الملف: ") + ltr(facts_.databasePath);
}

QString BooksUnavailableModel::detailLine() const
{
    return QStringLiteral("تفاصيل الخطأ: ") + ltr(facts_.detail);
}

QString BooksUnavailableModel::downloadNote() const
{
    // The words promise that the file is moved before empty books begin. setsFileAsideFirst
    // answers true for Download to match, so the two have to change together.
    return QStringLiteral("يُنقل الملف الحالي جانباً باسم يحمل تاريخ اليوم (لا يُحذف)، ثم تبدأ دفاتر جديدة فارغة."
                          " سجّل الدخول بحساب الصيدلية لتُنزَّل دفاترها من الخادم. ما لم يصل إلى الخادم قبل العطل"
                          " لن يكون فيها.");
}

QString BooksUnavailableModel::backupNote() const
{
    QString note = QStringLiteral("النسخ الاحتياطية ملفات %1 في مجلد النسخ الاحتياطي الذي اخترته في الإعدادات،"
                                  " أو في مجلد «نسخ VAMLOR الاحتياطية» على Google Drive، أو ملفات %2 نزّلتها"
                                  " يدوياً. بعد تنزيل الدفاتر وتسجيل الدخول استعد النسخة من: الإعدادات ← النسخ"
                                  " الاحتياطي والاستعادة ← استعادة نسخة.")
                       .arg(ltr(QStringLiteral("backup-….json")), ltr(QStringLiteral("vamlor-backup-….json")));
    // The path is appended rather than passed through arg, so a percent sign followed by a digit
    // in a folder name is shown as it is.
    if (backupFolder_)
        note += QStringLiteral("\nمجلد النسخ الاحتياطي على هذا الحاسوب: ") + ltr(*backupFolder_);
    return note;
}

void BooksUnavailableModel::actionFailed(Facts facts)
{
    // The facts are moved first, and the status below reads facts_ because the parameter has been
    // emptied by then. Clearing busy_ turns the buttons on again. setBusy does not touch status_,
    // so this sentence stays visible while a later action runs.
    facts_ = std::move(facts);
    busy_ = false;
    status_ = QStringLiteral("ما زال فتح الدفاتر متعذّراً: ") + ltr(facts_.detail);
}

} // namespace vamlor::models
