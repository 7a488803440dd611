/*
 * Composes a dose for the selected cart line and lets the dosage text, treatment days and warning
 * of each line be edited in a grid. The controller holds the cart and the selection; the pane
 * itself keeps only the builder's choices. The builder's sentence goes to the controller through
 * appendDose, a cell's text through updateCartDosage, and refresh makes all rows anew from the
 * cart. The pane connects to no signal of the controller, so refresh has to be called for a change
 * of the cart to show. Cell editors remember their line by PosLineRef and not by row number, as
 * the cart may have changed before the text is committed.
 */
#include "ui/screens/pos/pos_dosage_pane.h"

#include "core/js/number_text.h"
#include "acc/views/pos_ticket_view.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/pos/pos_controller.h"
#include "models/pos/receipt_content.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/dosage_label_print.h"
#include "ui/screens/pos/pos_line_ref.h"
#include "ui/screens/pos/pos_screen_wiring.h"
#include "ui/screens/pos/pos_stepper.h"
#include "ui/screens/pos/pos_toast.h"
#include "ui/theme/ui_scale.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;
using models::KvColumn;
using models::kvColumn;
using models::PosController;

namespace {

QString chipStyle()
{
    // Each arg call fills the lowest marker left, so the order is radius, vertical padding,
    // horizontal padding, font size. The sizes are scaled when the text is made: a button keeps
    // the scale it was built with.
    return u"QPushButton{border-radius:%1px;padding:%2px %3px;font-size:%4px;background:white;"
           "border:1px solid #A0A0A0;color:#444444}"
           "QPushButton:checked{background:#1E88E5;border-color:#1E88E5;color:white}"
           "QPushButton:focus{outline:none;border:2px solid #2A75C6}"_s.arg(px(12))
        .arg(px(3))
        .arg(px(8))
        .arg(px(13));
}

// The dosage itself takes several lines: it grows line by line as the
// sentences of the builder are appended.
KvGridCell dosageTextEditor(PosController *pos, const QString &key, const Record &line, const QString &value)
{
    const PosLineRef ref = PosLineRef::of(*pos, line);
    // The handlers live in a widget of the grid and may be called after the controller is gone.
    QPointer<PosController> guard(pos);
    return KvGridCell::widget(
        key, [](QWidget *parent) -> QWidget * { return new CellTextArea(parent); },
        [=](QWidget *w) {
            auto *input = static_cast<CellTextArea *>(w);
            input->setCellValue(value);
            // Entering the cell selects its line, so the builder bar and the footer buttons act on
            // the line being edited.
            input->setOnFocus([guard, ref] {
                if (guard)
                    ref.selectIn(*guard);
            });
            input->setOnCommit([guard, ref](const QString &text) {
                if (!guard)
                    return;
                // The line's place is looked up at the moment of the commit; when the cart no
                // longer has the line, the text is dropped rather than written to another one.
                if (const auto i = ref.indexIn(*guard))
                    guard->updateCartDosage(*i, acc::CartLineView::kDosageText, text);
            });
        });
}

// Serves both the treatment days and the warning: dosageKey names the field of the cart line that
// a commit writes. Focus and commit follow the same path as in the dosage text's editor.
KvGridCell dosageEditor(PosController *pos, const QString &key, const Record &line, const QString &value,
                        const QString &dosageKey, bool numeric, const QString &hint)
{
    const PosLineRef ref = PosLineRef::of(*pos, line);
    QPointer<PosController> guard(pos);
    return KvGridCell::widget(
        key, [](QWidget *parent) -> QWidget * { return new CellInput(parent); },
        [=](QWidget *w) {
            auto *input = static_cast<CellInput *>(w);
            // Numbers get a fixed narrow cell, while texts fill their column.
            if (numeric) {
                input->setNumeric(true);
                input->setCellWidth(60);
            } else {
                input->setFillWidth();
            }
            if (!hint.isEmpty())
                input->setHint(hint);
            input->setCellValue(value);
            input->setOnFocus([guard, ref] {
                if (guard)
                    ref.selectIn(*guard);
            });
            input->setOnCommit([guard, ref, dosageKey](const QString &text) {
                if (!guard)
                    return;
                if (const auto i = ref.indexIn(*guard))
                    guard->updateCartDosage(*i, dosageKey, text);
            });
        });
}

} // namespace

PosDosagePane::PosDosagePane(PosController *pos, QWidget *parent) : QWidget(parent), pos_(pos)
{
    setObjectName(u"posDosagePane"_s);
    // Made without a parent, like the widgets below: the layouts, the scroll area and the wrap at
    // the end take them in.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Builder bar, scrolling sideways when it does not fit.
    auto *bar = new QWidget;
    bar->setObjectName(u"dosageBuilder"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(px(8), px(6), px(8), px(6));
    row->setSpacing(px(6));
    auto sep = [](const QString &t) {
        auto *l = new QLabel(t);
        l->setFont(appFont(14, QFont::Bold));
        l->setStyleSheet(u"color:#999999"_s);
        return l;
    };
    amount_ = new PosStepper(u"الكمية"_s);
    every_ = new PosStepper(u"كل"_s);
    times_ = new PosStepper(u"عدد المرات"_s);
    unit_ = new KvSelect;
    unit_->setWidth(54);
    unit_->setOptions({{u"يوم"_s, u"يوم"_s}, {u"أسبوع"_s, u"أسبوع"_s}, {u"شهر"_s, u"شهر"_s}});
    unitValue_ = u"يوم"_s;
    unit_->setCurrentValue(unitValue_);
    connect(unit_, &KvSelect::picked, this, [this](const QVariant &v) {
        // An empty pick falls back to the day, and the select is set to match, so what it shows
        // and what the sentence uses stay the same.
        unitValue_ = v.toString().isEmpty() ? u"يوم"_s : v.toString();
        unit_->setCurrentValue(unitValue_);
    });
    row->addWidget(amount_);
    row->addWidget(sep(u"/"_s));
    row->addWidget(every_);
    row->addWidget(unit_);
    row->addWidget(sep(u"×"_s));
    row->addWidget(times_);
    row->addSpacing(px(4));
    auto *reset = new QPushButton(u"إعادة تعيين"_s);
    // The added rule comes after the chip's rule of equal weight and therefore wins for the border
    // and text colours.
    reset->setStyleSheet(chipStyle() + u"QPushButton{border-color:#F3C0C0;color:#D32F2F}"_s);
    connect(reset, &QPushButton::clicked, this, [this] {
        for (QPushButton *chip : std::as_const(chips_))
            chip->setChecked(false);
    });
    row->addWidget(reset);
    for (const QString &name : PosController::dayTimeNames()) {
        // The chip's caption is also its data: sentence() collects the texts of the checked chips.
        auto *chip = new QPushButton(name);
        chip->setCheckable(true);
        chip->setStyleSheet(chipStyle());
        chip->setCursor(Qt::PointingHandCursor);
        chips_.append(chip);
        row->addWidget(chip);
    }
    auto *add = new KvButton(u"+ إضافة للسطر المحدَّد"_s, [this] {
        // A dose can only be appended to a selected line, so without one the user is told to tap a
        // row and the builder's choices stay as they are.
        if (!pos_ || !pos_->selectedCartLine()) {
            needLine();
            return;
        }
        pos_->appendDose(sentence());
    });
    add->setObjectName(u"addDose"_s);
    add->setColor(KvBtnColor::green);
    add->setSmall(true);
    row->addWidget(add);
    row->addStretch(1);
    auto *barScroll = new QScrollArea;
    barScroll->setWidget(bar);
    barScroll->setWidgetResizable(true);
    barScroll->setFrameShape(QFrame::NoFrame);
    barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured only now, since the size hint counts the widgets already in the row; something
    // added later could be cut off at this fixed height.
    barScroll->setFixedHeight(bar->sizeHint().height() + px(8));
    barScroll->setStyleSheet(u"QScrollArea{border-bottom:1px solid #A0A0A0}"_s);
    col->addWidget(barScroll);

    // The order of the columns is that of the seven cells refresh puts in each row: number, name,
    // barcode, dosage, days, expected end, warning. A column added or moved here needs the same
    // change there.
    grid_ = new KvGrid;
    grid_->setObjectName(u"posDosageGrid"_s);
    // The barcode column holds a 13-digit barcode whole.
    grid_->setColumns({kvColumn(QString(), 24, false, true), kvColumn(u"اسم الصنف"_s, std::nullopt, false),
                       kvColumn(u"الباركود"_s, 140, true), kvColumn(u"الجرعة"_s, std::nullopt, false),
                       kvColumn(u"مدة العلاج (أيام)"_s, 90, true),
                       kvColumn(u"تاريخ الانتهاء المتوقع"_s, 110, true), kvColumn(u"تحذير"_s, 160, false)});
    grid_->setShowHeader(true);
    grid_->setAutoLayout(false);
    grid_->setFlexWidth(110);
    grid_->setEmptyColor(QColor::fromRgba(0xFF999999));
    grid_->setEmptyPadding(20);
    grid_->setEmptyText(u"لا توجد أصناف مضافة — أضف أصنافًا من تبويب \"الأصناف\" أولاً"_s);
    // The row number serves as the cart index, because refresh makes exactly one row per cart
    // line, in cart order.
    grid_->setOnRowTap([this](int r) {
        if (pos_)
            pos_->selectCartLine(r);
    });
    col->addWidget(grid_, 1);

    auto *footer = new QWidget;
    footer->setObjectName(u"dosageFooter"_s);
    auto *foot = new QHBoxLayout(footer);
    foot->setContentsMargins(px(8), px(6), px(8), px(6));
    foot->setSpacing(px(6));
    auto *keep = new KvButton(u"💾 حفظ كقالب افتراضي لهذا الصنف"_s, [this] {
        // Both are asked before the index is dereferenced: the selected index and the line it
        // stands for.
        if (!pos_ || !pos_->selectedLine() || !pos_->selectedCartLine()) {
            needLine();
            return;
        }
        async::detach(keepTemplate(*pos_->selectedLine()));
    });
    keep->setColor(KvBtnColor::ghost);
    keep->setSmall(true);
    auto *print = new KvButton(u"🖨 طباعة الجرعة"_s, [this] {
        // A missing controller yields no line either, so the use of pos_ further down is reached
        // only while it exists.
        const std::optional<Record> line = pos_ ? pos_->selectedCartLine() : std::nullopt;
        if (!line) {
            needLine();
            return;
        }
        async::detach(posPrint(this, printDosageLabelForLine(*line, pos_->pharmacyId())));
    });
    print->setColor(KvBtnColor::blue);
    print->setSmall(true);
    foot->addWidget(keep);
    foot->addWidget(print);
    foot->addStretch(1);
    col->addWidget(footer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new KvTableWrap(body));
    // The first filling has to wait until the grid exists.
    refresh();
}

QString PosDosagePane::sentence() const
{
    QStringList chosen;
    for (QPushButton *chip : chips_)
        if (chip->isChecked())
            chosen << chip->text();
    // The arguments do not follow the order of the bar: "every" comes before the amount.
    return PosController::doseSentence(chosen, every_->value(), amount_->value(), times_->value(), unitValue_);
}

void PosDosagePane::needLine()
{
    kvToast(this, u"اضغط على سطر صنف في الجدول أولاً"_s, ToastKind::error);
}

QCoro::Task<> PosDosagePane::keepTemplate(int line)
{
    // The pane may be closed while the template is being saved; after the wait nothing of it is
    // touched until this pointer has been checked.
    QPointer<PosDosagePane> self(this);
    QCoro::Task<std::optional<QString>> saving = pos_->saveDosageTemplate(line);
    const std::optional<QString> refusal = co_await saving;
    if (!self)
        co_return;
    // A returned text is the reason for a refusal; no value means the template was saved.
    if (refusal)
        kvToast(this, *refusal, ToastKind::error);
    else
        kvToast(this, u"تم حفظ الجرعة كقالب افتراضي لهذا الصنف"_s, ToastKind::ok);
}

void PosDosagePane::refresh()
{
    if (!pos_)
        return;
    PosController *pos = pos_;
    const js::List cart = pos->cart();
    const int ticket = pos->activeTicket();
    // The day comes from the application's clock, so the expected end dates follow that clock and
    // not a direct reading of the system's.
    const QDate today = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs()).date();
    QList<KvGridRow> rows;
    for (qsizetype i = 0; i < cart.size(); ++i) {
        const Record line = cart.at(i).toMap();
        const acc::CartLineView view(line);
        const int r = int(i);
        KvGridRow cells;
        cells << QString::number(r + 1);
        cells << view.name();
        // The prefixes b, dt, dd and dw keep the keys of one line's cells apart, as the other
        // parts of the key are the same for all four.
        cells << barcodeCell(PosLineRef::key(u"b"_s, ticket, r, line, false), view.raw(acc::CartLineView::kBarcode));
        cells << dosageTextEditor(pos, PosLineRef::key(u"dt"_s, ticket, r, line, false), line, view.dosageText());
        const double days = view.durationDays();
        // Zero days leaves the field empty, so its hint is seen instead of a 0.
        cells << dosageEditor(pos, PosLineRef::key(u"dd"_s, ticket, r, line, false), line,
                              days != 0 ? js::jsNumberText(days) : QString(), acc::CartLineView::kDurationDays,
                              true, u"أيام"_s);
        const qint64 n = js::pi(Value(days));
        // Under one day there is no end date and a dash stands in. Otherwise the days are added to
        // today: 7 days from 25/03 gives 01/04.
        cells << (n < 1 ? u"—"_s : today.addDays(n).toString(u"dd/MM/yyyy"_s));
        cells << dosageEditor(pos, PosLineRef::key(u"dw"_s, ticket, r, line, false), line,
                              view.dosageWarning(), acc::CartLineView::kDosageWarning, false, QString());
        rows << cells;
    }
    grid_->setRows(rows);
    // Set after the rows, as the index refers to the new ones.
    grid_->setSelectedRow(pos->selectedLine());
}

} // namespace vamlor::ui
