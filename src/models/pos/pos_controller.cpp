/*
 * Runs the sales counter: a list of open tickets, each with its cart, and the sale made from the
 * active one. Cart edits, apart from dosage wording, end in updateCart(), which recomputes the
 * lines, saves the tickets to the preferences, notifies the view and starts a safety check.
 * saveActiveTicket() pins the ticket with saving_, does the waiting and then calls saveSale(),
 * which writes the sale without a wait. init() must run first, since the editing methods index
 * tickets_ by activeTicket_. Coroutines that resume after a wait check that the controller still
 * exists before using its members.
 */
#include "models/pos/pos_controller.h"

#include "acc/acc_notifiers.h"
#include "acc/admin_book.h"
#include "acc/books_loading.h"
#include "acc/collection_keys.h"
#include "acc/parties_book.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/till_book.h"
#include "acc/stock_search.h"
#include "acc/einvoice.h"
#include "acc/lookup_warmup.h"
#include "acc/views/customer_view.h"
#include "acc/views/reminder_view.h"
#include "acc/views/safety_answer_view.h"
#include "acc/views/pos_ticket_view.h"
#include "acc/views/stock_item_view.h"
#include "acc/views/till_views.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/number_text.h"
#include "core/settings/local_prefs.h"
#include "models/access/current_session.h"
#include "models/kit/line_money.h"
#include "models/kit/number_reader.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CartLineView;
using acc::CustomerView;
using acc::PosTicketView;
using acc::SaleLineView;
using acc::SaleView;
using acc::StockItemView;
using js::List;
using js::Record;
using js::Value;

namespace {

// The saved form of the open tickets in the preferences.
constexpr QLatin1StringView kSavedTickets{"tickets"};
constexpr QLatin1StringView kSavedActive{"activeTicket"};

// Zero, false and an empty text count as given; only undefined and null are absent.
bool absent(const Value &v)
{
    return v.isUndefined() || v.isNull();
}

bool isLooseLine(const Record &line)
{
    return CartLineView(line).isLoose();
}

QString unitOf(const Record &line)
{
    return isLooseLine(line) ? SaleLineView::looseUnit() : SaleLineView::packUnit();
}

// Turns the ticket's method key into the label stored with the sale. Anything other than card or
// credit gets the cash label. Decisions in this class compare the key, not this label.
QString payLabel(const QString &method)
{
    if (method == u"card")
        return u"بطاقة"_s;
    if (method == u"credit")
        return u"دين (آجل)"_s;
    return u"نقدي"_s;
}

// The token of a ticket's cart: the sale made from the cart carries it, so
// that a cart restored after a crash can be known as already sold. A new
// cart (a new ticket, or the emptied ticket after a sale) takes a new one.
QString newTicketToken()
{
    return acc::newIdBase36(u"tk"_s);
}

// Empties a sold ticket for the next customer: the label, payment method,
// sale type and prescription type stay.
void clearSoldTicket(Record &t)
{
    t.insert(PosTicketView::kCart, List());
    t.insert(PosTicketView::kCustomerId, QString());
    t.insert(PosTicketView::kNotes, QString());
    t.insert(PosTicketView::kRxDoctor, QString());
    t.insert(PosTicketView::kRxNumber, QString());
    // The old token now belongs to a stored sale. A next cart kept under it would be taken for
    // sold and emptied when the tickets are restored.
    t.insert(PosTicketView::kTicketToken, newTicketToken());
}

// The number as JavaScript prints it, whole numbers without decimals.
QString numText(double v)
{
    return acc::jsNumStr(v);
}

} // namespace

// ---- construction ----------------------------------------------------------

PosController::Backend PosController::defaultBackend()
{
    // The calls that leave the controller for the server, the session or the invoice service are
    // gathered here as functions, so a caller can hand the constructor its own set.
    Backend b;
    b.checkInteractions = [](List ids) { return api::MaterialsApi::instance().checkDrugInteractions(std::move(ids)); };
    b.checkAllergy = [](QString customerId, List ids, QString token) {
        return api::MaterialsApi::instance().checkCustomerAllergy(std::move(customerId), std::move(ids),
                                                                  std::move(token));
    };
    b.pharmacyToken = [] { return api::MaterialsApi::instance().pharmacyToken(); };
    b.reserveNumber = [](Value pid) { return acc::adminBook().reserveNumber(std::move(pid), u"sale"_s); };
    b.userName = [](QString pid) { return CurrentSession::currentUserName(std::move(pid)); };
    // Detached: the sale is already stored when this is called, and saveSale() neither waits for
    // the report nor learns how it ended.
    b.reportEInvoice = [](Record sale) { async::detach(acc::EInvoice::record(std::move(sale))); };
    return b;
}

PosController::PosController(Value pharmacyId, Backend backend, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), backend_(std::move(backend))
{
    // Keeps the customer list held by customers() in step with the books. The connection ends with
    // this object, as it is the receiver.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &PosController::followCustomers);
}

PosController::~PosController() = default;

bool PosController::isDemoBooks() const
{
    // saveSale() asks this to keep sales made in the demo books from being reported as electronic
    // invoices.
    return js::escStr(pharmacyId_) == demoPharmacyId();
}

QString PosController::stockWarning()
{
    return u"تنبيه: الكمية تتجاوز المتوفر في المخزون"_s;
}

QString PosController::savingMessage()
{
    return u"جارٍ حفظ الفاتورة — انتظر حتى ينتهي الحفظ"_s;
}

QString PosController::templateItemGoneMessage()
{
    return u"تعذّر حفظ القالب: هذا الصنف لم يعد موجودًا في المخزون"_s;
}

QString PosController::changedWhileSavingMessage()
{
    return u"تغيّرت الفاتورة أثناء الحفظ — لم تُحفظ، أعد المحاولة"_s;
}

// The editing methods ask this first and hand the message on to the view. An empty result means
// the edit may go ahead; together these checks keep the pinned ticket as it was while a sale is
// saved.
std::optional<QString> PosController::blockedWhileSaving() const
{
    if (saving_)
        return savingMessage();
    return std::nullopt;
}

void PosController::notify()
{
    Q_EMIT changed();
}

// ---- tickets ---------------------------------------------------------------

QString PosController::posTicketsKey(const Value &pharmacyId)
{
    return u"zr_pos_tickets_"_s + js::jsStr(pharmacyId);
}

QString PosController::ticketLabel(qint64 n)
{
    return u"بيع نقدي "_s + QString::number(n);
}

Record PosController::newTicket(const QString &label)
{
    Record t;
    t.insert(PosTicketView::kLabel, label);
    t.insert(PosTicketView::kCart, List());
    t.insert(PosTicketView::kCustomerId, QString());
    t.insert(PosTicketView::kNotes, QString());
    t.insert(PosTicketView::kPayMethod, u"cash"_s);
    t.insert(PosTicketView::kTicketToken, newTicketToken());
    return t;
}

void PosController::init()
{
    // The order matters. There must be at least one ticket before the clamp, whose upper bound
    // would otherwise be -1, below its lower one. The index must be valid before updateCart()
    // writes to the active ticket. Carts already sold are emptied before that, so updateCart()
    // saves the emptied form.
    if (tickets_.isEmpty() && !loadPosTickets())
        tickets_.append(newTicket(ticketLabel(1)));
    forgetSoldCarts();
    activeTicket_ = std::clamp(activeTicket_, 0, int(tickets_.size()) - 1);
    updateCart();
}

// The delayed half of forgetSoldCarts(): waits for the books, builds the lookup of sales by cart,
// then empties the sold carts and refreshes the view. The controller may be destroyed during
// either wait, so self is tested after both. When warming fails the check still runs, only without
// the prepared lookup.
QCoro::Task<> PosController::forgetSoldCartsWhenWhole()
{
    QPointer<PosController> self(this);
    QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
    const acc::OpResult<> whole = co_await ready;
    // Unread books sell nothing: the carts stay as they are.
    if (!self || !whole)
        co_return;
    try {
        QCoro::Task<> warming = acc::LookupWarmup::warm(acc::salesBook(), acc::SalesBook::ticketLookups());
        co_await warming;
    } catch (...) {
        // The check below then builds the lookup itself.
    }
    if (!self)
        co_return;
    clearSoldCarts();
    updateCart();
    notify();
}

void PosController::forgetSoldCarts()
{
    bool restored = false;
    for (Record &t : tickets_) {
        const PosTicketView view(t);
        // A ticket without a token gets one now. Its cart cannot be matched to a sale, so it does
        // not count as restored; only a cart that is not empty and already had a token makes the
        // check below necessary.
        if (view.ticketToken().isEmpty())
            t.insert(PosTicketView::kTicketToken, newTicketToken());
        else
            restored = restored || !view.cart().isEmpty();
    }
    if (!restored)
        return;
    // The sales are still read, or a year of them has no lookup by cart yet:
    // the counter opens at once and looks when they are in and the lookup is
    // built on the thread pool (a sale waits for the books too).
    if (acc::booksLoading() || acc::LookupWarmup::wouldWait(acc::salesBook(), acc::SalesBook::ticketLookups())) {
        // Kept as a shared task, so that saveActiveTicket() can await this same run before it
        // sells a restored cart.
        soldCartsCheck_ = async::SharedTask<>(forgetSoldCartsWhenWhole());
        return;
    }
    clearSoldCarts();
}

void PosController::clearSoldCarts()
{
    // The sale and the emptied ticket reach the disk apart: a crash between
    // the two brings back a cart whose sale is in the books.
    for (Record &t : tickets_) {
        const PosTicketView view(t);
        if (!view.cart().isEmpty() && acc::salesBook().isTicketSold(pharmacyId_, view.ticketToken()))
            clearSoldTicket(t);
    }
}

// Restores the saved tickets all or none and answers whether it did. On false, tickets_ and
// activeTicket_ are untouched and init() opens a new ticket instead.
bool PosController::loadPosTickets()
{
    const std::optional<QString> saved = settings::LocalPrefs::instance().readNow(posTicketsKey(pharmacyId_));
    if (!saved)
        return false;
    const js::JsonParseResult parsed = js::parseJson(saved->toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return false;
    const Record form = parsed.value.toMap();
    const Value list = form.value(kSavedTickets);
    if (!list.isArray() || list.toArray().isEmpty())
        return false;
    // Built apart from tickets_, because one malformed ticket or cart line refuses the whole form,
    // possibly after others were already read.
    QList<Record> loaded;
    for (const Value &t : list.toArray()) {
        if (!t.isMap())
            return false;
        Record copy = t.toMap();
        const Value cartValue = PosTicketView(copy).raw(PosTicketView::kCart);
        List cart;
        // A missing cart is read as an empty one and written back as a list. A cart of another
        // type refuses the form.
        if (!absent(cartValue)) {
            if (!cartValue.isArray())
                return false;
            for (const Value &line : cartValue.toArray()) {
                if (!line.isMap())
                    return false;
                cart.append(line.toMap());
            }
        }
        copy.insert(PosTicketView::kCart, cart);
        loaded.append(copy);
    }
    qint64 active = 0;
    try {
        active = js::pi(form.value(kSavedActive));
    } catch (const std::out_of_range &) {
        active = 0;
    }
    tickets_ = loaded;
    // The saved index may not fit the list: with three tickets, a saved 5 opens the last one,
    // index 2. A number too large to read has become 0 above.
    activeTicket_ = int(std::clamp<qint64>(active, 0, tickets_.size() - 1));
    return true;
}

void PosController::savePosTickets()
{
    // Without tickets nothing is written, so the saved form is not replaced by an empty one before
    // init() has read it.
    if (tickets_.isEmpty())
        return;
    List list;
    for (const Record &t : tickets_)
        list.append(t);
    Record form;
    form.insert(kSavedTickets, list);
    form.insert(kSavedActive, activeTicket_);
    // The preferences keep the value in memory at once and write the file
    // in call order off this thread; nobody waits for the disk here.
    async::detach(settings::LocalPrefs::instance().write(posTicketsKey(pharmacyId_),
                                                         QString::fromUtf8(js::toJson(form))));
}

List PosController::cartOf(int t) const
{
    // An index outside the list gives an empty cart, so cart() and totals() can be asked before
    // there is a ticket. setCart() has no such check and needs a valid index.
    if (t < 0 || t >= tickets_.size())
        return {};
    return PosTicketView(tickets_[t]).cart();
}

void PosController::setCart(int t, const List &cart)
{
    tickets_[t].insert(PosTicketView::kCart, cart);
}

List PosController::cart() const
{
    return cartOf(activeTicket_);
}

std::optional<Record> PosController::selectedCartLine() const
{
    const List c = cart();
    // The selection is an index kept apart from the cart, so it is checked against the cart's
    // present size each time it is used.
    if (!selectedLine_ || *selectedLine_ < 0 || *selectedLine_ >= c.size())
        return std::nullopt;
    return c.at(*selectedLine_).toMap();
}

QString PosController::ticketText(const QString &key, const QString &fallback) const
{
    // An empty text is treated like a missing one: a ticket whose payment method is "" gives the
    // fallback.
    const QString t = js::escStr(ticket().value(key));
    return t.isEmpty() ? fallback : t;
}

std::optional<QString> PosController::createTicket()
{
    if (saving_)
        return std::nullopt;
    // Takes the smallest number whose label is free, not the count plus one: with tickets 1 and 3
    // open, the new one is 2. Labels therefore do not repeat after a ticket in the middle is
    // closed.
    QSet<QString> labels;
    for (const Record &t : tickets_)
        labels.insert(PosTicketView(t).label());
    qint64 n = 1;
    while (labels.contains(ticketLabel(n)))
        ++n;
    const QString label = ticketLabel(n);
    tickets_.append(newTicket(label));
    activeTicket_ = int(tickets_.size()) - 1;
    selectedLine_.reset();
    updateCart();
    return label;
}

std::optional<QString> PosController::switchTicket(int index)
{
    if (auto m = blockedWhileSaving())
        return m;
    if (index == activeTicket_ || index < 0 || index >= tickets_.size())
        return std::nullopt;
    activeTicket_ = index;
    // The selection belongs to the ticket that was left, so it moves to the last line of the one
    // now shown, or to none when that cart is empty.
    const qsizetype n = cartOf(index).size();
    selectedLine_ = n > 0 ? std::optional<int>(int(n - 1)) : std::nullopt;
    updateCart();
    return std::nullopt;
}

// Tells the view how to treat a close request and changes nothing itself. The last ticket is
// tested before the cart, so a single ticket with goods in it answers "last", not "confirm".
QString PosController::closeTicketCheck(int index) const
{
    if (index < 0 || index >= tickets_.size())
        return u"none"_s;
    if (tickets_.size() <= 1)
        return u"last"_s;
    if (!cartOf(index).isEmpty())
        return u"confirm"_s;
    return u"ok"_s;
}

std::optional<QString> PosController::closeTicket(int index)
{
    if (auto m = blockedWhileSaving())
        return m;
    if (index < 0 || index >= tickets_.size() || tickets_.size() <= 1)
        return std::nullopt;
    // Keeps the same ticket active where it can. Closing index 0 while 1 is active moves the index
    // to 0, which is the same ticket. Closing the active ticket shows the one that takes its
    // place, or the new last one when it stood at the end.
    tickets_.removeAt(index);
    if (activeTicket_ >= tickets_.size())
        activeTicket_ = int(tickets_.size()) - 1;
    else if (index < activeTicket_)
        --activeTicket_;
    const qsizetype n = cart().size();
    selectedLine_ = n > 0 ? std::optional<int>(int(n - 1)) : std::nullopt;
    updateCart();
    return std::nullopt;
}

std::optional<QString> PosController::setTicketField(const QString &key, const Value &value)
{
    if (auto m = blockedWhileSaving())
        return m;
    tickets_[activeTicket_].insert(key, value);
    savePosTickets();
    // How much is redone depends on the field. The payment method goes through the full cart
    // refresh. The customer starts a safety check, since recorded allergies depend on who buys.
    // Other fields only notify the view.
    if (key == PosTicketView::kPayMethod) {
        updateCart();
    } else if (key == PosTicketView::kCustomerId) {
        notify();
        startSafetyCheck();
    } else {
        notify();
    }
    return std::nullopt;
}

// For text as it is typed: the value is kept in memory without saving or notifying, and reaches
// the preferences with the next savePosTickets(). While a sale is being saved the text is ignored.
void PosController::setTicketText(const QString &key, const QString &text)
{
    if (saving_ || tickets_.isEmpty())
        return;
    // An unchanged text is not written again, but a field that was never set is, even when the
    // text is empty.
    if (js::escStr(ticket().value(key)) == text && !ticket().value(key).isUndefined())
        return;
    tickets_[activeTicket_].insert(key, text);
}

// ---- cart --------------------------------------------------------------------

double PosController::cents(double value)
{
    // An infinity or a NaN becomes 0, so one such line cannot make the ticket's sums unusable.
    if (!std::isfinite(value))
        return 0;
    return js::roundMoney(value);
}

// Returns the line with its three computed fields written anew from quantity, price, discount and
// VAT rate. Values computed earlier are overwritten, never read, so a line may be passed through
// any number of times.
Record PosController::computeLine(Record line)
{
    const CartLineView view(line);
    const double qty = view.typedQty();
    const double price = view.typedUnitPrice();
    const double discount = view.discountPct();
    const double vat = view.vatPct();
    // What reaches the books is in cents: the discount, the line total and
    // the VAT it contains, so that the cart, the sale, the till and a counted
    // drawer agree to the cent.
    const LineMoney money = LineMoney::of(qty, price, discount);
    const double disc = cents(money.discount);
    const double total = cents(money.total);
    // Prices include the VAT, so it is taken out of the total, not added to it: at 15 percent, a
    // total of 115 contains 115 * 0.15 / 1.15 = 15. It starts from the rounded total, the amount
    // that is charged.
    const double vatPart = cents(total * (vat / 100) / (1 + vat / 100));
    line.insert(CartLineView::kComputedDiscount, disc);
    line.insert(CartLineView::kComputedVat, vatPart);
    line.insert(CartLineView::kComputedTotal, total);
    return line;
}

// Finds the stock item behind a cart line, or nothing when the id is absent, unknown or of another
// pharmacy. The id is tried as given first, then in its other form: the text "12" also as the
// number 12, and the number 12 also as "12".
std::optional<Record> PosController::stockItem(const Value &stockId) const
{
    if (absent(stockId))
        return std::nullopt;
    std::optional<Record> item = acc::storeCore().findById(acc::CollectionKeys::kStock(), stockId);
    if (!item) {
        // An id kept as text in the ticket finds a numeric stock id too.
        const QString text = js::jsStr(stockId);
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok && stockId.isString())
            item = acc::storeCore().findById(acc::CollectionKeys::kStock(), Value(n));
        else if (!stockId.isString())
            item = acc::storeCore().findById(acc::CollectionKeys::kStock(), Value(text));
    }
    // The store is searched by id alone, so the owner is compared afterwards. Both ids go through
    // pidText, so they are compared as text.
    if (item && acc::pidText(StockItemView(*item).pharmacyIdValue()) !=
                    acc::pidText(pharmacyId_))
        return std::nullopt;
    return item;
}

// Brings the active ticket up to date after a change. The finished cart is put back before it is
// saved, so the preferences receive the computed lines, and the view is notified after that. It
// needs a valid activeTicket_.
void PosController::updateCart()
{
    List c = cart();
    // After a removal the selection can point past the end. It then moves to the last line: with
    // index 2 selected and two lines left, index 1 is selected.
    if (selectedLine_ && (*selectedLine_ < 0 || *selectedLine_ >= c.size()))
        selectedLine_ = c.isEmpty() ? std::nullopt : std::optional<int>(int(c.size() - 1));
    for (qsizetype i = 0; i < c.size(); ++i) {
        Record line = computeLine(c.at(i).toMap());
        const CartLineView view(line);
        // Dosage text and warning are filled in only where the line lacks them, so wording changed
        // by the cashier survives later refreshes. The stock item is looked up only when one of
        // the two is missing.
        const bool needText = !view.hasDosageText();
        const bool needWarning = !view.hasDosageWarning();
        if (needText || needWarning) {
            const StockItemView item(stockItem(view.stockIdValue()).value_or(Record()));
            if (needText) {
                // Instructions saved with the item come before the suggestion derived from the
                // name in the cart.
                const QString own = item.dosageInstructions();
                line.insert(CartLineView::kDosageText, own.isEmpty() ? suggestDosage(view.name()) : own);
            }
            if (needWarning)
                line.insert(CartLineView::kDosageWarning, item.dosageWarning());
        }
        c[i] = line;
    }
    setCart(activeTicket_, c);
    savePosTickets();
    notify();
    startSafetyCheck();
}

// Adds one unit of the item, raising an existing line or appending a new one, and selects that
// line. The result is a message to show, which does not always mean that nothing was added. An
// unknown item changes nothing and gives no message.
std::optional<QString> PosController::addToCart(const Value &stockId, const QString &unit)
{
    if (auto m = blockedWhileSaving())
        return m;
    const std::optional<Record> found = stockItem(stockId);
    if (!found)
        return std::nullopt;
    const Record &item = *found;
    const StockItemView stock(item);
    const Value id = stock.idValue();
    const bool loose = unit == SaleLineView::looseUnit();
    const QString wantUnit = loose ? SaleLineView::looseUnit() : SaleLineView::packUnit();
    List c = cart();
    int at = -1;
    // The unit is part of the match, so packs and loose units of one item stand on separate lines,
    // each with its own price and stock.
    for (qsizetype i = 0; i < c.size(); ++i) {
        const Record line = c.at(i).toMap();
        if (js::sameId(CartLineView(line).stockIdValue(), id) && unitOf(line) == wantUnit) {
            at = int(i);
            break;
        }
    }
    // Holds the fields that both kinds of line share. Stock, price, cost and unit are added below,
    // because they differ between packs and loose units.
    auto baseLine = [&](const QString &name) {
        Record line;
        line.insert(CartLineView::kStockId, id);
        line.insert(CartLineView::kName, name);
        line.insert(CartLineView::kBarcode, stock.barcode());
        line.insert(CartLineView::kManufacturer, stock.manufacturer());
        line.insert(CartLineView::kStrength, stock.strength());
        line.insert(CartLineView::kForm, stock.form());
        line.insert(CartLineView::kQty, 1);
        return line;
    };
    if (loose) {
        // Loose units are strictly limited: with 3 available and 3 on the line, another press is
        // refused and the cart stays as it is.
        const double units = acc::StockBook::looseAvailableUnits(item);
        if (at >= 0) {
            Record line = c.at(at).toMap();
            const double q = CartLineView(line).qty();
            if (q >= units)
                return u"لا توجد كمية فرط إضافية"_s;
            line.insert(CartLineView::kQty, acc::jn(q + 1));
            c[at] = line;
        } else {
            if (units <= 0)
                return u"لا توجد كمية فرط متوفرة من هذا الصنف"_s;
            Record line = baseLine(stock.name() + u" (فرط)"_s);
            // Stock, price and cost are noted when the line is created. Raising its quantity later
            // does not read them again.
            line.insert(CartLineView::kStock, acc::jn(units));
            line.insert(CartLineView::kUnitPrice, acc::StockBook::loosePrice(item));
            line.insert(CartLineView::kUnitCost, acc::StockBook::looseCost(item));
            line.insert(CartLineView::kUnit, CartLineView::looseUnit());
            line.insert(CartLineView::kVatPct, 15);
            line.insert(CartLineView::kDiscount, 0);
            c.append(line);
            at = int(c.size() - 1);
        }
    } else {
        if (at >= 0) {
            Record line = c.at(at).toMap();
            const double q = CartLineView(line).qty() + 1;
            line.insert(CartLineView::kQty, acc::jn(q));
            c[at] = line;
            // Packs may go beyond the stock: with 2 available, the third press still stores 3 and
            // returns the warning. The sale itself asks for confirmation later.
            if (q > acc::StockBook::availableQty(item)) {
                setCart(activeTicket_, c);
                selectedLine_ = at;
                updateCart();
                return stockWarning();
            }
        } else {
            Record line = baseLine(stock.name());
            line.insert(CartLineView::kStock, acc::jn(stock.qty()));
            line.insert(CartLineView::kUnitPrice, acc::jn(stock.salePriceLeading()));
            line.insert(CartLineView::kUnitCost, acc::jn(stock.costPriceLeading()));
            line.insert(CartLineView::kUnit, CartLineView::packUnit());
            line.insert(CartLineView::kVatPct, 15);
            line.insert(CartLineView::kDiscount, 0);
            c.append(line);
            at = int(c.size() - 1);
        }
    }
    setCart(activeTicket_, c);
    selectedLine_ = at;
    updateCart();
    return std::nullopt;
}

// Changes one number of a line from typed text. The key may also be discountAmountKey(), which is
// not stored but turned into a percentage. An index outside the cart is ignored, and the result is
// a message to show, or none.
std::optional<QString> PosController::updateCartLine(int index, const QString &key, const QString &text)
{
    if (auto m = blockedWhileSaving())
        return m;
    List c = cart();
    if (index < 0 || index >= c.size())
        return std::nullopt;
    // A number the books cannot take (an infinity, 1e308) changes nothing;
    // the refresh shows the line as it was.
    const std::optional<double> typed = NumberReader::leading(text);
    if (!typed) {
        updateCart();
        return NumberReader::notANumberMessage();
    }
    Record line = c.at(index).toMap();
    const CartLineView view(line);
    const double v = *typed;
    std::optional<QString> message;
    if (key == CartLineView::kQty) {
        // A loose line is cut to its stock, while a pack line keeps what was typed and only warns.
        // With a stock of 5, typing 8 gives 5 loose units but 8 packs. Quantities below 1 become 1
        // as long as the loose limit is not exceeded.
        if (view.isLoose() && v > view.stock()) {
            line.insert(CartLineView::kQty, acc::jn(view.stock()));
            message = u"لا توجد كمية فرط كافية"_s;
        } else {
            line.insert(CartLineView::kQty, acc::jn(v < 1 ? 1.0 : v));
            if (lineShort(line))
                message = stockWarning();
        }
    } else if (key == CartLineView::kDiscount) {
        line.insert(CartLineView::kDiscount, acc::jn(std::clamp(v, 0.0, 100.0)));
    } else if (key == discountAmountKey()) {
        // The amount is stored as a percentage of quantity times price. For 2 at 40 the gross is
        // 80, so typing 20 stores 25, and typing 200 is held at 80 and stores 100. With no gross
        // the discount is 0, which also avoids dividing by zero.
        const double gross = view.qty() * view.unitPrice();
        line.insert(CartLineView::kDiscount,
                    acc::jn(gross > 0 ? std::clamp(v, 0.0, gross) / gross * 100 : 0.0));
    } else {
        line.insert(key, acc::jn(v));
    }
    c[index] = line;
    setCart(activeTicket_, c);
    updateCart();
    return message;
}

std::optional<QString> PosController::removeCartLine(int index)
{
    if (auto m = blockedWhileSaving())
        return m;
    List c = cart();
    if (index < 0 || index >= c.size())
        return std::nullopt;
    c.removeAt(index);
    setCart(activeTicket_, c);
    updateCart();
    return std::nullopt;
}

// Answers whether a line was removed, so false covers both an empty cart and a sale being saved.
bool PosController::removeLastItem()
{
    if (saving_)
        return false;
    List c = cart();
    if (c.isEmpty())
        return false;
    c.removeLast();
    setCart(activeTicket_, c);
    updateCart();
    return true;
}

std::optional<QString> PosController::clearCart()
{
    if (auto m = blockedWhileSaving())
        return m;
    // Customer and payment method stay, and so does the token: no sale was made from this cart, so
    // the token can serve the next goods.
    setCart(activeTicket_, List());
    tickets_[activeTicket_].insert(PosTicketView::kNotes, QString());
    updateCart();
    return std::nullopt;
}

void PosController::selectCartLine(int index)
{
    // The index is not checked here. updateCart() moves one outside the cart to the last line, or
    // clears it when the cart is empty.
    selectedLine_ = index;
    updateCart();
}

// Adds up the active cart from freshly computed lines, not from the fields stored in them. Since
// the lines are already in cents, the sums agree with those that saveSale() writes.
PosController::Totals PosController::totals() const
{
    Totals t;
    for (const Value &v : cart()) {
        const CartLineView line(computeLine(v.toMap()));
        t.discount += line.computedDiscount();
        const double q = js::numberJs(line.raw(CartLineView::kQty));
        // A quantity that is not a number counts as 0; otherwise it would turn the whole count
        // into NaN.
        t.qty += std::isnan(q) ? 0 : q;
        t.total += line.computedTotal();
        t.tax += line.computedVat();
    }
    // Adding amounts that are already in cents can still leave a binary remainder, as 0.1 + 0.2
    // does, so the sums are rounded once more.
    t.discount = cents(t.discount);
    t.total = cents(t.total);
    t.tax = cents(t.tax);
    return t;
}

// Applies a discount typed for the whole ticket by replacing the discount of each line. The amount
// is held between 0 and the gross before it is spread. With a gross of 0 the lines stay as they
// are.
std::optional<QString> PosController::setTotalDiscount(const QString &text)
{
    if (auto m = blockedWhileSaving())
        return m;
    List c = cart();
    if (c.isEmpty()) {
        updateCart();
        return u"السلة فارغة"_s;
    }
    double gross = 0;
    QList<double> lineGross;
    for (const Value &v : c) {
        const CartLineView line(v.toMap());
        lineGross.append(line.qty() * line.unitPrice());
        gross += lineGross.last();
    }
    const std::optional<double> typed = NumberReader::leading(text);
    if (!typed) {
        updateCart();
        return NumberReader::notANumberMessage();
    }
    if (gross > 0) {
        // The typed amount is spread over the lines in proportion to their
        // gross, each share in cents; the cent that rounding leaves over goes
        // to the largest line, so the lines' discounts add up to exactly the
        // amount typed.
        const QList<double> shares = js::spreadMoney(std::clamp(*typed, 0.0, gross), lineGross);
        for (qsizetype i = 0; i < c.size(); ++i) {
            Record line = c.at(i).toMap();
            const double g = lineGross.at(i);
            // The share is stored as a percentage without rounding, because computeLine() turns it
            // back into money and rounds there. Lines of 60 and 40 with 10 typed get shares of 6
            // and 4, so both store 10 percent.
            const double p = g > 0 ? std::clamp(shares.at(i) / g * 100, 0.0, 100.0) : 0.0;
            line.insert(CartLineView::kDiscount, acc::jn(p));
            c[i] = line;
        }
        setCart(activeTicket_, c);
    }
    updateCart();
    return std::nullopt;
}

double PosController::dueAmount() const
{
    // A credit sale takes no money at the counter, so nothing is due now, although the total stays
    // as it is.
    if (ticketText(PosTicketView::kPayMethod) == u"credit")
        return 0;
    return totals().total;
}

// Compares with the stock noted on the line, not with the books. Loose lines are never short here,
// since adding and editing already keep them within their stock.
bool PosController::lineShort(const Record &line)
{
    const CartLineView view(line);
    if (view.isLoose())
        return false;
    return view.qty() > view.stock();
}

QList<Record> PosController::outOfStockLines() const
{
    QList<Record> out;
    for (const Value &v : cart())
        if (lineShort(v.toMap()))
            out.append(v.toMap());
    return out;
}

QString PosController::shortNum(double value)
{
    // Going through two decimals and back to a number drops the trailing zeros: 2.50 is shown as
    // 2.5 and 3.00 as 3.
    const QString fixed = js::toFixed(2, value);
    return acc::jsNumStr(fixed.toDouble());
}

// ---- dosage ----------------------------------------------------------------------

QString PosController::suggestDosage(const QString &name)
{
    // The order of the rows matters: the first keyword found anywhere in the name decides, even
    // inside a longer word. A name holding both the first and the last keyword gets the text of
    // the first.
    static const QList<std::pair<QString, QString>> table{
        {u"شراب"_s, u"ملعقة صغيرة (5 مل) 3 مرات يوميًا بعد الأكل"_s},
        {u"قطرة"_s, u"نقطتان 3 مرات يوميًا"_s},
        {u"نقط"_s, u"نقطتان 3 مرات يوميًا"_s},
        {u"كريم"_s, u"يُدهن على المنطقة المصابة 2-3 مرات يوميًا"_s},
        {u"مرهم"_s, u"يُدهن على المنطقة المصابة 2-3 مرات يوميًا"_s},
        {u"جل"_s, u"يُدهن على المنطقة المصابة 2-3 مرات يوميًا"_s},
        {u"حقن"_s, u"حسب تعليمات الطبيب المعالج — للاستخدام تحت إشراف طبي"_s},
        {u"أمبول"_s, u"حسب تعليمات الطبيب المعالج — للاستخدام تحت إشراف طبي"_s},
        {u"بخاخ"_s, u"بخّة إلى بخّتين عند الحاجة"_s},
        {u"استنشاق"_s, u"بخّة إلى بخّتين عند الحاجة"_s},
        {u"كبسول"_s, u"كبسولة واحدة كل 8 ساعات بعد الأكل"_s},
        {u"فوار"_s, u"قرص فوّار واحد مذاب في كوب ماء، مرة إلى مرتين يوميًا"_s},
    };
    const QString n = name.toLower();
    for (const auto &[keyword, text] : table)
        if (n.contains(keyword))
            return text;
    return u"قرص واحد كل 8 ساعات بعد الأكل، أو حسب إرشادات الطبيب"_s;
}

const QStringList &PosController::dayTimeNames()
{
    static const QStringList names{u"صباحًا"_s, u"ظهرًا"_s, u"مساءً"_s, u"ليلًا"_s};
    return names;
}

QString PosController::doseSentence(const QStringList &dayTimes, qint64 every, qint64 amount, qint64 times,
                                    const QString &unit)
{
    QString s = u"كل %1 %2 - %3 جرعة x %4 مرات"_s.arg(every).arg(unit).arg(amount).arg(times);
    // The day times read in the order of the day, whatever order they were
    // chosen in.
    QStringList ordered;
    // Goes through the fixed names and picks the chosen ones, so a name that is not in
    // dayTimeNames() is left out. When none remains, the brackets are left out too.
    for (const QString &name : dayTimeNames())
        if (dayTimes.contains(name))
            ordered.append(name);
    if (!ordered.isEmpty())
        s += u" ("_s + ordered.join(u" . "_s) + u")"_s;
    return s;
}

void PosController::appendDose(const QString &sentence)
{
    if (saving_)
        return;
    List c = cart();
    if (!selectedLine_ || *selectedLine_ < 0 || *selectedLine_ >= c.size())
        return;
    Record line = c.at(*selectedLine_).toMap();
    // Each dose goes on a line of its own below the earlier text. Trimming first keeps blank lines
    // from gathering, and a text of blanks only is replaced.
    const QString old = js::jsTrim(CartLineView(line).dosageText());
    line.insert(CartLineView::kDosageText, old.isEmpty() ? sentence : QString(old + u'\n' + sentence));
    c[*selectedLine_] = line;
    setCart(activeTicket_, c);
    // Wording changes neither amounts nor materials, so the ticket is saved and the view notified
    // without updateCart(), which would start another safety check.
    savePosTickets();
    notify();
}

void PosController::updateCartDosage(int index, const QString &key, const QString &text)
{
    if (saving_)
        return;
    List c = cart();
    if (index < 0 || index >= c.size())
        return;
    Record line = c.at(index).toMap();
    if (key == CartLineView::kDurationDays) {
        qint64 days = 0;
        try {
            // Digits are made Latin before the number is read, so days typed in Arabic digits work
            // too. A number too large to read is stored as 0, for which saveSale() expects no
            // reminder.
            days = js::pi(Value(js::latinDigits(text)));
        } catch (const std::out_of_range &) {
            days = 0;
        }
        line.insert(key, days);
    } else {
        line.insert(key, text);
    }
    c[index] = line;
    setCart(activeTicket_, c);
    savePosTickets();
    notify();
}

// Saves a line's dosage text and warning to its stock item, where updateCart() finds them for
// later lines. A returned text is the reason it failed. No text means it was saved, or that the
// line or the controller was gone.
QCoro::Task<std::optional<QString>> PosController::saveDosageTemplate(int index)
{
    const List c = cart();
    if (index < 0 || index >= c.size())
        co_return std::nullopt;
    // The line as it is asked for: the cashier may go on while the books
    // are still read, and the template saved is the one shown now.
    const Record line = c.at(index).toMap();
    QPointer<PosController> self(this);
    QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
    const acc::OpResult<> whole = co_await ready;
    if (!whole)
        co_return whole.msg();
    if (!self)
        co_return std::nullopt;
    // The item may have been deleted (here or on another device) since the
    // line was added: saying "saved" then would be a lie.
    const CartLineView view(line);
    const std::optional<Record> item = stockItem(view.stockIdValue());
    if (!item)
        co_return templateItemGoneMessage();
    // The patch names only the two dosage fields, so the item's other values are not written back
    // from a copy.
    Record patch;
    patch.insert(StockItemView::kDosageInstructions, view.dosageText());
    patch.insert(StockItemView::kDosageWarning, view.dosageWarning());
    const acc::OpResult<> saved =
        acc::refusingOnError([&] { acc::stockBook().updateStockItem(StockItemView(*item).idValue(), patch); });
    if (!saved)
        co_return saved.msg();
    co_return std::nullopt;
}

// ---- safety check ----------------------------------------------------------------

void PosController::startSafetyCheck()
{
    async::detach(checkCartSafety());
}

// Resolves the customer id, which the ticket keeps as text, against this pharmacy's customers. It
// gives nothing for an empty id and also for a customer who is no longer in the books, so callers
// must handle an id without a customer.
std::optional<CustomerView> PosController::matchedCustomer(const QString &customerId) const
{
    if (customerId.isEmpty())
        return std::nullopt;
    for (const Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const CustomerView c(v.toMap());
        if (js::sameId(c.idValue(), Value(customerId)))
            return c;
    }
    return std::nullopt;
}

// Checks the active cart for drug interactions and for the customer's recorded allergies. Each run
// takes the next number, and after every wait it gives up if a newer run has started or the
// controller is gone. Results are gathered in local variables and shown together at the end, so
// earlier alerts stay visible until a newer answer replaces them.
QCoro::Task<> PosController::checkCartSafety()
{
    const int seq = ++safetySeq_;
    QPointer<PosController> self(this);

    List ids;
    for (const Value &v : cart()) {
        const std::optional<Record> item = stockItem(CartLineView(v.toMap()).stockIdValue());
        if (!item)
            continue;
        const Value materialId = StockItemView(*item).materialIdValue();
        if (absent(materialId))
            continue;
        // Pack and loose lines of one item, or two items linked to one material, count once.
        // Without this a material could seem to make a pair with itself.
        if (!ids.contains(materialId))
            ids.append(materialId);
    }
    const std::optional<CustomerView> customer = matchedCustomer(ticketText(PosTicketView::kCustomerId));
    const bool allergyCodes = customer && !customer->allergyAtcCodes().isEmpty();
    // An interaction takes two materials, while an allergy needs only one and a customer with
    // recorded codes. One material and no such customer means there is nothing to ask.
    const bool run = ids.size() >= 2 || (allergyCodes && ids.size() >= 1);
    if (!run) {
        // The view is told only if something was on display, so the frequent runs that need no
        // check cause no further refresh.
        if (!safetyAlerts_.isEmpty() || !safetyNotChecked_.isEmpty()) {
            safetyAlerts_.clear();
            safetyNotChecked_.clear();
            notify();
        }
        co_return;
    }

    QList<SafetyAlert> result;
    QString notChecked;
    if (ids.size() >= 2) {
        api::SafetyCheckResult r = co_await backend_.checkInteractions(ids);
        if (!self || safetySeq_ != seq)
            co_return;
        // A check that got no answer is kept apart from one that found nothing: the message goes
        // to safetyNotChecked_, and the allergy question is then not sent.
        if (!r.checked()) {
            notChecked = r.message;
        } else {
            for (const Record &record : acc::SafetyAnswerView(r.answer).interactions()) {
                const acc::InteractionView i(record);
                const QString text = u"⚕ تداخل دوائي ("_s + i.severityAr() + u"): "_s + i.namesA() + u" مع "_s +
                                     i.namesB() + u" — "_s + i.descriptionAr();
                result.append({i.isMajor() ? u"error"_s : u"warn"_s, text});
            }
        }
    }
    // Asked for any matched customer once the check runs, so with two materials it is asked even
    // when no codes are recorded here.
    if (customer && notChecked.isEmpty()) {
        const QString token = backend_.pharmacyToken ? backend_.pharmacyToken() : QString();
        if (!token.isEmpty()) {
            api::SafetyCheckResult r =
                co_await backend_.checkAllergy(js::jsStr(customer->idValue()), ids, token);
            if (!self || safetySeq_ != seq)
                co_return;
            if (!r.checked()) {
                notChecked = r.message;
            } else if (const acc::SafetyAnswerView answer(r.answer); answer.hasAlert()) {
                for (const Record &record : answer.alerts()) {
                    const acc::AllergyAlertView a(record);
                    result.append({u"error"_s, u"🚫 تحسّس مسجَّل للعميل \""_s + customer->name() + u"\" من \""_s
                                                   + a.materialName() + u"\" ("_s
                                                   + a.matchedIngredients().join(u"، "_s) + u")"_s});
                }
            }
        }
    }
    if (!self || safetySeq_ != seq)
        co_return;
    safetyAlerts_ = result;
    safetyNotChecked_ = notChecked;
    notify();
}

// ---- sale ------------------------------------------------------------------------

std::optional<QString> PosController::creditCustomerError() const
{
    // Other payment methods need no customer. saveActiveTicket() asks this twice, before pinning
    // the ticket and again after its waits.
    if (ticketText(PosTicketView::kPayMethod, u"cash"_s) != u"credit")
        return std::nullopt;
    return acc::salesBook().creditSaleCustomerError(pharmacyId_, 1, 0, Value(ticketText(PosTicketView::kCustomerId)));
}

QString PosController::outOfStockConfirmText(const QList<Record> &lines)
{
    QStringList rows;
    for (const Record &l : lines) {
        const CartLineView line(l);
        rows << line.name() + u" (المطلوب "_s + numText(line.qty()) + u" — المتوفر "_s + numText(line.stock()) +
                    u")"_s;
    }
    return u"تحذير: الكمية المطلوبة من الأصناف التالية أكبر من المتوفر في المخزون:"_s + u'\n' + rows.join(u'\n') +
           u"\n\n"_s + u"هل تريد إتمام البيع رغم ذلك؟"_s;
}

// Takes the active ticket from the save button to a stored sale. It waits for the books if needed,
// pins the ticket, asks about short stock, reserves the number, gets the user name and checks
// everything again before saveSale(). Ignored means that nothing was tried or the controller went
// away; Refused carries a message, and Declined is the cashier's no. An exception from the
// confirmation or the backend calls unpins the ticket and is passed on.
QCoro::Task<PosController::SaveOutcome> PosController::saveActiveTicket(Confirm confirm)
{
    // The two flags cover the two waiting stages, so a second press during either of them cannot
    // start another sale.
    if (saving_ || waitingForBooks_ || tickets_.isEmpty())
        co_return SaveOutcome{SaveKind::Ignored, {}};
    if (cart().isEmpty())
        co_return SaveOutcome{SaveKind::Refused, emptyCartSaveMessage()};
    // Right after start-up the older books may still be read: the sale waits
    // for them whole (the shell says so meanwhile) rather than freezing the
    // counter, and is then made as it stands.
    // A restored cart is checked against the books before it can be sold
    // (it may be one sold just before a crash): the sale waits for that too.
    const bool checkingCarts = soldCartsCheck_.isValid() && !soldCartsCheck_.isDone();
    if (acc::booksLoading() || checkingCarts) {
        QPointer<PosController> waiting(this);
        // This wait does not set saving_, so the cart can still be edited meanwhile. That is why
        // the tickets and the cart are tested again afterwards.
        waitingForBooks_ = true;
        notify();
        QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
        const acc::OpResult<> whole = co_await ready;
        if (whole && waiting && soldCartsCheck_.isValid() && !soldCartsCheck_.isDone()) {
            // A copy of the shared task is awaited, since the member disappears with the
            // controller if that is destroyed meanwhile.
            const async::SharedTask<> check = soldCartsCheck_;
            co_await check;
        }
        if (!waiting)
            co_return SaveOutcome{SaveKind::Ignored, {}};
        waitingForBooks_ = false;
        notify();
        if (!whole)
            co_return SaveOutcome{SaveKind::Refused, whole.msg()};
        if (tickets_.isEmpty())
            co_return SaveOutcome{SaveKind::Ignored, {}};
        if (cart().isEmpty())
            co_return SaveOutcome{SaveKind::Refused, emptyCartSaveMessage()};
    }
    if (const auto m = creditCustomerError())
        co_return SaveOutcome{SaveKind::Refused, *m};

    // From here the ticket is pinned: nothing may change it until the sale
    // is stored or refused, not even while the cashier reads the question.
    QPointer<PosController> self(this);
    saving_ = true;
    const int pinnedIndex = activeTicket_;
    // Keeps a full copy, not just the index, so that the comparison after the waits also notices a
    // changed field or line.
    const Record pinned = tickets_[pinnedIndex];
    notify();
    // Unpins the ticket on the paths that end without a sale. It does nothing once the controller
    // is gone, so it may be called after any wait.
    auto release = [&] {
        if (self) {
            saving_ = false;
            notify();
        }
    };

    const QList<Record> shortLines = outOfStockLines();
    if (!shortLines.isEmpty()) {
        bool yes = false;
        try {
            // Without a confirm function the answer is no, so a ticket with short lines is not
            // sold unasked.
            yes = confirm ? co_await confirm(outOfStockConfirmText(shortLines)) : false;
        } catch (...) {
            release();
            throw;
        }
        if (!self)
            co_return SaveOutcome{SaveKind::Ignored, {}};
        if (!yes) {
            release();
            co_return SaveOutcome{SaveKind::Declined, {}};
        }
    }

    QString userName;
    try {
        // Must finish before saveSale(), which takes the invoice number inside its write and
        // cannot wait there.
        co_await backend_.reserveNumber(pharmacyId_);
        if (!self)
            co_return SaveOutcome{SaveKind::Ignored, {}};
        userName = co_await backend_.userName(acc::pidText(pharmacyId_));
        if (!self)
            co_return SaveOutcome{SaveKind::Ignored, {}};
    } catch (...) {
        release();
        throw;
    }

    // Checked again after the waits: the books may have changed under the
    // ticket (a customer deleted on another device and pulled meanwhile).
    std::optional<QString> refusal;
    if (activeTicket_ != pinnedIndex || tickets_.value(pinnedIndex) != pinned)
        refusal = changedWhileSavingMessage();
    else if (cart().isEmpty())
        refusal = emptyCartSaveMessage();
    else if (const auto m = creditCustomerError())
        refusal = m;
    if (refusal) {
        release();
        co_return SaveOutcome{SaveKind::Refused, *refusal};
    }

    const acc::OpResult<QString> saved = saveSale(userName);
    saving_ = false;
    if (!saved)
        notify();
    co_return saved ? SaveOutcome{SaveKind::Saved, saved.value()} : SaveOutcome{SaveKind::Refused, saved.msg()};
}

// Turns the active cart into a stored sale and empties the ticket. It runs without a wait, so the
// checks made just before it still hold. When the write is refused, the ticket is left as it was
// and the cashier can try again. The returned text names the invoice and, where there are any, the
// points and reminders.
acc::OpResult<QString> PosController::saveSale(const QString &userName)
{
    const List c = cart();
    if (c.isEmpty())
        return acc::OpResult<QString>::refused(emptyCartSaveMessage());
    // Read before the write and passed on with the sale as the permission to go below the stock.
    // saveActiveTicket() has asked the cashier about these lines by then.
    const bool anyShort = !outOfStockLines().isEmpty();
    const QString payMethod = ticketText(PosTicketView::kPayMethod, u"cash"_s);
    const QString customerId = ticketText(PosTicketView::kCustomerId);
    const std::optional<CustomerView> customer = matchedCustomer(customerId);

    double sum = 0;
    double vatSum = 0;
    List items;
    for (const Value &v : c) {
        const CartLineView line(computeLine(v.toMap()));
        // The sums are made of line totals already rounded to cents, so the sale's total equals
        // the sum of its stored lines.
        sum += line.computedTotal();
        vatSum += line.computedVat();
        // The sale's line keeps the cart's values as they are.
        using L = CartLineView;
        Record item;
        for (const QLatin1StringView key : {L::kStockId, L::kName, L::kBarcode, L::kQty, L::kUnitPrice, L::kUnitCost})
            item.insert(key, line.raw(key));
        item.insert(L::kUnit, unitOf(line.record()));
        item.insert(L::kDiscount, line.raw(L::kDiscount));
        item.insert(L::kLineTotal, line.raw(L::kComputedTotal));
        const Value days = line.raw(L::kDurationDays);
        item.insert(L::kDurationDays, js::present(days) ? days : Value(0));
        // The VAT the price contains, so that the electronic invoice reports it.
        item.insert(L::kVatPct, acc::jn(line.vatPct()));
        item.insert(L::kVatAmount, line.raw(L::kComputedVat));
        items.append(item);
    }
    const double total = cents(sum);

    qint64 points = 0;
    // The sale, its till movement and the customer's points are one durable
    // write: a crash leaves all of them or none.
    const acc::OpResult<Record> added = acc::refusingOnError([&] {
        acc::StoreCore::Operation op(acc::storeCore());
        Record input;
        input.insert(SaleView::kPharmacyId, pharmacyId_);
        // Three cases: the id as the books hold it for a known customer, the ticket's text when
        // that customer is no longer found, and null when none was chosen. The name falls back to
        // the cash customer in the last two.
        input.insert(SaleView::kCustomerId, customer ? customer->idValue()
                                                     : (customerId.isEmpty() ? Value(nullptr) : Value(customerId)));
        input.insert(SaleView::kCustomerName,
                     customer ? customer->raw(CustomerView::kName) : Value(u"عميل نقدي"_s));
        input.insert(SaleView::kInvoiceNo, acc::adminBook().nextInvoiceNumber(pharmacyId_));
        input.insert(SaleView::kUserName, userName);
        input.insert(SaleView::kItems, items);
        input.insert(SaleView::kTotalAmount, total);
        input.insert(SaleView::kTaxTotal, cents(vatSum));
        // Nothing is paid yet on a credit sale. Other methods count as paid in full.
        input.insert(SaleView::kPaidAmount, payMethod == u"credit" ? 0.0 : total);
        input.insert(SaleView::kPaymentMethod, payLabel(payMethod));
        input.insert(SaleView::kNote, ticketText(PosTicketView::kNotes));
        const QString saleType = ticketText(PosTicketView::kSaleType, u"بيع مباشر"_s);
        input.insert(SaleView::kSaleType, saleType);
        input.insert(SaleView::kAllowOutOfStock, anyShort);
        input.insert(SaleView::kTicketToken, ticketText(PosTicketView::kTicketToken));
        // The prescription fields are stored only for a sale by prescription, so text left in them
        // after the type was changed does not reach the sale.
        if (saleType == u"بيع بوصفة") {
            input.insert(SaleView::kDoctorName, js::jsTrim(ticketText(PosTicketView::kRxDoctor)));
            input.insert(SaleView::kPrescriptionType, ticketText(PosTicketView::kRxType, u"عادية"_s));
            input.insert(SaleView::kPrescriptionNumber, js::jsTrim(ticketText(PosTicketView::kRxNumber)));
        }
        const acc::OpResult<Record> result = acc::salesBook().addSale(input);
        if (!result)
            return acc::OpResult<Record>::refused(js::escStr(Value(result.msg())));
        const SaleView stored(result.value());
        if (payMethod == u"cash") {
            // Only the open session's id is held while its takings go in: a
            // copy of the session held here would make the till copy the
            // day's list.
            const Value tillSessionId = [this] {
                const auto session = acc::tillBook().currentTillSession(pharmacyId_);
                return session ? acc::TillSessionView(*session).idValue() : Value();
            }();
            // With no till session open there is no movement to write, and the sale is stored all
            // the same.
            if (!tillSessionId.isUndefined()) {
                using acc::TillMovementView;
                Record movement;
                movement.insert(TillMovementView::kType, TillMovementView::inType());
                movement.insert(TillMovementView::kAmount, acc::jn(total));
                movement.insert(TillMovementView::kReason, QString(u"فاتورة بيع #"_s + stored.shownNumber()));
                // Marked as the sale's own: the till lets nobody edit
                // or delete it (a counter-movement corrects it).
                movement.insert(TillMovementView::kSource, u"sale"_s);
                movement.insert(TillMovementView::kSaleId, stored.idValue());
                acc::tillBook().addTillMovement(tillSessionId, movement);
            }
        }
        // Points are earned only by a customer found in the books. The sale's id goes along, which
        // ties them to this sale.
        if (customer)
            points = acc::partiesBook().earnLoyaltyPoints(pharmacyId_, customer->idValue(), total, stored.idValue());
        return result;
    });
    if (!added)
        return acc::OpResult<QString>::refusalOf(added);
    const Record &sale = added.value();

    // Reported only after the write has succeeded, so a refused sale is never sent.
    if (!isDemoBooks() && backend_.reportEInvoice)
        backend_.reportEInvoice(sale);

    const QString n = SaleView(sale).shownNumber();
    // The store schedules reminders only for lines with treatment days; the
    // reminder list is read only when there can be any.
    int reminders = 0;
    // One line with treatment days is enough. Without a matched customer the reminders are not
    // counted either.
    bool anyDays = false;
    for (const Value &v : items)
        anyDays = anyDays || SaleLineView(v.toMap()).durationDays() > 0;
    if (anyDays && customer) {
        const Value saleId = SaleView(sale).idValue();
        for (const Value &r : acc::salesBook().getRefillReminders(pharmacyId_))
            if (js::sameId(acc::ReminderView(r.toMap()).saleIdValue(), saleId))
                ++reminders;
    }
    QString message = u"تم حفظ الفاتورة #"_s + n;
    if (points > 0)
        message += u" (+"_s + QString::number(points) + u" نقطة ولاء)"_s;
    if (reminders > 0)
        message += u" — تمت جدولة "_s + QString::number(reminders) + u" تذكير واتساب"_s;
    // Comes last and only after a stored sale: it empties the cart, replaces the token and saves
    // the tickets.
    resetTicketAfterSale();
    return acc::OpResult<QString>::ok(message);
}

void PosController::resetTicketAfterSale()
{
    clearSoldTicket(tickets_[activeTicket_]);
    // The selected line went with the cart. It is cleared before updateCart(), which goes on to
    // save and show the emptied ticket.
    selectedLine_.reset();
    updateCart();
}

// Gives the customers from a kept list and reads them again only when the books' generation has
// moved on. The reference is valid until the list is replaced or dropped, so callers should not
// hold it across a change of the books.
const js::List &PosController::customers() const
{
    const quint64 generation = acc::storeCore().booksGeneration();
    if (!customers_ || customers_->generation != generation) {
        customers_ = KeptCustomers{generation, acc::partiesBook().getCustomers(pharmacyId_)};
        ++customersRead_;
    }
    return customers_->list;
}

void PosController::followCustomers(const acc::BooksChange &change)
{
    if (!customers_)
        return;
    // A change to customers drops the list, and the next call of customers() reads it again. Any
    // other change only moves the kept generation forward; without that, each sale would make the
    // next call read every customer again.
    if (change.touches(acc::CollectionKeys::kCustomers()))
        customers_.reset();
    else
        customers_->generation = acc::storeCore().booksGeneration();
}

QCoro::Task<> PosController::warmLookups()
{
    // Hands back the search's own task without being a coroutine itself, so the wait does not
    // depend on this controller.
    return acc::StockSearch::warm(acc::storeCore());
}

} // namespace vamlor::models
