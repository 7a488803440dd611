#pragma once

#include <QString>
#include <QStringList>

namespace vamlor::models {

// What a datalist input offers and when it reports a value. The input reports
// a "pick" only when its text differs from the last text it reported, so
// focusing and leaving without a change, or choosing a row and then losing the
// focus, never reports twice.
class KvDatalistModel
{
public:
    void setOptions(const QStringList &options) { options_ = options; }
    const QStringList &options() const { return options_; }

    // The options offered for the field's text, in list order: those whose
    // lower-case form contains the trimmed lower-case text, except one exactly
    // equal to the untrimmed text (same letters, same case). Empty text offers
    // every option.
    QStringList matches(const QString &text) const;

    // The text reported last (or set when the field took the focus).
    const QString &committed() const { return committed_; }

    // The field took the focus: its current text is the baseline, so focusing
    // never counts as a change.
    void focusGained(const QString &text) { committed_ = text; }

    // Commits the text: returns true (and takes it as the new baseline) when
    // it differs from the committed text; the caller then reports it.
    bool commit(const QString &text);

private:
    QStringList options_;
    QString committed_;
};

} // namespace vamlor::models
