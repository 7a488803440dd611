/*
 * Checks the WhatsApp reminder link from its parts up to the whole: phone normalization, the
 * isolate marks around inserted text, then the finished link. reminder() supplies a complete
 * record that tests use as it is or alter, and messageOf() decodes the link's text parameter so
 * that the message can be compared as plain text. Encoding is checked on the raw link, since
 * decoding would hide it.
 */
#include "core/files/whatsapp.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vamlor::files;
using vamlor::js::Record;
using vamlor::js::Value;

namespace {

struct PhoneCase
{
    const char *name;
    Value phone;
    QString expected;
};

class NormalizePhone : public ::testing::TestWithParam<PhoneCase>
{
};

// One input and one exact result per case; separators, digits of other scripts and prefixes must
// all be gone from the result.
TEST_P(NormalizePhone, GivesInternationalDigits)
{
    EXPECT_EQ(normalizePhoneForWhatsapp(GetParam().phone), GetParam().expected);
}

// A single leading 0 is replaced by 963, so 0944 123 456 becomes 963944123456. A leading + or 00
// marks a number that already has its country code, and it just loses the prefix. A number value
// without a leading zero stays as it is, with no country code added.
INSTANTIATE_TEST_SUITE_P(
    Whatsapp, NormalizePhone,
    ::testing::Values(
        PhoneCase{"local_with_blanks", QStringLiteral("0944 123 456"), QStringLiteral("963944123456")},
        PhoneCase{"plus_country_code_blanks_and_dashes", QStringLiteral("+963 944-123-456"),
                  QStringLiteral("963944123456")},
        PhoneCase{"international_prefix_00", QStringLiteral("00963 944 123 456"), QStringLiteral("963944123456")},
        PhoneCase{"arabic_indic_digits", QStringLiteral("٠٩٤٤ ١٢٣ ٤٥٦"), QStringLiteral("963944123456")},
        PhoneCase{"extended_arabic_indic_digits", QStringLiteral("۰۹۴۴۱۲۳۴۵۶"), QStringLiteral("963944123456")},
        PhoneCase{"arabic_indic_with_00_prefix", QStringLiteral("٠٠٩٦٣٩٤٤١٢٣٤٥٦"), QStringLiteral("963944123456")},
        PhoneCase{"brackets_and_mixed_digits", QStringLiteral("(0944) ١٢٣-456"), QStringLiteral("963944123456")},
        PhoneCase{"foreign_number_stays", QStringLiteral("+49 170 1234567"), QStringLiteral("491701234567")},
        PhoneCase{"null_is_empty", Value(nullptr), QString()},
        PhoneCase{"missing_is_empty", vamlor::js::jsUndefined(), QString()},
        PhoneCase{"number_value", Value(944123456), QStringLiteral("944123456")}),
    vamlor::test::CaseName());

// U+2068 opens the isolate and U+2069 closes it. Null still yields both marks with nothing between
// them, and a number is turned into text first.
TEST(BidiIsolate, WrapsTheTextInFirstStrongIsolate)
{
    EXPECT_EQ(bidiIsolate(Value(nullptr)), QStringLiteral("\u2068\u2069"));
    EXPECT_EQ(bidiIsolate(Value(QStringLiteral("Panadol 500"))), QStringLiteral("\u2068Panadol 500\u2069"));
    EXPECT_EQ(bidiIsolate(Value(12)), QStringLiteral("\u206812\u2069"));
}

QString messageOf(const QString &link)
{
    // Strict mode makes the URL invalid if a character was left unescaped that must not appear
    // there.
    const QUrl url = QUrl::fromEncoded(link.toUtf8(), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << link.toStdString();
    // QUrlQuery does not turn a plus sign into a blank, so a link that encoded blanks that way
    // would not match the expected text.
    return QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

// Builds a new record on each call, so a test may change its copy freely.
Record reminder()
{
    Record r;
    r.insert(QStringLiteral("pharmacyId"), 7);
    r.insert(QStringLiteral("customerName"), QStringLiteral("سارة"));
    r.insert(QStringLiteral("customerPhone"), QStringLiteral("0944 123 456"));
    r.insert(QStringLiteral("itemName"), QStringLiteral("Panadol 500"));
    return r;
}

// Compares the message in full: the customer, the item and both mentions of the pharmacy are each
// wrapped in isolate marks.
TEST(WhatsappReminderLink, CarriesTheExactMessage)
{
    Record settings;
    settings.insert(QStringLiteral("name"), QStringLiteral("الشفاء"));
    const QString link = whatsappReminderLink(reminder(), settings);
    EXPECT_TRUE(link.startsWith(QStringLiteral("https://wa.me/963944123456?text="))) << link.toStdString();
    const QString expected = QStringLiteral(
        "مرحباً بكم \u2068سارة\u2069\n\nنود تذكيرك بأن دواءك \u2068Panadol 500\u2069 يقارب على النفاد. لحفاظك على "
        "انتظام خطتك العلاجية وضمان عدم انقطاع الدواء، يسعدنا توفيره لك في صيدلية \u2068الشفاء\u2069.\n\nيمكنك "
        "زيارتنا في الصيدلية أو التواصل معنا لتجهيزه لك مسبقاً ليصبح جاهزاً للاستلام فور وصولك.\n\nنتمنى لك دوام "
        "الصحة والعافية،، > صيدلية \u2068الشفاء\u2069");
    EXPECT_EQ(messageOf(link), expected);
}

TEST(WhatsappReminderLink, EncodesLikeEncodeUriComponent)
{
    Record r = reminder();
    r.insert(QStringLiteral("customerName"), QStringLiteral("A&B=C+D/E?#!*'()~_.-"));
    const QString link = whatsappReminderLink(r, {});
    // Cutting at the first question mark works because the one in the customer's name must arrive
    // as %3F, after the separator.
    const QString query = link.mid(link.indexOf(u'?') + 1);
    // Blanks, line feeds and the query's own separators are escaped; the marks
    // that encodeURIComponent leaves alone stay literal.
    EXPECT_TRUE(query.contains(QStringLiteral("%20%E2%81%A8A%26B%3DC%2BD%2FE%3F%23!*'()~_.-%E2%81%A9%0A%0A")))
        << query.toStdString();
    EXPECT_FALSE(query.contains(u' '));
    EXPECT_FALSE(query.contains(u'\n'));
}

struct WhatsAppNameCase
{
    const char *name;
    // Undefined stands for a record without the key; null and the empty string are stored under
    // it.
    Value settingsName;
};

class PharmacyName : public ::testing::TestWithParam<WhatsAppNameCase>
{
};

TEST_P(PharmacyName, FallsBackToThePlainWordTwice)
{
    Record settings;
    if (!GetParam().settingsName.isUndefined())
        settings.insert(QStringLiteral("name"), GetParam().settingsName);
    const QString message = messageOf(whatsappReminderLink(reminder(), settings));
    // The fallback has to appear in the sentence and again in the signature, so a count of 1 means
    // one place missed it.
    EXPECT_EQ(message.count(QStringLiteral("صيدلية \u2068الصيدلية\u2069")), 2) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Whatsapp, PharmacyName,
                         ::testing::Values(WhatsAppNameCase{"missing", vamlor::js::jsUndefined()},
                                           WhatsAppNameCase{"empty", Value(QString())}, WhatsAppNameCase{"null", Value(nullptr)}),
                         vamlor::test::CaseName());

// With no phone the path after the host is empty, and the greeting keeps its pair of marks around
// nothing; a missing field gives no error.
TEST(WhatsappReminderLink, MissingPhoneAndNamesLeaveEmptyPartsAndMarks)
{
    Record r;
    r.insert(QStringLiteral("pharmacyId"), 7);
    const QString link = whatsappReminderLink(r, {});
    EXPECT_TRUE(link.startsWith(QStringLiteral("https://wa.me/?text="))) << link.toStdString();
    EXPECT_TRUE(messageOf(link).startsWith(QStringLiteral("مرحباً بكم \u2068\u2069\n\n")));
}

} // namespace
