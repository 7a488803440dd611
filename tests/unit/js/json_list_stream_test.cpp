#include "core/js/json_list_stream.h"

#include <gtest/gtest.h>

// A collection's answer is read as it streams: the records must come out the
// same wherever the network cut the text, a broken answer must never pass
// as a short list, and one huge record must be passed over, not held.

namespace {

using vamlor::js::JsonListStream;
using Outcome = JsonListStream::Outcome;
using namespace Qt::StringLiterals;

struct StreamCase
{
    const char *name;
    const char *text;
    Outcome outcome;
    QList<QByteArray> elements; // the texts handed on, in order ("" for one too long)
};

// Elements over 24 bytes are too long in these cases.
constexpr qsizetype kMaxElement = 24;

struct Read
{
    Outcome outcome = Outcome::Reading;
    QList<QByteArray> elements;
};

// Feeds the text cut into pieces of `piece` bytes (0: whole).
Read readCut(const QByteArray &text, qsizetype piece)
{
    Read read;
    qsizetype next = 0;
    JsonListStream stream(QStringLiteral("results"), kMaxElement, [&](JsonListStream::Element e) {
        EXPECT_EQ(e.index, next++);
        read.elements.append(e.tooLong ? QByteArray() : e.text);
    });
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(1, text.size());
    for (qsizetype at = 0; at < text.size(); at += step)
        if (!stream.feed(QByteArrayView(text).sliced(at, std::min(step, text.size() - at))))
            break;
    read.outcome = stream.finish();
    return read;
}

class ListStream : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(ListStream, GivesTheSameElementsWhereverThePiecesEnd)
{
    const StreamCase &c = GetParam();
    const QByteArray text(c.text);
    const Read whole = readCut(text, 0);
    EXPECT_EQ(whole.outcome, c.outcome);
    if (c.outcome == Outcome::List) {
        EXPECT_EQ(whole.elements, c.elements);
    }
    for (qsizetype piece = 1; piece < text.size(); ++piece) {
        const Read cut = readCut(text, piece);
        ASSERT_EQ(cut.outcome, whole.outcome) << "pieces of " << piece;
        if (c.outcome == Outcome::List) {
            EXPECT_EQ(cut.elements, whole.elements) << "pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Json, ListStream,
    ::testing::Values(
        StreamCase{"records", R"({"results":[{"id":1},{"id":"a,]}"}]})", Outcome::List,
                   {R"({"id":1})", R"({"id":"a,]}"})"}},
        StreamCase{"spaces_and_other_keys_first",
                   " \n{ \"meta\" : {\"last\":[1,{\"x\":\"]\"}]}, \"results\" :\t[ {\"a\":[1,2]} , {} ] } \r\n",
                   Outcome::List, {R"({"a":[1,2]})", "{}"}},
        StreamCase{"escaped_quotes_and_braces", R"({"results":[{"n":"\"}\\"},{"m":"\u005d"}]})", Outcome::List,
                   {R"({"n":"\"}\\"})", R"({"m":"\u005d"})"}},
        StreamCase{"escaped_key", R"({"\u0072esults":[{"k":1}]})", Outcome::List, {R"({"k":1})"}},
        StreamCase{"empty_list", R"({"results":[]})", Outcome::List, {}},
        StreamCase{"element_too_long", R"({"results":[{"id":1},{"note":"aaaaaaaaaaaaaaaaaaaaaaaaaa"},{"id":3}]})",
                   Outcome::List, {R"({"id":1})", "", R"({"id":3})"}},
        StreamCase{"elements_of_other_kinds_are_handed_on", R"({"results":[1,"x",null]})", Outcome::List,
                   {"1", R"("x")", "null"}},
        StreamCase{"no_list", R"({"meta":{}})", Outcome::NoList, {}},
        StreamCase{"null_list", R"({"results":null})", Outcome::NoList, {}},
        StreamCase{"empty_object", "{}", Outcome::NoList, {}},
        StreamCase{"list_of_another_kind", R"({"results":{"id":1}})", Outcome::OtherKind, {}},
        StreamCase{"list_given_twice", R"({"results":[],"results":[]})", Outcome::OtherKind, {}},
        StreamCase{"a_list_not_an_object", R"([{"id":1}])", Outcome::NotObject, {}},
        StreamCase{"empty_text", "", Outcome::NotObject, {}},
        StreamCase{"html_page", "<html>proxy</html>", Outcome::NotJson, {}},
        StreamCase{"cut_in_a_record", R"({"results":[{"id":1},{"id")", Outcome::NotJson, {}},
        StreamCase{"cut_after_the_list", R"({"results":[{"id":1}])", Outcome::NotJson, {}},
        StreamCase{"trailing_comma", R"({"results":[{"id":1},]})", Outcome::NotJson, {}},
        StreamCase{"missing_comma", R"({"results":[{"id":1} {"id":2}]})", Outcome::NotJson, {}},
        StreamCase{"text_after_the_object", R"({"results":[]} x)", Outcome::NotJson, {}},
        StreamCase{"broken_other_value", R"({"meta":[1,}],"results":[]})", Outcome::NotJson, {}}),
    vamlor::test::CaseName());

// Read for every key, as an import reads a file of several large lists:
// each list comes element by element and every other value whole, in the
// text's order (a key given again included), wherever the text is cut.
TEST(JsonListStreamEveryKey, HandsOnEachListByElementAndOtherValuesWhole)
{
    const QByteArray text = R"({"a":[1,{"b":"]},\"["}],"n":{"x":[2]},"a":[],"s":"t"})";
    const QStringList expected{u"[a"_s, u"a:1"_s, uR"(a:{"b":"]},\"["})"_s, uR"(n={"x":[2]})"_s, u"[a"_s,
                               uR"(s="t")"_s};
    for (qsizetype piece = 1; piece <= text.size(); ++piece) {
        QStringList events;
        JsonListStream::EveryKey everyKey;
        everyKey.listBegins = [&](const QString &key) { events.append(u'[' + key); };
        everyKey.element = [&](const QString &key, JsonListStream::Element e) {
            events.append(key + u':' + QString::fromUtf8(e.text));
        };
        everyKey.value = [&](const QString &key, QByteArray value) {
            events.append(key + u'=' + QString::fromUtf8(value));
        };
        JsonListStream stream(std::move(everyKey));
        for (qsizetype at = 0; at < text.size(); at += piece)
            ASSERT_TRUE(stream.feed(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at))));
        EXPECT_EQ(stream.finish(), Outcome::List);
        EXPECT_EQ(events, expected) << "pieces of " << piece;
    }
}

} // namespace
