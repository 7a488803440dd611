#pragma once

// What the store's crash child seeds on its first run and how it reports its
// work, shared by the child and the tests that kill it.

#include <QList>
#include <QString>

namespace vamlor::test::acc_crash {

struct OpeningItem
{
    const char16_t *name;
    const char *barcode;
    double qty; // packs on the shelf when the item comes into the books
    double cost;
    double price;
};

inline const QList<OpeningItem> &openingStock()
{
    static const QList<OpeningItem> items{
        {u"باراسيتامول 500 ملغ", "6210001", 4000, 900, 1500},
        {u"أموكسيسيلين 250 ملغ كبسولات", "6210002", 4000, 2600, 4000},
        {u"إيبوبروفين 400 ملغ", "6210003", 4000, 1200, 2000},
        {u"أوميبرازول 20 ملغ", "6210004", 4000, 3100, 4800},
        {u"لوراتادين 10 ملغ شراب", "6210005", 4000, 2200, 3500},
        {u"ميتفورمين 850 ملغ", "6210006", 4000, 1700, 2600},
        {u"أزيثرومايسين 500 ملغ", "6210007", 4000, 5200, 7500},
        {u"فيتامين د 1000 وحدة", "6210008", 4000, 1400, 2500},
    };
    return items;
}

// The registered customers and the supplier of the child's pharmacy.
inline const QList<QString> &customerNames()
{
    static const QList<QString> names{QStringLiteral("أحمد الخطيب"), QStringLiteral("سلمى الحلبي"),
                                      QStringLiteral("يوسف درويش")};
    return names;
}
inline QString supplierName()
{
    return QStringLiteral("مستودع الشام للأدوية");
}

// The pharmacy the offline child binds the store to (no session, no remote).
inline QString offlinePharmacyId()
{
    return QStringLiteral("501");
}

// The owner account of the online child on the cloud stand-in.
inline QString ownerUser()
{
    return QStringLiteral("crash-owner");
}
inline QString ownerPassword()
{
    return QStringLiteral("crash-pass-123");
}

// Lines of the child's standard output; a CONFIRMED line is printed and
// flushed only after the operation returned:
//   READY <pharmacy id>
//   CONFIRMED <sale|return|purchase|payment> <record id> <invoice number or ->
//   FAILED <kind> <message>
//   DONE <operations> | SYNCED <0|1>

} // namespace vamlor::test::acc_crash
