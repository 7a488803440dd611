#include "core/js/json_list_pieces.h"

#include <gtest/gtest.h>

// A list text cut into pieces of records: each piece must read as a list of
// exactly its records, wherever brackets, commas and quotes sit inside them,
// and a text that is not one list must never come out as pieces that read.

namespace {

using vamlor::js::jsonListPieces;

struct PiecesCase
{
    const char *name;
    const char *text;
    qsizetype perPiece;
    std::optional<QList<QByteArray>> pieces; // none: not cut
};

class ListPieces : public ::testing::TestWithParam<PiecesCase>
{};

TEST_P(ListPieces, CutsBetweenRecordsOnly)
{
    const std::optional<QList<QByteArrayView>> got = jsonListPieces(GetParam().text, GetParam().perPiece);
    ASSERT_EQ(got.has_value(), GetParam().pieces.has_value());
    if (!got)
        return;
    QList<QByteArray> texts;
    for (const QByteArrayView piece : *got)
        texts.append(piece.toByteArray());
    EXPECT_EQ(texts, *GetParam().pieces);
}

using Pieces = std::optional<QList<QByteArray>>;

INSTANTIATE_TEST_SUITE_P(
    Texts, ListPieces,
    ::testing::Values(
        PiecesCase{"empty", " [ ] ", 2, Pieces(QList<QByteArray>{})},
        PiecesCase{"one", "[1]", 2, Pieces({"1"})},
        PiecesCase{"groups", "[1,2,3,4,5]", 2, Pieces({"1,2", "3,4", "5"})},
        PiecesCase{"one_each", "[{\"a\":[1,2]},{\"b\":{}}]", 1, Pieces({"{\"a\":[1,2]}", "{\"b\":{}}"})},
        PiecesCase{"brackets_and_commas_in_texts", R"(["a,]",",[{","\"]\\",4])", 1,
                   Pieces({R"("a,]")", R"(",[{")", R"("\"]\\")", "4"})},
        // Left for the reader to refuse: a piece that does not read.
        PiecesCase{"stray_comma_inside_a_piece", "[1,,2]", 3, Pieces({"1,,2"})},
        PiecesCase{"stray_comma_at_a_cut", "[1,]", 1, std::nullopt},
        PiecesCase{"leading_comma_at_a_cut", "[,1]", 1, std::nullopt},
        PiecesCase{"not_a_list", "{\"a\":1}", 2, std::nullopt},
        PiecesCase{"unclosed", "[1,2", 2, std::nullopt},
        PiecesCase{"unclosed_text", "[\"1]", 2, std::nullopt},
        PiecesCase{"wrong_bracket", "[1}", 2, std::nullopt},
        PiecesCase{"text_after", "[1] 2", 2, std::nullopt}),
    [](const ::testing::TestParamInfo<PiecesCase> &info) { return std::string(info.param.name); });

} // namespace
