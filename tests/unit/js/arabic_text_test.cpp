#include "core/js/arabic_digits.h"
#include "core/js/bidi_text.h"

#include <gtest/gtest.h>

using namespace vamlor::js;

namespace {

struct TextCase
{
    const char *name;
    const char *in;
    const char *out;
    friend void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }
};

class LatinDigits : public ::testing::TestWithParam<TextCase> {};

TEST_P(LatinDigits, ReadsArabicDigitsAsDigits)
{
    EXPECT_EQ(latinDigits(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Js, LatinDigits,
    ::testing::Values(TextCase{"arabic_indic_phone", "٠٩٣٣ ١٢٣ ٤٥٦", "0933 123 456"},
                      TextCase{"eastern_digits", "۰۹۱۲۳۴۵۶۷۸۹", "09123456789"},
                      TextCase{"decimal_separator", "١٢٫٥", "12.5"},
                      TextCase{"latin_and_letters_untouched", "+963-11 abc", "+963-11 abc"},
                      TextCase{"mixed", "0٩3", "093"}),
    [](const auto &info) { return std::string(info.param.name); });

const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

class LatinRuns : public ::testing::TestWithParam<TextCase> {};

TEST_P(LatinRuns, EmbeddedLatinRunsAreLeftToRightIsolates)
{
    QString expected = QString::fromUtf8(GetParam().out);
    expected.replace(QLatin1Char('<'), kLri).replace(QLatin1Char('>'), kPdi);
    EXPECT_EQ(isolateLatinRuns(QString::fromUtf8(GetParam().in)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Js, LatinRuns,
    ::testing::Values(
        TextCase{"address_in_a_sentence", "يجب أن يبدأ بـ https:// ويتضمن اسم الخادم",
                 "يجب أن يبدأ بـ <https://> ويتضمن اسم الخادم"},
        TextCase{"address_before_a_full_stop", "تم حفظ عنوان الخادم: https://api.example.org/api.",
                 "تم حفظ عنوان الخادم: <https://api.example.org/api>."},
        TextCase{"signed_figure", "الرصيد -1,250.50 ل.س", "الرصيد <-1,250.50> ل.س"},
        TextCase{"latin_only_text_unchanged", "HTTP 502: bad gateway", "HTTP 502: bad gateway"},
        TextCase{"arabic_only_text_unchanged", "كلمة المرور غير صحيحة.", "كلمة المرور غير صحيحة."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BidiIsolates, WrapTheRunAndLeaveIsolatedTextAlone)
{
    EXPECT_EQ(isolateLtr(QStringLiteral("a@b.c")), kLri + QStringLiteral("a@b.c") + kPdi);
    EXPECT_EQ(isolate(QStringLiteral("نور")), QString(QChar(0x2068)) + QStringLiteral("نور") + kPdi);
    const QString once = isolateLatinRuns(QStringLiteral("الخادم https://x.org"));
    EXPECT_EQ(isolateLatinRuns(once), once);
}

} // namespace
