#pragma once

#include "acc/books_change.h"
#include "acc/op_result.h"
#include "acc/views/customer_view.h"
#include "core/api/safety_check_result.h"
#include "core/async/shared_task.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace vamlor::models {

// The model of one open point-of-sale screen: the open tickets of a pharmacy
// (sales in progress, one tab each), the active ticket's cart with its
// pricing, the drug-safety alerts of the cart and the save of a ticket as a
// sale. Tickets and cart lines are records whose keys the saved form keeps
// as they are; they are kept in the preferences so that an unfinished sale
// survives closing the screen or the program.
//
// Refusals and warnings come back as ready-to-show Arabic texts; callers
// show stockWarning() as an info toast and every other text as an error.
//
// While a ticket is being saved (from the moment the cashier's save passed
// its checks until the sale is stored or refused) every change of tickets
// and carts is refused with savingMessage(): the sale stored is exactly the
// ticket the cashier confirmed. UI thread only.
class PosController : public QObject
{
    Q_OBJECT
public:
    struct SafetyAlert
    {
        QString level; // "error" or "warn"
        QString text;
        bool operator==(const SafetyAlert &) const = default;
    };

    // What the controller calls outside the books; the defaults use the
    // catalogue service, the store's counter and the session.
    struct Backend
    {
        std::function<QCoro::Task<api::SafetyCheckResult>(js::List materialIds)> checkInteractions;
        std::function<QCoro::Task<api::SafetyCheckResult>(QString customerId, js::List materialIds,
                                                          QString token)>
            checkAllergy;
        std::function<QString()> pharmacyToken;
        // Asks the shared counter for the next sale number (kept by the store
        // for nextInvoiceNumber); none when it cannot.
        std::function<QCoro::Task<std::optional<qint64>>(js::Value pharmacyId)> reserveNumber;
        // The name written into the sale as its maker.
        std::function<QCoro::Task<QString>(QString pharmacyId)> userName;
        // Reports a stored sale as an electronic invoice, without waiting.
        std::function<void(js::Record sale)> reportEInvoice;
    };
    static Backend defaultBackend();

    // The pharmacy whose books the screen works on when nobody is signed in.
    // Those books stay on this computer: they are never uploaded, never
    // reported as electronic invoices and never merged into a pharmacy.
    static QString demoPharmacyId() { return QStringLiteral("p_demo"); }

    explicit PosController(js::Value pharmacyId, Backend backend = defaultBackend(), QObject *parent = nullptr);
    ~PosController() override;

    const js::Value &pharmacyId() const { return pharmacyId_; }
    bool isDemoBooks() const;

    // ---- tickets -----------------------------------------------------------
    // Loads the saved tickets (or starts with one fresh ticket), empties a
    // restored cart that was already sold (its sale is in the books), clamps
    // the active index and refreshes the cart. Called once before the screen
    // shows the controller.
    void init();
    static QString posTicketsKey(const js::Value &pharmacyId);
    // The pharmacy's customers, for the ticket's customer select: read once
    // and kept while the books change only elsewhere, so that a sale does not
    // have every customer read and listed again; customersRead() rises each
    // time they are read.
    const js::List &customers() const;
    quint64 customersRead() const { return customersRead_; }
    // Builds the counter's stock lookups ahead of the first key, off the
    // interface thread where they are slow.
    static QCoro::Task<> warmLookups();
    static js::Record newTicket(const QString &label);
    static QString ticketLabel(qint64 n);
    // True when usable tickets were loaded; a damaged saved form changes
    // nothing (all or nothing).
    bool loadPosTickets();
    void savePosTickets();

    const QList<js::Record> &tickets() const { return tickets_; }
    int activeTicket() const { return activeTicket_; }
    const js::Record &ticket() const { return tickets_[activeTicket_]; }
    // The cart of the active ticket.
    js::List cart() const;
    int cartSize() const { return int(cart().size()); }
    std::optional<int> selectedLine() const { return selectedLine_; }
    // The selected line of the active cart, none when no valid line is selected.
    std::optional<js::Record> selectedCartLine() const;

    // None when refused (while saving); else the new ticket's label.
    std::optional<QString> createTicket();
    std::optional<QString> switchTicket(int index);
    // "none", "last", "confirm" or "ok".
    QString closeTicketCheck(int index) const;
    std::optional<QString> closeTicket(int index);
    std::optional<QString> setTicketField(const QString &key, const js::Value &value);
    // Notes and prescription texts typed on the screen: written into the
    // active ticket without saving or notifying; they reach the preferences
    // with the next save. Ignored while saving.
    void setTicketText(const QString &key, const QString &text);

    // The text of a ticket key ("" when absent), with the given default for
    // an absent or empty value.
    QString ticketText(const QString &key, const QString &fallback = {}) const;

    // ---- cart ----------------------------------------------------------------
    struct Totals
    {
        double discount = 0;
        double qty = 0;
        double total = 0;
        double tax = 0;
    };
    void updateCart();
    static js::Record computeLine(js::Record line);
    std::optional<QString> addToCart(const js::Value &stockId, const QString &unit);
    // key is a cart line's field (CartLineView::kQty, kDiscount, ...) or
    // discountAmountKey(): the discount typed as an amount, kept as a percent.
    std::optional<QString> updateCartLine(int index, const QString &key, const QString &text);
    static QString discountAmountKey() { return QStringLiteral("discountAmt"); }
    std::optional<QString> removeCartLine(int index);
    // False when the cart was empty (or while saving).
    bool removeLastItem();
    std::optional<QString> clearCart();
    void selectCartLine(int index);
    Totals totals() const;
    std::optional<QString> setTotalDiscount(const QString &text);
    double dueAmount() const;
    static bool lineShort(const js::Record &line);
    QList<js::Record> outOfStockLines() const;
    static QString shortNum(double value);
    // Money to the cent, half up (away from zero): what reaches the books.
    static double cents(double value);

    // ---- dosage ----------------------------------------------------------------
    static QString suggestDosage(const QString &name);
    static QString doseSentence(const QStringList &dayTimes, qint64 every, qint64 amount, qint64 times,
                                const QString &unit);
    static const QStringList &dayTimeNames();
    void appendDose(const QString &sentence);
    void updateCartDosage(int index, const QString &key, const QString &text);
    // Keeps the line's dosage texts as its item's default; refused when the
    // item is no longer in the pharmacy's stock. Right after start-up it
    // waits for the books whole (the frame says so) instead of freezing.
    QCoro::Task<std::optional<QString>> saveDosageTemplate(int index);

    // ---- safety check ------------------------------------------------------
    const QList<SafetyAlert> &safetyAlerts() const { return safetyAlerts_; }
    // Why the last finished check could not ask the server ("" when it could,
    // or when nothing needed checking): "no interaction found" and "not
    // checked" are told apart.
    const QString &safetyNotChecked() const { return safetyNotChecked_; }
    int safetySeq() const { return safetySeq_; }
    QCoro::Task<> checkCartSafety();

    // ---- sale --------------------------------------------------------------------
    enum class SaveKind { Ignored, Declined, Refused, Saved };
    struct SaveOutcome
    {
        SaveKind kind = SaveKind::Ignored;
        QString message;
    };
    // The screen's save: checks, the cashier's confirmation of short lines
    // (confirm answers true for yes), the number reservation, then the sale
    // of exactly the ticket that passed the checks.
    using Confirm = std::function<QCoro::Task<bool>(QString text)>;
    QCoro::Task<SaveOutcome> saveActiveTicket(Confirm confirm);
    bool isSaving() const { return saving_ || waitingForBooks_; }
    // Stores the active ticket as a sale: the saved message, or the refusal.
    acc::OpResult<QString> saveSale(const QString &userName);
    std::optional<QString> creditCustomerError() const;
    static QString outOfStockConfirmText(const QList<js::Record> &lines);

    // ---- texts -----------------------------------------------------------------
    static QString stockWarning();
    static QString savingMessage();
    static QString emptyCartSaveMessage() { return QStringLiteral("السلة فارغة!"); }
    static QString lastTicketMessage() { return QStringLiteral("لا يمكن إغلاق آخر نقطة بيع مفتوحة"); }
    static QString templateItemGoneMessage();
    static QString changedWhileSavingMessage();

Q_SIGNALS:
    void changed();

private:
    js::List cartOf(int ticket) const;
    void setCart(int ticket, const js::List &cart);
    std::optional<js::Record> stockItem(const js::Value &stockId) const;
    std::optional<acc::CustomerView> matchedCustomer(const QString &customerId) const;
    void notify();
    void startSafetyCheck();
    void resetTicketAfterSale();
    // Gives every ticket a cart token and empties each restored cart whose
    // sale is already in the books.
    void forgetSoldCarts();
    QCoro::Task<> forgetSoldCartsWhenWhole();
    void clearSoldCarts();
    std::optional<QString> blockedWhileSaving() const;
    void followCustomers(const acc::BooksChange &change);

    js::Value pharmacyId_;
    Backend backend_;
    QList<js::Record> tickets_;
    int activeTicket_ = 0;
    std::optional<int> selectedLine_;
    QList<SafetyAlert> safetyAlerts_;
    QString safetyNotChecked_;
    int safetySeq_ = 0;
    bool saving_ = false;
    bool waitingForBooks_ = false; // a sale asked for waits for the books
    // The check of restored carts against the books, while it waits for them
    // or for their lookup by cart: a sale waits for it, so that a cart
    // already sold before a crash is not sold twice.
    async::SharedTask<> soldCartsCheck_;
    // The customers as last read and the books' generation they hold for:
    // a change that names no customer moves it on, any other write of the
    // books (one without a notice included) has them read again.
    struct KeptCustomers
    {
        quint64 generation = 0;
        js::List list;
    };
    mutable std::optional<KeptCustomers> customers_;
    mutable quint64 customersRead_ = 0;
};

} // namespace vamlor::models
