/*
 * Checks the two pieces an export relies on: CSV fields with their file bytes, and an ordering
 * that compares digit runs by value. The CSV tests compare exact output for text and number
 * fields. The ordering tests first fix naturalCompare with chosen pairs, then use it as the
 * reference for the byte keys made by naturalKey, so a wrong comparison would also mislead the key
 * test.
 */
#include "core/format/csv_writer.h"
#include "core/format/natural_compare.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <random>

using namespace vamlor::format;
using namespace Qt::StringLiterals;

namespace {

struct CsvFieldCase {
    QString value;
    // Quoted in every case, even when empty, with inner quotes doubled.
    QString text;   // textField
    // Bare only when the text reads as a finite number; otherwise the same as the text field.
    QString number; // numberField
};

} // namespace

// A leading =, +, -, @, tab or carriage return gets an apostrophe in front, so that a spreadsheet
// takes the field as text and not as a formula. A number field lets -5 through bare, but +1 is
// still guarded. 1e999 is too large for a double, so it is quoted like NaN and Infinity.
TEST(CsvWriter, FieldsQuoteDefuseAndKeepNumbers)
{
    const CsvFieldCase cases[] = {
        {QStringLiteral("بانادول 500"), QStringLiteral("\"بانادول 500\""), QStringLiteral("\"بانادول 500\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("line1\nline2,x"), QStringLiteral("\"line1\nline2,x\""), QStringLiteral("\"line1\nline2,x\"")},
        {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\""),
         QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {QStringLiteral("+1"), QStringLiteral("\"'+1\""), QStringLiteral("\"'+1\"")},
        {QStringLiteral("-5"), QStringLiteral("\"'-5\""), QStringLiteral("-5")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("\"'@SUM(A1)\""), QStringLiteral("\"'@SUM(A1)\"")},
        {QStringLiteral("\tx"), QStringLiteral("\"'\tx\""), QStringLiteral("\"'\tx\"")},
        {QStringLiteral("\rx"), QStringLiteral("\"'\rx\""), QStringLiteral("\"'\rx\"")},
        {QStringLiteral("1500"), QStringLiteral("\"1500\""), QStringLiteral("1500")},
        {QStringLiteral("12.5"), QStringLiteral("\"12.5\""), QStringLiteral("12.5")},
        {QStringLiteral("1e3"), QStringLiteral("\"1e3\""), QStringLiteral("1e3")},
        {QStringLiteral("NaN"), QStringLiteral("\"NaN\""), QStringLiteral("\"NaN\"")},
        {QStringLiteral("Infinity"), QStringLiteral("\"Infinity\""), QStringLiteral("\"Infinity\"")},
        {QStringLiteral("1e999"), QStringLiteral("\"1e999\""), QStringLiteral("\"1e999\"")},
        {QStringLiteral("12 علبة"), QStringLiteral("\"12 علبة\""), QStringLiteral("\"12 علبة\"")},
        {QString(), QStringLiteral("\"\""), QStringLiteral("\"\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(csv::textField(c.value), c.text);
        EXPECT_EQ(csv::numberField(c.value), c.number);
    }
}

TEST(CsvWriter, FileStartsWithByteOrderMarkThenUtf8)
{
    const QByteArray bytes = csv::fileBytes(csv::line({csv::textField(u"دواء"), csv::numberField(u"3")}));
    // The mark tells spreadsheet programs that the bytes are UTF-8; without it some read Arabic in
    // a legacy code page.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark. The comparison is exact, so it also shows that line adds
    // no line ending of its own.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), QStringLiteral("\"دواء\",3"));
}

TEST(NaturalCompare, OrdersDigitRunsByValue)
{
    struct Case {
        const char16_t *a;
        const char16_t *b;
        int expected;
    };
    const Case cases[] = {
        {u"A2", u"A10", -1},
        {u"A10", u"A2", 1},
        {u"رف 9", u"رف 10", -1},
        {u"x", u"x", 0},
        {u"", u"a", -1},
        {u"a", u"a1", -1},
        {u"b1", u"a2", 1},
        {u"007", u"7", 1},  // equal value: fewer leading zeros first
        {u"7", u"007", -1},
        {u"12345678901234567890123", u"12345678901234567890124", -1}, // past 64 bits
        {u"99999999999999999999", u"100000000000000000000", -1},
        {u"a01b2", u"a1b10", -1}, // a later real difference outweighs leading zeros
        {u"Z", u"a", -1},         // character codes, not locale
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.a).toStdString() + " vs " + QString::fromUtf16(c.b).toStdString());
        const int got = naturalCompare(QStringView(c.a), QStringView(c.b));
        // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), c.expected);
    }
}

TEST(NaturalCompare, SortsShelfCodes)
{
    QStringList shelves{QStringLiteral("B-10"), QStringLiteral("B-2"), QStringLiteral("A-1"), QStringLiteral("B-1"), QStringLiteral("A-01")};
    // std::sort is not stable, so A-1 and A-01 have a fixed order only because the comparison
    // breaks the tie between equal numbers by leading zeros.
    std::sort(shelves.begin(), shelves.end(), [](const QString &a, const QString &b) { return naturalLess(a, b); });
    EXPECT_EQ(shelves, (QStringList{QStringLiteral("A-1"), QStringLiteral("A-01"), QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-10")}));
}

// Keys made once per text order texts exactly as the comparison does, and
// so do their first bytes where they differ: the chosen texts put digit runs
// against every kind of neighbour (codes below and above the digits, the end
// of the text, leading zeros at several places, runs past 64 bits and past
// the one-byte lengths) and codes around the one- and three-byte forms, then
// many random texts from the same pieces.
TEST(NaturalCompare, KeysOrderAsTheComparison)
{
    // The _s literals keep their full length, so the text with U+0000 in the middle is not cut
    // there. The long runs at the end include 240 zeros before a 5, a run that is long in
    // characters but small in value.
    QStringList texts{u""_s,        u"a"_s,      u"a1"_s,    u"a01"_s,   u"a001b"_s, u"a1b"_s,
                      u"a01b2"_s,   u"a1b10"_s,  u"a1b010"_s, u"0"_s,     u"00"_s,    u"000"_s,
                      u"1"_s,       u"9"_s,      u"10"_s,    u"007"_s,   u"7"_s,     u"7a"_s,
                      u"7 "_s,      u"7/"_s,     u"7:"_s,    u"/"_s,     u":"_s,     u" 7"_s,
                      u"رف 9"_s,    u"رف 10"_s,  u"Z"_s,     u"z"_s,     u"A-01"_s,  u"A-1"_s,
                      u"2026-01-01"_s, u"2026-1-1"_s, u"12345678901234567890123"_s,
                      u"12345678901234567890124"_s, u"\u0001"_s, u"\uFFFF"_s, u"x\u00002"_s,
                      u"\u00ED"_s, u"\u00EE"_s, u"\u00EF"_s, u"\u0100"_s, u"\uFFFE"_s, u"\u00EEa"_s,
                      QString(300, u'7'), QString(239, u'9'), u"x"_s + QString(241, u'1'), u"x"_s + QString(240, u'0') + u"5"_s};
    // Zero is listed twice to make runs with leading zeros more frequent.
    const char16_t pieces[] = {u'0', u'0', u'1', u'2', u'9', u'a', u'b', u' ', u'/', u':', u'-', u'ر', u'\u0000',
                               u'\u00ED', u'\u00EE', u'\u0100', u'\uFFFE'};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int n = 0; n < 400; ++n) {
        QString t;
        // Draws a length from 0 to 6 once, then counts down; empty and repeated texts can occur
        // and must compare as equal.
        for (int k = int(rng() % 7); k > 0; --k)
            t.append(QChar(pieces[rng() % std::size(pieces)]));
        texts.append(t);
    }
    std::vector<std::string> keys;
    for (const QString &t : texts)
        keys.push_back(naturalKey(t));
    // Takes each pair in both orders and each text with itself, so the keys must also reverse
    // their answer and give 0 for equal texts.
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = 0; j < texts.size(); ++j) {
            const int c = naturalCompare(texts[i], texts[j]);
            const int expected = c < 0 ? -1 : (c > 0 ? 1 : 0);
            // No reduction to a sign here: naturalKeyCompare has to return exactly -1, 0 or 1.
            if (naturalKeyCompare(keys[size_t(i)], keys[size_t(j)]) != expected)
                ADD_FAILURE() << QString(texts[i] + u" vs " + texts[j]).toStdString();
            // The first eight bytes, padded with zeros, never disagree.
            std::string a = keys[size_t(i)].substr(0, 8);
            std::string b = keys[size_t(j)].substr(0, 8);
            a.resize(8, '\0');
            b.resize(8, '\0');
            const int first = naturalKeyCompare(a, b);
            // Equal first bytes decide nothing and leave the answer to the full keys; a difference
            // must already point the right way.
            if (first != 0 && first != expected)
                ADD_FAILURE() << "first bytes: " << QString(texts[i] + u" vs " + texts[j]).toStdString();
        }
    // Keys appended to one buffer read back the same.
    std::string buffer;
    appendNaturalKey(u"b2", buffer);
    // Appending keeps what is in the buffer, so its size now is where the second key begins.
    const size_t second = buffer.size();
    appendNaturalKey(u"b10", buffer);
    // The views are taken after the last append, because growth may move the buffer and leave
    // earlier views dangling.
    EXPECT_EQ(naturalKeyCompare(std::string_view(buffer).substr(0, second), std::string_view(buffer).substr(second)), -1);
}
