/*
 * Compares the stored barcode, unit and status with js::Value texts, and has a falsy status read
 * as the draft one.
 */
#include "acc/views/count_view.h"

namespace vamlor::acc {

bool CountLineView::scannedAs(const QString &barcode) const
{
    return raw(kBarcode) == js::Value(barcode);
}

bool CountLineView::isLoose() const
{
    return raw(kUnit) == js::Value(QString(kLooseUnit));
}

js::Value CountView::status() const
{
    return flag(kStatus) ? raw(kStatus) : js::Value(QString(kDraftStatus));
}

bool CountView::isApproved() const
{
    return raw(kStatus) == js::Value(QString(kApprovedStatus));
}

} // namespace vamlor::acc
