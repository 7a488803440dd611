#include "models/settings/pharmacy_data.h"

#include "acc/admin_book.h"
#include "acc/data_export.h"
#include "acc/books_loading.h"
#include "core/async/off_thread.h"
#include "core/files/downloads.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "models/access/current_session.h"
#include "models/settings/import_file.h"

#include <QFileInfo>
#include <QIODevice>

#include <QCoro/QCoroFuture>

#include <memory>
#include <optional>
#include <utility>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;

QString PharmacyData::exportedMessage()
{
    return u"تم تصدير بيانات الصيدلية"_s;
}

QString PharmacyData::exportedLine(qint64 epochMs)
{
    return u"تم التصدير: "_s + js::localeStringAr(js::Value(epochMs));
}

QCoro::Task<OpResult<QString>> PharmacyData::exportData(js::Value pharmacyId)
{
    QCoro::Task<OpResult<>> ready = acc::booksReady();
    const OpResult<> whole = co_await ready;
    if (!whole)
        co_return OpResult<QString>::refusalOf(whole);
    // Taken here without copying the books; each record is read and encoded
    // as the file is written on the pool: a year of books must neither hold
    // the counter up nor be held decoded whole (several times the books).
    OpResult<acc::DataExport> taken =
        acc::refusingOnError([&] { return acc::DataExport::take(acc::adminBook(), pharmacyId); });
    if (!taken)
        co_return OpResult<QString>::refusalOf(taken);
    const QString name = acc::AdminBook::exportFileName(pharmacyId);
    try {
        // The work is named: a temporary in a co_await expression is
        // destroyed twice by the compiler we build with.
        auto content = [exported = std::move(taken.value())](QIODevice &file) {
            return exported.write([&file](const char *data, std::size_t size) {
                return file.write(data, qint64(size)) == qint64(size);
            });
        };
        QCoro::Task<QString> saving = files::savePrivateDownload(name, std::move(content));
        const QString path = co_await std::move(saving);
        co_return OpResult<QString>::ok(path);
    } catch (...) {
        co_return OpResult<QString>::refused(u"تعذّر حفظ ملف التصدير: "_s +
                                             acc::refusalMessageOf(std::current_exception()));
    }
}

QString PharmacyData::importedMessage()
{
    return u"تم الاستيراد! سيُعاد تحميل الصفحة..."_s;
}

QString PharmacyData::invalidFileMessage()
{
    return u"ملف غير صالح"_s;
}

QString PharmacyData::unreadableMessage()
{
    return u"تعذّرت قراءة الملف"_s;
}

QString PharmacyData::importAction()
{
    return u"استيراد بيانات الصيدلية"_s;
}

QCoro::Task<OpResult<QString>> PharmacyData::importFile(js::Value pharmacyId, QString path)
{
    // The import takes seconds on years of books: another pharmacy signed in
    // meanwhile must not receive it.
    const js::Value signedIn = acc::storeCore().pharmacyId;
    QCoro::Task<QString> asking = CurrentSession::currentUserName(js::jsStr(pharmacyId));
    const QString userName = co_await std::move(asking);
    const QString fileName = QFileInfo(path).fileName();
    // The file is read a record at a time and checked against a copy of the
    // books, and the collections it changes are made, off the interface
    // thread: with years of books that takes seconds.
    QCoro::Task<OpResult<>> ready = acc::booksReady();
    if (const OpResult<> whole = co_await ready; !whole)
        co_return OpResult<QString>::refusalOf(whole);
    const ImportFile file(path);
    using Plan = OpResult<acc::AdminBook::ImportPlan>;
    std::optional<Plan> plan;
    try {
        // Handed back whole, not copied: a copy kept by the future would
        // share the collections put in place, and the next write of one
        // would copy it all on the interface thread.
        auto work = [copies = acc::adminBook().copyForImport(), pharmacyId, file]() mutable {
            return std::make_shared<Plan>(acc::AdminBook::prepareImport(std::move(copies), pharmacyId, file));
        };
        QFuture<std::shared_ptr<Plan>> making = async::offThread(std::move(work));
        const std::shared_ptr<Plan> made = co_await making;
        plan.emplace(std::move(*made));
    } catch (...) {
        co_return OpResult<QString>::refused(acc::refusalMessageOf(std::current_exception()));
    }
    if (!*plan)
        co_return OpResult<QString>::refusalOf(*plan);
    // The rows the import changes are written ahead: its operation only
    // swaps the collections and commits them.
    QCoro::Task<> staging = acc::storeCore().stagePrepared(plan->value().lists);
    co_await staging;
    const OpResult<QString> done = acc::refusingOnError([&]() -> OpResult<QString> {
        if (acc::storeCore().pharmacyId != signedIn)
            return OpResult<QString>::refused(acc::AdminBook::otherPharmacyFileMessage());
        // The merge and its line in the log are one write: both or neither.
        acc::AdminBook &book = acc::adminBook();
        acc::StoreCore::Operation op(acc::storeCore());
        const OpResult<acc::AdminBook::ImportResult> imported = book.importPrepared(pharmacyId, file, plan->value());
        if (!imported)
            return OpResult<QString>::refusalOf(imported);
        book.logActivity(pharmacyId, userName, importAction(), js::Value(fileName));
        return OpResult<QString>::ok(imported->notice);
    });
    // Rows written ahead and not put in place (a refusal, books written
    // meanwhile) are let go of. What was made of the file takes a while to
    // free: not on the interface thread.
    acc::storeCore().dropStages(plan->value().lists);
    auto release = [spent = std::move(plan)]() mutable { spent.reset(); };
    async::offThread(std::move(release));
    co_return done;
}

} // namespace vamlor::models
