/*
 * Holds one page's hidden titles and labels and answers questions about them from those two
 * fields.
 */
#include "models/access/staff_access_scope.h"

namespace vamlor::models {

StaffAccessScope::StaffAccessScope(QObject *parent) : QObject(parent) {}

void StaffAccessScope::setHidden(const QStringList &blockTitles, const QSet<QString> &statLabels)
{
    blockTitles_ = blockTitles;
    statLabels_ = statLabels;
    // Emitted after both fields are set, so a listener that asks again from its slot sees the new
    // contents.
    emit changed();
}

void StaffAccessScope::clear()
{
    setHidden({}, {});
}

bool StaffAccessScope::hidesSectionTitled(const QString &title) const
{
    for (const QString &blockTitle : blockTitles_) {
        if (title.contains(blockTitle))
            return true;
    }
    return false;
}

bool StaffAccessScope::hidesStat(const QString &label) const
{
    return statLabels_.contains(label.trimmed());
}

} // namespace vamlor::models
