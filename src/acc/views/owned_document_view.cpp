/*
 * Passes the stored id straight to jsStr, without text()'s empty reading of null.
 */
#include "acc/views/owned_document_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

QString OwnedDocumentView::idText() const
{
    return js::jsStr(raw(kId));
}

} // namespace vamlor::acc
