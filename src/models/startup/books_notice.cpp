/*
 * Sorts the rows by whether they carry a record id, then words the notices in a second pass. A row
 * without an id stands for its entity's whole map and needs no number; rows with an id are
 * counted, so three of them for an entity without a map row give one notice saying 3.
 */
#include "models/startup/books_notice.h"

#include <QHash>

namespace vamlor::models {

QStringList BooksNotice::setAsideNotices(const QList<db::LocalDb::SetAsideRow> &rows)
{
    QStringList order;
    QHash<QString, int> records; // entity -> rows set aside
    QStringList maps;
    for (const db::LocalDb::SetAsideRow &row : rows) {
        if (!row.recordId) {
            if (!maps.contains(row.entity)) {
                maps.append(row.entity);
                order.append(row.entity);
            }
            continue;
        }
        // Has to come before the increment below, which creates the very entry this test looks
        // for.
        if (!records.contains(row.entity))
            order.append(row.entity);
        ++records[row.entity];
    }
    QStringList notices;
    for (const QString &name : std::as_const(order)) {
        if (maps.contains(name))
            notices.append(QStringLiteral("تعذّرت قراءة القيم المحفوظة في %1، ونُقلت جانباً وبُدئ بالقيم الافتراضية")
                               .arg(name));
        else
            notices.append(QStringLiteral("تعذّرت قراءة %1 من سجلات %2، ونُقلت جانباً").arg(records.value(name)).arg(name));
    }
    return notices;
}

} // namespace vamlor::models
