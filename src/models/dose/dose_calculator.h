#pragma once

#include <QList>
#include <QString>

namespace vamlor::models {

// The child's dose by body weight: a pure calculation over what was typed.
// It holds no drug data and reads nothing from the books.
class DoseCalculator
{
public:
    DoseCalculator() = delete;

    // The four inputs, in the page's order.
    enum class Field { weight, dosePerKg, dosesPerDay, strength };
    struct FieldSpec
    {
        Field field;
        QString label;
        QString hint;
        QString initial;
    };
    static const QList<FieldSpec> &fields();

    struct Input
    {
        QString weight;
        QString dosePerKg;
        QString dosesPerDay = QStringLiteral("3");
        QString strength;
    };

    // One row of the result table: the label and the value with its unit.
    struct Row
    {
        QString label;
        QString value;
        bool green = false; // the syrup volume
        bool operator==(const Row &) const = default;
    };
    struct Result
    {
        // Empty while weight, dose or doses a day is not above 0.
        QList<Row> rows;
        // The weight is outside what children weigh (shown with a result).
        bool weightWarning = false;
    };
    static Result compute(const Input &input);

    // parseFloat of the text, 0 when it reads no number. A number beyond any
    // weight, dose or strength ("1e999") is 0 too: the result hides rather
    // than show "Infinity" as a dose.
    static double readAmount(const QString &text);
    // The leading whole number of the text, 0 when none (or too long).
    static qint64 readCount(const QString &text);

    static QString noticeTitle();
    // The notice, as three runs: plain, bold, plain.
    static QStringList noticeRuns();
    static QString panelTitle();
    static QString weightWarningText();
};

} // namespace vamlor::models
