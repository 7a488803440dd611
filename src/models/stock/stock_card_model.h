#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The stock item card without its widgets: what each field shows when the
// card opens, the record a save writes, the checks before it, the link to a
// catalogue material, drug mode with its found drug, the active ingredients,
// the category names and the new-drug request. The catalogue searches keep a
// number per kind, so an answer that a newer search has overtaken is dropped.
class StockCardModel
{
public:
    // What opening the card for an id leads to.
    enum class Opening { Card, IssueReport, Vanished };

    // id: none for a new item.
    StockCardModel(js::Value pharmacyId, std::optional<js::Value> id);

    Opening opening() const { return opening_; }
    bool isNew() const { return !id_; }
    QString title() const;
    const js::Record &stored() const { return stored_; }

    // Field keys of the item pane, in the order of the record.
    static const QStringList &textKeys();
    // The text a field shows for the stored value: the default only for a new
    // item or a key that holds nothing (absent, null, ""); a stored 0 shows "0".
    static QString shownText(const js::Record &stored, bool isNew, const QString &key);
    static QString defaultText(const QString &key);

    // The fields as typed (keys of textKeys), the extra barcode rows, the
    // prescription flag.
    QHash<QString, QString> fields;
    QStringList extraBarcodes;
    bool rxOnly = false;
    js::Value linkedId;   // null when unlinked
    js::Value linkedType; // null when unlinked
    js::List ingredients;
    bool drugMode = false;

    // The record a save writes; refused for a number that is not finite.
    acc::OpResult<js::Record> buildRecord() const;
    // Name, barcode conflict, then the add or the update with its reason. The
    // ok toast; a refusal leaves everything as it was.
    acc::OpResult<QString> save();
    static QString conflictMessage(const js::Record &other);

    // --- catalogue link -------------------------------------------------
    // A non-drug material links the card and fills the empty fields; a drug
    // switches to drug mode with it found (false).
    bool linkMaterial(const js::Record &material);
    void unlink();
    static QString unlinkToast();
    // The hit of the barcode check among an answer's results, or none when it
    // names no material carrying the barcode or the one already linked.
    std::optional<js::Record> barcodeHit(const js::List &results, const QString &barcode) const;
    // The answer of the barcode check started as search `number` for the
    // barcode: links or switches to drug mode on a hit. The toast to show;
    // none when nothing happened, also when a newer check overtook this one.
    std::optional<QString> applyBarcodeAnswer(int number, const js::List &results, const QString &barcode);

    // Search numbers: take one before asking, apply an answer only while it
    // is still the latest of its kind.
    enum class SearchKind { Link, Drug, Atc, Barcode };
    int beginSearch(SearchKind kind);
    bool isLatest(SearchKind kind, int number) const;

    // --- drug mode ---------------------------------------------------------
    void setDrugMode(bool on);
    // The request form: trade name, generic, barcode, manufacturer,
    // strength, form, picture, note.
    QHash<QString, QString> request;
    static const QStringList &requestKeys();
    std::optional<js::Record> found;
    QString drugQuery;
    // The drugs of a search answer; when one carries the query as a barcode
    // it becomes the found drug and the list is not shown (none).
    std::optional<js::List> takeDrugResults(const js::List &results, const QString &query);
    // The item of the pharmacy (not this card's) already linked to the material.
    std::optional<js::Record> otherItemLinkedTo(const js::Record &material) const;
    js::Record foundRecord(const js::Record &material) const;
    acc::OpResult<QString> addFound();

    // --- active ingredients and categories ----------------------------------
    bool addIngredient(const QString &code, const QString &name);
    void removeIngredient(qsizetype index);
    static QString chipText(const js::Record &ingredient);
    // Names of the drug tree's categories, then the non-drug tree's, each once.
    static QStringList categoryNames(const js::Record &treeData);

    // --- new-drug request ----------------------------------------------------
    static bool isPictureAddress(const QString &text);
    js::Record requestBody() const;
    // The refusal before sending (no trade name, bad picture address), or none.
    std::optional<QString> requestRefusal() const;

    // Suggestions from the pharmacy's items: the distinct truthy values of key.
    QStringList distinctValues(QLatin1StringView key) const;

private:
    // Writes record as the card's item. Refused when its barcode belongs to
    // another item; a new card adds the item with nothing in stock and gives
    // addedToast, an open one updates it under note and gives updatedToast.
    acc::OpResult<QString> write(js::Record record, const QString &note, const QString &addedToast,
                                 const QString &updatedToast);

    js::Value pid_;
    std::optional<js::Value> id_;
    js::Record stored_;
    Opening opening_ = Opening::Card;
    int seq_[4] = {0, 0, 0, 0};
    mutable std::optional<js::List> stockForLists_;
};

} // namespace vamlor::models
