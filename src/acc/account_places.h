#pragma once

#include "core/js/packed_fields.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace vamlor::acc {

// Dense places 0, 1, ... for the accounts the lines of a journal walk name,
// found by the account's stored text bytes: a walk over years of entries
// keeps what it learns of an account (its sums, whether its name matches)
// at its place instead of making and hashing a QString for every line.
class AccountPlaces
{
public:
    // How an account value reads as a code: js::jsStr, or RecordView::textOf
    // (null and absent as "").
    using CodeText = QString (*)(const js::Value &);
    explicit AccountPlaces(CodeText codeText) : codeText_(codeText) {}

    // The place of the account; the next free place when it is new. A text
    // and a number that read alike ("1010", 1010) share a place.
    qsizetype placeOf(const js::PackedValue &account);
    // The same for an account read off a record.
    qsizetype placeOfValue(const js::Value &account) { return placeOfCode(codeText_(account)); }
    qsizetype size() const { return codes_.size(); }
    const QString &codeAt(qsizetype place) const { return codes_.at(place); }

private:
    qsizetype placeOfCode(const QString &code);
    void grow();

    struct Known
    {
        QByteArray text; // UTF-8 of a text account
        quint32 hash;
        qsizetype place;
    };
    CodeText codeText_;
    // Open addressing over `known_` (index + 1, 0 for a free slot): the chart
    // is a few dozen codes, looked up once for every line of the journal.
    std::vector<qsizetype> slots_;
    std::vector<Known> known_;
    QHash<QString, qsizetype> byCode_;
    QStringList codes_;
};

} // namespace vamlor::acc
