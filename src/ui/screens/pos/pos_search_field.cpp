/*
 * Feeds typed text to the search model and draws the model's hits as rows in an overlay under the
 * box. Each changed signal runs showRows, which fills the list again from the top. A click on a
 * row, Enter and the model's readyToPick signal all end in pickStock or pickCatalogue, which call
 * the screen's callback and then done(). Row widgets are kept and reused: a timer makes some ahead
 * of time, rowAt makes the rest on demand, and surplus rows are hidden, not deleted.
 */
#include "ui/screens/pos/pos_search_field.h"

#include "acc/views/catalogue_material_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"

#include "core/js/number_text.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/screens/pos/pos_hit_row.h"
#include "ui/theme/ui_scale.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

namespace {

// The manufacturer, strength and form given for a catalogue material (the
// server's answer, not a stored record).
QString detailsOf(const acc::CatalogueMaterialView &m)
{
    // Empty parts are dropped before the join, so a missing strength gives "maker · form" without
    // a doubled separator. With all three empty the result is empty, and showRows then leaves the
    // details line out.
    QStringList parts;
    for (const QString &t : {m.givenManufacturer(), m.givenStrength(), m.givenForm()})
        if (!t.isEmpty())
            parts << t;
    return parts.join(u" · "_s);
}

QString detailsOf(const acc::StockItemView &item)
{
    QStringList parts;
    for (const QString &t : {item.givenManufacturer(), item.givenStrength(), item.givenForm()})
        if (!t.isEmpty())
            parts << t;
    return parts.join(u" · "_s);
}

} // namespace

PosSearchField::PosSearchField(Value pharmacyId, PickStock onPickStock, PickCatalogue onPickCatalogue,
                               models::PosSearchModel::Backend backend, QWidget *parent)
    : KvInput(parent), model_(std::move(pharmacyId), std::move(backend)), onPickStock_(std::move(onPickStock)),
      onPickCatalogue_(std::move(onPickCatalogue))
{
    setObjectName(u"posSearchField"_s);
    setHint(models::PosSearchModel::hintText());
    setFontSize(14);
    overlay_ = new AnchoredOverlay(this);
    overlay_->setMinWidth(380);
    overlay_->setMaxHeight(280);
    overlay_->setShadow(true);
    // textEdited reports the user's edits and not setText, so text set by code starts no search.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { model_.input(text); });
    connect(this, &QLineEdit::returnPressed, this, &PosSearchField::pickFirst);
    connect(&model_, &models::PosSearchModel::changed, this, &PosSearchField::showRows);
    connect(&model_, &models::PosSearchModel::readyToPick, this, &PosSearchField::pickFirst);
}

int PosSearchField::rowCount() const
{
    return shown_;
}

void PosSearchField::focusOutEvent(QFocusEvent *event)
{
    KvInput::focusOutEvent(event);
    model_.setFocused(false);
}

void PosSearchField::showEvent(QShowEvent *event)
{
    KvInput::showEvent(event);
    // The pointer is never reset, so it also marks that preparation has begun: showing the box
    // again starts no second timer.
    if (preparing_)
        return;
    // The first key would otherwise make and style a whole list of rows in
    // one step; they are made here a few at a time from the event loop.
    preparing_ = new QTimer(this);
    // A zero interval fires when the event loop has no other events waiting, so keys and painting
    // get their turn between steps.
    preparing_->setInterval(0);
    connect(preparing_, &QTimer::timeout, this, &PosSearchField::prepareRows);
    preparing_->start();
}

void PosSearchField::prepareRows()
{
    constexpr int kRowsInAStep = 4;
    // Keys make what they need themselves.
    if (overlay_->isWanted() || rows_.size() >= models::PosSearchModel::kLocalLimit) {
        preparing_->stop();
        return;
    }
    overlay_->prepare();
    // Both bounds matter: were the limit 10, the steps would make 4, 4 and 2 rows, and the next
    // tick would stop the timer. Asking for the index just past the end makes rowAt append. The
    // empty tap is replaced when showRows reuses the row.
    for (int i = 0; i < kRowsInAStep && rows_.size() < models::PosSearchModel::kLocalLimit; ++i) {
        // The lines of a stock row, in their sizes and colours.
        PosHitRow *row = rowAt(int(rows_.size()), {});
        row->addLine(u"صنف"_s, 12, 0xFF222222, true);
        row->setChip(u"فرط"_s, {});
        row->addLine(u"🏭"_s, 11, 0xFF888888);
        row->addLine(u"باركود: —"_s, 11, 0xFF888888);
        row->finish();
        // Qt normally styles a widget when it is first shown; ensurePolished does that work now,
        // while the row stays hidden.
        row->hide();
        row->ensurePolished();
    }
}

// The index may be at most rows_.size(). Callers count up without gaps, so an index not yet made
// is the next one, and the appended row lands exactly there.
PosHitRow *PosSearchField::rowAt(int index, std::function<void()> onTap)
{
    if (index < rows_.size()) {
        rows_.at(index)->reuse(std::move(onTap));
    } else {
        rows_.append(new PosHitRow(std::move(onTap)));
        overlay_->rowsLayout()->addWidget(rows_.back());
    }
    return rows_.at(index);
}

void PosSearchField::showRows()
{
    if (!none_) {
        none_ = new QLabel;
        none_->setTextFormat(Qt::PlainText);
        none_->setFont(appFont(12));
        none_->setStyleSheet(u"color:#888888;padding:%1px"_s.arg(px(10)));
        none_->hide();
        overlay_->rowsLayout()->addWidget(none_);
    }
    int hits = 0;
    const bool wanted = model_.overlayVisible();
    const bool nothing = model_.localHits().isEmpty() && model_.catalogueHits().isEmpty();
    if (!wanted)
        overlay_->setWanted(false); // before its rows hide, which then costs nothing
    if (wanted) {
        for (const Value &v : model_.localHits()) {
            const Record s = v.toMap();
            const acc::StockItemView item(s);
            const Value id = item.idValue();
            // The id is captured by value because the row outlives this loop and the record it was
            // read from.
            PosHitRow *row = rowAt(hits++, [this, id] { pickStock(id, acc::SaleLineView::packUnit()); });
            row->setBackground(0xFFFFFFFF);
            const double packs = item.availableQty();
            const double upp = item.unitsPerPack();
            // With one unit or less to the pack there is no loose sale: loose stays 0, and the
            // chip and the bracket in the last line are left out.
            const double loose = upp > 1 ? item.looseAvailableUnits() : 0;
            // A count of zero or less only marks the name and turns it red; the row keeps its tap
            // and can still be picked.
            row->addLine(item.name() + (packs > 0 ? QString() : u" ⚠️ غير متوفر"_s), 12,
                         packs > 0 ? 0xFF222222 : 0xFFE53935, true);
            if (upp > 1) {
                // The loose price is shown even when no loose units are left, but the chip then
                // gets no action. With 20 units to a pack and loose 0, a price appears and the
                // callback stays empty.
                std::function<void()> chip;
                if (loose > 0)
                    chip = [this, id] { pickStock(id, acc::SaleLineView::looseUnit()); };
                row->setChip(u"فرط ("_s + format::money(item.loosePrice()) + u"/وحدة)"_s, chip);
            }
            const QString details = detailsOf(item);
            if (!details.isEmpty())
                row->addLine(u"🏭 "_s + details, 11, 0xFF888888);
            const QString barcode = item.givenBarcode();
            QString third = u"باركود: "_s + (barcode.isEmpty() ? u"—"_s : barcode);
            if (const QString shelf = item.givenShelfLocation(); !shelf.isEmpty())
                third += u"  📍 "_s + shelf;
            // With 3 packs, 20 units to a pack and 5 loose, this part gives 3 packs and 5 loose in
            // brackets. With 1 unit to a pack, the 3 stands alone.
            third += u"  ·  متوفر: "_s + js::jsNumberText(packs);
            if (upp > 1)
                third += u" عبوة ("_s + js::jsNumberText(loose) + u" فرط)"_s;
            third += u" · "_s + format::money(item.salePriceLeading());
            row->addLine(third, 11, 0xFF888888);
            row->finish();
        }
        // The row index runs on from the stock hits: after 3 of them, the first catalogue hit
        // takes row 3.
        for (const Value &v : model_.catalogueHits()) {
            const acc::CatalogueMaterialView material(v.toMap());
            const Value id = material.idValue();
            PosHitRow *row = rowAt(hits++, [this, id] { pickCatalogue(id); });
            row->setBackground(0xFFFBFDFF);
            row->addLine(material.name() + u" 🌳 من شجرة المواد"_s, 12, 0xFF222222, true);
            const QString details = detailsOf(material);
            if (!details.isEmpty())
                row->addLine(u"🏭 "_s + details, 11, 0xFF888888);
            row->addLine(u"⚠️ غير موجود في مخزون الصيدلية — اضغط لإضافته (الكمية: 0)"_s, 11, 0xFF1E88E5);
            row->finish();
        }
    }
    // With 5 hits and 12 rows kept, rows 0 to 4 are shown and 5 to 11 hidden. When the list is not
    // wanted, hits is 0 and every row is hidden.
    for (int i = 0; i < hits; ++i)
        rows_.at(i)->show();
    for (int i = hits; i < rows_.size(); ++i)
        rows_.at(i)->hide();
    if (wanted && nothing) {
        none_->setText(model_.preparing() ? models::PosSearchModel::preparingText()
                                          : models::PosSearchModel::noResultsText());
        none_->show();
    } else {
        none_->hide();
    }
    // The message counts as a row: a wanted list without hits gives 1, a closed list 0.
    shown_ = hits + (wanted && nothing ? 1 : 0);
    if (wanted)
        overlay_->setWanted(true); // laid out again when it was wanted already
}

void PosSearchField::pickStock(const Value &id, const QString &unit)
{
    // The callback runs first and done() last, so the box takes the focus back even if the
    // callback moved it. Without a callback the box is still emptied.
    if (onPickStock_)
        onPickStock_(id, unit);
    done();
}

void PosSearchField::pickCatalogue(const Value &id)
{
    if (onPickCatalogue_)
        onPickCatalogue_(id);
    done();
}

void PosSearchField::pickFirst()
{
    // A scan before the search is ready is not lost: picked once it is.
    if (model_.preparing()) {
        // The model's readyToPick signal is connected to this same method, which then goes on to
        // the pick below.
        model_.pickWhenReady();
        return;
    }
    const models::PosSearchModel::Pick pick = model_.pickFirst();
    switch (pick.kind) {
    case models::PosSearchModel::Pick::Kind::Stock:
        pickStock(pick.id, pick.unit);
        break;
    case models::PosSearchModel::Pick::Kind::Catalogue:
        pickCatalogue(pick.id);
        break;
    // With nothing to pick, done() is not called, so the typed text stays for the cashier to
    // correct.
    case models::PosSearchModel::Pick::Kind::None:
        break;
    }
}

void PosSearchField::done()
{
    // Emptied without a search: the list closes and the next scan lands here.
    const QSignalBlocker block(this);
    // The blocker silences only this widget's signals; those of model_ still reach showRows.
    clear();
    model_.done();
    setFocus(Qt::OtherFocusReason);
}

} // namespace vamlor::ui
