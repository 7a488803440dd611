#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vamlor::models {

class ItemCatalogueSource;

// The catalogue side of a stock item at the counter: which shared-catalogue
// material it stands for (the identity), the catalogue's alternatives to it,
// each matched against the pharmacy's own stock, and, when the catalogue
// cannot help, the local items of the same category. Loads that a newer one
// overtook are dropped. Widget-free; UI thread.
class ItemAlternatives : public QObject
{
    Q_OBJECT

public:
    // One alternative as the tab shows it.
    struct Row
    {
        QString name;
        QString stockQty;  // " (12)" in green when in stock, else ""
        QString details;   // " (manufacturer — strength)" in grey, else ""
        QString barcode;   // "" for none
        QString value;     // the price, "غير متوفر لديك" or "نفد"
        bool available = false;
        QString tooltip;
        QString stockId;   // the local item to add, when available
    };
    struct Group
    {
        QString title;
        QList<Row> rows;
    };
    // What the tab shows: a note while loading, the groups (or a note when
    // they are empty), or the local fallback with the manual link.
    struct View
    {
        bool loading = false;
        QList<Group> groups;
        QStringList notes;
        QString heading;           // the fallback's heading, "" for none
        QList<Row> fallback;       // local items of the same category
        bool offerManualLink = false;
        js::Record linkItem;       // the item the manual link is for
    };

    explicit ItemAlternatives(js::Value pharmacyId, ItemCatalogueSource *source = nullptr,
                              QObject *parent = nullptr);

    // Identity: the link status line, the active ingredient and the ATC code
    // ("" while unknown).
    const QString &linkStatus() const { return linkStatus_; }
    const QString &activeIngredient() const { return activeIngredient_; }
    const QString &atcCode() const { return atcCode_; }
    const View &view() const { return view_; }

    QCoro::Task<> loadIdentity(js::Record item);
    QCoro::Task<> loadAlternatives(js::Record item);

    // The pharmacy's item that a catalogue material stands for: the item
    // linked to it, else one sharing a barcode, else one of the same name
    // (equal, one starting with the other, or the same words); none.
    static std::optional<js::Record> findLocalMatch(const js::Record &material, const js::List &stock);
    static Row rowFor(const js::Record &material, const js::List &stock);

    static QString loadingNote() { return QStringLiteral("جارٍ البحث عن البدائل في شجرة المواد…"); }
    static QString notFoundHeading()
    {
        return QStringLiteral("لم يُعثر على هذا الصنف في شجرة المواد المشتركة (لا باركود ولا اسم مطابق) — يُعرض بديل "
                              "بحسب التصنيف المحلي:");
    }

Q_SIGNALS:
    void changed();

private:
    void categoryFallback(quint64 generation, const js::Record &item, const QString &heading);

    js::Value pharmacyId_;
    ItemCatalogueSource *source_;
    quint64 identitySeq_ = 0;
    quint64 altSeq_ = 0;
    QString linkStatus_;
    QString activeIngredient_;
    QString atcCode_;
    View view_;
};

} // namespace vamlor::models
