/*
 * Builds the stock-count screen and keeps it in step with one count held in model_: a list of
 * saved counts, a scanning section and a report that compares the count with the stock. Button and
 * field handlers pass their input to the model and then redraw from it, so the widgets hold little
 * state of their own. reportShown_ decides whether the scanning section or the report is visible,
 * and refresh() applies it. Three coroutines run beside this: the start-up read of the handed-over
 * scope, the catalogue lookup after a scan, and the confirmed deletion of a saved count. Each
 * checks that the screen still exists before touching it after a wait.
 */
#include "ui/screens/stock/stock_count_screen.h"

#include "core/js/record_numbers.h"
#include "acc/material_link.h"
#include "acc/views/count_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/access/current_session.h"
#include "models/kit/kv_date_rules.h"
#include "models/stock/stock_list_model.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::StockCountModel;
using models::ToastKind;

namespace {

QLabel *countLabel(const QString &text, QWidget *parent, double size = 12, QColor color = QColor(0x55, 0x55, 0x55))
{
    return kvWrappedLabel(text, parent, size, color);
}

// Looks up a scanned barcode in the catalogue and hands the result to applyCatalogue. The
// parameters are taken by value because they must outlive the caller's stack while the search is
// awaited. The generation is the model's at the time of the scan and travels back unchanged, so
// the model can judge whether the answer still belongs to the count it holds.
QCoro::Task<> linkFromCatalogue(QPointer<StockCountScreen> page, int generation, QString barcode)
{
    std::optional<js::Record> material;
    try {
        const js::Record answer = co_await api::MaterialsApi::instance().searchMaterials(barcode, 5);
        // A search hit is not enough: a result counts if materialHasBarcode confirms the scanned
        // barcode, and the first such result ends the loop.
        for (const js::Value &v : acc::SearchReplyView(answer).results())
                if (acc::materialHasBarcode(v.toMap(), js::Value(barcode))) {
                    material = v.toMap();
                    break;
                }
    } catch (...) {
        // A failed search is treated like one without a match, and the page is still told.
        material.reset();
    }
    // The screen may have been closed during the search; the QPointer is then null and the answer
    // is dropped.
    if (page)
        page->applyCatalogue(generation, barcode, material);
}

// Asks first, then deletes. The page is tested again after the question because it can be
// destroyed while the dialog is open. Deleting also leaves the report, whichever count was
// deleted.
QCoro::Task<> deleteSavedCount(QPointer<StockCountScreen> page, js::Value id)
{
    const bool yes = co_await kvConfirm(page, StockCountModel::deleteQuestion());
    if (!yes || !page)
        co_return;
    page->model().deleteCount(id);
    page->backToScan();
}

} // namespace

// Creates the model, then the three sections, then draws once and starts init. The model has to
// come first, since the section title is read from it while building, and refresh() needs the
// widgets of all the sections to exist.
StockCountScreen::StockCountScreen(std::optional<QString> id, QWidget *parent) : QWidget(parent)
{
    // The scope starts empty here; init hands it to the model once the stored value has been read.
    model_ = std::make_unique<StockCountModel>(models::CurrentSession::currentAccPid(), QStringList());
    const auto [workspace, body, v] = kvPageBody(this);

    // Saved counts.
    auto *savedBox = new QWidget;
    auto *sv = new QVBoxLayout(savedBox);
    auto *sh = new QHBoxLayout;
    sh->addStretch();
    addButton(savedBox, u"+ جرد جديد"_s, KvBtnColor::teal, [this] {
        model_->startNew();
        backToScan();
    });
    // addButton appends to buttons_, so last() is the button made just above. Another addButton
    // call in between would put the wrong one in this row.
    sh->addWidget(buttons_.last());
    sv->addLayout(sh);
    saved_ = new KvGrid(savedBox);
    saved_->setHeightMode(KvGrid::HeightMode::Unbounded);
    saved_->setColumns({models::kvColumn(u"تاريخ بدء الجرد"_s, std::nullopt), models::kvColumn(u"آخر تحديث"_s, std::nullopt),
                        models::kvColumn(u"الحالة"_s, 90), models::kvColumn(u"عدد الأصناف"_s, 90, true),
                        models::kvColumn(u"إجراءات"_s, 160)});
    saved_->setEmptyText(u"لا توجد عمليات جرد محفوظة"_s);
    sv->addWidget(saved_);
    v->addWidget(new KvSection(savedBox, u"🗂️ عمليات الجرد المحفوظة"_s, body));

    // Scanning.
    auto *scanBox = new QWidget;
    auto *scv = new QVBoxLayout(scanBox);
    auto *fields = new QHBoxLayout;
    startDate_ = new KvDateInput;
    startDate_->setWidth(170);
    // The date goes straight into the model with no redraw; refresh() writes it back when another
    // count is loaded or started.
    connect(startDate_, &KvDateInput::changed, this, [this](const QString &d) { model_->startDate = d; });
    fields->addWidget(kvCaptioned(u"تاريخ بدء الجرد"_s, startDate_, scanBox));
    scan_ = new KvInput;
    scan_->setObjectName(u"countScan"_s);
    scan_->setHint(u"امسح أو اكتب الباركود..."_s);
    // Enter in this field, Enter in the count field and the add button all end in addScan, so a
    // scanner that sends Enter adds a line by itself.
    connect(scan_, &KvInput::submitted, this, [this] { addScan(); });
    fields->addWidget(kvCaptioned(u"امسح الباركود (Enter للإضافة)"_s, scan_, scanBox), 1);
    count_ = new KvInput;
    count_->setObjectName(u"countQty"_s);
    count_->setNumberFilter(true);
    count_->setText(u"1"_s);
    count_->setFixedWidth(px(80));
    connect(count_, &KvInput::submitted, this, [this] { addScan(); });
    fields->addWidget(kvCaptioned(u"العدد"_s, count_, scanBox));
    loose_ = new KvCheckLabel(StockCountModel::looseOptionText(), scanBox);
    loose_->setObjectName(u"countLoose"_s);
    loose_->setFontSize(12);
    // Feeds the reported choice back into the label as its value, which is where addScan reads it.
    connect(loose_, &KvCheckLabel::changed, loose_, &KvCheckLabel::setValue);
    fields->addWidget(loose_, 0, Qt::AlignBottom);
    expiry_ = new KvDateInput;
    expiry_->setWidth(140);
    // The picked expiry is kept in expiryText_, and addScan reads that, not the field. Both have
    // to be reset together.
    connect(expiry_, &KvDateInput::changed, this, [this](const QString &d) { expiryText_ = d; });
    fields->addWidget(kvCaptioned(u"تاريخ الصلاحية"_s, expiry_, scanBox));
    fields->addWidget(addButton(scanBox, u"+ إضافة"_s, KvBtnColor::teal, [this] { addScan(); }), 0, Qt::AlignBottom);
    scv->addLayout(fields);
    status_ = countLabel(QString(), scanBox);
    status_->setObjectName(u"countStatus"_s);
    scv->addWidget(status_);
    lines_ = new KvGrid(scanBox);
    lines_->setHeightMode(KvGrid::HeightMode::Unbounded);
    lines_->setColumns({models::kvColumn(u"الباركود"_s, std::nullopt), models::kvColumn(u"الصنف"_s, std::nullopt),
                        models::kvColumn(u"العدد"_s, 80, true), models::kvColumn(u"الصلاحية"_s, 120),
                        models::kvColumn(QString(), 52)});
    lines_->setEmptyText(u"لم تُضَف أصناف بعد — ابدأ بمسح الباركود"_s);
    scv->addWidget(lines_);
    auto *footer = new QHBoxLayout;
    linesCount_ = countLabel(QString(), scanBox, 13, QColor(0x33, 0x33, 0x33));
    footer->addWidget(linesCount_, 1);
    footer->addWidget(addButton(scanBox, u"💾 حفظ كمسودة"_s, KvBtnColor::ghost, [this] { saveDraft(); }));
    footer->addWidget(addButton(scanBox, u"📊 مقارنة مع المخزون"_s, KvBtnColor::teal, [this] { openReport(); }));
    scv->addLayout(footer);
    scanSection_ = new KvSection(scanBox, model_->sectionTitle(), body);
    v->addWidget(scanSection_);

    // Report.
    auto *reportBox = new QWidget;
    auto *rv = new QVBoxLayout(reportBox);
    report_ = new KvGrid;
    report_->setHeightMode(KvGrid::HeightMode::Unbounded);
    report_->setColumns({models::kvColumn(u"الباركود"_s, std::nullopt), models::kvColumn(u"الصنف"_s, std::nullopt),
                         models::kvColumn(u"دفتري"_s, 75, true), models::kvColumn(u"فعلي"_s, 90, true),
                         models::kvColumn(u"الفرق"_s, 110), models::kvColumn(u"الصلاحية"_s, 140), models::kvColumn(u"اعتماد"_s, 65)});
    rv->addWidget(new KvTableWrap(report_, reportBox));
    unregistered_ = countLabel(QString(), reportBox, 12, QColor(0xC6, 0x28, 0x28));
    rv->addWidget(unregistered_);
    zero_ = new KvCheckLabel(u"تصفير كميات الأصناف غير الممسوحة ضمن النطاق (اعتبارها معدومة بدل تركها كما هي)"_s, reportBox);
    // The model is changed before the redraw, because renderReport sets this box and the rows from
    // the model.
    connect(zero_, &KvCheckLabel::changed, this, [this](bool on) {
        model_->setZeroUnscanned(on);
        renderReport();
    });
    rv->addWidget(zero_);
    unscannedHead_ = countLabel(u"أصناف ضمن نطاق الجرد لم تُمسَح:"_s, reportBox, 13, QColor(0x33, 0x33, 0x33));
    rv->addWidget(unscannedHead_);
    unscanned_ = countLabel(QString(), reportBox);
    rv->addWidget(unscanned_);
    rv->addWidget(countLabel(
        u"سيتم تسجيل تسوية جرد فقط للصفوف المعتمدة (✓) التي يختلف فيها العدد الفعلي عن الدفتري، مع تحديث تاريخ الصلاحية المُدخَل وأثر مراجعة كامل في حركة المخزون."_s,
        reportBox, 12, QColor(0x77, 0x77, 0x77)));
    auto *rf = new QHBoxLayout;
    // The sync has to run before backToScan, which redraws the lines from the model as it then
    // stands.
    rf->addWidget(addButton(reportBox, u"◀ رجوع للمسح"_s, KvBtnColor::ghost, [this] {
        model_->syncReportEdits();
        backToScan();
    }));
    rf->addStretch();
    rf->addWidget(addButton(reportBox, u"💾 حفظ كمسودة"_s, KvBtnColor::ghost, [this] { saveDraft(); }));
    rf->addWidget(addButton(reportBox, u"✔ اعتماد الجرد"_s, KvBtnColor::green, [this] { approve(); }));
    rv->addLayout(rf);
    reportSection_ = new KvSection(reportBox, u"📊 تقرير الجرد — مقارنة بالمخزون"_s, body);
    v->addWidget(reportSection_);
    v->addStretch();
    workspace->setBody(body);

    // Draws the page from the still empty model, so it is complete before the scope or a saved
    // count arrives.
    refresh();
    // The scanner types into the scan field from the moment the page shows,
    // while the scope handed over is still being read.
    focusOnShow(scan_);
    // A QCoro task starts running at once, up to its first real wait, so this must stay after
    // everything init uses has been built.
    async::detach(init(id));
}

StockCountScreen::~StockCountScreen() = default;

// Makes a small button and records it in buttons_, where button() and renderReport later find it
// by its text. Changing a label here therefore means changing the comparison there. Buttons inside
// grid rows are made directly and are not recorded.
KvButton *StockCountScreen::addButton(QWidget *parent, const QString &label, KvBtnColor color,
                                      std::function<void()> action)
{
    auto *b = new KvButton(label, std::move(action), parent);
    b->setColor(color);
    b->setSmall(true);
    buttons_ << b;
    return b;
}

// Finds a button by its text among those not hidden within this screen. The save-draft label is
// used in both the scanning section and the report, and the visibility test picks the one in the
// section shown. It works even before the screen itself is on display. Returns null if nothing
// matches.
KvButton *StockCountScreen::button(const QString &label) const
{
    for (KvButton *b : buttons_)
        if (b->text() == label && b->isVisibleTo(const_cast<StockCountScreen *>(this)))
            return b;
    return nullptr;
}

// Takes over the scope left in the preferences, then loads the requested count, if there is one.
// The scope is used once: after it has been decoded it is removed, so the next count does not
// inherit it. Until the check of self, no member is touched, since the screen may be destroyed
// during either wait.
QCoro::Task<> StockCountScreen::init(std::optional<QString> id)
{
    QPointer<StockCountScreen> self(this);
    QStringList scope;
    try {
        auto &prefs = settings::LocalPrefs::instance();
        const std::optional<QString> stored = co_await prefs.read(models::StockListModel::countScopePrefKey());
        if (stored && !stored->isEmpty()) {
            // A value that does not read as a list is left where it is.
            if (const auto ids = StockCountModel::decodeScope(*stored)) {
                scope = *ids;
                co_await prefs.remove(models::StockListModel::countScopePrefKey());
            }
        }
    } catch (...) {
        // This also covers a failing remove: the scope already decoded is dropped, so a scope is
        // applied only after its stored value has been removed.
        scope.clear();
    }
    if (!self)
        co_return;
    // Lines scanned while the scope was read stay in the count.
    if (!scope.isEmpty())
        model_->takeScope(scope);
    // Loading comes after takeScope, so the saved count is read into a model that already has the
    // scope.
    if (id)
        model_->load(js::Value(*id));
    refresh();
    focusOnShow(scan_);
}

// Passes the raw texts to the model, which decides whether a line is added. If not, the method
// returns before the fields are cleared, so the user can correct the input instead of typing it
// again. After an added line the fields are reset for the next scan, with the count back at 1 and
// the focus in the scan field.
void StockCountScreen::addScan()
{
    const StockCountModel::Scan scan = model_->addScan(scan_->text(), count_->text(), expiryText_, loose_->value());
    // Shown before the test of added, so that a refused scan still gives its reason.
    if (!scan.status.isEmpty())
        showStatus({scan.ok, scan.status});
    if (!scan.added)
        return;
    // The model asks for a lookup through lookUp. The barcode comes from the scan result, as the
    // field is cleared just below, and the generation is read now so that it marks the present
    // count.
    if (scan.lookUp)
        async::detach(linkFromCatalogue(QPointer<StockCountScreen>(this), model_->generation(), scan.barcode));
    scan_->clear();
    count_->setText(u"1"_s);
    // Like the count and the expiry, the loose choice is for one scan.
    loose_->setValue(false);
    // The text and the field are cleared separately; a leftover text would give the next scan this
    // one's expiry.
    expiryText_.clear();
    expiry_->setValue(QString());
    scan_->setFocus();
    renderLines();
}

void StockCountScreen::showStatus(const StockCountModel::Status &status)
{
    status_->setText(status.text);
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, status.ok ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    status_->setPalette(p);
}

// Receives the catalogue answer, possibly long after the scan. When the model returns no status,
// neither the status text nor the lines are touched.
void StockCountScreen::applyCatalogue(int generation, const QString &barcode,
                                      const std::optional<js::Record> &material)
{
    const auto status = model_->linkCatalogueMaterial(generation, barcode, material);
    if (!status)
        return;
    showStatus(*status);
    renderLines();
}

// Serves the draft button of both sections. The refresh at the end brings the list of saved counts
// up to date.
void StockCountScreen::saveDraft()
{
    // Only while the report is shown can it hold edits to carry over, and they must be in the
    // model before it saves.
    if (reportShown_)
        model_->syncReportEdits();
    const auto done = model_->saveDraft();
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    kvToast(this, done.value(), ToastKind::ok);
    refresh();
}

void StockCountScreen::openReport()
{
    const auto done = model_->openReport();
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    // Set only on success, so a refused report leaves the scanning section in place. It must
    // precede refresh(), which shows the section and draws the report by this flag.
    reportShown_ = true;
    refresh();
}

// Does not carry report edits over. The report's back button syncs them itself beforehand;
// starting, opening or deleting a count comes here without that step.
void StockCountScreen::backToScan()
{
    reportShown_ = false;
    refresh();
    scan_->setFocus();
}

void StockCountScreen::approve()
{
    const auto done = model_->approve();
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    // The value is a pair of the message and a flag that picks the ok or the info style. The
    // section shown stays the same, and the refresh redraws it with the state the model now
    // reports.
    kvToast(this, done.value().first, done.value().second ? ToastKind::ok : ToastKind::info);
    refresh();
}

// Redraws the whole screen from the model. The report is drawn only while visible, so whoever
// shows it has to set reportShown_ before calling this.
void StockCountScreen::refresh()
{
    scanSection_->setTitle(model_->sectionTitle());
    startDate_->setValue(model_->startDate);
    scanSection_->setVisible(!reportShown_);
    reportSection_->setVisible(reportShown_);
    renderSaved();
    renderLines();
    if (reportShown_)
        renderReport();
}

// Rebuilds the list from the model's saved counts. The cell functions capture id and approved by
// value, because they and the buttons they make outlive the loop that creates them.
void StockCountScreen::renderSaved()
{
    QList<KvGridRow> rows;
    for (const js::Value &v : model_->savedCounts()) {
        const acc::CountView c(v.toMap());
        const js::Value id = c.idValue();
        const bool approved = c.isApproved();
        KvGridRow row;
        row << (c.hasStartDate() ? StockCountModel::dayText(c.startDateValue()) : u"—"_s);
        row << QString(js::shortDate(c.updatedAt()) + u" "_s + js::shortTime(c.updatedAt()));
        row << KvGridCell::widget(approved ? u"badge:a"_s : u"badge:d"_s, [approved](QWidget *parent) {
            return KvBadge::of(approved ? u"معتمد"_s : u"مسودة"_s, approved ? KvBadgeKind::green : KvBadgeKind::orange,
                               parent);
        });
        row << QString::number(c.scanned().size());
        row << KvGridCell::widget(u"act:"_s + js::jsStr(id), [this, id, approved](QWidget *parent) {
            auto *w = new QWidget(parent);
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            // If the model cannot load the count, the screen stays as it was, without leaving the
            // section shown.
            auto *open = new KvButton(approved ? u"عرض/تعديل"_s : u"متابعة"_s, [this, id] {
                if (model_->load(id))
                    backToScan();
            }, w);
            open->setColor(KvBtnColor::ghost);
            open->setSmall(true);
            auto *del = new KvButton(u"🗑"_s, [this, id] { async::detach(deleteSavedCount(QPointer<StockCountScreen>(this), id)); }, w);
            del->setColor(KvBtnColor::red);
            del->setSmall(true);
            h->addWidget(open);
            h->addWidget(del);
            h->addStretch();
            return w;
        });
        rows << row;
    }
    saved_->setRows(rows);
}

// Rebuilds the scanned lines. Each cell refers to its line by position, so any change to the order
// or number of lines needs a redraw before the next edit. In an approved count the quantity is
// plain text.
void StockCountScreen::renderLines()
{
    QList<KvGridRow> rows;
    const js::List lines = model_->lines();
    const bool readOnly = model_->isApproved();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const acc::CountLineView line(lines.at(i).toMap());
        KvGridRow row;
        row << (line.givenBarcode().isEmpty() ? u"—"_s : line.givenBarcode());
        // A line without a stock id is marked in red as not registered, even if it carries a name.
        if (line.hasStockId())
            row << StockCountModel::shownName(line.name(), line.isLoose());
        else
            row << KvGridCell::text(u"غير مسجّل بالمخزون"_s, {QColor(0xC6, 0x28, 0x28), false, 0});
        const QString qty = line.qtyText();
        if (readOnly)
            row << qty;
        else
            row << KvGridCell::widget(
            u"qty:"_s + QString::number(i) + u":"_s + qty,
            [this, i, qty, readOnly](QWidget *parent) {
                auto *input = new KvInput(parent);
                input->setNumberFilter(true);
                input->setText(qty);
                input->setReadOnly(readOnly);
                // textEdited fires for typing but not for setText, so filling the box does not
                // write back to the model. Nothing is redrawn here, which leaves the box alone
                // while the user types.
                connect(input, &QLineEdit::textEdited, this, [this, i](const QString &t) { model_->setLineQty(i, t); });
                return input;
            });
        row << (line.givenExpiry().isEmpty() ? u"—"_s : line.givenExpiry());
        row << KvGridCell::widget(u"del:"_s + QString::number(i) + line.barcode(),
                                  [this, i](QWidget *parent) {
                                      auto *b = new KvButton(u"🗑"_s, [this, i] {
                                          model_->removeLine(i);
                                          renderLines();
                                      }, parent);
                                      b->setColor(KvBtnColor::red);
                                      b->setSmall(true);
                                      return b;
                                  });
        rows << row;
    }
    lines_->setRows(rows);
    // This is the number of lines, not the sum of quantities: two lines of 5 each show 2.
    linesCount_->setText(u"عدد الأصناف الممسوحة: "_s + QString::number(lines.size()));
}

// Rebuilds the comparison and the parts around it. A row with no stock item gets dashes for the
// book figure, the count and the expiry, and no approval mark. In an approved count, counts and
// expiries become text and the marks and the zeroing box are disabled.
void StockCountScreen::renderReport()
{
    QList<KvGridRow> rows;
    const auto &reportRows = model_->reportRows();
    const bool readOnly = model_->isApproved();
    for (qsizetype i = 0; i < reportRows.size(); ++i) {
        const StockCountModel::ReportRow &r = reportRows.at(i);
        KvGridRow row;
        row << r.barcode;
        const QString name = StockCountModel::shownName(r.name, r.loose);
        if (r.item)
            row << (r.unscanned ? KvGridCell::runs({{name, {}, false}, {u" (غير ممسوح)"_s, QColor(0x99, 0x99, 0x99), false}})
                                : KvGridCell(name));
        else
            row << KvGridCell::text((r.name.isEmpty() ? u"غير مسجّل"_s : r.name) + u" (غير موجود بالمخزون)"_s,
                                    {QColor(0xC6, 0x28, 0x28), false, 0});
        row << (r.item ? js::jsStr(js::jn(r.book)) : u"—"_s);
        if (r.item && readOnly) {
            // An approved count is for reading: its figures are text, not boxes.
            row << r.counted;
        } else if (r.item) {
            // The key holds the row number alone, so it does not change as the figure is typed.
            // The function reads the figure from the model by index and does not keep r, which is
            // a reference into the model's list.
            row << KvGridCell::widget(u"counted:"_s + QString::number(i), [this, i, readOnly](QWidget *parent) {
                auto *input = new KvInput(parent);
                input->setNumberFilter(true);
                input->setText(model_->reportRows().at(i).counted);
                input->setReadOnly(readOnly);
                connect(input, &QLineEdit::textEdited, this, [this, i](const QString &t) {
                    model_->setCounted(i, t);
                    // The redraw updates the difference. It waits for the next turn of the event
                    // loop, so the box is not rebuilt from inside its own signal, and it is
                    // dropped if the screen is destroyed first.
                    QTimer::singleShot(0, this, [this] { renderReport(); });
                });
                return input;
            });
        } else {
            row << u"—"_s;
        }
        // The sign picks the colour: a difference of 3 is green, -3 is red, and 0 is grey, as is a
        // row with no stock item.
        const double d = StockCountModel::diffOf(r);
        const QColor diffColor = !r.item || d == 0 ? QColor(0x88, 0x88, 0x88)
                                 : d > 0          ? QColor(0x2E, 0x7D, 0x32)
                                                  : QColor(0xC6, 0x28, 0x28);
        row << KvGridCell::text(StockCountModel::diffLabel(r), {diffColor, true, 0});
        if (r.item && readOnly) {
            const QString shown = models::KvDateRules::display(r.expiry);
            row << (shown.isEmpty() ? u"—"_s : shown);
        } else if (r.item) {
            // The expiry read or scanned, corrected here before approval.
            row << KvGridCell::widget(
                u"expiry:"_s + QString::number(i),
                [this, i](QWidget *parent) {
                    auto *field = new KvDateInput(parent);
                    field->setWidth(135);
                    connect(field, &KvDateInput::changed, this, [this, i, field](const QString &day) {
                        model_->setRowExpiry(i, day);
                        // Puts the chosen day into the field directly, since this handler does not
                        // redraw the report.
                        field->setValue(day);
                    });
                    return field;
                },
                [this, i](QWidget *w) {
                    // The function above makes the field without a value; it is filled here from
                    // the model. The index is checked because the report may have fewer rows by
                    // the time this runs. The cast relies on that function making a KvDateInput.
                    if (i < model_->reportRows().size())
                        static_cast<KvDateInput *>(w)->setValue(model_->reportRows().at(i).expiry);
                });
        } else {
            row << u"—"_s;
        }
        if (r.item) {
            const bool apply = r.apply;
            // The key includes the mark, so ticking changes it: row 3 goes from "apply:30" to
            // "apply:31".
            row << KvGridCell::widget(u"apply:"_s + QString::number(i) + (apply ? u"1"_s : u"0"_s),
                                      [this, i, apply, readOnly](QWidget *parent) {
                                          auto *box = new KvCheckbox(parent);
                                          box->setValue(apply);
                                          box->setEnabled(!readOnly);
                                          // The rows of one item share their mark.
                                          connect(box, &KvCheckbox::changed, this, [this, i](bool on) {
                                              model_->setApply(i, on);
                                              // Other rows can change with this mark, so the whole
                                              // report is redrawn, again after the signal has
                                              // returned.
                                              QTimer::singleShot(0, this, [this] { renderReport(); });
                                          });
                                          return box;
                                      });
        } else {
            row << QString();
        }
        rows << row;
    }
    report_->setRows(rows);
    const qsizetype unregistered = model_->unregisteredRows();
    unregistered_->setVisible(unregistered > 0);
    unregistered_->setText(u"⚠ "_s + QString::number(unregistered) +
                           u" باركود غير مسجّل بالمخزون — لن يُحتسَب حتى يُضاف كصنف جديد."_s);
    // Without a scope there is no set of items that could have been missed, so the zeroing box and
    // the list of unscanned items are hidden.
    const bool scoped = model_->hasScope();
    zero_->setVisible(scoped);
    zero_->setValue(model_->zeroUnscanned());
    zero_->setEnabled(!readOnly);
    unscannedHead_->setVisible(scoped);
    unscanned_->setVisible(scoped);
    QStringList names;
    for (const js::Value &v : model_->unscannedItems()) {
        const acc::StockItemView item(v.toMap());
        // One line per item, with an empty quantity shown as 0.
        names << item.name() + u"  "_s + item.givenBarcode() + u"  دفتري: "_s +
                     (item.givenQty().isEmpty() ? u"0"_s : item.givenQty());
    }
    unscanned_->setText(names.isEmpty() ? u"لا توجد أصناف متبقية — جميع أصناف النطاق مُدرجة أعلاه"_s : names.join(u'\n'));
    // An approved count is read-only: its approve button is gone.
    for (KvButton *b : buttons_)
        if (b->text() == u"✔ اعتماد الجرد"_s || (b->text() == u"💾 حفظ كمسودة"_s && readOnly))
            b->setVisible(!readOnly);
}

} // namespace vamlor::ui
