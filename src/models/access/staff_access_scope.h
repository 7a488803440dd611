#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// What the active staff member may not see on one page: the block titles of
// the page's hidden sections and the labels of its hidden statistic tiles.
// The shell keeps one scope above the routed page and refills it whenever it
// rebuilds its access view (page change, staff switch); sections and stats
// rows below the page ask it and follow its changed() signal. Without a scope
// nothing is hidden (the owner, or a dialog that opens above the shell).
class StaffAccessScope : public QObject
{
    Q_OBJECT

public:
    explicit StaffAccessScope(QObject *parent = nullptr);

    // Replaces what is hidden on the scope's page and notifies. Every call
    // counts as a change, even with the same contents: a rebuilt access view
    // always re-evaluates its dependants. Stat labels are kept as given (the
    // tiles' labels are trimmed when asked).
    void setHidden(const QStringList &blockTitles, const QSet<QString> &statLabels);

    // Hides nothing from now on (the owner is at the controls).
    void clear();

    const QStringList &hiddenBlockTitles() const { return blockTitles_; }
    const QSet<QString> &hiddenStatLabels() const { return statLabels_; }

    // Whether a section with this title is hidden: some hidden block title is
    // contained in it.
    bool hidesSectionTitled(const QString &title) const;

    // Whether a statistic tile with this label is hidden: the label, trimmed
    // of surrounding white space, is one of the hidden labels.
    bool hidesStat(const QString &label) const;

signals:
    void changed();

private:
    QStringList blockTitles_;
    QSet<QString> statLabels_;
};

} // namespace vamlor::models
