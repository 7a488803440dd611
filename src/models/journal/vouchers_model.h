#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// One voucher form as typed.
struct VoucherForm
{
    QString date; // yyyy-MM-dd
    QString currency = QStringLiteral("SYP");
    QString amount = QStringLiteral("0.00");
    QString account;
    QString partyName;
    QString method = QStringLiteral("نقدي");
    QString note;
    QString supplierId; // payment form only
    QString customerId; // receipt form only
};

// The receipt and payment vouchers of one pharmacy: the two forms with their
// conversion hint and party choices, the save through a number reservation,
// the two registers and the deletion. A form's save is one at a time: from
// the press until the voucher is stored (or refused) a second press is
// refused silently, so a slow reservation can never store a voucher twice.
// Widget-free; UI thread.
class VouchersModel : public QObject
{
    Q_OBJECT

public:
    // Asks the server for the next number of a kind ("receiptvoucher",
    // "paymentvoucher"); the store takes a reserved number itself. Tests
    // give their own.
    using Reserve = std::function<QCoro::Task<std::optional<qint64>>(js::Value pharmacyId, QString kind)>;

    explicit VouchersModel(js::Value pharmacyId, Reserve reserve = {}, QObject *parent = nullptr);

    VoucherForm &form(bool receipt) { return receipt ? receipt_ : payment_; }
    const VoucherForm &form(bool receipt) const { return receipt ? receipt_ : payment_; }

    // (value, label) choices.
    static QList<QPair<QString, QString>> accounts(bool receipt);
    static QList<QPair<QString, QString>> currencies();
    static QStringList methods();

    // Whether the form's account names a party: a customer on "1020"
    // (receipt), a supplier on "2010" (payment).
    bool needsParty(bool receipt) const;
    // The party select: the placeholder, then each customer (supplier) with
    // its balance, "…" in its place while the balances are read (until
    // partiesChanged).
    QList<QPair<QString, QString>> partyOptions(bool receipt) const;
    // A pick of the party select: the id, and the party's name into the
    // party-name field (the placeholder keeps the text).
    void pickParty(bool receipt, const QString &id);

    // The conversion hint under the form.
    QString preview(bool receipt) const;

    bool saving(bool receipt) const { return receipt ? savingReceipt_ : savingPayment_; }
    // Validates, reserves a number, stores the voucher with its journal entry
    // in one operation and resets the form. The stored voucher, or the
    // message to show ("" while a save of this form is still running, or when
    // the page went away meanwhile).
    QCoro::Task<acc::OpResult<js::Record>> save(bool receipt);

    // One page of a register, newest date first, searched by number, party
    // and note.
    ListPage load(bool receipt, const js::Record &params) const;
    // Number, day, party, note, amount.
    static QStringList cells(const js::Value &voucher);
    static js::Value idOf(const js::Value &voucher);
    // Removes the voucher with its journal entry.
    acc::OpResult<> remove(bool receipt, const js::Value &id) const;

    // Whether a committed change wrote vouchers, the parties or what their
    // balances are read from.
    static bool concerns(const acc::BooksChange &change);

    static QString savedMessage(bool receipt);
    static QString confirmDeleteText(bool receipt);
    static QString deletedMessage();
    static QString emptyText(bool receipt);
    static QString badAmountMessage();

signals:
    // A form's save started or ended.
    void savingChanged(bool receipt);
    // The parties or their balances may have changed: the select is read
    // again (after a committed change, once the balances followed it; or
    // when the balances were read).
    void partiesChanged(bool receipt);

private:
    // The voucher the form describes, without its number; the refusal of
    // the form's input otherwise.
    acc::OpResult<js::Record> build(bool receipt) const;
    void setSaving(bool receipt, bool on);

    js::Value pharmacyId_;
    Reserve reserve_;
    VoucherForm receipt_;
    VoucherForm payment_;
    bool savingReceipt_ = false;
    bool savingPayment_ = false;
};

} // namespace vamlor::models
