#include "core/files/downloads.h"

#include "core/platform/atomic_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

#include <stdexcept>

namespace vamlor::files {
namespace {
QString g_override;

bool forbidden(QChar c)
{
    static const QString kReserved = QStringLiteral("\\/:*?\"<>|");
    return c.category() == QChar::Other_Control || kReserved.contains(c);
}
} // namespace

QString downloadFolder()
{
    if (!g_override.isEmpty())
        return g_override;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setDownloadFolderOverride(const QString &folder) { g_override = folder; }

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out += forbidden(c) ? QChar(u'_') : c;
    out = out.trimmed();
    const bool onlyDots = std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == u'.'; });
    if (out.isEmpty() || onlyDots)
        return QStringLiteral("download");
    return out;
}

QCoro::Task<QString> saveDownload(QString fileName, QByteArray bytes, platform::AtomicFile::Readers readers)
{
    const QString path = QDir(downloadFolder()).filePath(safeFileName(fileName));
    if (!platform::AtomicFile::write(path, bytes, readers))
        throw std::runtime_error("could not write the file " + QDir::toNativeSeparators(path).toStdString());
    co_return QDir::toNativeSeparators(path);
}

} // namespace vamlor::files
