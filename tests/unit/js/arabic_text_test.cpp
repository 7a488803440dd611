/*
 * Checks the text helpers that make Arabic and Latin content read correctly together: digits
 * turned into Latin ones, Latin runs wrapped in invisible direction marks, and a counted noun put
 * in its singular or plural. The two table-driven suites share one case type of UTF-8 input and
 * expected output, while the plain tests cover the noun rule and the wrapping of a whole text. The
 * helpers are called as plain functions on strings, so no case depends on another.
 */
#include "core/js/arabic_digits.h"
#include "core/js/bidi_text.h"
#include "core/js/counted_noun.h"

#include <gtest/gtest.h>

using namespace vamlor::js;

namespace {

struct ArabicTextCase
{
    const char *name;
    const char *in;
    const char *out;
};

class LatinDigits : public ::testing::TestWithParam<ArabicTextCase> {};

// Only digits and the Arabic decimal separator change; signs, blanks and letters have to come
// through as they are.
TEST_P(LatinDigits, ReadsArabicDigitsAsDigits)
{
    EXPECT_EQ(latinDigits(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Js, LatinDigits,
    ::testing::Values(ArabicTextCase{"arabic_indic_phone", "٠٩٣٣ ١٢٣ ٤٥٦", "0933 123 456"},
                      ArabicTextCase{"eastern_digits", "۰۹۱۲۳۴۵۶۷۸۹", "09123456789"},
                      ArabicTextCase{"decimal_separator", "١٢٫٥", "12.5"},
                      ArabicTextCase{"latin_and_letters_untouched", "+963-11 abc", "+963-11 abc"},
                      ArabicTextCase{"mixed", "0٩3", "093"}),
    vamlor::test::CaseName());

// Invisible characters, named here so that a failure can be traced to the opening or the closing
// mark.
const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

class LatinRuns : public ::testing::TestWithParam<ArabicTextCase> {};

TEST_P(LatinRuns, EmbeddedLatinRunsAreLeftToRightIsolates)
{
    QString expected = QString::fromUtf8(GetParam().out);
    // The tables write < and > for the two marks to stay readable, so no row may use those
    // characters as real text.
    expected.replace(QLatin1Char('<'), kLri).replace(QLatin1Char('>'), kPdi);
    EXPECT_EQ(isolateLatinRuns(QString::fromUtf8(GetParam().in)), expected);
}

// A sign or inner punctuation belongs to the run, but a closing full stop stays outside it.
// Neighbouring figures are wrapped one by one so that they keep the Arabic order, and text without
// any Arabic is left alone.
INSTANTIATE_TEST_SUITE_P(
    Js, LatinRuns,
    ::testing::Values(
        ArabicTextCase{"address_in_a_sentence", "يجب أن يبدأ بـ https:// ويتضمن اسم الخادم",
                 "يجب أن يبدأ بـ <https://> ويتضمن اسم الخادم"},
        ArabicTextCase{"address_before_a_full_stop", "تم حفظ عنوان الخادم: https://api.example.org/api.",
                 "تم حفظ عنوان الخادم: <https://api.example.org/api>."},
        ArabicTextCase{"signed_figure", "الرصيد -1,250.50 ل.س", "الرصيد <-1,250.50> ل.س"},
        ArabicTextCase{"amount_led_by_its_mark", "الفرق \u200E-500.00 ل.س", "الفرق \u200E<-500.00> ل.س"},
        ArabicTextCase{"latin_phrase_with_its_blanks", "تعذّر الاتصال بـ Google Drive الآن",
                 "تعذّر الاتصال بـ <Google Drive> الآن"},
        ArabicTextCase{"latin_sentence_before_its_full_stop", "فشل الطلب: The user aborted a request.",
                 "فشل الطلب: <The user aborted a request>."},
        ArabicTextCase{"status_line_at_the_end", "ردّ الخادم HTTP 502: bad gateway",
                 "ردّ الخادم <HTTP 502: bad gateway>"},
        ArabicTextCase{"figure_after_a_phrase_counts_the_arabic_word", "رُفعت إلى Google Drive 3 نسخ",
                 "رُفعت إلى <Google Drive> <3> نسخ"},
        ArabicTextCase{"figures_keep_apart", "الأرقام 1 2 3 فقط", "الأرقام <1> <2> <3> فقط"},
        ArabicTextCase{"latin_only_text_unchanged", "HTTP 502: bad gateway", "HTTP 502: bad gateway"},
        ArabicTextCase{"arabic_only_text_unchanged", "كلمة المرور غير صحيحة.", "كلمة المرور غير صحيحة."}),
    vamlor::test::CaseName());

TEST(CountedNoun, ThePluralFollowsThreeToTenAsArabicAgreesThem)
{
    const QString one = QString::fromUtf8("عملية");
    const QString many = QString::fromUtf8("عمليات");
    // The last two digits decide: 103 and 1006 end in 03 and 06 and take the plural, while 111
    // ends in 11 and takes the singular, as 102 does.
    const QList<std::pair<qint64, QString>> cases{{0, one},  {1, one},   {2, one},    {3, many},  {6, many},
                                                  {10, many}, {11, one}, {99, one},   {100, one}, {102, one},
                                                  {103, many}, {110, many}, {111, one}, {1006, many}};
    for (const auto &[count, noun] : cases)
        EXPECT_EQ(countedNoun(count, one, many), QString::number(count) + u' ' + noun) << count;
}

TEST(BidiIsolates, WrapTheRunAndLeaveIsolatedTextAlone)
{
    EXPECT_EQ(isolateLtr(QStringLiteral("a@b.c")), kLri + QStringLiteral("a@b.c") + kPdi);
    EXPECT_EQ(isolate(QStringLiteral("نور")), QString(QChar(0x2068)) + QStringLiteral("نور") + kPdi);
    // Wrapping twice must equal wrapping once, or text that passes through two layers would
    // collect nested marks.
    const QString once = isolateLatinRuns(QStringLiteral("الخادم https://x.org"));
    EXPECT_EQ(isolateLatinRuns(once), once);
}

} // namespace
