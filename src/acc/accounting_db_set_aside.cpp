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
        {QStringLiteral("customers"), QStringLiteral("الزبائن")},
    };
    if (key == kSettings())
        return QStringLiteral("الإعدادات");
    const QString entity = accEntityOf(key);
    return labels.value(entity, entity);
}

QString StoreSync::recordsOfText(const QString &key, qsizetype count)
{
    return QStringLiteral("%1 من %2").arg(count).arg(collectionLabel(key));
}

qsizetype StoreSync::unanswered(const QString &key, const QStringList &ids) const
{
    // Only what the user was asked about counts as answered. The answer is
    // not used up here: another download may meet it before this one is in
    // place, and this one may yet stay out; the swap that commits uses it.
    const auto accepted = dropsAccepted_.constFind(key);
    if (accepted == dropsAccepted_.cend() || accepted->pid != pidText(pharmacyId))
        return ids.size();
    return std::count_if(ids.cbegin(), ids.cend(), [&](const QString &id) { return !accepted->ids.contains(id); });
}

bool StoreSync::mayDrop(const QString &key, const List &missing, qsizetype own)
{
    const QStringList ids = synckeys::idsOf(missing);
    if (double(unanswered(key, ids)) <= kHeldDropShare * double(own)) {
        heldDrops_.remove(key);
        return true;
    }
    holdForAnswer(HeldDrop{key, ids, int(own), {}, {}, {}});
    return false;
}

void StoreSync::holdForAnswer(HeldDrop held)
{
    if (!heldDrops_.contains(held.key))
        heldUnasked_ = true;
    qWarning().noquote() << "the download of" << held.key << "lacks" << held.ids.size() << "of" << held.held
                         << "records held here and holds" << held.older.size() + held.back.size()
                         << "in other forms; the collection waits for the user's answer";
    heldDrops_.insert(held.key, std::move(held));
}

bool StoreSync::heldForAnswer(const QString &key, const QString &id) const
{
    const auto held = heldDrops_.constFind(key);
    return held != heldDrops_.cend() && (held->older.contains(id) || held->back.contains(id));
}

void StoreSync::sendAgain(const QString &key, const QString &id, const std::optional<QByteArray> &serverForm,
                          bool removed)
{
    if (markFor(key, id))
        return; // on its way already
    Operation op(self());
    putMark(key, id, MarkState{UploadMark{key, id, pidText(pharmacyId), serverForm, removed, false, ++markSeq_}, {}});
    opUpload_ = true;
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
    for (const HeldDrop &drop : std::as_const(heldDrops_)) {
        QSet<QString> ids(drop.ids.cbegin(), drop.ids.cend());
        ids.unite(QSet<QString>(drop.older.cbegin(), drop.older.cend()));
        ids.unite(QSet<QString>(drop.back.cbegin(), drop.back.cend()));
        dropsAccepted_.insert(drop.key, DropsAccepted{pt, ids});
    }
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
    // The server lost them: they go to it again as records it has not seen;
    // the forms it holds instead are the bases of the books' forms sent
    // again, and the removals it lost are sent again.
    Operation op(self());
    for (const HeldDrop &drop : held) {
        if (drop.key == kCustomers()) {
            // Customers travel by their own calls: each is sent as the books
            // hold it.
            for (const QString &id : drop.older)
                if (const std::optional<Record> mine = ownRecordById(drop.key, id))
                    self().updateCustomer(mine->value(QLatin1StringView("id")), *mine);
            continue;
        }
        const bool singleton = drop.key == kSettings() || drop.key == kCounters();
        for (const QString &id : drop.ids)
            if (ownRecordById(drop.key, id))
                sendAgain(drop.key, id, std::nullopt, /*removed=*/false);
        for (const QString &id : drop.older)
            if (singleton || ownRecordById(drop.key, id))
                sendAgain(drop.key, id, drop.serverForms.value(id), /*removed=*/false);
        for (const QString &id : drop.back)
            if (!ownRecordById(drop.key, id))
                sendAgain(drop.key, id, drop.serverForms.value(id), /*removed=*/true);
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
