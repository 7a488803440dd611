/*
 * Cuts a JSON list at its top-level commas in one pass, giving views into the caller's bytes,
 * which must outlive the result.
 */
#include "core/js/json_list_chunks.h"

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

std::optional<QList<QByteArrayView>> jsonListChunks(QByteArrayView text, qsizetype perChunk)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at != end && isSpace(*at))
        ++at;
    if (at == end || *at != '[')
        return std::nullopt;
    ++at;
    QList<QByteArrayView> chunks;
    const char *chunkStart = at;
    qsizetype inChunk = 0; // elements ended in the current chunk
    int depth = 0;
    // A chunk of nothing but spaces is an empty element (a stray comma),
    // unless it is the whole of an empty list.
    const auto endChunk = [&](const char *chunkEnd, bool last) {
        const QByteArrayView chunk(chunkStart, chunkEnd - chunkStart);
        if (allSpace(chunk))
            return last && chunks.isEmpty() && inChunk == 0;
        chunks.append(chunk);
        return true;
    };
    for (; at != end; ++at) {
        const char c = *at;
        if (c == '"') {
            // Skips the string whole, so a comma or bracket in it does not count; the byte after a
            // backslash is stepped over, which keeps an escaped quote from ending it.
            for (++at; at != end && *at != '"'; ++at)
                if (*at == '\\' && ++at == end)
                    return std::nullopt;
            if (at == end)
                return std::nullopt;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // Kinds of bracket are not matched: [{]] gives the group {], which is left for the
            // reader to refuse.
            if (depth > 0) {
                --depth;
                continue;
            }
            if (c == '}' || !endChunk(at, true))
                return std::nullopt;
            break;
        } else if (c == ',' && depth == 0) {
            // With perChunk 2, [1,2,3] is cut at its second comma into "1,2" and "3"; a perChunk
            // of 1 or less cuts at each top-level comma.
            if (++inChunk < perChunk)
                continue;
            if (!endChunk(at, false))
                return std::nullopt;
            chunkStart = at + 1;
            inChunk = 0;
        }
    }
    // The loop stops on the closing bracket, so reaching the end means it was missing.
    if (at == end)
        return std::nullopt;
    for (++at; at != end; ++at)
        if (!isSpace(*at))
            return std::nullopt;
    return chunks;
}

} // namespace vamlor::js
