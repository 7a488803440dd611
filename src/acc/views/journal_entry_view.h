#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one line of a journal entry.
class JournalLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kAccount{"account"};
    static constexpr QLatin1StringView kDebit{"debit"};
    static constexpr QLatin1StringView kCredit{"credit"};

    explicit JournalLineView(js::Record record) : RecordView(std::move(record)) {}

    // The chart code as text ("1010" for the number 1010).
    QString account() const { return text(kAccount); }
    // The amounts as the register reads them: the number they begin with,
    // NaN and missing as 0.
    double debit() const { return leadingNumber(kDebit); }
    double credit() const { return leadingNumber(kCredit); }
    // Whether the amount counts as written (0, "" and missing do not).
    bool hasDebit() const { return flag(kDebit); }
    bool hasCredit() const { return flag(kCredit); }
};

// A typed view over a record of the JOURNAL collection.
class JournalEntryView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kRef{"ref"};
    static constexpr QLatin1StringView kDescription{"description"};
    static constexpr QLatin1StringView kLines{"lines"};

    explicit JournalEntryView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value date() const { return raw(kDate); }
    QString type() const { return text(kType); }
    // The reference when given, else "".
    QString ref() const { return given(kRef); }
    QString description() const { return text(kDescription); }
    QString givenDescription() const { return given(kDescription); }
    QList<JournalLineView> lines() const
    {
        QList<JournalLineView> out;
        for (const js::Value &v : list(kLines))
            out.append(JournalLineView(v.toMap()));
        return out;
    }
};

} // namespace vamlor::acc
