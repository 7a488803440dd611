#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vamlor::js {

// The elements of the JSON list `text` in groups of `perChunk` (the last one
// may hold fewer): each group is the span of its elements and the commas
// between them, so that "[" + group + "]" reads as a list of just those
// elements, and the groups can be read side by side. The elements are found
// by brackets and quotes only: none when the text is not one list seen this
// way (an empty list gives no group). That every group reads as JSON is left
// to the reader; when one does not, the text is no valid JSON list.
std::optional<QList<QByteArrayView>> jsonListChunks(QByteArrayView text, qsizetype perChunk);

} // namespace vamlor::js
