/*
 * Splits the text of one JSON list into groups of perPiece elements, fewer in the last, or gives
 * none when quotes, depth and commas show no single list.
 */
#include "core/js/json_list_pieces.h"

namespace vamlor::js {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool allSpace(QByteArrayView span)
{
    for (const char c : span)
        if (!isSpace(c))
            return false;
    return true;
}

} // namespace

std::optional<QList<QByteArrayView>> jsonListPieces(QByteArrayView text, qsizetype perPiece)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at != end && isSpace(*at))
        ++at;
    if (at == end || *at != '[')
        return std::nullopt;
    ++at;
    QList<QByteArrayView> pieces;
    const char *pieceStart = at;
    qsizetype inPiece = 0; // elements ended in the current piece
    int depth = 0;
    // A piece of nothing but spaces is an empty element (a stray comma),
    // unless it is the whole of an empty list.
    const auto endPiece = [&](const char *pieceEnd, bool last) {
        // The view points into text, so its bytes must live as long as the pieces are used.
        const QByteArrayView piece(pieceStart, pieceEnd - pieceStart);
        // [1,2,] with perPiece 2 leaves a blank last piece and is refused here; with perPiece 3
        // the piece is "1,2,", and the reader has to refuse it.
        if (allSpace(piece))
            return last && pieces.isEmpty() && inPiece == 0;
        pieces.append(piece);
        return true;
    };
    for (; at != end; ++at) {
        const char c = *at;
        if (c == '"') {
            // A bracket or comma inside a string must not count, and an escaped quote must not end
            // it, so a backslash takes the next byte with it.
            for (++at; at != end && *at != '"'; ++at)
                if (*at == '\\' && ++at == end)
                    return std::nullopt;
            if (at == end)
                return std::nullopt;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth > 0) {
                --depth;
                continue;
            }
            if (c == '}' || !endPiece(at, true))
                return std::nullopt;
            break;
        } else if (c == ',' && depth == 0) {
            if (++inPiece < perPiece)
                continue;
            if (!endPiece(at, false))
                return std::nullopt;
            pieceStart = at + 1;
            inPiece = 0;
        }
    }
    if (at == end)
        return std::nullopt;
    // After the closing bracket only blanks may follow; [1] [2] gives none.
    for (++at; at != end; ++at)
        if (!isSpace(*at))
            return std::nullopt;
    return pieces;
}

} // namespace vamlor::js
