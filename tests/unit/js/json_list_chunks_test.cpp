#include "core/js/json_list_chunks.h"

#include <gtest/gtest.h>

// A list text cut into chunks of records: each chunk must read as a list of
// exactly its records, wherever brackets, commas and quotes sit inside them,
// and a text that is not one list must never come out as chunks that read.

namespace {

using vamlor::js::jsonListChunks;

struct ChunksCase
{
    const char *name;
    const char *text;
    qsizetype perChunk;
    std::optional<QList<QByteArray>> chunks; // none: not cut
};

class ListChunks : public ::testing::TestWithParam<ChunksCase>
{};

TEST_P(ListChunks, CutsBetweenRecordsOnly)
{
    const std::optional<QList<QByteArrayView>> got = jsonListChunks(GetParam().text, GetParam().perChunk);
    ASSERT_EQ(got.has_value(), GetParam().chunks.has_value());
    if (!got)
        return;
    QList<QByteArray> texts;
    for (const QByteArrayView chunk : *got)
        texts.append(chunk.toByteArray());
    EXPECT_EQ(texts, *GetParam().chunks);
}

using Chunks = std::optional<QList<QByteArray>>;

INSTANTIATE_TEST_SUITE_P(
    Texts, ListChunks,
    ::testing::Values(
        ChunksCase{"empty", " [ ] ", 2, Chunks(QList<QByteArray>{})},
        ChunksCase{"one", "[1]", 2, Chunks({"1"})},
        ChunksCase{"groups", "[1,2,3,4,5]", 2, Chunks({"1,2", "3,4", "5"})},
        ChunksCase{"one_each", "[{\"a\":[1,2]},{\"b\":{}}]", 1, Chunks({"{\"a\":[1,2]}", "{\"b\":{}}"})},
        ChunksCase{"brackets_and_commas_in_texts", R"(["a,]",",[{","\"]\\",4])", 1,
                   Chunks({R"("a,]")", R"(",[{")", R"("\"]\\")", "4"})},
        // Left for the reader to refuse: a chunk that does not read.
        ChunksCase{"stray_comma_inside_a_chunk", "[1,,2]", 3, Chunks({"1,,2"})},
        ChunksCase{"stray_comma_at_a_cut", "[1,]", 1, std::nullopt},
        ChunksCase{"leading_comma_at_a_cut", "[,1]", 1, std::nullopt},
        ChunksCase{"not_a_list", "{\"a\":1}", 2, std::nullopt},
        ChunksCase{"unclosed", "[1,2", 2, std::nullopt},
        ChunksCase{"unclosed_text", "[\"1]", 2, std::nullopt},
        ChunksCase{"wrong_bracket", "[1}", 2, std::nullopt},
        ChunksCase{"text_after", "[1] 2", 2, std::nullopt}),
    [](const ::testing::TestParamInfo<ChunksCase> &info) { return std::string(info.param.name); });

} // namespace
