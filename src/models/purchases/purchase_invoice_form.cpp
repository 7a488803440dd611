/*
 * Keeps a purchase invoice while it is typed, turns it into a purchase record and mirrors its
 * unsaved state to the local preferences. An item goes from the entry line through addEntry into
 * the table lines, and save passes those through buildRecord to the purchases book. Edits of the
 * lines and the header meet in touch, which starts the draft timer and emits changed. No draft is
 * written until restoreDraft or restoreDraftText has run. A sequence number lets only the newest
 * draft text made on a worker reach the preferences.
 */
#include "models/purchases/purchase_invoice_form.h"

#include "acc/parties_book.h"
#include "acc/purchases_book.h"
#include "acc/views/invoice_line_data_view.h"
#include "acc/views/purchase_draft_view.h"
#include "acc/views/purchase_view.h"
#include "acc/views/supplier_view.h"
#include "acc/op_result.h"
#include "core/async/work_pool.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "core/settings/local_prefs.h"
#include "models/kit/number_reader.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <array>
#include <cmath>
#include <limits>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using Field = InvoiceLine::Field;

namespace {

// A value of the picked item's data as the merge rule compares it: missing
// or null is "".
QString invoiceDataText(const js::Record &data, const QString &key)
{
    const js::Value v = data.value(key);
    return v.isUndefined() || v.isNull() ? QString() : js::jsStr(v);
}

QString invoiceDataOrEmpty(const js::Record &data, QLatin1StringView key)
{
    const js::Value v = data.value(key);
    return v.isUndefined() || v.isNull() ? QString() : js::jsStr(v);
}

// Used for the ids, the material type and the invoice number: when empty they are stored as null,
// while the other texts of a line stay empty strings.
js::Value invoiceTextOrNull(const QString &text)
{
    return text.isEmpty() ? js::Value(nullptr) : js::Value(text);
}

// The strongest identity the entry has decides: its stock id, else its material id, else the
// trimmed name. The name counts only when neither side has an id, so a typed name never merges
// into a line picked from stock, even when both read the same.
bool invoiceSameItem(const InvoiceLine &entry, const InvoiceLine &line)
{
    const QString sid = u"stockId"_s, mid = u"materialId"_s;
    const QString entryStock = invoiceDataText(entry.data(), sid);
    if (!entryStock.isEmpty())
        return invoiceDataText(line.data(), sid) == entryStock;
    const QString entryMaterial = invoiceDataText(entry.data(), mid);
    if (!entryMaterial.isEmpty())
        return invoiceDataText(line.data(), mid) == entryMaterial;
    return invoiceDataText(line.data(), sid).isEmpty() && invoiceDataText(line.data(), mid).isEmpty() &&
           js::jsTrim(line.name()) == js::jsTrim(entry.name());
}

// The reason a line's numbers cannot be stored, "" when they can.
QString invoiceLineFault(const QString &name, double qty, double cost, double gift)
{
    if (name.isEmpty())
        return u"امسح باركود الصنف أو اكتب اسمه أولاً"_s;
    // Has to precede the range checks: NaN compares false with everything, so cost < 0 below would
    // let an unreadable price through.
    if (std::isnan(qty) || std::isnan(cost) || std::isnan(gift))
        return NumberReader::notANumberMessage();
    if (!(qty > 0))
        return u"الكمية يجب أن تكون أكبر من صفر"_s;
    if (cost < 0 || gift < 0)
        return u"سعر الشراء والهدية لا يمكن أن يكونا سالبين"_s;
    return {};
}

} // namespace

// The timer is single-shot and restarted by each change, so a burst of typing ends in one draft
// write 150 ms after the last change.
PurchaseInvoiceForm::PurchaseInvoiceForm(js::Value pharmacyId, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), method_(u"نقدي"_s)
{
    draftTimer_.setSingleShot(true);
    draftTimer_.setInterval(150);
    connect(&draftTimer_, &QTimer::timeout, this, &PurchaseInvoiceForm::writeDraftNow);
    InvoiceLine::Init init;
    init.typed = true;
    entry_ = newLine(init);
}

PurchaseInvoiceForm::~PurchaseInvoiceForm()
{
    // A change still waiting, or whose text is still being made, is written
    // now: the page is closing.
    if (draftTimer_.isActive() || draftJobs_ > 0) {
        draftTimer_.stop();
        writeDraftNowSync();
    }
}

// These texts are data as well as labels: they are stored in the purchase and in the draft. A
// draft holding a method that is no longer listed here keeps the form's current method when
// restored.
QStringList PurchaseInvoiceForm::methods()
{
    return {u"نقدي"_s, u"تحويل بنكي"_s, u"آجل"_s};
}

// Must equal one entry of methods(), or setMethod would refuse it. buildRecord compares against it
// to decide whether the invoice is unpaid.
QString PurchaseInvoiceForm::credit()
{
    return u"آجل"_s;
}

QString PurchaseInvoiceForm::clearConfirmText()
{
    return u"تجاهل أصناف الفاتورة الحالية وحذف مسودتها؟"_s;
}

QString PurchaseInvoiceForm::restoredToast(int count)
{
    return u"استُعيدت فاتورة الشراء غير المحفوظة ("_s + QString::number(count) + u" صنف)"_s;
}

// One key for each pharmacy, for example zr_purchase_draft_7 for id 7. Drafts already stored are
// found only while this text stays the same.
QString PurchaseInvoiceForm::draftKey(const js::Value &pharmacyId)
{
    return u"zr_purchase_draft_"_s + js::jsStr(pharmacyId);
}

// Text the reader refuses becomes NaN, which fails every ordered comparison; checks written as
// !(qty > 0) therefore catch it too.
double PurchaseInvoiceForm::num(const QString &text)
{
    return NumberReader::read(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

InvoiceLine *PurchaseInvoiceForm::newLine(const InvoiceLine::Init &init)
{
    auto *line = new InvoiceLine(init, this);
    watchLine(line);
    return line;
}

// Connect a line only once it is filled, as addEntry and restoreDraftText do; otherwise filling it
// would count as the user's edits.
void PurchaseInvoiceForm::watchLine(InvoiceLine *line)
{
    connect(line, &InvoiceLine::textChanged, this, [this] { touch(); });
    connect(line, &InvoiceLine::dataChanged, this, [this] { touch(); });
}

// Disconnecting at once keeps a late edit of the discarded line from scheduling a draft or
// announcing a change.
void PurchaseInvoiceForm::disposeLater(InvoiceLine *line)
{
    // The field that shows it may still read it during this turn.
    line->disconnect(this);
    line->deleteLater();
}

void PurchaseInvoiceForm::touch()
{
    scheduleDraft();
    emit changed();
}

// Until the stored draft has been read nothing is scheduled, so early typing cannot overwrite it.
// restoreDraftText catches up by calling this when lines already exist.
void PurchaseInvoiceForm::scheduleDraft()
{
    if (draftReady_)
        draftTimer_.start();
}

// The id is taken unchecked; chosenSupplier looks it up in the books each time it is needed.
void PurchaseInvoiceForm::setSupplierId(const QString &id)
{
    if (id == supplierId_)
        return;
    supplierId_ = id;
    touch();
}

void PurchaseInvoiceForm::setInvoiceNo(const QString &text)
{
    if (text == invoiceNo_)
        return;
    invoiceNo_ = text;
    touch();
}

void PurchaseInvoiceForm::setDate(const QString &isoDay)
{
    if (isoDay == date_)
        return;
    date_ = isoDay;
    touch();
}

// A method outside methods() is ignored without a message, so method_ always holds a listed text.
void PurchaseInvoiceForm::setMethod(const QString &method)
{
    if (method == method_ || !methods().contains(method))
        return;
    method_ = method;
    touch();
}

std::optional<js::Record> PurchaseInvoiceForm::chosenSupplier() const
{
    if (supplierId_.isEmpty())
        return std::nullopt;
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_)) {
        const acc::SupplierView s(v.toMap());
        if (s.id() == supplierId_)
            return s.record();
    }
    return std::nullopt;
}

// Reads the entry's numbers once, refuses them on a fault, then looks for a line to merge into.
// Whichever way the item goes, the entry bar is replaced by an empty line and the signals follow
// once at the end.
PurchaseInvoiceForm::Outcome PurchaseInvoiceForm::addEntry()
{
    const QString name = js::jsTrim(entry_->name());
    const double qty = num(entry_->qty());
    const double gift = num(entry_->gift());
    const double cost = num(entry_->price());
    const QString batch = js::jsTrim(entry_->batch());

    const QString fault = invoiceLineFault(name, qty, cost, gift);
    if (!fault.isEmpty()) {
        // The negated test also catches an unreadable quantity. A fault in the price or gift
        // leaves the focus where it is.
        Focus focus = name.isEmpty() ? Focus::Item : !(qty > 0) ? Focus::Qty : Focus::None;
        return {false, fault, focus};
    }

    InvoiceLine *same = nullptr;
    for (InvoiceLine *line : std::as_const(lines_)) {
        // The price is not compared: the same item bought at another price still merges. The batch
        // is trimmed on both sides, the expiry must match exactly, and the first matching line
        // wins.
        if (invoiceSameItem(*entry_, *line) && line->expiry() == entry_->expiry() &&
            js::jsTrim(line->batch()) == batch) {
            same = line;
            break;
        }
    }
    // Holds this form's signals back while lines and entry are half changed; listeners see only
    // the finished state. The draft timer is a separate object and is not blocked.
    QSignalBlocker quiet(this);
    Outcome out{true, {}, Focus::Item};
    if (!same) {
        InvoiceLine::Init init;
        init.typed = true;
        init.qty = js::jsStr(acc::jn(qty));
        init.gift = js::jsStr(acc::jn(gift));
        init.price = js::fmt(cost);
        InvoiceLine *line = new InvoiceLine(init, this);
        line->setText(Field::Name, name);
        line->setText(Field::Expiry, entry_->expiry());
        line->setText(Field::Batch, batch);
        line->setData(entry_->copiedItemData());
        watchLine(line);
        lines_.append(line);
    } else {
        // With 2 and gift 1 in the line, an entry of 3 and gift 0 gives 5 and gift 1. The new
        // price then applies to all 5.
        same->setText(Field::Qty, js::jsStr(acc::jn(num(same->qty()) + qty)));
        same->setText(Field::Gift, js::jsStr(acc::jn(num(same->gift()) + gift)));
        same->setText(Field::Price, js::fmt(cost));
        out.message = u"زيدت كمية \""_s + name + u"\" في الفاتورة"_s;
    }
    resetEntry();
    quiet.unblock();
    emit entryReplaced();
    emit linesChanged();
    touch();
    return out;
}

// The new entry is in place before the old one is discarded and entryReplaced is emitted, so
// entry() never returns a line on its way out. Callers that block signals must emit entryReplaced
// themselves afterwards.
void PurchaseInvoiceForm::resetEntry()
{
    InvoiceLine *old = entry_;
    InvoiceLine::Init init;
    init.typed = true;
    entry_ = newLine(init);
    disposeLater(old);
    emit entryReplaced();
    touch();
}

void PurchaseInvoiceForm::removeLine(int index)
{
    // An index outside the table is ignored. Removing the last line makes the next draft write
    // delete the stored draft.
    if (index < 0 || index >= lines_.size())
        return;
    disposeLater(lines_.takeAt(index));
    emit linesChanged();
    touch();
}

void PurchaseInvoiceForm::clear()
{
    // resetEntry emits on its own; blocked here, its signals are repeated below once the table and
    // the entry are both consistent.
    QSignalBlocker quiet(this);
    for (InvoiceLine *line : std::as_const(lines_))
        disposeLater(line);
    lines_.clear();
    resetEntry();
    quiet.unblock();
    emit entryReplaced();
    emit linesChanged();
    touch();
}

// Half-typed numbers give NaN, and one such line would turn the whole total into NaN; counting it
// as 0 keeps the other lines' sum readable.
double PurchaseInvoiceForm::lineValue(const InvoiceLine &line)
{
    const double v = num(line.qty()) * num(line.price());
    return std::isfinite(v) ? v : 0;
}

PurchaseInvoiceForm::Totals PurchaseInvoiceForm::totals() const
{
    Totals t;
    t.count = int(lines_.size());
    for (const InvoiceLine *line : lines_)
        t.total += lineValue(*line);
    // Prices include the tax, so the tax is taken out of the total, not added: a total of 115
    // contains 115 × 0.15 / 1.15 = 15.
    t.vat = t.total * 0.15 / 1.15;
    return t;
}

QString PurchaseInvoiceForm::invoiceMoment(const QString &isoDay)
{
    return js::documentDate(isoDay);
}

// A drug whose reference price is missing or not finite falls through to the mark-up as well: a
// cost of 10 suggests 13.
double PurchaseInvoiceForm::unitSaleOf(const js::Record &data, double cost)
{
    const acc::InvoiceLineDataView picked(data);
    if (picked.isDrug()) {
        const std::optional<double> ref = picked.refSalePrice();
        if (ref && std::isfinite(*ref))
            return *ref;
    }
    return cost * 1.3;
}

// Changes nothing in the form, so it can be called without saving. The first fault ends it: the
// supplier is checked first, then the lines from top to bottom, then whether there are any. The
// refusal pointer may be null when the reason is not needed.
std::optional<js::Record> PurchaseInvoiceForm::buildRecord(Outcome *refusal) const
{
    auto refuse = [refusal](QString message, Focus focus = Focus::None, int line = -1) {
        if (refusal)
            *refusal = {false, std::move(message), focus, line};
        return std::nullopt;
    };
    const std::optional<js::Record> supplier = chosenSupplier();
    if (!supplier)
        return refuse(u"اختر مورّدًا"_s);

    js::List items;
    double total = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const InvoiceLine &line = *lines_[i];
        const QString name = js::jsTrim(line.name());
        const double qty = num(line.qty()), gift = num(line.gift()), cost = num(line.price());
        const QString fault = invoiceLineFault(name, qty, cost, gift);
        // A line that cannot be stored is pointed out, never dropped.
        if (!fault.isEmpty())
            return refuse(u"السطر "_s + QString::number(i + 1) + u": "_s + fault, Focus::Line, i);
        const js::Record &d = line.data();
        using L = acc::PurchaseLineView;
        js::Record item;
        // The line's data names its keys as the purchase line does.
        for (QLatin1StringView k : {L::kStockId, L::kMaterialId, L::kMaterialType})
            item.insert(k, invoiceTextOrNull(invoiceDataOrEmpty(d, k)));
        for (QLatin1StringView k : {L::kBarcode, L::kManufacturer, L::kStrength, L::kForm})
            item.insert(k, invoiceDataOrEmpty(d, k));
        item.insert(L::kName, name);
        item.insert(L::kQty, acc::jn(qty));
        item.insert(L::kGiftQty, acc::jn(gift));
        item.insert(L::kUnitCost, acc::jn(cost));
        item.insert(L::kUnitSale, acc::jn(unitSaleOf(d, cost)));
        item.insert(L::kExpiryDate, line.expiry());
        item.insert(L::kBatchNo, line.batch());
        // Rounded before it is added, and the sum uses this same stored value, so the invoice
        // total agrees with the line totals in the record.
        const js::Value lineTotal = acc::jn(js::roundMoney(qty * cost));
        item.insert(L::kLineTotal, lineTotal);
        total += js::nb(lineTotal);
        items.append(item);
    }
    if (items.isEmpty())
        return refuse(u"أضف صنفًا واحدًا على الأقل"_s);

    const js::Value totalValue = acc::jn(js::roundMoney(total));
    const bool onCredit = method_ == credit();
    using P = acc::PurchaseView;
    js::Record p;
    p.insert(P::kPharmacyId, pid_);
    p.insert(P::kDate, invoiceMoment(date_));
    p.insert(P::kSupplierId, supplierId_);
    p.insert(P::kSupplierName, acc::SupplierView(*supplier).givenName());
    p.insert(P::kInvoiceNo, invoiceTextOrNull(invoiceNo_));
    p.insert(P::kItems, items);
    p.insert(P::kTotalAmount, totalValue);
    // There are just two cases: on credit nothing is paid yet, with any other method the whole
    // total is.
    p.insert(P::kPaidAmount, onCredit ? js::Value(0) : totalValue);
    p.insert(P::kPaymentStatus, onCredit ? u"آجل"_s : u"مدفوع"_s);
    // Kept so that an edit of the purchase opens with the method it was paid by.
    p.insert(P::kPaymentMethod, method_);
    return p;
}

// Nothing typed is lost on a refusal: the table is emptied only after the book has accepted the
// purchase. An entry added on the way stays in the table when a later step refuses.
PurchaseInvoiceForm::Outcome PurchaseInvoiceForm::save()
{
    // Checked before the pending entry is added, so that a missing supplier leaves the entry bar
    // as it was.
    if (!chosenSupplier())
        return {false, u"اختر مورّدًا"_s};
    // Only a name marks the entry as begun; without one, the entry bar does not hold up the save.
    if (!js::jsTrim(entry_->name()).isEmpty()) {
        const Outcome added = addEntry();
        if (!added.ok)
            return added;
    }
    Outcome refusal;
    const std::optional<js::Record> record = buildRecord(&refusal);
    if (!record)
        return refusal;
    const acc::OpResult<js::Record> stored =
        acc::refusingOnError([&] { return acc::purchasesBook().addPurchase(*record); });
    if (!stored)
        return {false, stored.msg()};

    // The lines go before anything else changes, so that no draft write of
    // this turn can carry them again; then the draft itself goes.
    QSignalBlocker quiet(this);
    for (InvoiceLine *line : std::as_const(lines_))
        disposeLater(line);
    lines_.clear();
    // The stored draft has not been read yet; this flag stops a read that finishes later from
    // filling the emptied invoice with old lines.
    if (!draftReady_)
        savedBeforeRead_ = true;
    invoiceNo_.clear();
    date_.clear();
    resetEntry();
    // resetEntry has just restarted the timer through touch. The direct call below finds no lines
    // and removes the draft at once, without the pause.
    draftTimer_.stop();
    writeDraftNow();
    quiet.unblock();
    emit entryReplaced();
    emit linesChanged();
    emit changed();
    return {true, u"تم حفظ فاتورة الشراء"_s, Focus::Item};
}

namespace {

// What the draft holds, copied on the interface thread (the texts and item
// data are shared, not deep-copied) so that its JSON can be made elsewhere.
struct InvoiceDraftSnapshot
{
    QString supplierId;
    QString invoiceNo;
    QString date;
    QString method;
    QList<std::array<QString, 6>> texts; // name, qty, gift, cost, expiry, batch
    // Parallel to texts: data[i] belongs to the line texts[i] describes.
    QList<js::Record> data;
};

// Works on the snapshot alone and touches no form or line object, which is what allows it to run
// on a worker thread.
QString invoiceDraftJsonOf(const InvoiceDraftSnapshot &snap)
{
    js::List lines;
    for (qsizetype i = 0; i < snap.texts.size(); ++i) {
        const auto &t = snap.texts[i];
        js::Record l;
        using L = acc::PurchaseDraftLineView;
        l.insert(L::kName, t[0]);
        l.insert(L::kQty, t[1]);
        l.insert(L::kGift, t[2]);
        l.insert(L::kCost, t[3]);
        l.insert(L::kExpiry, t[4]);
        l.insert(L::kBatch, t[5]);
        l.insert(L::kData, snap.data[i]);
        lines.append(l);
    }
    js::Record d;
    using D = acc::PurchaseDraftView;
    d.insert(D::kSupplierId, snap.supplierId);
    d.insert(D::kInvoiceNo, snap.invoiceNo);
    d.insert(D::kDate, snap.date);
    d.insert(D::kMethod, snap.method);
    d.insert(D::kLines, lines);
    return QString::fromUtf8(js::toJson(d));
}

// Takes the header and the table lines; what stands in the entry bar is not part of a draft.
InvoiceDraftSnapshot invoiceDraftSnapshotOf(const PurchaseInvoiceForm &form)
{
    InvoiceDraftSnapshot snap{form.supplierId(), form.invoiceNo(), form.date(), form.method(), {}, {}};
    snap.texts.reserve(form.lines().size());
    snap.data.reserve(form.lines().size());
    for (const InvoiceLine *line : form.lines()) {
        // The order must match the indexes invoiceDraftJsonOf reads. All six are plain strings, so
        // a swap would compile and silently mix up the fields.
        snap.texts.append({line->name(), line->qty(), line->gift(), line->price(), line->expiry(), line->batch()});
        snap.data.append(line->copiedItemData());
    }
    return snap;
}

} // namespace

QString PurchaseInvoiceForm::draftJson() const
{
    return invoiceDraftJsonOf(invoiceDraftSnapshotOf(*this));
}

void PurchaseInvoiceForm::writeDraftNow()
{
    if (!draftReady_)
        return;
    // Raised for removals too, which makes every text still on a worker outdated. If write 5 is
    // asked for while 4 is being made, 4 finds 4 != 5 when it returns and is dropped.
    const quint64 seq = ++draftSeq_;
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    // The prefs apply writes and removals in call order; a text made on the
    // worker is handed over only while it is still the newest asked for, so
    // a removal after a save can never be overtaken by an older write.
    if (lines_.isEmpty()) {
        (void)prefs.remove(draftKey(pid_));
        return;
    }
    // Shared with the worker, so the promise stays alive even when the form and its watcher are
    // destroyed first.
    auto promise = std::make_shared<QPromise<QString>>();
    auto *watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture so that the end of the job cannot be missed. The job count drops
    // before the early return, since a discarded text has finished as well.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, seq] {
        --draftJobs_;
        watcher->deleteLater();
        // A future can finish without a result when its promise is destroyed early, and there
        // would be nothing to read from it.
        if (seq != draftSeq_ || !watcher->future().isValid() || watcher->future().resultCount() == 0)
            return;
        (void)settings::LocalPrefs::instance().write(draftKey(pid_), watcher->future().result());
    });
    watcher->setFuture(promise->future());
    ++draftJobs_;
    promise->start();
    // The snapshot is taken here, on the calling thread, while the capture is built; the worker
    // never sees the lines themselves.
    async::startBelowInterface(async::workPool(), [promise, snap = invoiceDraftSnapshotOf(*this)] {
        promise->addResult(invoiceDraftJsonOf(snap));
        promise->finish();
    });
}

void PurchaseInvoiceForm::writeDraftNowSync()
{
    if (!draftReady_)
        return;
    // Outdates any text still on a worker, so it cannot be written over this newer one.
    ++draftSeq_;
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    if (lines_.isEmpty())
        (void)prefs.remove(draftKey(pid_));
    else
        (void)prefs.write(draftKey(pid_), draftJson());
}

QCoro::Task<int> PurchaseInvoiceForm::restoreDraft()
{
    QPointer<PurchaseInvoiceForm> self(this);
    const QString key = draftKey(pid_);
    std::optional<QString> text = co_await settings::LocalPrefs::instance().read(key);
    // The form may be destroyed while the read is awaited; after that no member may be touched.
    if (!self)
        co_return 0;
    co_return restoreDraftText(text);
}

// Works once: the first call opens draft writing even when there is nothing to restore, and later
// calls return 0. A draft is taken whole or not at all.
int PurchaseInvoiceForm::restoreDraftText(const std::optional<QString> &text)
{
    const bool wasReady = draftReady_;
    draftReady_ = true;
    if (wasReady)
        return 0;
    // What was typed while the draft was being read is saved from now on.
    if (!lines_.isEmpty())
        scheduleDraft();
    // Lines typed meanwhile win over the stored draft; the two are never mixed.
    if (!text || savedBeforeRead_ || !lines_.isEmpty())
        return 0;
    const js::JsonParseResult parsed = js::parseJson(text->toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return 0;
    const acc::PurchaseDraftView d(parsed.value.toMap());
    const js::Value rawLines = d.linesValue();
    // A missing or null list counts as empty; any other type than an array means the draft is
    // unusable.
    if (!rawLines.isUndefined() && !rawLines.isNull() && !rawLines.isArray())
        return 0;
    const js::List stored = rawLines.toArray();
    // All lines are checked before the first one is created, so a damaged draft leaves the form's
    // fields unchanged.
    for (const js::Value &v : stored) {
        if (!v.isMap())
            return 0;
        const js::Value data = acc::PurchaseDraftLineView(v.toMap()).dataValue();
        if (!data.isUndefined() && !data.isNull() && !data.isMap())
            return 0;
    }
    if (stored.isEmpty())
        return 0;

    QSignalBlocker quiet(this);
    for (const js::Value &v : stored) {
        const acc::PurchaseDraftLineView r(v.toMap());
        InvoiceLine::Init init;
        init.typed = true;
        init.qty = r.qty();
        init.gift = r.gift();
        init.price = r.cost();
        auto *line = new InvoiceLine(init, this);
        line->setText(Field::Name, r.name());
        line->setText(Field::Expiry, r.expiry());
        line->setText(Field::Batch, r.batch());
        js::Record data;
        const js::Record storedData = r.data();
        for (auto it = storedData.cbegin(); it != storedData.cend(); ++it)
            data.insert(js::jsStr(it.key()), it.value());
        line->setData(data);
        watchLine(line);
        lines_.append(line);
    }
    const QString supplier = d.supplierId();
    const QString before = supplierId_;
    // Set on trial, because chosenSupplier looks up the member: a supplier no longer in the books
    // gives way to the earlier choice.
    supplierId_ = supplier;
    if (!chosenSupplier())
        supplierId_ = before;
    invoiceNo_ = d.invoiceNo();
    date_ = d.date();
    const QString method = d.method();
    if (methods().contains(method))
        method_ = method;
    quiet.unblock();
    emit linesChanged();
    // Also schedules a write, so the restored invoice is stored again in the current form.
    touch();
    return int(stored.size());
}

} // namespace vamlor::models
