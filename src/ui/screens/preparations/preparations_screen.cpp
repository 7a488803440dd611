/*
 * Puts the formula library, the producer for a new batch and the log of made batches on one page,
 * under a row of figures. Reads and edits of formulas go through page_, while the batch being
 * prepared lives in producer_; input handlers write into it and refreshProducer() copies its state
 * back to the widgets. Changes in the books, a finished batch and a saved or deleted formula lead
 * to refreshAll(). The log stands apart: its controller loads the pages itself and is reloaded
 * separately. Dialogs and printing run as detached coroutines.
 */
#include "ui/screens/preparations/preparations_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/batch_preview_view.h"
#include "acc/views/batch_view.h"
#include "acc/views/formula_view.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/preparations/batch_label.h"
#include "models/preparations/batch_producer.h"
#include "models/preparations/formula_library.h"
#include "models/providers/pharmacy_session_provider.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/preparations/batch_label_print.h"
#include "ui/screens/preparations/formula_dialog.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::BatchLabel;
using models::BatchProducer;
using models::FormulaLibrary;
using models::kvColumn;
using models::ToastKind;

namespace {

// refreshProducer() runs while the user types in some of these fields. Setting a line edit's text
// moves the cursor to the end, so a field that already shows the text is left alone.
void syncText(KvInput *in, const QString &text)
{
    if (in->text() != text)
        in->setValue(text);
}

// Has the coroutine form the list loader works with but does not suspend. The search text is
// applied in batchLogRows(), so ListPage::local gets the matching rows and cuts the page out of
// them.
QCoro::Task<models::ListPage> batchPage(models::PreparationsPage page, js::Record params)
{
    const js::List rows = page.batchLogRows(js::jsStr(params.value(models::ListPage::kQuery)));
    co_return models::ListPage::local(rows, params);
}

} // namespace

// The order matters: build() connects handlers to producer_, hands logController_ to the log and
// copies page_ into its loader, so these must be set first. The closing refreshAll() needs the
// widgets that build() creates.
PreparationsScreen::PreparationsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preparationsScreen"));
    pid_ = models::CurrentSession::currentAccPid();
    page_ = models::PreparationsPage(pid_);
    producer_ = new BatchProducer(pid_, this);
    logController_ = new models::KvListToolbarController(this);
    connect(producer_, &BatchProducer::toast, this,
            [this](const QString &text, ToastKind kind) { kvToast(this, text, kind); });
    connect(producer_, &BatchProducer::changed, this, &PreparationsScreen::refreshProducer);
    connect(producer_, &BatchProducer::produced, this, [this] {
        // The log is reloaded by itself because refreshAll() does not cover it.
        async::detach(logController_->reload());
        refreshAll();
    });
    build();
    // Only the collections this page shows bring a refresh.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (models::PreparationsPage::shows(change))
                    refreshAll();
            });
    refreshAll();
}

PreparationsScreen::~PreparationsScreen() = default;

// Creates the widgets empty, from top to bottom; the refresh methods fill them. The stretch at the
// end keeps the sections together at the top of a tall window.
void PreparationsScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new KvWorkspace;
    outer->addWidget(workspace);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setSpacing(px(8));

    auto *statsRow = new KvStats;
    const QList<QColor> colors = {QColor(0xFF6A1B9A), QColor(0xFF1565C0), QColor(0xFF2E7D32), QColor(0xFFEF6C00)};
    QList<QWidget *> tiles;
    // Tiles are matched to the figures by position in refreshStats(), and colors needs an entry
    // for each of them.
    for (int i = 0; i < 4; ++i) {
        auto *tile = new KvStat(colors.at(i), QString(), QString(), QString());
        stats_ << tile;
        tiles << tile;
    }
    statsRow->setTiles(tiles);
    v->addWidget(statsRow);
    v->addWidget(buildLibrary());
    v->addWidget(buildProducer());
    v->addWidget(buildLog());
    v->addStretch(1);
    workspace->setBody(body);
}

// Typing in the search field rebuilds only this grid. The last column holds the edit and delete
// buttons, which refreshLibrary() appends after the text cells of a row.
QWidget *PreparationsScreen::buildLibrary()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    auto *bar = new QHBoxLayout;
    librarySearch_ = new KvInput;
    librarySearch_->setHint(QStringLiteral("🔍 بحث بالاسم..."));
    librarySearch_->setFixedWidth(px(280));
    connect(librarySearch_, &QLineEdit::textEdited, this, [this] { refreshLibrary(); });
    bar->addWidget(librarySearch_);
    newFormula_ = new KvButton(QStringLiteral("➕ تركيبة جديدة"));
    newFormula_->setColor(KvBtnColor::green);
    newFormula_->setSmall(true);
    newFormula_->setOnPressed([this] { async::detach(newFormula()); });
    bar->addWidget(newFormula_);
    import_ = new KvButton(QStringLiteral("📥 استيراد تركيبات جاهزة أساسية"));
    import_->setColor(KvBtnColor::blue);
    import_->setSmall(true);
    import_->setOnPressed([this] { async::detach(importPresets()); });
    bar->addWidget(import_);
    bar->addStretch(1);
    v->addLayout(bar);
    library_ = new KvGrid;
    library_->setColumns(
        {kvColumn(QStringLiteral("اسم التركيبة")), kvColumn(QStringLiteral("الشكل الصيدلاني"), 110),
         kvColumn(QStringLiteral("الكمية الناتجة"), 120, true),
         kvColumn(QStringLiteral("مدة الصلاحية"), 110, true), kvColumn(QStringLiteral("إجراءات"), 140)});
    library_->setEmptyText(QStringLiteral("لا توجد تركيبات مطابقة"));
    v->addWidget(new KvTableWrap(library_));
    return new KvSection(box, QStringLiteral("📋 مكتبة التركيبات (الوصفات القياسية)"));
}

// Connects the inputs to the fields of producer_. Multiplier, expiry date, preparer and price also
// call refreshProducer(), so the preview, costs and produce button follow at once. Patient, doctor
// and note are just stored.
QWidget *PreparationsScreen::buildProducer()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    auto *first = new QHBoxLayout;
    formulaSelect_ = new KvSelect;
    connect(formulaSelect_, &KvComboBox::picked, this,
            [this](const QVariant &value) { producer_->chooseFormula(value.toString()); });
    first->addWidget(new KvField(QStringLiteral("التركيبة:"), formulaSelect_), 2);
    multiplier_ = new KvInput;
    multiplier_->setNumberFilter(true);
    connect(multiplier_, &QLineEdit::textEdited, this, [this](const QString &t) {
        producer_->multiplierText = t;
        refreshProducer();
    });
    first->addWidget(new KvField(QStringLiteral("معامل الضرب على الدفعة القياسية:"), multiplier_), 1);
    expiry_ = new KvDateInput;
    connect(expiry_, &KvDateInput::changed, this, [this](const QString &iso) {
        producer_->expiryDate = iso;
        refreshProducer();
    });
    first->addWidget(new KvField(QStringLiteral("تاريخ انتهاء الصلاحية:"), expiry_), 1);
    v->addLayout(first);

    // The hint and the details below take turns; refreshProducer() shows one and hides the other.
    hint_ = new KvPlainLabel(BatchProducer::noFormulaHint(), QStringLiteral("color:#888888;"));
    v->addWidget(hint_);

    details_ = new QWidget;
    auto *d = new QVBoxLayout(details_);
    d->setContentsMargins(0, 0, 0, 0);
    previewGrid_ = new KvGrid;
    previewGrid_->setColumns(
        {kvColumn(QStringLiteral("المادة الأولية")), kvColumn(QStringLiteral("المطلوب"), 110, true),
         kvColumn(QStringLiteral("المتوفر"), 110, true), kvColumn(QStringLiteral("الحالة"), 100),
         kvColumn(QStringLiteral("تكلفة السطر"), 110, true)});
    d->addWidget(new KvTableWrap(previewGrid_));
    auto *people = new QHBoxLayout;
    patient_ = new KvInput;
    patient_->setHint(QStringLiteral("لدفعة خاصة بمريض واحد..."));
    connect(patient_, &QLineEdit::textEdited, this, [this](const QString &t) { producer_->patientName = t; });
    people->addWidget(new KvField(QStringLiteral("اسم المريض (اختياري):"), patient_));
    doctor_ = new KvInput;
    connect(doctor_, &QLineEdit::textEdited, this, [this](const QString &t) { producer_->doctorName = t; });
    people->addWidget(new KvField(QStringLiteral("اسم الطبيب (اختياري):"), doctor_));
    preparer_ = new KvSelect;
    connect(preparer_, &KvComboBox::picked, this, [this](const QVariant &value) {
        producer_->preparer = value.toString();
        refreshProducer();
    });
    people->addWidget(new KvField(QStringLiteral("المحضِّر (الصيدلاني/الفني):"), preparer_));
    d->addLayout(people);
    note_ = new KvInput;
    note_->setHint(QStringLiteral("مثال: تُدهن موضعيًا 3 مرات يوميًا بعد التنظيف"));
    connect(note_, &QLineEdit::textEdited, this, [this](const QString &t) { producer_->note = t; });
    d->addWidget(new KvField(QStringLiteral("ملاحظة الوصفة/التعليمات للمريض (اختياري):"), note_));

    auto *costBox = new QWidget;
    costBox->setObjectName(QStringLiteral("costBox"));
    costBox->setAttribute(Qt::WA_StyledBackground);
    costBox->setStyleSheet(QStringLiteral("#costBox{border:1px solid #CFD8DC;border-radius:6px;background:#FAFAFA;}"));
    auto *cg = new QGridLayout(costBox);
    // The six rows are filled by position from costRows(). The styles go by position too: index 3
    // gets the dashed rule above it and index 5 the green text, so a new order in costRows() has
    // to be matched here.
    for (int i = 0; i < 6; ++i) {
        auto *label = new KvPlainLabel(QString());
        auto *value = new KvPlainLabel(QString());
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // In a right-to-left widget Qt mirrors AlignLeft to the right; setting the direction keeps
        // the figures at the left.
        value->setLayoutDirection(Qt::LeftToRight);
        if (i == 3)
            value->setStyleSheet(QStringLiteral("font-weight:900;border-top:1px dashed #90A4AE;"));
        if (i == 5)
            value->setStyleSheet(QStringLiteral("font-weight:bold;color:#2E7D32;"));
        cg->addWidget(label, i, 0);
        cg->addWidget(value, i, 1);
        costLabelsText_ << label;
        costValues_ << value;
    }
    d->addWidget(costBox);

    auto *last = new QHBoxLayout;
    price_ = new KvInput;
    price_->setNumberFilter(true);
    price_->setHint(QStringLiteral("السعر المقترح تلقائيًا"));
    connect(price_, &QLineEdit::textEdited, this, [this](const QString &t) {
        producer_->salePriceText = t;
        refreshProducer();
    });
    last->addWidget(new KvField(QStringLiteral("سعر بيع الدفعة الكاملة (اتركه فارغًا لاعتماد السعر المقترح):"), price_), 1);
    produce_ = new KvButton(QStringLiteral("🧪 تحضير الدفعة الآن (خصم المواد الأولية وإنشاء المنتج)"));
    produce_->setColor(KvBtnColor::green);
    // The pointer is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while captures belong to the lambda object, which is gone once this
    // statement ends, even if the coroutine is still waiting.
    produce_->setOnPressed([this] { async::detach([](QPointer<PreparationsScreen> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // The outcome comes back through the producer's toast and produced signals, so nothing is
        // read after the wait and the screen may close meanwhile.
        auto run = self->producer()->produce();
        co_await std::move(run);
    }(this)); });
    last->addWidget(produce_, 1, Qt::AlignBottom);
    d->addLayout(last);
    v->addWidget(details_);
    return new KvSection(box, QStringLiteral("🧪 تحضير دفعة جديدة"));
}

// Sets up the log around logController_, which asks the loader for rows and turns to the row
// builder to draw them. The search field is handed to the toolbar and needs no handler here.
QWidget *PreparationsScreen::buildLog()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    logSearch_ = new KvInput;
    logSearch_->setHint(QStringLiteral("🔍 بحث برقم الدفعة أو اسم التركيبة أو المريض..."));
    logSearch_->setFixedWidth(px(320));
    log_ = new KvListToolbar(logController_);
    logController_->setEmptyText(QStringLiteral("لا توجد دفعات مطابقة"));
    logController_->setLoadingText(QStringLiteral("جارٍ التحميل..."));
    logController_->setErrorPrefix(QStringLiteral("خطأ: "));
    logController_->setDefaultPerPage(20);
    // Captures a copy of page_, so the loader does not depend on the screen. The copy stays valid
    // because page_ is set once, in the constructor, before build().
    logController_->setLoader([page = page_](js::Record params) { return batchPage(page, std::move(params)); });
    // Ties the list to the accRemoteRevision signal, as booksChanged refreshes the other sections
    // but not the log.
    logController_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(logSearch_);
    h->addStretch(1);
    log_->setToolbar(bar);
    log_->setSearchController(logSearch_);
    log_->setPerPageOptions({10, 20, 50, 100});
    log_->setColumns({kvColumn(QStringLiteral("رقم الدفعة"), 110, true), kvColumn(QStringLiteral("التركيبة")),
                      kvColumn(QStringLiteral("التاريخ"), 100, true),
                      kvColumn(QStringLiteral("الكمية"), 90, true),
                      kvColumn(QStringLiteral("تكلفة الوحدة"), 100, true),
                      kvColumn(QStringLiteral("إجمالي التكلفة"), 100, true),
                      kvColumn(QStringLiteral("الانتهاء"), 100, true),
                      kvColumn(QStringLiteral("المريض / المحضِّر")), kvColumn(QStringLiteral("إجراءات"), 90)});
    // Weak, because the row builder and the buttons it makes may be called after the screen has
    // gone.
    QPointer<PreparationsScreen> self = this;
    log_->setRowBuilder([self](const js::Value &item) {
        const js::Record b = item.toMap();
        KvGridRow row;
        for (const QString &cell : BatchLabel::logCells(b))
            row << KvGridCell(cell);
        const QString id = acc::BatchView(b).id();
        // The button keeps the batch's id and not the record, so printLabel() looks the batch up
        // at the moment of the click.
        row << KvGridCell::widget(QStringLiteral("print:") + id, [self, id](QWidget *parent) {
            auto *button = new KvButton(QStringLiteral("🖨️"), parent);
            button->setSmall(true);
            button->setColor(KvBtnColor::ghost);
            button->setTooltipText(QStringLiteral("طباعة الملصق"));
            button->setObjectName(QStringLiteral("printLabel"));
            button->setOnPressed([self, id] {
                if (self)
                    async::detach(self->printLabel(id));
            });
            return button;
        });
        return row;
    });
    v->addWidget(new KvTableWrap(log_));
    return new KvSection(box, QStringLiteral("📦 سجل الدفعات المُحضَّرة"));
}

// Leaves out the log, which is reloaded through its controller. The widgets must exist, so this
// cannot run before build().
void PreparationsScreen::refreshAll()
{
    refreshStats();
    refreshLibrary();
    refreshProducer();
}

void PreparationsScreen::refreshStats()
{
    const auto stats = page_.stats();
    // Bounded by both lists: a figure without a tile is dropped, and a tile without a figure keeps
    // its last text.
    for (int i = 0; i < stats.size() && i < stats_.size(); ++i) {
        stats_[i]->setEmoji(stats.at(i).emoji);
        stats_[i]->setLabel(stats.at(i).label);
        stats_[i]->setValue(stats.at(i).value);
    }
}

// Rebuilds the rows using the text now in the search field, so a refresh caused by a change in the
// books keeps the user's filter.
void PreparationsScreen::refreshLibrary()
{
    const js::List rows = page_.libraryRows(librarySearch_->text());
    QList<KvGridRow> gridRows;
    QPointer<PreparationsScreen> self = this;
    for (const js::Value &v : rows) {
        const js::Record f = v.toMap();
        const QString id = acc::FormulaView(f).id();
        KvGridRow row;
        for (const QString &cell : FormulaLibrary::cells(f))
            row << KvGridCell(cell);
        // The cell stores a function that makes the buttons under the parent it is given. The
        // formula's id is copied into each handler, so they do not depend on the record used to
        // build the row.
        row << KvGridCell::widget(QStringLiteral("actions:") + id, [self, id](QWidget *parent) {
            auto *w = new QWidget(parent);
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            auto *edit = new KvIconBtn(QStringLiteral("✏️"), QColor(0xFF1565C0));
            edit->setToolTip(QStringLiteral("تعديل"));
            edit->setObjectName(QStringLiteral("editFormula"));
            edit->setOnTap([self, id] {
                if (self)
                    async::detach(self->editFormula(id));
            });
            auto *remove = new KvIconBtn(QStringLiteral("🗑"), QColor(0xFFC62828));
            remove->setToolTip(QStringLiteral("حذف"));
            remove->setOnTap([self, id] {
                if (self)
                    async::detach(self->deleteFormula(id));
            });
            h->addWidget(edit);
            h->addWidget(remove);
            h->addStretch(1);
            return w;
        });
        gridRows << row;
    }
    library_->setRows(gridRows);
}

// Copies the state of producer_ into the widgets; it does not change the producer itself. It may
// run on each keystroke, so the text fields go through syncText(). The formula list is read again
// each time, which lets new and deleted formulas show up in the choice.
void PreparationsScreen::refreshProducer()
{
    const js::List formulas = producer_->choosableFormulas();
    // The first entry has an empty id and stands for no formula chosen.
    QList<KvOption> options{{QString(), QStringLiteral("— اختر تركيبة —")}};
    for (const js::Value &v : formulas) {
        const js::Record f = v.toMap();
        options.append({acc::FormulaView(f).id(), BatchProducer::formulaOptionLabel(f)});
    }
    // The options go in before the current value, so the chosen id can be found among them.
    formulaSelect_->setOptions(options);
    formulaSelect_->setCurrentValue(producer_->formulaId);
    syncText(multiplier_, producer_->multiplierText);

    const auto formula = producer_->formula();
    const auto preview = producer_->preview();
    expiry_->setValue(producer_->expiryDate);
    // Both are optional, and the details need both: a chosen formula alone still shows the hint.
    const bool shown = formula && preview;
    hint_->setVisible(!shown);
    details_->setVisible(shown);

    QList<KvOption> people{{QString(), QStringLiteral("—")}};
    // Tells whether the producer's preparer is among the names offered. With "A" and "B" in the
    // list and "C" in the producer it stays false, and the select shows the dash.
    bool known = false;
    for (const QString &name : page_.preparers()) {
        people.append({name, name});
        known = known || name == producer_->preparer;
    }
    preparer_->setOptions(people);
    preparer_->setCurrentValue(known ? producer_->preparer : QString());
    syncText(patient_, producer_->patientName);
    syncText(doctor_, producer_->doctorName);
    syncText(note_, producer_->note);
    syncText(price_, producer_->salePriceText);

    // Passes on the preview worked out above, so the button and the grid are based on the same
    // figures.
    produce_->setEnabled(producer_->canProduce(preview));
    // Returns before formula and preview are dereferenced below. The cost labels keep their old
    // texts, which is harmless as details_ is hidden.
    if (!shown) {
        previewGrid_->setRows({});
        return;
    }
    QList<KvGridRow> rows;
    for (const js::Value &v : acc::BatchPreviewView(*preview).lines()) {
        const js::Record line = v.toMap();
        // The whole row carries the verdict: green when the stock suffices, red and bold when it
        // does not.
        const bool ok = acc::BatchPreviewLineView(line).sufficient();
        KvGridCell::TextStyle style;
        style.color = ok ? QColor(0xFF2E7D32) : QColor(0xFFC62828);
        style.bold = !ok;
        KvGridRow row;
        for (const QString &cell : BatchProducer::previewLineCells(line))
            row << KvGridCell::text(cell, style);
        rows << row;
    }
    previewGrid_->setRows(rows);
    const auto costs = producer_->costRows(*formula, *preview);
    // Stops at the shorter list, so a cost row beyond the six label pairs is not shown.
    for (int i = 0; i < costs.size() && i < costValues_.size(); ++i) {
        costLabelsText_[i]->setText(costs.at(i).label);
        costValues_[i]->setText(costs.at(i).value);
    }
}

// Falls back to a generic word for a pharmacy when no pharmacy is loaded or its name is empty, so
// the label has a heading text either way.
QString PreparationsScreen::pharmacyName() const
{
    const auto pharmacy = models::pharmacySessionProvider().value();
    return pharmacy && !pharmacy->name.isEmpty() ? pharmacy->name : QStringLiteral("الصيدلية");
}

// --- actions -------------------------------------------------------------------

QCoro::Task<> PreparationsScreen::importPresets()
{
    // The import runs without suspending; the co_return at the end makes the method a coroutine,
    // so the button can start it with detach like the other actions. The message is the import's
    // own text, on success as on failure.
    const acc::OpResult<QString> imported = page_.importPresets();
    kvToast(this, imported ? imported.value() : imported.msg(), imported ? ToastKind::ok : ToastKind::error);
    if (imported)
        refreshAll();
    co_return;
}

QCoro::Task<> PreparationsScreen::newFormula()
{
    // The screen may be destroyed while the dialog is open, for instance by leaving the page. The
    // coroutine does not keep it alive, so the pointer is checked before members are used again.
    QPointer<PreparationsScreen> self(this);
    auto dialog = openFormulaDialog(this, pid_, std::nullopt);
    const bool saved = co_await std::move(dialog);
    if (self && saved)
        self->refreshAll();
}

QCoro::Task<> PreparationsScreen::editFormula(QString id)
{
    QPointer<PreparationsScreen> self(this);
    // Read from the store at the moment of the click; if the formula has been removed since the
    // grid was built, no dialog opens.
    const auto formula = page_.formula(id);
    if (!formula)
        co_return;
    auto dialog = openFormulaDialog(this, pid_, formula);
    const bool saved = co_await std::move(dialog);
    if (self && saved)
        self->refreshAll();
}

// Asks first and deletes only on a yes. A refused removal shows its message and leaves the
// producer and the grid untouched.
QCoro::Task<> PreparationsScreen::deleteFormula(QString id)
{
    QPointer<PreparationsScreen> self(this);
    auto ask = kvConfirm(this, FormulaLibrary::deleteQuestion());
    const bool yes = co_await std::move(ask);
    // self is checked before anything else, as page_ and the toast below belong to a screen that
    // may have closed during the question.
    if (!self || !yes)
        co_return;
    if (const acc::OpResult<> removed = page_.removeFormula(id); !removed) {
        kvToast(this, removed.msg(), ToastKind::error);
        co_return;
    }
    kvToast(this, QStringLiteral("تم الحذف"), ToastKind::ok);
    // Comes before refreshAll(), so the producer has dealt with the missing formula by the time
    // refreshProducer() reads it.
    producer_->formulaDeleted(id);
    refreshAll();
}

// Prints nothing when the batch is no longer found. The record and the pharmacy's name are fetched
// before the wait and no member is used after it, so no guard for a closed screen is needed here.
QCoro::Task<> PreparationsScreen::printLabel(QString batchId)
{
    if (const std::optional<js::Record> batch = page_.batch(batchId)) {
        auto job = BatchLabelPrint::print(*batch, pharmacyName());
        co_await std::move(job);
    }
}

} // namespace vamlor::ui
