/*
 * Holds one stock count in session_ and takes it from scanning through a report to approval.
 * Scans, manual edits and catalogue answers rewrite the session's line list; the report turns
 * those lines into rows_ and compares them with the stock the book returns. Edits made on rows
 * stay in rows_ until syncReportEdits copies them back to the lines, so a draft save or a rebuild
 * sees only what was synced. Approval does that sync itself, then records differences, expiry
 * dates and the count together. Catalogue answers carry a generation number, so one meant for an
 * earlier count is ignored.
 */
#include "models/stock/stock_count_model.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/material_link.h"
#include "acc/views/count_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/kit/given_text.h"
#include "models/kit/kv_date_rules.h"
#include "models/kit/number_reader.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CountLineView;
using acc::CountView;
using acc::StockItemView;

namespace {

QString approvedMessage()
{
    return u"هذا الجرد معتمد — للعرض فقط، ولا يُعتمد مرة أخرى"_s;
}

// Rows of one item and unit are one shelf.
QString groupKey(const StockCountModel::ReportRow &row)
{
    // The unit is part of the key because packs and loose units have separate book quantities:
    // item 17 gives "17|pack" and "17|loose", which are never added together. Callers leave out
    // rows without a stock item.
    return js::jsStr(row.stockId) + (row.loose ? u"|loose"_s : u"|pack"_s);
}

// A counted text as the report reads it: not a number counts as 0.
double countedOf(const QString &text)
{
    // The reader gives back nothing for a number the books cannot take; that also becomes 0 here,
    // so sums and differences always have a number to work with. Approval makes its own check and
    // refuses such a number.
    return NumberReader::read(text, 0).value_or(0);
}

QString looseOnlyMessage(bool known)
{
    return known ? u"⚠ هذا الصنف لا يُباع بالفرط — امسحه عبوات"_s
                 : u"⚠ لا يمكن جرد وحدات فرط لباركود غير مسجّل بالمخزون"_s;
}

js::List idList(const QStringList &ids)
{
    js::List out;
    for (const QString &id : ids)
        out.append(id);
    return out;
}

} // namespace

// The scope must be in place before startNew runs, since the first session copies it.
StockCountModel::StockCountModel(js::Value pharmacyId, QStringList scope)
    : pid_(std::move(pharmacyId)), scope_(std::move(scope))
{
    startNew();
}

std::optional<QStringList> StockCountModel::decodeScope(const QString &json)
{
    // Anything but a JSON array yields no value, while an empty array yields an empty list, so a
    // caller can tell a missing scope from an empty one.
    const js::JsonParseResult r = js::parseJson(json.toUtf8());
    if (!r.ok() || !r.value.isArray())
        return std::nullopt;
    QStringList ids;
    for (const js::Value &v : r.value.toArray())
        ids.append(js::jsStr(v));
    return ids;
}

void StockCountModel::takeScope(const QStringList &scope)
{
    scope_ = scope;
    // Only a count without an id takes the new scope. A saved count keeps the scope it was stored
    // with, and scope_ waits for the next startNew.
    if (!js::truthy(CountView(session_).idValue()))
        session_.insert(CountView::kScopeItemIds, idList(scope_));
}

QString StockCountModel::today() const
{
    return js::dateISO(js::Value(acc::nowMs()));
}

js::List StockCountModel::lines() const
{
    return CountView(session_).scanned();
}

bool StockCountModel::isApproved() const
{
    return CountView(session_).isApproved();
}

void StockCountModel::startNew()
{
    // Raised before the session is replaced, so a catalogue lookup begun for the old count no
    // longer matches and cannot write into the new one.
    ++generation_;
    session_ = js::Record();
    // A null id marks the count as never saved: persist then sends no id, and takeScope may still
    // replace the scope.
    session_.insert(CountView::kId, js::Value(nullptr));
    session_.insert(CountView::kStartDate, today());
    session_.insert(CountView::kScanned, js::List());
    session_.insert(CountView::kScopeItemIds, idList(scope_));
    session_.insert(CountView::kZeroUnscanned, false);
    session_.insert(CountView::kStatus, QString(CountView::kDraftStatus));
    startDate = today();
    rows_.clear();
}

// Returns false before anything is changed when the id is not found, so the current count stays as
// it was. On success the session is filled from the stored count, including its own scope and
// status, and rows_ is emptied because it described the previous count. A stored approved status
// makes the loaded count read-only at once.
bool StockCountModel::load(const js::Value &id)
{
    const std::optional<js::Record> stored = acc::stockBook().getStockCount(pid_, id);
    if (!stored)
        return false;
    ++generation_;
    const CountView s(*stored);
    session_ = js::Record();
    session_.insert(CountView::kId, s.idValue());
    session_.insert(CountView::kStartDate, s.hasStartDate() ? s.startDateValue() : js::Value(today()));
    // Cloned before entering the session, where scans and edits go on to change the lines.
    session_.insert(CountView::kScanned, acc::clone(js::Value(s.scanned())));
    session_.insert(CountView::kScopeItemIds, s.scopeItemIds());
    session_.insert(CountView::kZeroUnscanned, s.zeroUnscanned());
    session_.insert(CountView::kStatus, s.status());
    startDate = js::jsStr(CountView(session_).startDateValue());
    rows_.clear();
    return true;
}

namespace {

// The book quantity a row compares with: packs, or loose units.
double bookOf(const js::Record &item, bool loose)
{
    const acc::StockItemView view(item);
    const double q = loose ? view.looseQty() : view.qty();
    // A quantity that is not finite becomes 0. Otherwise a NaN would make every difference unequal
    // to 0 and mark the row for applying whatever was counted.
    return std::isfinite(q) ? q : 0.0;
}

} // namespace

QString StockCountModel::dayText(const js::Value &day)
{
    // Stored as yyyy-MM-dd; shown as every other date of the program.
    const QString stored = js::escStr(day);
    const QString shown = KvDateRules::display(stored);
    return shown.isEmpty() ? stored : shown;
}

QString StockCountModel::sectionTitle() const
{
    const CountView session(session_);
    if (!session.isStored())
        return u"📋 جرد جديد — امسح الباركود"_s;
    return u"📋 متابعة جرد — بدأ بتاريخ "_s + dayText(session.startDateValue());
}

bool StockCountModel::isLoose(const js::Record &line)
{
    return CountLineView(line).isLoose();
}

QString StockCountModel::shownName(const QString &name, bool loose)
{
    return loose ? name + u" (فرط)"_s : name;
}

// Looks the barcode up in stock, then merges the scan into the line with the same barcode and unit
// or appends a new one. An empty barcode returns the default result, with nothing added and no
// message. Refusals leave added false and ok false; an unknown pack barcode is still added, but
// with ok false, so callers need to look at both flags.
StockCountModel::Scan StockCountModel::addScan(const QString &barcodeText, const QString &countText,
                                               const QString &expiry, bool loose)
{
    Scan out;
    const QString barcode = js::jsTrim(barcodeText);
    if (barcode.isEmpty())
        return out;
    if (isApproved()) {
        out.ok = false;
        out.status = approvedMessage();
        return out;
    }
    // An unreadable count is one scan; a number the books cannot take is
    // refused rather than counted.
    const std::optional<double> typed = NumberReader::read(countText, 1);
    if (!typed) {
        out.ok = false;
        out.status = NumberReader::notANumberMessage();
        return out;
    }
    // A scan counts at least 1, so typing 0, 0.5 or -3 adds 1. A line can be set to 0 through
    // setLineQty instead.
    const double qty = *typed < 1 ? 1 : *typed;
    acc::StockBook &db = acc::stockBook();
    std::optional<js::Record> item = db.findStockByNameOrBarcode(pid_, QString(), barcode);
    // The loose barcode is tried only when the ordinary lookup finds nothing, so a barcode known
    // to both lookups counts as a pack. A hit here switches the scan to loose units whatever the
    // caller asked for.
    if (!item && (item = db.findStockByLooseBarcode(pid_, barcode)))
        loose = true;
    // Loose units need a registered item with more than one unit per pack. As a result, each line
    // that addScan creates for an unregistered barcode is a pack line, which applyCatalogueItem
    // relies on.
    if (loose && (!item || StockItemView(*item).unitsPerPack() <= 1)) {
        out.ok = false;
        out.status = looseOnlyMessage(item.has_value());
        return out;
    }
    js::List scanned = lines();
    qsizetype at = -1;
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        const CountLineView line(scanned.at(i).toMap());
        // Matched by barcode and unit, not by stock id: one item scanned under two barcodes stays
        // on two lines, and the report adds them up later.
        if (line.scannedAs(barcode) && line.isLoose() == loose) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        js::Record line;
        line.insert(CountLineView::kBarcode, barcode);
        // An unknown barcode is stored with a null stock id and an empty name until a catalogue
        // answer fills them in.
        line.insert(CountLineView::kStockId, item ? StockItemView(*item).idValue() : js::Value(nullptr));
        line.insert(CountLineView::kName, item ? StockItemView(*item).raw(StockItemView::kName) : js::Value(u""_s));
        line.insert(CountLineView::kQty, acc::jn(qty));
        line.insert(CountLineView::kExpiry, expiry);
        if (loose)
            line.insert(CountLineView::kUnit, QString(CountLineView::kLooseUnit));
        scanned.append(line);
        // Set only when the line is new, so scanning the same unknown barcode again raises its
        // quantity without asking for a second lookup.
        out.lookUp = !item;
    } else {
        js::Record line = scanned.at(at).toMap();
        // Adds to what is there: a line of 2 scanned again with a count of 3 becomes 5. The expiry
        // changes only if this scan brought one, so a scan without a date keeps the earlier date.
        line.insert(CountLineView::kQty, acc::jn(CountLineView(line).qty() + qty));
        if (!expiry.isEmpty())
            line.insert(CountLineView::kExpiry, expiry);
        scanned[at] = line;
    }
    session_.insert(CountView::kScanned, scanned);
    out.added = true;
    out.barcode = barcode;
    out.ok = item.has_value();
    out.status = item ? u"✓ "_s + shownName(StockItemView(*item).name(), loose)
                      : u"⏳ غير موجود في مخزون الصيدلية — جارٍ البحث في شجرة المواد…"_s;
    return out;
}

std::optional<StockCountModel::Status> StockCountModel::applyCatalogueItem(int generation, const QString &barcode,
                                                                           const std::optional<js::Record> &item,
                                                                           bool created)
{
    // No value means the answer belongs to an earlier count and there is nothing to show; a
    // missing item in the current count gives a failed status instead, and its line stays
    // unlinked.
    if (generation != generation_)
        return std::nullopt;
    if (!item)
        return Status{false, u"⚠ لم يتم العثور على صنف بهذا الباركود في المخزون ولا في شجرة المواد"_s};
    js::List scanned = lines();
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        js::Record line = scanned.at(i).toMap();
        // Takes the first pack line of the barcode and changes only its id and name, so quantity
        // and expiry gathered while the lookup was running are kept.
        if (const CountLineView view(line); view.scannedAs(barcode) && !view.isLoose()) {
            line.insert(CountLineView::kStockId, StockItemView(*item).idValue());
            line.insert(CountLineView::kName, StockItemView(*item).raw(StockItemView::kName));
            scanned[i] = line;
            break;
        }
    }
    session_.insert(CountView::kScanned, scanned);
    QString text = u"✓ "_s + StockItemView(*item).name();
    if (created)
        text += u" — أُضيف من شجرة المواد إلى المخزون"_s;
    return Status{true, text};
}

std::optional<StockCountModel::Status> StockCountModel::linkCatalogueMaterial(
    int generation, const QString &barcode, const std::optional<js::Record> &material)
{
    // Checked before the store is touched, so a late answer does not create a stock item for a
    // count that is no longer open.
    if (generation != generation_)
        return std::nullopt;
    if (!material)
        return applyCatalogueItem(generation, barcode, std::nullopt, false);
    // An error thrown by the store comes back as a refusal, whose message is shown while the line
    // stays unlinked.
    const auto ensured = acc::refusingOnError([&] { return acc::ensureStockFromMaterial(pid_, *material); });
    if (!ensured)
        return Status{false, u"⚠ "_s + ensured.msg()};
    return applyCatalogueItem(generation, barcode, ensured.value().item, ensured.value().created);
}

// Replaces the quantity, where a scan adds to it. An approved count or an index outside the list
// is ignored.
void StockCountModel::setLineQty(qsizetype index, const QString &text)
{
    js::List scanned = lines();
    if (isApproved() || index < 0 || index >= scanned.size())
        return;
    // Unreadable text counts 0; a number the books cannot take keeps the
    // line as it was.
    const std::optional<double> qty = NumberReader::read(text, 0);
    if (!qty)
        return;
    js::Record line = scanned.at(index).toMap();
    line.insert(CountLineView::kQty, acc::jn(*qty));
    scanned[index] = line;
    session_.insert(CountView::kScanned, scanned);
}

void StockCountModel::removeLine(qsizetype index)
{
    js::List scanned = lines();
    if (isApproved() || index < 0 || index >= scanned.size())
        return;
    scanned.removeAt(index);
    session_.insert(CountView::kScanned, scanned);
}

// Saves the session under the given status and copies the resulting id and status back into it.
// Errors come back as a refusal and do not escape as exceptions. It does not check for an approved
// count; saveDraft and approve do that before calling it.
acc::OpResult<js::Record> StockCountModel::persist(const QString &status)
{
    // Written to the session first, because the record below copies its fields from there. A
    // cleared start date falls back to today.
    const QString start = startDate.isEmpty() ? today() : startDate;
    session_.insert(CountView::kStartDate, start);
    const CountView session(session_);
    js::Record record;
    // The id is sent only for a count that already has one. The id returned by the first save goes
    // into the session, so a second save sends it and addresses the same count.
    if (session.isStored())
        record.insert(CountView::kId, session.idValue());
    for (const auto key : {CountView::kStartDate, CountView::kScanned, CountView::kScopeItemIds,
                           CountView::kZeroUnscanned})
        record.insert(key, session.raw(key));
    record.insert(CountView::kStatus, status);
    return acc::refusingOnError([&] {
        const js::Record saved = acc::stockBook().saveStockCount(pid_, record);
        session_.insert(CountView::kId, CountView(saved).idValue());
        session_.insert(CountView::kStatus, CountView(saved).raw(CountView::kStatus));
        return saved;
    });
}

// Saves the session's lines as they are; edits made in the report need syncReportEdits beforehand
// to be included.
acc::OpResult<QString> StockCountModel::saveDraft()
{
    if (isApproved())
        return acc::OpResult<QString>::refused(approvedMessage());
    const auto saved = persist(u"draft"_s);
    if (!saved)
        return acc::OpResult<QString>::refusalOf(saved);
    return acc::OpResult<QString>::ok(u"تم حفظ الجرد كمسودة"_s);
}

void StockCountModel::deleteCount(const js::Value &id)
{
    acc::stockBook().deleteStockCount(id);
    // The session must not keep an id that was just deleted, or the next save would send it again.
    // Deleting another count leaves the current one alone.
    if (CountView(session_).idValue() == id)
        startNew();
}

acc::OpResult<> StockCountModel::openReport()
{
    if (lines().isEmpty())
        return acc::OpResult<>::refused(u"لم تُضَف أي أصناف للجرد بعد"_s);
    session_.insert(CountView::kStartDate, startDate.isEmpty() ? today() : startDate);
    buildReport();
    return acc::OpResult<>::ok();
}

// Builds rows_ anew from the session's lines and a fresh read of the stock, dropping row edits
// that were not synced. Scanned lines come first in their order; with zeroing on, the items in
// scope that were not scanned follow with a count of 0. Marks are then set from the differences,
// so choices made by hand are reset too.
void StockCountModel::buildReport()
{
    rows_.clear();
    unscanned_ = js::List();
    const js::List stock = acc::stockBook().getStock(pid_);
    QHash<QString, js::Record> byId;
    for (const js::Value &v : stock)
        byId.insert(js::jsStr(StockItemView(v.toMap()).idValue()), v.toMap());
    QSet<QString> scannedIds;
    for (const js::Value &v : lines()) {
        const CountLineView line(v.toMap());
        ReportRow row;
        row.barcode = line.barcode();
        row.stockId = line.stockIdValue();
        row.loose = line.isLoose();
        const QString idText = givenText(row.stockId);
        // A line with no id, or whose item is not in the stock list, becomes a row without an
        // item. It shows the name kept on the line, has no difference and is passed over when
        // approval adjusts stock.
        if (!idText.isEmpty() && byId.contains(idText)) {
            row.item = byId.value(idText);
            row.name = StockItemView(*row.item).name();
            row.book = bookOf(*row.item, row.loose);
        } else {
            row.name = line.givenName();
        }
        row.scannedQty = line.qtyValue();
        row.scannedExpiry = line.expiry();
        row.counted = js::jsStr(row.scannedQty);
        // The expiry noted during the scan wins; the item's own date is only a starting value when
        // none was noted.
        if (!row.scannedExpiry.isEmpty())
            row.expiry = row.scannedExpiry;
        else if (row.item)
            row.expiry = StockItemView(*row.item).givenExpiryDate();
        // Ids are collected without their unit, so an item scanned only as loose units counts as
        // scanned and gets no zero row for its packs.
        if (!idText.isEmpty())
            scannedIds.insert(idText);
        rows_.append(row);
    }
    const js::List scope = CountView(session_).scopeItemIds();
    QSet<QString> scopeIds;
    for (const js::Value &v : scope)
        scopeIds.insert(js::jsStr(v));
    js::List inScope;
    // An empty scope leaves inScope empty, so zeroing never spreads to the whole stock. Scope ids
    // that are no longer in stock drop out here as well.
    if (!scopeIds.isEmpty())
        for (const js::Value &v : stock)
            if (scopeIds.contains(js::jsStr(StockItemView(v.toMap()).idValue())))
                inScope.append(v);
    for (const js::Value &v : inScope)
        if (!scannedIds.contains(js::jsStr(StockItemView(v.toMap()).idValue())))
            unscanned_.append(v);
    // With zeroing on, the unscanned items become rows and their separate list is emptied; with it
    // off they are only listed and approval does not touch them.
    if (zeroUnscanned()) {
        for (const js::Value &v : unscanned_) {
            const js::Record item = v.toMap();
            const StockItemView view(item);
            ReportRow row;
            row.item = item;
            const QString barcode = view.givenBarcode();
            row.barcode = barcode.isEmpty() ? u"—"_s : barcode;
            row.name = view.name();
            row.book = bookOf(item, false);
            row.scannedQty = 0;
            row.stockId = view.idValue();
            row.unscanned = true;
            row.counted = u"0"_s;
            row.expiry = view.givenExpiryDate();
            rows_.append(row);
            // Loose units left on the shelf would keep the item in stock.
            if (bookOf(item, true) != 0 && view.unitsPerPack() > 1) {
                // The same row is reused for the loose units. An item with 4 packs and 3 loose
                // units gives two rows counted "0", with differences of -4 and -3.
                row.loose = true;
                row.book = bookOf(item, true);
                rows_.append(row);
            }
        }
        unscanned_ = js::List();
    }
    // Depends on items actually found in stock: a scope made up only of vanished ids counts as
    // none.
    hasScope_ = !inScope.isEmpty();
    regroup(true);
}

// Works in two passes because each row needs the total of its whole group. Rows counted 3 and 4
// for one item sum to 7, so their others become 4 and 3. Without marks the apply flags stay put,
// which lets setCounted refresh the totals while choices on other items survive.
void StockCountModel::regroup(bool marks)
{
    QHash<QString, double> sums;
    QSet<QString> unreadable;
    for (const ReportRow &r : std::as_const(rows_)) {
        if (!r.item)
            continue;
        sums[groupKey(r)] += countedOf(r.counted);
        if (!NumberReader::finite(r.counted))
            unreadable.insert(groupKey(r));
    }
    for (ReportRow &r : rows_) {
        if (!r.item)
            continue;
        r.others = sums.value(groupKey(r)) - countedOf(r.counted);
        // A count that does not read as a number is a difference to look at.
        if (marks)
            r.apply = unreadable.contains(groupKey(r)) || diffOf(r) != 0;
    }
}

void StockCountModel::setGroupApply(qsizetype index, bool on)
{
    // Reads the row without checking the index; both callers test the range and that the row has
    // an item.
    const QString key = groupKey(rows_[index]);
    for (ReportRow &r : rows_)
        if (r.item && groupKey(r) == key)
            r.apply = on;
}

double StockCountModel::diffOf(const ReportRow &row)
{
    // Counted plus others is the total of the group, so its rows all show the same difference:
    // counts of 3 and 4 against a book of 10 give -3 on either row. It is correct only after
    // regroup has refreshed others.
    return countedOf(row.counted) + row.others - row.book;
}

QString StockCountModel::diffLabel(const ReportRow &row)
{
    if (!row.item)
        return u"—"_s;
    const double d = diffOf(row);
    if (d == 0)
        return u"مطابق"_s;
    const QString n = js::jsStr(acc::jn(d));
    return d > 0 ? QString(u"+"_s + n + u" زيادة"_s) : QString(n + u" نقصان"_s);
}

void StockCountModel::setCounted(qsizetype index, const QString &text)
{
    if (isApproved() || index < 0 || index >= rows_.size())
        return;
    // The text is stored as typed and read as a number when needed. Others must be refreshed
    // before diffOf is used for the new mark, which then replaces a mark set by hand on this
    // group.
    rows_[index].counted = text;
    regroup(false);
    if (rows_[index].item)
        setGroupApply(index, diffOf(rows_[index]) != 0);
}

void StockCountModel::setApply(qsizetype index, bool on)
{
    // Rows without an item cannot be marked, since there is no stock record to adjust.
    if (!isApproved() && index >= 0 && index < rows_.size() && rows_[index].item)
        setGroupApply(index, on);
}

void StockCountModel::setRowExpiry(qsizetype index, const QString &date)
{
    if (!isApproved() && index >= 0 && index < rows_.size())
        rows_[index].expiry = date;
}

void StockCountModel::setZeroUnscanned(bool on)
{
    if (isApproved())
        return;
    // Stored in the session, so the choice is saved with the count. The rebuild starts from the
    // session's lines, so row edits last only if they were synced first.
    session_.insert(CountView::kZeroUnscanned, on);
    buildReport();
}

bool StockCountModel::zeroUnscanned() const
{
    return CountView(session_).zeroUnscanned();
}

qsizetype StockCountModel::unregisteredRows() const
{
    qsizetype n = 0;
    for (const ReportRow &r : rows_)
        n += r.item ? 0 : 1;
    return n;
}

// Replaces the session's lines with the scanned rows as edited. It needs a built report: with
// rows_ empty it would write an empty list. An approved count is left untouched.
void StockCountModel::syncReportEdits()
{
    if (isApproved())
        return;
    js::List scanned;
    for (const ReportRow &row : rows_) {
        // Zeroed rows are not stored as lines, because buildReport derives them again from the
        // scope and the zeroing flag.
        if (row.unscanned)
            continue;
        const double qty = NumberReader::read(row.counted, 0).value_or(0);
        js::Record line;
        line.insert(CountLineView::kBarcode, row.barcode);
        line.insert(CountLineView::kStockId, row.stockId);
        line.insert(CountLineView::kName, row.name);
        line.insert(CountLineView::kQty, acc::jn(qty));
        line.insert(CountLineView::kExpiry, !row.expiry.isEmpty() ? row.expiry : row.scannedExpiry);
        if (row.loose)
            line.insert(CountLineView::kUnit, QString(CountLineView::kLooseUnit));
        scanned.append(line);
    }
    session_.insert(CountView::kScanned, scanned);
}

void StockCountModel::refreshBooks()
{
    for (ReportRow &row : rows_) {
        if (!row.item)
            continue;
        // Looks the item up by id; when it is no longer found, the row keeps the item and book
        // quantity it had.
        if (const std::optional<js::Record> now = acc::storeCore().findById(acc::CollectionKeys::kStock(), row.stockId)) {
            row.item = *now;
            row.book = bookOf(*now, row.loose);
        }
    }
}

// Checks the counts, sums the marked rows per item and unit, syncs the edits, then writes stock
// and count inside one operation. Two marked rows of 3 and 4 against a book of 10 make a single
// call with 7 and a basis of 10. Rows left unmarked are saved with the count but change no stock.
acc::OpResult<QPair<QString, bool>> StockCountModel::approve()
{
    using Result = acc::OpResult<QPair<QString, bool>>;
    if (isApproved())
        return Result::refused(approvedMessage());
    // Every counted row is saved with the count, applied or not.
    for (const ReportRow &row : rows_)
        if (!row.unscanned && !NumberReader::read(row.counted, 0))
            return Result::refused(NumberReader::notANumberMessage());

    // An item counted under two barcodes is one shelf: its rows add up.
    struct Applied
    {
        js::Value stockId;
        double book = 0;
        bool loose = false;
        double counted = 0;
    };
    QList<Applied> applied;
    QHash<QString, qsizetype> at;
    QList<QPair<js::Value, QString>> expiries;
    for (const ReportRow &row : rows_) {
        if (!row.item || !row.apply)
            continue;
        const double counted = NumberReader::read(row.counted, 0).value_or(0);
        const QString key = groupKey(row);
        if (!at.contains(key)) {
            at.insert(key, applied.size());
            // The book quantity is taken once per group, from its first row, while the counts of
            // all its rows are added. Adding the book for each row would double it for an item
            // scanned under two barcodes.
            applied.append({row.stockId, row.book, row.loose, 0});
        }
        applied[at.value(key)].counted += counted;
        // Dates are gathered apart from quantities, so a marked row whose count matches the book
        // can still change the expiry.
        if (!row.expiry.isEmpty() && row.expiry != StockItemView(*row.item).expiryDate())
            expiries.append({row.stockId, row.expiry});
    }
    // Must come before persist: the saved record takes its lines from the session, and once the
    // status is approved this call does nothing.
    syncReportEdits();
    QSet<QString> adjusted; // items, whether their packs or loose units differ
    const auto done = acc::refusingOnError([&] {
        acc::StockBook &db = acc::stockBook();
        acc::StoreCore::Operation op(db);
        for (const Applied &a : applied) {
            if (a.counted != a.book) {
                // The shown book quantity and the unit go along with the count, so the store knows
                // what the counted figure was compared with.
                db.recordStockCount(pid_, a.stockId, acc::jn(a.counted), std::nullopt,
                                    acc::CountBasis{a.book, a.loose});
                adjusted.insert(js::jsStr(a.stockId));
            }
        }
        for (const auto &[id, date] : expiries) {
            js::Record patch;
            patch.insert(StockItemView::kExpiryDate, date);
            db.updateStockItem(id, patch);
        }
        const auto saved = persist(u"approved"_s);
        // persist reports failure as a value; throwing turns it back into an exception that leaves
        // the operation's scope, and the surrounding wrapper makes it a refusal.
        if (!saved)
            throw std::runtime_error(saved.msg().toStdString());
    });
    if (!done) {
        // persist may already have put the approved status into the session before the failure.
        // Setting it back to draft keeps the count editable and lets approval be tried again.
        session_.insert(CountView::kStatus, QString(CountView::kDraftStatus));
        return Result::refusalOf(done);
    }
    refreshBooks();
    if (adjusted.isEmpty())
        return Result::ok({u"لا توجد فروقات معتمدة لتسجيلها"_s, false});
    return Result::ok({u"تم اعتماد تسوية جرد لـ "_s + QString::number(adjusted.size()) + u" صنف"_s, true});
}

js::List StockCountModel::savedCounts() const
{
    return acc::stockBook().getStockCounts(pid_);
}

} // namespace vamlor::models
