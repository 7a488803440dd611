// Records a full download would drop: a server restored from an older copy,
// or reset, lacks records this computer holds. They are set aside (kept with
// the books), the user is told, and they can be put back and sent again; a
// download that would take a large share of a collection waits for the
// user's answer.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/sync_keys.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace vamlor::acc {

using synckeys::idTextOf;

QString StoreSync::collectionLabel(const QString &key)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("stock"), QStringLiteral("أصناف المخزون")},
        {QStringLiteral("sales"), QStringLiteral("فواتير المبيعات")},
        {QStringLiteral("purchases"), QStringLiteral("فواتير المشتريات")},
        {QStringLiteral("expenses"), QStringLiteral("المصروفات")},
        {QStringLiteral("suppliers"), QStringLiteral("الموردين")},
        {QStringLiteral("customer_payments"), QStringLiteral("دفعات الزبائن")},
        {QStringLiteral("sales_returns"), QStringLiteral("مرتجعات المبيعات")},
        {QStringLiteral("purchase_returns"), QStringLiteral("مرتجعات المشتريات")},
        {QStringLiteral("stock_movements"), QStringLiteral("حركات المخزون")},
        {QStringLiteral("stock_counts"), QStringLiteral("عمليات الجرد")},
        {QStringLiteral("till_sessions"), QStringLiteral("جلسات الصندوق")},
        {QStringLiteral("users"), QStringLiteral("المستخدمين")},
        {QStringLiteral("activity_log"), QStringLiteral("سجل النشاط")},
        {QStringLiteral("categories"), QStringLiteral("الفئات")},
        {QStringLiteral("branches"), QStringLiteral("الفروع")},
        {QStringLiteral("supplier_payments"), QStringLiteral("دفعات الموردين")},
        {QStringLiteral("journal"), QStringLiteral("قيود اليومية")},
        {QStringLiteral("exchange_rates"), QStringLiteral("أسعار الصرف")},
        {QStringLiteral("receipt_vouchers"), QStringLiteral("سندات القبض")},
        {QStringLiteral("payment_vouchers"), QStringLiteral("سندات الدفع")},
        {QStringLiteral("neighbors"), QStringLiteral("الصيدليات المجاورة")},
        {QStringLiteral("neighbor_transactions"), QStringLiteral("معاملات الصيدليات المجاورة")},
        {QStringLiteral("prep_formulas"), QStringLiteral("تركيبات التحضير")},
        {QStringLiteral("prep_batches"), QStringLiteral("دفعات التحضير")},
        {QStringLiteral("refill_reminders"), QStringLiteral("تذكيرات إعادة الصرف")},
    };
    const QString entity = accEntityOf(key);
    return labels.value(entity, entity);
}

QString StoreSync::recordsOfText(const QString &key, qsizetype count)
{
    return QStringLiteral("%1 من %2").arg(count).arg(collectionLabel(key));
}

bool StoreSync::mayDrop(const QString &key, const List &missing, qsizetype own)
{
    // Only what the user was asked about counts as answered. The answer is
    // not used up here: another download may meet it before this one is in
    // place, and this one may yet stay out; the swap that commits uses it.
    qsizetype unanswered = missing.size();
    if (const auto accepted = dropsAccepted_.constFind(key);
        accepted != dropsAccepted_.cend() && accepted->pid == pidText(pharmacyId)) {
        unanswered = 0;
        for (const Value &v : missing)
            if (!accepted->ids.contains(idTextOf(v.toMap())))
                ++unanswered;
    }
    if (double(unanswered) <= kHeldDropShare * double(own)) {
        heldDrops_.remove(key);
        return true;
    }
    HeldDrop held{key, {}, int(own)};
    for (const Value &v : missing)
        held.ids.append(idTextOf(v.toMap()));
    if (!heldDrops_.contains(key))
        heldUnasked_ = true;
    heldDrops_.insert(key, held);
    qWarning().noquote() << "the download of" << key << "lacks" << missing.size() << "of" << own
                         << "records held here; the collection waits for the user's answer";
    return false;
}

void StoreSync::tellSetAside(const QList<std::pair<QString, qsizetype>> &setAside)
{
    if (!setAside.isEmpty()) {
        QStringList parts;
        for (const CollectionDef &def : collectionTable())
            for (const auto &[key, count] : setAside)
                if (key == def.key)
                    parts.append(recordsOfText(key, count));
        const QString text =
            QStringLiteral("لم يُعِد الخادم سجلات يحفظها هذا الحاسوب، فنُقلت جانبًا ولم تُحذف: ") +
            parts.join(QStringLiteral("، ")) +
            QStringLiteral(".\nلإعادتها وإرسالها إلى الخادم اضغط شارة المزامنة أسفل النافذة.");
        qWarning().noquote() << text;
        if (onSetAside)
            onSetAside(text);
    }
    if (std::exchange(heldUnasked_, false) && !heldDrops_.isEmpty() && onDropsHeld)
        onDropsHeld();
}

QList<AccountingDB::HeldDrop> StoreSync::heldDrops() const
{
    QList<HeldDrop> out;
    for (const CollectionDef &def : collectionTable())
        if (const auto it = heldDrops_.constFind(QString(def.key)); it != heldDrops_.cend())
            out.append(*it);
    return out;
}

void StoreSync::acceptHeldDrops()
{
    if (heldDrops_.isEmpty())
        return;
    const QString pt = pidText(pharmacyId);
    for (const HeldDrop &drop : std::as_const(heldDrops_))
        dropsAccepted_.insert(drop.key, DropsAccepted{pt, QSet<QString>(drop.ids.cbegin(), drop.ids.cend())});
    heldDrops_.clear();
    if (onResyncNeeded)
        onResyncNeeded();
}

void StoreSync::keepHeldDrops()
{
    const QHash<QString, HeldDrop> held = std::exchange(heldDrops_, {});
    for (const HeldDrop &drop : held)
        dropsAccepted_.remove(drop.key);
    if (held.isEmpty() || pharmacyId.isNull() || pharmacyId.isUndefined())
        return;
    const QString pt = pidText(pharmacyId);
    // The server lost them: they go to it again as records it has not seen.
    Operation op(self());
    for (const HeldDrop &drop : held) {
        for (const QString &id : drop.ids) {
            if (markFor(drop.key, id) || !ownRecordById(drop.key, id))
                continue;
            putMark(drop.key, id, MarkState{UploadMark{drop.key, id, pt, std::nullopt, false, false, ++markSeq_}, {}});
            opUpload_ = true;
        }
    }
}

QList<AccountingDB::SetAsideGroup> StoreSync::setAsideGroups()
{
    QList<SetAsideGroup> out;
    if (!persistence || pharmacyId.isNull() || pharmacyId.isUndefined())
        return out;
    QHash<QString, SetAsideGroup> byKey;
    for (const AccPersistence::SetAsideRecord &r : persistence->setAsideRecords(pidText(pharmacyId))) {
        SetAsideGroup &g = byKey[r.key];
        g.key = r.key;
        ++g.count;
        g.lastAtMs = std::max(g.lastAtMs, r.atMs);
    }
    for (const CollectionDef &def : collectionTable())
        if (const auto it = byKey.constFind(QString(def.key)); it != byKey.cend())
            out.append(*it);
    return out;
}

int StoreSync::putBackSetAside(const QString &key)
{
    if (!persistence || pharmacyId.isNull() || pharmacyId.isUndefined())
        return 0;
    const QString pt = pidText(pharmacyId);
    QList<Record> records;
    for (const AccPersistence::SetAsideRecord &r : persistence->setAsideRecords(pt))
        if (r.key == key)
            records.append(r.record);
    QStringList back;
    Operation op(self());
    // Set aside in list order; put back at the front in that same order.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        const QString id = idTextOf(*it);
        if (findById(key, Value(id)) || ownRecordById(key, id))
            continue;
        accPrepend(key, *it);
        back.append(id);
    }
    if (!back.isEmpty())
        persist([&] { persistence->dropSetAside(key, back); });
    return int(back.size());
}

} // namespace vamlor::acc
