/*
 * Stands between a QFileDialog and its file system model and replaces the display text of the
 * size, kind and date columns; names and the other roles pass through unchanged. applyTo()
 * installs it and measures sample texts made by the same formatting functions, so the column
 * widths follow a change of format.
 */
#include "ui/platform/file_dialog_columns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

// Must match the column order of QFileSystemModel, as data() and applyTo() use these values as
// column numbers.
enum Column { Name = 0, Size = 1, Kind = 2, Modified = 3 };

QString dateText(const QDateTime &when)
{
    return when.isValid() ? when.toString(u"dd/MM/yyyy hh:mm"_s) : QString();
}

} // namespace

QString FileDialogColumns::sizeText(qint64 bytes)
{
    static const QStringList units{u"بايت"_s, u"ك.بايت"_s, u"م.بايت"_s, u"ج.بايت"_s, u"ت.بايت"_s};
    if (bytes < 1024)
        return QString::number(std::max<qint64>(bytes, 0)) + u' ' + units.first();
    double value = double(bytes);
    qsizetype unit = 0;
    // Stops at the last unit, whose number may then pass 1024. For example, 1536 bytes become 1.50
    // and 15360 become 15.0, both in the second unit.
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', value < 10 ? 2 : 1) + u' ' + units.at(unit);
}

QString FileDialogColumns::kindText(bool folder, const QString &suffix)
{
    if (folder)
        return u"مجلد"_s;
    return suffix.isEmpty() ? u"ملف"_s : u"ملف "_s + suffix.toUpper();
}

QVariant FileDialogColumns::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == Name)
        return QIdentityProxyModel::data(index, role);
    // The file model's functions accept only its own indexes, so the proxy's index is mapped
    // first.
    const QModelIndex source = mapToSource(index);
    const bool folder = files->isDir(source);
    switch (index.column()) {
    case Size:
        return folder ? QString() : sizeText(files->size(source));
    case Kind:
        // suffix() is the part after the last dot, so a name ending in .tar.gz is shown as GZ.
        return kindText(folder, files->fileInfo(source).suffix());
    case Modified:
        return dateText(files->lastModified(source));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

void FileDialogColumns::applyTo(QFileDialog *dialog)
{
    dialog->setProxyModel(new FileDialogColumns(dialog));
    // Finds the dialog's detail list by its object name. Without it the proxy stays in place and
    // no width is touched.
    auto *list = dialog->findChild<QTreeView *>(u"treeView"_s);
    if (!list)
        return;
    // Each column as wide as the longest text it can show, and some air.
    const QFontMetrics metrics(list->font());
    const int air = metrics.horizontalAdvance(u"MM"_s);
    QHeaderView *header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(Name, QHeaderView::Stretch);
    // The size sample, 1047551 bytes, comes out as 1023.0, as many digits as a number has before
    // the next unit takes over.
    const QList<std::pair<int, QString>> widest{
        {Size, sizeText(1023 * 1024 - 1)},
        {Kind, kindText(false, u"XLSX"_s)},
        {Modified, dateText(QDateTime(QDate(2000, 12, 28), QTime(20, 58)))},
    };
    for (const auto &[column, text] : widest) {
        const QString label = dialog->proxyModel()->headerData(column, Qt::Horizontal).toString();
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(label)) + air);
    }
    // Room left for the names beside the sidebar.
    const int wanted = metrics.horizontalAdvance(QString(70, u'M'));
    // Only widens: a dialog already wide enough keeps its size. With wanted at 1000, a narrower
    // one becomes 1000 wide and at least 600 tall.
    if (dialog->width() < wanted)
        dialog->resize(wanted, std::max(dialog->height(), wanted * 3 / 5));
}

} // namespace vamlor::ui
