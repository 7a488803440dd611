/*
 * Turns four typed texts into the rows of a dose table and supplies the fixed Arabic texts around
 * it. The texts pass through readAmount or readCount, which turn unusable input into 0, and
 * compute treats a 0 in a required input as "no result yet". Nothing is kept between calls.
 */
#include "models/dose/dose_calculator.h"

#include "core/js/arabic_digits.h"
#include "core/js/books_limit.h"
#include "core/js/js_values.h"

#include <cmath>
#include <stdexcept>

namespace vamlor::models {

using namespace Qt::StringLiterals;

const QList<DoseCalculator::FieldSpec> &DoseCalculator::fields()
{
    static const QList<FieldSpec> specs{
        {Field::weight, u"وزن الطفل (كغ):"_s, u"مثال: 15"_s, QString()},
        {Field::dosePerKg, u"الجرعة الموصى بها (مجم/كغ/يوم):"_s, u"مثال: 10"_s, QString()},
        {Field::dosesPerDay, u"عدد الجرعات يوميًا:"_s, QString(), u"3"_s},
        {Field::strength, u"تركيز الشراب (مجم / 5 مل) — اختياري:"_s, u"مثال: 125"_s, QString()},
    };
    return specs;
}

double DoseCalculator::readAmount(const QString &text)
{
    // Arabic digits become Latin ones first, because parseFloat reads only ASCII digits.
    const double v = js::parseFloatJs(js::Value(js::latinDigits(text)));
    return js::withinBooksLimit(v) ? v : 0;
}

qint64 DoseCalculator::readCount(const QString &text)
{
    try {
        return js::pi(js::Value(js::latinDigits(text)));
    } catch (const std::out_of_range &) {
        return 0;
    }
}

DoseCalculator::Result DoseCalculator::compute(const Input &input)
{
    Result r;
    const double weight = readAmount(input.weight);
    const double dose = readAmount(input.dosePerKg);
    const double strength = readAmount(input.strength);
    const qint64 doses = readCount(input.dosesPerDay);
    // Strength is left out of this test because it is optional. The test also keeps the division
    // by doses below away from 0.
    if (!(weight > 0 && dose > 0 && doses > 0))
        return r;
    const double daily = dose * weight;
    // For 15 kg, 10 mg/kg/day and 3 doses, daily is 150 and single is 50. At a strength of 125 mg
    // per 5 ml the volume is 50 * 5 / 125 = 2 ml. Rounding happens only in the shown texts.
    const double single = daily / double(doses);
    r.rows.append({u"الجرعة اليومية الكلية"_s, js::toFixed(1, daily) + u" مجم/يوم"_s});
    r.rows.append({u"جرعة الوحدة الواحدة"_s, js::toFixed(1, single) + u" مجم/جرعة"_s});
    if (strength > 0)
        r.rows.append({u"حجم الجرعة الواحدة (شراب)"_s, js::toFixed(1, single * 5 / strength) + u" مل"_s, true});
    // Exactly 2 and exactly 60 raise no warning.
    r.weightWarning = weight > 60 || weight < 2;
    return r;
}

QString DoseCalculator::noticeTitle()
{
    return u"⚠ تنويه هام قبل الاستخدام"_s;
}

QStringList DoseCalculator::noticeRuns()
{
    return {u"هذه أداة حسابية بحتة (وزن × جرعة/كغ) — "_s, u"لا تحتوي أي جرعات دوائية محفوظة مسبقًا لأي صنف"_s,
            u"، لتفادي الاعتماد على قيمة قد تكون غير محدَّثة أو غير مطابقة لتركيز المستحضر الفعلي. أدخل الجرعة "
            u"الموصى بها (مجم/كغ/يوم) من نشرة الدواء أو مرجع سريري معتمد أو تعليمات الطبيب دائمًا، وراجع الناتج "
            u"بحكمك المهني قبل الصرف — الأداة لا تُغني عن ذلك إطلاقًا."_s};
}

QString DoseCalculator::panelTitle()
{
    return u"🧮 حساب الجرعة"_s;
}

QString DoseCalculator::weightWarningText()
{
    return u"الوزن المُدخَل خارج النطاق المعتاد لجرعات الأطفال — تحقّق من صحة الإدخال."_s;
}

} // namespace vamlor::models
