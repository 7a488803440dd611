/*
 * Words the choices about records that the server's copy would displace, and passes the user's
 * decisions on to acc::storeSync(). question() describes the drops being held, and answer() then
 * accepts or keeps them. Records already set aside are listed by rows(), whose key is what
 * putBack() takes. No state is kept here: each call reads the store afresh.
 */
#include "models/shell/set_aside_books.h"

#include "acc/store_sync.h"
#include "acc/op_result.h"

#include <QDateTime>
#include <QStringList>

namespace vamlor::models {

SetAsideBooks::SetAsideBooks(QObject *parent) : QObject(parent) {}

std::optional<QString> SetAsideBooks::question()
{
    const QList<acc::StoreSync::HeldDrop> held = acc::storeSync().heldDrops();
    if (held.isEmpty())
        return std::nullopt;
    QStringList lacked;
    QStringList older;
    for (const acc::StoreSync::HeldDrop &h : held) {
        const QString label = acc::StoreSync::collectionLabel(h.key);
        // One collection can add to both lists, since its missing, older and locally deleted
        // records are tested separately. With 3 ids out of 40 held, the text reads "3 of 40" and
        // then the label.
        if (!h.ids.isEmpty())
            lacked.append(QStringLiteral("%1 من أصل %2 من %3").arg(h.ids.size()).arg(h.held).arg(label));
        if (!h.older.isEmpty())
            older.append(h.key == acc::StoreSync::kSettings() ? label
                                                               : acc::StoreSync::recordsOfText(h.key, h.older.size()));
        if (!h.back.isEmpty())
            older.append(QStringLiteral("%1 حُذفت هنا").arg(acc::StoreSync::recordsOfText(h.key, h.back.size())));
    }
    QString text;
    if (!lacked.isEmpty())
        text += QStringLiteral("لا يحمل الخادم سجلات يحفظها هذا الحاسوب: ") + lacked.join(QStringLiteral("، ")) +
                QStringLiteral(".");
    if (!older.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) +
                QStringLiteral("يُعيد الخادم نسخًا أقدم مما يحفظه هذا الحاسوب: ") + older.join(QStringLiteral("، ")) +
                QStringLiteral(".");
    // The two button explanations must keep matching answer(): OK stands for true, Cancel for
    // false.
    return text + QStringLiteral(" ربما استُعيد الخادم من نسخة قديمة أو أُعيد ضبطه.\n"
                                 "«موافق»: تُنقل هذه السجلات جانبًا (ولا تُحذف) وتُعتمد نسخة الخادم.\n"
                                 "«إلغاء»: تبقى هنا وتُرسل إلى الخادم من جديد.");
}

void SetAsideBooks::answer(bool takeServerCopy)
{
    acc::StoreSync &store = acc::storeSync();
    if (takeServerCopy)
        store.acceptHeldDrops();
    else
        store.keepHeldDrops();
}

QString SetAsideBooks::title()
{
    return QStringLiteral("السجلات المنقولة جانبًا");
}

QString SetAsideBooks::emptyText()
{
    return QStringLiteral("لا سجلات منقولة جانبًا.");
}

QString SetAsideBooks::putBackLabel()
{
    return QStringLiteral("↩ إعادة وإرسال");
}

QList<SetAsideBooks::Row> SetAsideBooks::rows()
{
    QList<Row> out;
    for (const acc::StoreSync::SetAsideGroup &g : acc::storeSync().setAsideGroups()) {
        // The stored time is in milliseconds since the epoch and is shown in the computer's own
        // time zone.
        const QString when =
            QDateTime::fromMSecsSinceEpoch(g.lastAtMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        out.append(Row{g.key, acc::StoreSync::recordsOfText(g.key, g.count) + QStringLiteral(" — نُقلت ") + when});
    }
    return out;
}

QString SetAsideBooks::putBack(const QString &key)
{
    acc::StoreSync &store = acc::storeSync();
    // Counted before the put-back, because the difference from the number returned tells how many
    // records stayed aside. A key without a group leaves 0, and the second sentence is then not
    // added.
    int before = 0;
    for (const acc::StoreSync::SetAsideGroup &g : store.setAsideGroups())
        if (g.key == key)
            before = g.count;
    const acc::OpResult<int> back = acc::refusingOnError([&] { return store.putBackSetAside(key); });
    // A failed put-back shows the store's own message in place of the success text.
    if (!back.isOk())
        return back.msg();
    QString text = QStringLiteral("أُعيد %1 إلى الدفاتر وسيُرسل إلى الخادم.")
                       .arg(acc::StoreSync::recordsOfText(key, back.value()));
    // With 12 set aside and 9 put back, left is 3 and the message adds that those 3 stayed because
    // the books hold records with the same ids.
    if (const int left = before - back.value(); left > 0)
        text += QStringLiteral(" وبقي %1 جانبًا لأن الدفاتر تحمل سجلات بالمعرّفات نفسها.").arg(left);
    return text;
}

} // namespace vamlor::models
