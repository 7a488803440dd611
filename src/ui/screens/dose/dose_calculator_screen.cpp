/*
 * Builds the dose calculator: a red notice above four number inputs, with a result grid and a
 * weight warning beneath them. The constructor makes the inputs in the order of
 * DoseCalculator::fields(), and recompute() reads them back by position, so the two orders must
 * agree. Each change of text sends all four texts through DoseCalculator::compute() again and
 * fills the grid from its answer.
 */
#include "ui/screens/dose/dose_calculator_screen.h"

#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::DoseCalculator;
namespace pw = purchasing;

namespace {

// The notice as one paragraph with its middle run in bold; the runs are
// escaped, so no text becomes markup.
QLabel *noticeText()
{
    // The list must hold at least three runs, as at() does not allow an index past the end.
    const QStringList runs = DoseCalculator::noticeRuns();
    auto *label = new QLabel(runs.at(0).toHtmlEscaped() + u"<b>"_s + runs.at(1).toHtmlEscaped() + u"</b>"_s +
                             runs.at(2).toHtmlEscaped());
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(appFont(14));
    return label;
}

} // namespace

DoseCalculatorScreen::DoseCalculatorScreen(QWidget *parent) : QWidget(parent)
{
    auto *alert = new KvAlert(KvAlertKind::error, QString());
    alert->setChild(noticeText());
    auto *notice = new KvSection(alert, DoseCalculator::noticeTitle());
    notice->setHeaderColor(QColor(0xC6, 0x28, 0x28));

    QList<QWidget *> fields;
    for (const DoseCalculator::FieldSpec &spec : DoseCalculator::fields()) {
        KvInput *input = pw::numberInput(spec.initial);
        input->setHint(spec.hint);
        // Connected after the input was given its initial value, so recompute() does not run here
        // while result_ and warning_ are still null.
        connect(input, &QLineEdit::textChanged, this, &DoseCalculatorScreen::recompute);
        inputs_.append(input);
        fields.append(pw::labeled(spec.label, input));
    }
    result_ = new KvGrid;
    result_->setColumns({{QString(), 1, false, false, std::nullopt}, {QString(), 1, false, false, std::nullopt}});
    result_->setShowHeader(false);
    result_->setHeightMode(KvGrid::HeightMode::Unbounded);
    warning_ = new KvAlert(KvAlertKind::warn, DoseCalculator::weightWarningText());

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(10));
    // The pairs are taken by position, so fields() must give at least four specs.
    v->addWidget(pw::row({fields.at(0), fields.at(1)}));
    v->addWidget(pw::row({fields.at(2), fields.at(3)}));
    v->addWidget(result_);
    v->addWidget(warning_);
    auto *calc = new KvSection(body, DoseCalculator::panelTitle());
    // At most 640 wide; as wide as that, so no result label wraps.
    calc->setFixedWidth(px(640));

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(6));
    column->addWidget(notice);
    column->addWidget(calc, 0, Qt::AlignLeading);
    pw::showSections(this, {page});
    // The initial values reached no connected slot, so the first result is asked for by hand.
    recompute();
    focusOnShow(inputs_.first());
}

void DoseCalculatorScreen::recompute()
{
    // The texts go over unparsed: what an empty or half-typed number means is left to compute().
    DoseCalculator::Input in;
    in.weight = inputs_.at(0)->text();
    in.dosePerKg = inputs_.at(1)->text();
    in.dosesPerDay = inputs_.at(2)->text();
    in.strength = inputs_.at(3)->text();
    const DoseCalculator::Result r = DoseCalculator::compute(in);
    QList<KvGridRow> rows;
    for (const DoseCalculator::Row &row : r.rows) {
        KvGridCell::TextStyle style;
        style.bold = true;
        if (row.green)
            style.color = QColor(0x2E, 0x7D, 0x32);
        rows.append({row.label, KvGridCell::text(row.value, style)});
    }
    result_->setRows(rows);
    // With no rows the grid is hidden, so no empty frame stands under the inputs.
    result_->setVisible(!rows.isEmpty());
    warning_->setVisible(r.weightWarning);
}

} // namespace vamlor::ui
