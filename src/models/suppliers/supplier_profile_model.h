#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/access/staff_access_snapshot.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// One supplier's card without widgets: identity, figures, the supplier
// select, the statement loader and the payment with its overpayment check.
class SupplierProfileModel
{
public:
    static constexpr auto kLocation = "/app/supplier-profile";

    SupplierProfileModel(js::Value pharmacyId, QString supplierId);

    const QString &supplierId() const { return id_; }
    // The supplier when the pharmacy still has him.
    std::optional<js::Record> supplier() const;

    struct Figures
    {
        bool known = false;
        int purchases = 0;
        double total = 0;
        double balance = 0; // > 0: owed to him; < 0: in the pharmacy's favour
        double owed = 0;
        bool inOurFavour = false;
        js::Value lastPurchaseDate;
    };
    Figures figures() const;
    // Whether a committed change wrote what the card shows: the suppliers,
    // or the documents and postings the figures are read from.
    static bool concerns(const acc::BooksChange &change);
    // "المستحق للمورّد:" text and whether it is green (in our favour).
    static QString owedText(const Figures &f, bool *green);
    static QString owedTileText(const Figures &f);

    // The select's options: ("", "اختر مورّدًا...") then every supplier.
    QList<std::pair<QString, QString>> selectOptions() const;
    // The longest label by character count (the earlier of equal lengths).
    static QString longestLabel(const QList<std::pair<QString, QString>> &options);

    ListPage fetchStatement(const js::Record &params) const;

    // Payment form.
    QString payDate;
    QString payMethod = QStringLiteral("نقدي");
    QString amountText = QStringLiteral("0.00");
    QString note;
    static QStringList payMethods();

    struct PayCheck
    {
        std::optional<QString> refusal;   // refused outright
        std::optional<QString> confirm;   // ask the user first
        double amount = 0;
    };
    // The amount read and checked; an amount above what is owed (by more than
    // 0.005) needs the user's confirmation.
    PayCheck checkPayment() const;
    // Payment date as every document is dated (js::documentDate).
    static QString paymentMoment(const QString &isoDay);
    // Records the payment (after checkPayment and any confirmation); the
    // page puts the amount back to "0.00" on success.
    QCoro::Task<acc::OpResult<>> pay(StaffAccessSnapshot access, double amount);

private:
    js::Value pid_;
    QString id_;
};

} // namespace vamlor::models
