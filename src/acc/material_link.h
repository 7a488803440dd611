#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The link between the pharmacy's own stock items and the shared catalogue
// of materials on the server: recognising a catalogue material among the
// stock items, making a stock item from a material, finding the material of
// a stock item, keeping the catalogue drugs among the stock items up to date,
// and a stock item's catalogue picture.
//
// Values are read leniently: an absent key reads as null, "the text of" a
// value is "" for null and its JavaScript text otherwise. Store writes go
// through AccountingDB's operations. UI thread only; the asynchronous
// functions give way only while a request is under way.
namespace vamlor::acc {

// The matching key of a name: trimmed, lower case, without Arabic
// diacritics (U+064B..U+0652), every alef form written as a bare alef, taa
// marbuta as haa, white-space runs as one blank. Names match when their keys
// are equal.
QString normalizeMaterialName(const js::Value &name);

// A catalogue material's barcodes: "barcode", then the "barcodes" list, the
// truthy ones as texts, each once, in first-seen order.
QStringList materialBarcodes(const js::Record &material);

// A stock item's barcodes the same way, repeats kept.
QStringList itemBarcodes(const js::Record &item);

// Whether the trimmed text of the barcode is one of the material's barcodes.
bool materialHasBarcode(const js::Record &material, const js::Value &barcode);

// The changes that bring a catalogue drug's stock item up to date with its
// material: the non-blank texts (name, manufacturer, strength, form), the
// barcodes (the material's replace the ones the last refresh wrote, the
// pharmacy's own stay) and the sale price. Empty when nothing changes. A
// price that reads as no number leaves the item's price alone.
js::Record drugCatalogPatch(const js::Record &item, const js::Record &material);

// The reason of the price-history entry a catalogue refresh writes.
QString catalogueReason();

// Brings the pharmacy's linked catalogue drugs up to date: asks the
// catalogue for their materials in chunks of kCatalogSyncChunk ids (a chunk
// that fails is skipped) and patches every item from a fresh read of the
// store once the answers are in, all in one store operation. An item that the
// catalogue now classes as something else only gets its new materialType.
// True when any item changed. Store errors reach the caller (nothing of the
// refresh is then stored).
inline constexpr int kCatalogSyncChunk = 500;
QCoro::Task<bool> syncDrugSalePrices(js::Value pharmacyId);

// The material record of a catalogue reply for one material ("material").
// A reply without one (a success status over anything else) is refused
// (AccError): an item made from it would have no name and no price.
js::Record materialOfReply(const js::Record &reply);

// The pharmacy's stock item of a catalogue material (linked to its id, else
// carrying one of its barcodes), or a new one made from it. A material
// without a name makes none (refused, StockBook::nameRequiredMessage).
struct EnsuredStock {
    bool created = false;
    js::Record item;
};
OpResult<EnsuredStock> ensureStockFromMaterial(const js::Value &pharmacyId, const js::Record &material);

// The id of the catalogue material of that name (searched as the whole name,
// then its first three, two and one words), null when none. Never fails.
QCoro::Task<js::Value> resolveMaterialIdByName(js::Value name);

// The catalogue material id of a stock item: its own, else found by its
// barcode, else by its name; null when none. An id found for an item that
// has none is stored into the item (when the stored item still has none).
// A failure of the barcode search reaches the caller.
QCoro::Task<js::Value> resolveLocalStockMaterialId(js::Record item);

// The catalogue picture address of a stock item, null when it has none or it
// is not a web address (http/https). Fetched once per item per process;
// callers asking at the same time share one fetch, and a failed fetch is
// tried again by the next call.
QCoro::Task<js::Value> materialImageFor(js::Record item);
// Forgets every cached picture address (tests).
void clearMaterialImageCache();

} // namespace vamlor::acc
