/*
 * Keeps the chart as one constant table and answers each lookup by walking it from the top and
 * comparing text. Journal lines carry codes, so code() leads from a key to what is stored, and
 * name() leads from there to what is shown.
 */
#include "acc/chart_of_accounts.h"

#include <QtGlobal>

namespace vamlor::acc {

using namespace Qt::Literals::StringLiterals;

const std::array<Account, ChartOfAccounts::kCount> &ChartOfAccounts::rows()
{
    // Built once, on the first call. The array's size is fixed at kCount: one row too many does
    // not compile, but one too few leaves an empty row at the end, so a new account changes both.
    static const std::array<Account, kCount> chart{{
        {"CASH"_L1, "1010"_L1, "الصندوق والبنك", "asset"_L1},
        {"AR"_L1, "1020"_L1, "العملاء (مدينون)", "asset"_L1},
        {"NEIGHBOR"_L1, "1025"_L1, "الصيدليات المجاورة (تبادل أدوية)", "asset"_L1},
        {"INVENTORY"_L1, "1030"_L1, "المخزون", "asset"_L1},
        {"AP"_L1, "2010"_L1, "الموردون (دائنون)", "liability"_L1},
        {"EQUITY"_L1, "3010"_L1, "رأس المال والأرباح المرحّلة", "equity"_L1},
        {"SALES"_L1, "4010"_L1, "إيرادات المبيعات", "revenue"_L1},
        {"SALES_RETURNS"_L1, "4020"_L1, "مردودات المبيعات", "contra_revenue"_L1},
        {"OTHER_INCOME"_L1, "4030"_L1, "إيرادات أخرى", "revenue"_L1},
        {"COGS"_L1, "5010"_L1, "تكلفة البضاعة المباعة", "expense"_L1},
        {"OPEX"_L1, "5020"_L1, "المصروفات التشغيلية", "expense"_L1},
        {"INV_ADJ"_L1, "5030"_L1, "فروقات الجرد", "expense"_L1},
        {"FX"_L1, "5040"_L1, "فروقات أسعار الصرف", "expense"_L1},
        {"OTHER_EXPENSE"_L1, "5050"_L1, "مصروفات أخرى (سند صرف)", "expense"_L1},
    }};
    return chart;
}

QString ChartOfAccounts::code(QLatin1StringView key)
{
    for (const Account &a : rows()) {
        if (a.key == key)
            return QString(a.code);
    }
    // Q_ASSERT_X is compiled out of release builds, where an unknown key goes on to the empty
    // return.
    Q_ASSERT_X(false, "ChartOfAccounts::code", "unknown chart key");
    return {};
}

QString ChartOfAccounts::name(const QString &code)
{
    for (const Account &a : rows()) {
        if (code == a.code)
            return QString::fromUtf8(a.name);
    }
    return code;
}

bool ChartOfAccounts::contains(const QString &code)
{
    for (const Account &a : rows()) {
        if (code == a.code)
            return true;
    }
    return false;
}

} // namespace vamlor::acc
