#include "models/pos/pos_controller.h"

#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "acc/stock_search.h"
#include "acc/einvoice.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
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
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

namespace {

AccountingDB &db()
{
    return AccountingDB::instance();
}

bool absent(const Value &v)
{
    return v.isUndefined() || v.isNull();
}

QString textOf(const Value &v)
{
    return absent(v) ? QString() : js::jsStr(v);
}

bool isLooseLine(const Record &line)
{
    return textOf(line.value("unit"_L1)) == u"loose";
}

QString unitOf(const Record &line)
{
    return isLooseLine(line) ? u"loose"_s : u"pack"_s;
}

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
    return AccountingDB::newIdBase36(u"tk"_s);
}

// Empties a sold ticket for the next customer: the label, payment method,
// sale type and prescription type stay.
void clearSoldTicket(Record &t)
{
    t.insert("cart"_L1, List());
    t.insert("customerId"_L1, QString());
    t.insert("notes"_L1, QString());
    t.insert("rxDoctor"_L1, QString());
    t.insert("rxNumber"_L1, QString());
    t.insert("ticketToken"_L1, newTicketToken());
}

// The number as JavaScript prints it, whole numbers without decimals.
QString numText(double v)
{
    return AccountingDB::jsNumStr(v);
}

} // namespace

// ---- construction ----------------------------------------------------------

PosController::Backend PosController::defaultBackend()
{
    Backend b;
    b.checkInteractions = [](List ids) { return api::MaterialsApi::instance().checkDrugInteractions(std::move(ids)); };
    b.checkAllergy = [](QString customerId, List ids, QString token) {
        return api::MaterialsApi::instance().checkCustomerAllergy(std::move(customerId), std::move(ids),
                                                                  std::move(token));
    };
    b.pharmacyToken = [] { return api::MaterialsApi::instance().pharmacyToken(); };
    b.reserveNumber = [](Value pid) { return AccountingDB::instance().reserveNumber(std::move(pid), u"sale"_s); };
    b.userName = [](QString pid) { return CurrentSession::currentUserName(std::move(pid)); };
    b.reportEInvoice = [](Record sale) { async::detach(acc::EInvoice::record(std::move(sale))); };
    return b;
}

PosController::PosController(Value pharmacyId, Backend backend, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), backend_(std::move(backend))
{
}

PosController::~PosController() = default;

bool PosController::isDemoBooks() const
{
    return textOf(pharmacyId_) == demoPharmacyId();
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
    t.insert("label"_L1, label);
    t.insert("cart"_L1, List());
    t.insert("customerId"_L1, QString());
    t.insert("notes"_L1, QString());
    t.insert("payMethod"_L1, u"cash"_s);
    t.insert("ticketToken"_L1, newTicketToken());
    return t;
}

void PosController::init()
{
    if (tickets_.isEmpty() && !loadPosTickets())
        tickets_.append(newTicket(ticketLabel(1)));
    forgetSoldCarts();
    activeTicket_ = std::clamp(activeTicket_, 0, int(tickets_.size()) - 1);
    updateCart();
}

void PosController::forgetSoldCarts()
{
    // The sale and the emptied ticket reach the disk apart: a crash between
    // the two brings back a cart whose sale is in the books.
    for (Record &t : tickets_) {
        const Value token = t.value("ticketToken"_L1);
        if (!token.isString() || token.toString().isEmpty()) {
            t.insert("ticketToken"_L1, newTicketToken());
            continue;
        }
        const Value c = t.value("cart"_L1);
        if (c.isArray() && !c.toArray().isEmpty() && db().isTicketSold(pharmacyId_, token.toString()))
            clearSoldTicket(t);
    }
}

bool PosController::loadPosTickets()
{
    const std::optional<QString> saved = settings::LocalPrefs::instance().readNow(posTicketsKey(pharmacyId_));
    if (!saved)
        return false;
    const js::JsonParseResult parsed = js::parseJson(saved->toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return false;
    const Record form = parsed.value.toMap();
    const Value list = form.value("tickets"_L1);
    if (!list.isArray() || list.toArray().isEmpty())
        return false;
    QList<Record> loaded;
    for (const Value &t : list.toArray()) {
        if (!t.isMap())
            return false;
        Record copy = t.toMap();
        const Value cartValue = copy.value("cart"_L1);
        List cart;
        if (!absent(cartValue)) {
            if (!cartValue.isArray())
                return false;
            for (const Value &line : cartValue.toArray()) {
                if (!line.isMap())
                    return false;
                cart.append(line.toMap());
            }
        }
        copy.insert("cart"_L1, cart);
        loaded.append(copy);
    }
    qint64 active = 0;
    try {
        active = js::pi(form.value("activeTicket"_L1));
    } catch (const std::out_of_range &) {
        active = 0;
    }
    tickets_ = loaded;
    activeTicket_ = int(std::clamp<qint64>(active, 0, tickets_.size() - 1));
    return true;
}

void PosController::savePosTickets()
{
    if (tickets_.isEmpty())
        return;
    List list;
    for (const Record &t : tickets_)
        list.append(t);
    Record form;
    form.insert("tickets"_L1, list);
    form.insert("activeTicket"_L1, activeTicket_);
    // The preferences keep the value in memory at once and write the file
    // in call order off this thread; nobody waits for the disk here.
    async::detach(settings::LocalPrefs::instance().write(posTicketsKey(pharmacyId_),
                                                         QString::fromUtf8(js::toJson(form))));
}

List PosController::cartOf(int t) const
{
    if (t < 0 || t >= tickets_.size())
        return {};
    const Value v = tickets_[t].value("cart"_L1);
    return v.isArray() ? v.toArray() : List();
}

void PosController::setCart(int t, const List &cart)
{
    tickets_[t].insert("cart"_L1, cart);
}

List PosController::cart() const
{
    return cartOf(activeTicket_);
}

std::optional<Record> PosController::selectedCartLine() const
{
    const List c = cart();
    if (!selectedLine_ || *selectedLine_ < 0 || *selectedLine_ >= c.size())
        return std::nullopt;
    return c.at(*selectedLine_).toMap();
}

QString PosController::ticketText(const QString &key, const QString &fallback) const
{
    const QString t = textOf(ticket().value(key));
    return t.isEmpty() ? fallback : t;
}

std::optional<QString> PosController::createTicket()
{
    if (saving_)
        return std::nullopt;
    QSet<QString> labels;
    for (const Record &t : tickets_)
        labels.insert(textOf(t.value("label"_L1)));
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
    const qsizetype n = cartOf(index).size();
    selectedLine_ = n > 0 ? std::optional<int>(int(n - 1)) : std::nullopt;
    updateCart();
    return std::nullopt;
}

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
    if (key == u"payMethod") {
        updateCart();
    } else if (key == u"customerId") {
        notify();
        startSafetyCheck();
    } else {
        notify();
    }
    return std::nullopt;
}

void PosController::setTicketText(const QString &key, const QString &text)
{
    if (saving_ || tickets_.isEmpty())
        return;
    if (textOf(ticket().value(key)) == text && !ticket().value(key).isUndefined())
        return;
    tickets_[activeTicket_].insert(key, text);
}

// ---- cart --------------------------------------------------------------------

double PosController::cents(double value)
{
    if (!std::isfinite(value))
        return 0;
    return js::roundMoney(value);
}

Record PosController::computeLine(Record line)
{
    const double qty = js::pf(line.value("qty"_L1));
    const double price = js::pf(line.value("unitPrice"_L1));
    const double discount = js::pf(line.value("discount"_L1));
    const double vat = js::pf(line.value("vatPct"_L1));
    // What reaches the books is in cents: the discount, the line total and
    // the VAT it contains, so that the cart, the sale, the till and a counted
    // drawer agree to the cent.
    const LineMoney money = LineMoney::of(qty, price, discount);
    const double disc = cents(money.discount);
    const double total = cents(money.total);
    const double vatPart = cents(total * (vat / 100) / (1 + vat / 100));
    line.insert("_disc"_L1, disc);
    line.insert("_vat"_L1, vatPart);
    line.insert("_total"_L1, total);
    return line;
}

std::optional<Record> PosController::stockItem(const Value &stockId) const
{
    if (absent(stockId))
        return std::nullopt;
    std::optional<Record> item = db().findById(AccountingDB::kStock(), stockId);
    if (!item) {
        // An id kept as text in the ticket finds a numeric stock id too.
        const QString text = js::jsStr(stockId);
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok && stockId.isString())
            item = db().findById(AccountingDB::kStock(), Value(n));
        else if (!stockId.isString())
            item = db().findById(AccountingDB::kStock(), Value(text));
    }
    if (item && AccountingDB::pidText(item->value("pharmacyId"_L1)) != AccountingDB::pidText(pharmacyId_))
        return std::nullopt;
    return item;
}

void PosController::updateCart()
{
    List c = cart();
    if (selectedLine_ && (*selectedLine_ < 0 || *selectedLine_ >= c.size()))
        selectedLine_ = c.isEmpty() ? std::nullopt : std::optional<int>(int(c.size() - 1));
    for (qsizetype i = 0; i < c.size(); ++i) {
        Record line = computeLine(c.at(i).toMap());
        const bool needText = absent(line.value("dosageText"_L1));
        const bool needWarning = absent(line.value("dosageWarning"_L1));
        if (needText || needWarning) {
            const Record item = stockItem(line.value("stockId"_L1)).value_or(Record());
            if (needText) {
                const Value own = item.value("dosageInstructions"_L1);
                line.insert("dosageText"_L1, js::truthy(own) && !own.isUndefined() ? js::jsStr(own)
                                                                                   : suggestDosage(line.value("name"_L1)));
            }
            if (needWarning) {
                const Value own = item.value("dosageWarning"_L1);
                line.insert("dosageWarning"_L1, js::truthy(own) && !own.isUndefined() ? js::jsStr(own) : QString());
            }
        }
        c[i] = line;
    }
    setCart(activeTicket_, c);
    savePosTickets();
    notify();
    startSafetyCheck();
}

std::optional<QString> PosController::addToCart(const Value &stockId, const QString &unit)
{
    if (auto m = blockedWhileSaving())
        return m;
    const std::optional<Record> found = stockItem(stockId);
    if (!found)
        return std::nullopt;
    const Record &item = *found;
    const Value id = item.value("id"_L1);
    const bool loose = unit == u"loose";
    const QString wantUnit = loose ? u"loose"_s : u"pack"_s;
    List c = cart();
    int at = -1;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const Record line = c.at(i).toMap();
        if (js::sameId(line.value("stockId"_L1), id) && unitOf(line) == wantUnit) {
            at = int(i);
            break;
        }
    }
    auto baseLine = [&](const QString &name) {
        Record line;
        line.insert("stockId"_L1, id);
        line.insert("name"_L1, name);
        line.insert("barcode"_L1, textOf(item.value("barcode"_L1)));
        line.insert("manufacturer"_L1, textOf(item.value("manufacturer"_L1)));
        line.insert("strength"_L1, textOf(item.value("strength"_L1)));
        line.insert("form"_L1, textOf(item.value("form"_L1)));
        line.insert("qty"_L1, 1);
        return line;
    };
    if (loose) {
        const double units = AccountingDB::looseAvailableUnits(item);
        if (at >= 0) {
            Record line = c.at(at).toMap();
            const double q = js::nb(line.value("qty"_L1));
            if (q >= units)
                return u"لا توجد كمية فرط إضافية"_s;
            line.insert("qty"_L1, AccountingDB::jn(q + 1));
            c[at] = line;
        } else {
            if (units <= 0)
                return u"لا توجد كمية فرط متوفرة من هذا الصنف"_s;
            Record line = baseLine(textOf(item.value("name"_L1)) + u" (فرط)"_s);
            line.insert("stock"_L1, AccountingDB::jn(units));
            line.insert("unitPrice"_L1, AccountingDB::loosePrice(item));
            line.insert("unitCost"_L1, AccountingDB::looseCost(item));
            line.insert("unit"_L1, u"loose"_s);
            line.insert("vatPct"_L1, 15);
            line.insert("discount"_L1, 0);
            c.append(line);
            at = int(c.size() - 1);
        }
    } else {
        if (at >= 0) {
            Record line = c.at(at).toMap();
            const double q = js::nb(line.value("qty"_L1)) + 1;
            line.insert("qty"_L1, AccountingDB::jn(q));
            c[at] = line;
            if (q > AccountingDB::availableQty(item)) {
                setCart(activeTicket_, c);
                selectedLine_ = at;
                updateCart();
                return stockWarning();
            }
        } else {
            Record line = baseLine(textOf(item.value("name"_L1)));
            line.insert("stock"_L1, AccountingDB::jn(js::pf(item.value("qty"_L1))));
            line.insert("unitPrice"_L1, AccountingDB::jn(js::pf(item.value("unitSalePrice"_L1))));
            line.insert("unitCost"_L1, AccountingDB::jn(js::pf(item.value("unitCostPrice"_L1))));
            line.insert("unit"_L1, u"pack"_s);
            line.insert("vatPct"_L1, 15);
            line.insert("discount"_L1, 0);
            c.append(line);
            at = int(c.size() - 1);
        }
    }
    setCart(activeTicket_, c);
    selectedLine_ = at;
    updateCart();
    return std::nullopt;
}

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
    const double v = *typed;
    std::optional<QString> message;
    if (key == u"qty") {
        if (isLooseLine(line) && v > js::nb(line.value("stock"_L1))) {
            line.insert("qty"_L1, AccountingDB::jn(js::nb(line.value("stock"_L1))));
            message = u"لا توجد كمية فرط كافية"_s;
        } else {
            line.insert("qty"_L1, AccountingDB::jn(v < 1 ? 1.0 : v));
            if (lineShort(line))
                message = stockWarning();
        }
    } else if (key == u"discount") {
        line.insert("discount"_L1, AccountingDB::jn(std::clamp(v, 0.0, 100.0)));
    } else if (key == u"discountAmt") {
        const double gross = js::nb(line.value("qty"_L1)) * js::nb(line.value("unitPrice"_L1));
        line.insert("discount"_L1, AccountingDB::jn(gross > 0 ? std::clamp(v, 0.0, gross) / gross * 100 : 0.0));
    } else {
        line.insert(key, AccountingDB::jn(v));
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
    setCart(activeTicket_, List());
    tickets_[activeTicket_].insert("notes"_L1, QString());
    updateCart();
    return std::nullopt;
}

void PosController::selectCartLine(int index)
{
    selectedLine_ = index;
    updateCart();
}

PosController::Totals PosController::totals() const
{
    Totals t;
    for (const Value &v : cart()) {
        const Record line = computeLine(v.toMap());
        t.discount += js::pf(line.value("_disc"_L1));
        const double q = js::numberJs(line.value("qty"_L1));
        t.qty += std::isnan(q) ? 0 : q;
        t.total += js::pf(line.value("_total"_L1));
        t.tax += js::pf(line.value("_vat"_L1));
    }
    t.discount = cents(t.discount);
    t.total = cents(t.total);
    t.tax = cents(t.tax);
    return t;
}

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
        const Record line = v.toMap();
        lineGross.append(js::nb(line.value("qty"_L1)) * js::nb(line.value("unitPrice"_L1)));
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
            const double p = g > 0 ? std::clamp(shares.at(i) / g * 100, 0.0, 100.0) : 0.0;
            line.insert("discount"_L1, AccountingDB::jn(p));
            c[i] = line;
        }
        setCart(activeTicket_, c);
    }
    updateCart();
    return std::nullopt;
}

double PosController::dueAmount() const
{
    if (ticketText(u"payMethod"_s) == u"credit")
        return 0;
    return totals().total;
}

bool PosController::lineShort(const Record &line)
{
    if (isLooseLine(line))
        return false;
    return js::nb(line.value("qty"_L1)) > js::nb(line.value("stock"_L1));
}

QList<Record> PosController::outOfStockLines() const
{
    QList<Record> out;
    for (const Value &v : cart())
        if (lineShort(v.toMap()))
            out.append(v.toMap());
    return out;
}

QString PosController::shortNum(const Value &value)
{
    const QString fixed = js::toFixed(2, js::nb(value));
    return AccountingDB::jsNumStr(fixed.toDouble());
}

// ---- dosage ----------------------------------------------------------------------

QString PosController::suggestDosage(const Value &name)
{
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
    const QString n = textOf(name).toLower();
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
    const QString old = js::jsTrim(textOf(line.value("dosageText"_L1)));
    line.insert("dosageText"_L1, old.isEmpty() ? sentence : QString(old + u'\n' + sentence));
    c[*selectedLine_] = line;
    setCart(activeTicket_, c);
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
    if (key == u"durationDays") {
        qint64 days = 0;
        try {
            days = js::pi(Value(text));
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

std::optional<QString> PosController::saveDosageTemplate(int index)
{
    const List c = cart();
    if (index < 0 || index >= c.size())
        return std::nullopt;
    const Record line = c.at(index).toMap();
    // The item may have been deleted (here or on another device) since the
    // line was added: saying "saved" then would be a lie.
    const std::optional<Record> item = stockItem(line.value("stockId"_L1));
    if (!item)
        return templateItemGoneMessage();
    Record patch;
    patch.insert("dosageInstructions"_L1, textOf(line.value("dosageText"_L1)));
    patch.insert("dosageWarning"_L1, textOf(line.value("dosageWarning"_L1)));
    try {
        db().updateStockItem(item->value("id"_L1), patch);
    } catch (const acc::AccError &e) {
        return e.message;
    }
    return std::nullopt;
}

// ---- safety check ----------------------------------------------------------------

void PosController::startSafetyCheck()
{
    async::detach(checkCartSafety());
}

std::optional<Record> PosController::matchedCustomer(const QString &customerId) const
{
    if (customerId.isEmpty())
        return std::nullopt;
    for (const Value &v : db().getCustomers(pharmacyId_)) {
        const Record c = v.toMap();
        if (js::sameId(c.value("id"_L1), Value(customerId)))
            return c;
    }
    return std::nullopt;
}

QCoro::Task<> PosController::checkCartSafety()
{
    const int seq = ++safetySeq_;
    QPointer<PosController> self(this);

    List ids;
    for (const Value &v : cart()) {
        const std::optional<Record> item = stockItem(v.toMap().value("stockId"_L1));
        if (!item)
            continue;
        const Value materialId = item->value("materialId"_L1);
        if (absent(materialId))
            continue;
        if (!ids.contains(materialId))
            ids.append(materialId);
    }
    const std::optional<Record> customer = matchedCustomer(ticketText(u"customerId"_s));
    bool allergyCodes = false;
    if (customer) {
        const Value codes = customer->value("allergy_atc_codes"_L1);
        allergyCodes = codes.isArray() && !codes.toArray().isEmpty();
    }
    const bool run = ids.size() >= 2 || (allergyCodes && ids.size() >= 1);
    if (!run) {
        if (!safetyAlerts_.isEmpty() || !safetyNotChecked_.isEmpty()) {
            safetyAlerts_.clear();
            safetyNotChecked_.clear();
            notify();
        }
        co_return;
    }

    QList<SafetyAlert> result;
    QString notChecked;
    auto names = [](const Value &side) {
        QStringList out;
        if (side.isArray())
            for (const Value &m : side.toArray())
                out << js::escStr(m.isMap() ? m.toMap().value("name"_L1) : Value());
        return out.join(u'/');
    };
    if (ids.size() >= 2) {
        api::SafetyCheckResult r = co_await backend_.checkInteractions(ids);
        if (!self || safetySeq_ != seq)
            co_return;
        if (!r.checked()) {
            notChecked = r.message;
        } else {
            const Value list = r.answer.value("interactions"_L1);
            if (list.isArray()) {
                for (const Value &iv : list.toArray()) {
                    const Record i = iv.isMap() ? iv.toMap() : Record();
                    const QString text = u"⚕ تداخل دوائي ("_s + js::escStr(i.value("severity_ar"_L1)) + u"): "_s +
                                         names(i.value("materials_a"_L1)) + u" مع "_s +
                                         names(i.value("materials_b"_L1)) + u" — "_s +
                                         js::escStr(i.value("description_ar"_L1));
                    const Value sev = i.value("severity"_L1);
                    const bool major = sev.isString() && sev.toString() == u"major";
                    result.append({major ? u"error"_s : u"warn"_s, text});
                }
            }
        }
    }
    if (customer && notChecked.isEmpty()) {
        const QString token = backend_.pharmacyToken ? backend_.pharmacyToken() : QString();
        if (!token.isEmpty()) {
            api::SafetyCheckResult r =
                co_await backend_.checkAllergy(js::jsStr(customer->value("id"_L1)), ids, token);
            if (!self || safetySeq_ != seq)
                co_return;
            if (!r.checked()) {
                notChecked = r.message;
            } else if (r.answer.value("has_alert"_L1).isTrue()) {
                const Value list = r.answer.value("alerts"_L1);
                if (list.isArray()) {
                    for (const Value &av : list.toArray()) {
                        const Record a = av.isMap() ? av.toMap() : Record();
                        QStringList ingredients;
                        const Value m = a.value("matched_ingredients"_L1);
                        if (m.isArray())
                            for (const Value &x : m.toArray())
                                ingredients << js::escStr(x);
                        result.append({u"error"_s, u"🚫 تحسّس مسجَّل للعميل \""_s + js::escStr(customer->value("name"_L1)) +
                                                       u"\" من \""_s + js::escStr(a.value("material_name"_L1)) +
                                                       u"\" ("_s + ingredients.join(u"، "_s) + u")"_s});
                    }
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
    if (ticketText(u"payMethod"_s, u"cash"_s) != u"credit")
        return std::nullopt;
    return db().creditSaleCustomerError(pharmacyId_, 1, 0, Value(ticketText(u"customerId"_s)));
}

QString PosController::outOfStockConfirmText(const QList<Record> &lines)
{
    QStringList rows;
    for (const Record &l : lines)
        rows << textOf(l.value("name"_L1)) + u" (المطلوب "_s + numText(js::nb(l.value("qty"_L1))) + u" — المتوفر "_s +
                    numText(js::nb(l.value("stock"_L1))) + u")"_s;
    return u"تحذير: الكمية المطلوبة من الأصناف التالية أكبر من المتوفر في المخزون:"_s + u'\n' + rows.join(u'\n') +
           u"\n\n"_s + u"هل تريد إتمام البيع رغم ذلك؟"_s;
}

QCoro::Task<PosController::SaveOutcome> PosController::saveActiveTicket(Confirm confirm)
{
    if (saving_ || tickets_.isEmpty())
        co_return SaveOutcome{SaveKind::Ignored, {}};
    if (cart().isEmpty())
        co_return SaveOutcome{SaveKind::Refused, emptyCartSaveMessage()};
    if (const auto m = creditCustomerError())
        co_return SaveOutcome{SaveKind::Refused, *m};

    // From here the ticket is pinned: nothing may change it until the sale
    // is stored or refused, not even while the cashier reads the question.
    QPointer<PosController> self(this);
    saving_ = true;
    const int pinnedIndex = activeTicket_;
    const Record pinned = tickets_[pinnedIndex];
    notify();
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
        co_await backend_.reserveNumber(pharmacyId_);
        if (!self)
            co_return SaveOutcome{SaveKind::Ignored, {}};
        userName = co_await backend_.userName(AccountingDB::pidText(pharmacyId_));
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

    auto [ok, message] = saveSale(userName);
    saving_ = false;
    if (!ok)
        notify();
    co_return SaveOutcome{ok ? SaveKind::Saved : SaveKind::Refused, message};
}

std::pair<bool, QString> PosController::saveSale(const QString &userName)
{
    const List c = cart();
    if (c.isEmpty())
        return {false, emptyCartSaveMessage()};
    const bool anyShort = !outOfStockLines().isEmpty();
    const QString payMethod = ticketText(u"payMethod"_s, u"cash"_s);
    const QString customerId = ticketText(u"customerId"_s);
    const std::optional<Record> customer = matchedCustomer(customerId);

    double sum = 0;
    double vatSum = 0;
    List items;
    for (const Value &v : c) {
        const Record line = computeLine(v.toMap());
        sum += js::pf(line.value("_total"_L1));
        vatSum += js::pf(line.value("_vat"_L1));
        Record item;
        item.insert("stockId"_L1, line.value("stockId"_L1));
        item.insert("name"_L1, line.value("name"_L1));
        item.insert("barcode"_L1, line.value("barcode"_L1));
        item.insert("qty"_L1, line.value("qty"_L1));
        item.insert("unitPrice"_L1, line.value("unitPrice"_L1));
        item.insert("unitCost"_L1, line.value("unitCost"_L1));
        item.insert("unit"_L1, unitOf(line));
        item.insert("discount"_L1, line.value("discount"_L1));
        item.insert("lineTotal"_L1, line.value("_total"_L1));
        const Value days = line.value("durationDays"_L1);
        item.insert("durationDays"_L1, js::truthy(days) && !days.isUndefined() ? days : Value(0));
        // The VAT the price contains, so that the electronic invoice reports it.
        item.insert("vatPct"_L1, AccountingDB::jn(js::pf(line.value("vatPct"_L1))));
        item.insert("vatAmount"_L1, line.value("_vat"_L1));
        items.append(item);
    }
    const double total = cents(sum);

    std::optional<Record> sale;
    QString refusal;
    qint64 points = 0;
    try {
        // The sale, its till movement and the customer's points are one
        // durable write: a crash leaves all of them or none.
        AccountingDB::Operation op(db());
        Record input;
        input.insert("pharmacyId"_L1, pharmacyId_);
        input.insert("customerId"_L1,
                     customer ? customer->value("id"_L1) : (customerId.isEmpty() ? Value(nullptr) : Value(customerId)));
        input.insert("customerName"_L1, customer ? customer->value("name"_L1) : Value(u"عميل نقدي"_s));
        input.insert("invoiceNo"_L1, db().nextInvoiceNumber(pharmacyId_));
        input.insert("userName"_L1, userName);
        input.insert("items"_L1, items);
        input.insert("totalAmount"_L1, total);
        input.insert("taxTotal"_L1, cents(vatSum));
        input.insert("paidAmount"_L1, payMethod == u"credit" ? 0.0 : total);
        input.insert("paymentMethod"_L1, payLabel(payMethod));
        input.insert("note"_L1, ticketText(u"notes"_s));
        const QString saleType = ticketText(u"saleType"_s, u"بيع مباشر"_s);
        input.insert("saleType"_L1, saleType);
        input.insert("allowOutOfStock"_L1, anyShort);
        input.insert("ticketToken"_L1, ticketText(u"ticketToken"_s));
        if (saleType == u"بيع بوصفة") {
            input.insert("doctorName"_L1, js::jsTrim(ticketText(u"rxDoctor"_s)));
            input.insert("prescriptionType"_L1, ticketText(u"rxType"_s, u"عادية"_s));
            input.insert("prescriptionNumber"_L1, js::jsTrim(ticketText(u"rxNumber"_s)));
        }
        const Record result = db().addSale(input);
        if (!result.value("ok"_L1).isTrue()) {
            refusal = js::escStr(result.value("message"_L1));
        } else {
            sale = result.value("sale"_L1).toMap();
            const QString n = js::truthy(sale->value("invoiceNo"_L1))
                                  ? js::jsStr(sale->value("invoiceNo"_L1))
                                  : AccountingDB::last4(js::jsStr(sale->value("id"_L1)));
            if (payMethod == u"cash") {
                if (const auto session = db().currentTillSession(pharmacyId_)) {
                    Record movement;
                    movement.insert("type"_L1, u"in"_s);
                    movement.insert("amount"_L1, AccountingDB::jn(total));
                    movement.insert("reason"_L1, QString(u"فاتورة بيع #"_s + n));
                    // Marked as the sale's own: the till lets nobody edit
                    // or delete it (a counter-movement corrects it).
                    movement.insert("source"_L1, u"sale"_s);
                    movement.insert("saleId"_L1, sale->value("id"_L1));
                    db().addTillMovement(session->value("id"_L1), movement);
                }
            }
            if (customer)
                points = db().earnLoyaltyPoints(pharmacyId_, customer->value("id"_L1), total, sale->value("id"_L1));
        }
    } catch (const acc::AccError &e) {
        return {false, e.message};
    }
    if (!sale)
        return {false, refusal};

    if (!isDemoBooks() && backend_.reportEInvoice)
        backend_.reportEInvoice(*sale);

    const QString n = js::truthy(sale->value("invoiceNo"_L1)) ? js::jsStr(sale->value("invoiceNo"_L1))
                                                               : AccountingDB::last4(js::jsStr(sale->value("id"_L1)));
    // The store schedules reminders only for lines with treatment days; the
    // reminder list is read only when there can be any.
    int reminders = 0;
    bool anyDays = false;
    for (const Value &v : items)
        anyDays = anyDays || js::pf(v.toMap().value("durationDays"_L1)) > 0;
    if (anyDays && customer) {
        const Value saleId = sale->value("id"_L1);
        for (const Value &r : db().getRefillReminders(pharmacyId_))
            if (js::sameId(r.toMap().value("saleId"_L1), saleId))
                ++reminders;
    }
    QString message = u"تم حفظ الفاتورة #"_s + n;
    if (points > 0)
        message += u" (+"_s + QString::number(points) + u" نقطة ولاء)"_s;
    if (reminders > 0)
        message += u" — تمت جدولة "_s + QString::number(reminders) + u" تذكير واتساب"_s;
    resetTicketAfterSale();
    return {true, message};
}

void PosController::resetTicketAfterSale()
{
    clearSoldTicket(tickets_[activeTicket_]);
    selectedLine_.reset();
    updateCart();
}

js::List PosController::customers() const
{
    return db().getCustomers(pharmacyId_);
}

QCoro::Task<> PosController::warmLookups()
{
    return acc::StockSearch::warm(AccountingDB::instance());
}

} // namespace vamlor::models
