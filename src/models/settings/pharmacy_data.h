#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vamlor::models {

// The pharmacy data export and import of the settings page, without
// widgets. The export is the store's own export object, indented by two
// spaces, saved to the Downloads folder readable by the owner only (it holds
// password hashes); the import merges such a file back into this pharmacy's
// books and leaves a line in the activity log. Neither needs a page: both
// finish when the page has gone meanwhile. The caller asks the page's access
// first.
class PharmacyData
{
public:
    PharmacyData() = delete;

    // The saved file's path, or why nothing was saved.
    static QCoro::Task<acc::OpResult<QString>> exportData(js::Value pharmacyId);
    // "تم التصدير: " and the moment, for the line under the buttons.
    static QString exportedLine(qint64 epochMs);
    static QString exportedMessage();

    // Reads, checks and merges the file; the notice of what was left out
    // ("" when nothing was), or why nothing was imported: "ملف غير صالح" for a
    // file that is not JSON text or holds no object, the store's message for
    // another pharmacy's file or records that fail its checks.
    static QCoro::Task<acc::OpResult<QString>> importFile(js::Value pharmacyId, QString path);
    static QString importedMessage();
    static QString invalidFileMessage();
    static QString unreadableMessage();
    // The activity log's action for an import.
    static QString importAction();
};

} // namespace vamlor::models
