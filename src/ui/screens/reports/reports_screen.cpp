/*
 * Shows a filter row, a tab strip and the body of the selected report over a ReportsModel, and
 * turns that tab's tables into a CSV file or a print. The widgets write into the model,
 * syncInputs() copies the model's state back into them, and the model's computed signal redraws
 * the body through showTab(). Export and print run as coroutines that hold the page by a guarded
 * pointer, because the user can leave while a file is being saved or printed.
 */
#include "ui/screens/reports/reports_screen.h"

#include "core/async/detach.h"
#include "core/files/downloads.h"
#include "models/access/staff_access_scope.h"
#include "models/reports/period_presets.h"
#include "models/reports/report_csv.h"
#include "models/reports/report_tabs.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/kit/staff_scope_watcher.h"
#include "ui/screens/reports/report_print.h"
#include "ui/screens/reports/report_view.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace rep = models::reports;
using models::ToastKind;

namespace {

QList<KvOption> optionsOf(const QList<rep::Choice> &choices)
{
    QList<KvOption> out;
    for (const rep::Choice &c : choices)
        out.append({c.value, c.label});
    return out;
}

KvSelect *selectOf(const QList<rep::Choice> &choices, const QString &value)
{
    auto *s = new KvSelect;
    s->setOptions(optionsOf(choices));
    s->setCurrentValue(value);
    return s;
}

} // namespace

// The model is a child of the page, so Qt deletes it with the page, and a page pointer that is
// still valid also means a usable model.
ReportsScreen::ReportsScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(new rep::ReportsModel(std::move(pharmacyId), this))
{
    build();
}

ReportsScreen::ReportsScreen(js::Value pharmacyId, rep::ReportsModel::Sources sources, QWidget *parent)
    : QWidget(parent), model_(new rep::ReportsModel(std::move(pharmacyId), std::move(sources), this))
{
    build();
}

void ReportsScreen::build()
{
    const auto [workspace, body, v] = kvPageBody(this);
    v->addWidget(buildFilters());
    tabs_ = new KvMiniTabs;
    tabs_->setLabels(rep::tabLabels());
    tabs_->setSelected(model_->tab());
    connect(tabs_, &KvMiniTabs::tabClicked, this, &ReportsScreen::chooseTab);
    v->addWidget(tabs_);
    auto *holder = new QWidget;
    tabHolder_ = new QVBoxLayout(holder);
    tabHolder_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(holder);
    v->addStretch(1);
    workspace->setBody(body);

    // buildFilters() made this label, so it has to run earlier in build(). The state is read once
    // here because a computation may already be under way before the signal is connected.
    computing_->setVisible(model_->computing());
    connect(model_, &rep::ReportsModel::computingChanged, computing_, &QWidget::setVisible);
    connect(model_, &rep::ReportsModel::computed, this, &ReportsScreen::showTab);
    // Draws a result the model already holds. Without one, showTab() returns early and the
    // computed signal draws the first body.
    showTab();
}

QWidget *ReportsScreen::buildFilters()
{
    from_ = new KvDateInput;
    to_ = new KvDateInput;
    period_ = selectOf(rep::periodChoices(), model_->period());
    currency_ = selectOf(rep::currencyChoices(), model_->currency());
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) { model_->setFromInput(d); });
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) { model_->setToInput(d); });
    // A period stands for a date range, so both date inputs are read back from the model after a
    // pick.
    connect(period_, &KvSelect::picked, this, [this](const QVariant &value) {
        model_->choosePeriod(value.toString());
        syncInputs();
    });
    connect(currency_, &KvSelect::picked, this, [this](const QVariant &value) {
        // The inputs are synced before an error is shown, so the select displays the currency the
        // model holds even when the pick was refused.
        const std::optional<QString> error = model_->chooseCurrency(value.toString());
        syncInputs();
        if (error)
            kvToast(this, *error, ToastKind::error);
    });
    apply_ = new KvButton(u"تطبيق"_s, [this] { kvToast(this, model_->apply(), ToastKind::ok); });
    apply_->setColor(KvBtnColor::blue);
    export_ = new KvButton(u"📤 تصدير Excel (CSV)"_s, [this] { async::detach(exportCsv()); });
    export_->setColor(KvBtnColor::ghost);
    print_ = new KvButton(u"🖨 طباعة التقرير"_s, [this] { async::detach(print()); });
    print_->setColor(KvBtnColor::ghost);

    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(10));
    h->addWidget(new KvField(u"من:"_s, from_));
    h->addWidget(new KvField(u"إلى:"_s, to_));
    h->addWidget(new KvField(u"الفترة:"_s, period_));
    h->addWidget(new KvField(u"عرض التقرير بعملة:"_s, currency_));
    h->addWidget(apply_, 0, Qt::AlignBottom);
    // Beside the buttons, so that showing it moves nothing on the page.
    computing_ = kvWrappedLabel(u"⏳ جارٍ حساب التقارير..."_s, nullptr, 13, QColor(0xFF777777));
    computing_->setWordWrap(false);
    h->addWidget(computing_, 0, Qt::AlignBottom);
    h->addStretch(1);
    h->addWidget(export_, 0, Qt::AlignBottom);
    h->addWidget(print_, 0, Qt::AlignBottom);
    // Needs the four inputs created above. The date inputs get their first values here.
    syncInputs();
    return new KvSection(row, u"🔎 تصفية عامة (تنطبق على كل التقارير أدناه)"_s);
}

void ReportsScreen::syncInputs()
{
    from_->setValue(model_->fromInput());
    to_->setValue(model_->toInput());
    period_->setCurrentValue(model_->period());
    currency_->setCurrentValue(model_->currency());
}

// The index goes through the model and the strip is set from model_->tab(), so strip and body
// agree on the model's answer rather than on the click.
void ReportsScreen::chooseTab(int index)
{
    model_->chooseTab(index);
    tabs_->setSelected(model_->tab());
    showTab();
}

// Makes a new select at each call, since the body that contains it is replaced by showTab(). The
// fixed object name lets showTab() find the new select and give it the focus the old one had.
QWidget *ReportsScreen::groupingSelect()
{
    auto *s = selectOf(rep::groupingChoices(), model_->grouping());
    s->setObjectName(u"reportsGrouping"_s);
    s->setWidth(120);
    connect(s, &KvSelect::picked, this, [this](const QVariant &value) { model_->chooseGrouping(value.toString()); });
    return s;
}

// Without a staff scope around the page nothing is hidden. Export and print pass this as the
// filter for their tables.
bool ReportsScreen::hidesSection(const QString &title) const
{
    const models::StaffAccessScope *scope = StaffScopeWatcher::maybeOf(this);
    return scope && scope->hidesSectionTitled(title);
}

void ReportsScreen::showTab()
{
    tabs_->setSelected(model_->tab());
    const std::optional<rep::ReportData> &data = model_->data();
    if (!data)
        return;
    // Keyboard focus inside the old body moves to its like in the new one,
    // or to the tab strip, never to nowhere.
    QWidget *focus = QApplication::focusWidget();
    // Must be read before the swap below, while the old body is still in place and its focused
    // widget can be asked for its name.
    const bool focusInBody = tabBody_ && focus && tabBody_->isAncestorOf(focus);
    const QString focusName = focusInBody ? focus->objectName() : QString();

    ReportViewHooks hooks;
    const QPointer<ReportsScreen> self(this);
    // Following an alert may change the model's tab, so the body is redrawn and the focus is put
    // on the strip's tab. An alert the model doesn't follow leaves the page as it is.
    hooks.onAlert = [self](const QString &key) {
        if (!self || !self->model_->followAlert(key))
            return;
        self->showTab();
        if (KvMiniTab *tab = self->tabs_->tab(self->model_->tab()))
            tab->setFocus(Qt::TabFocusReason);
    };
    // A control name other than "grouping" gives no widget.
    hooks.control = [this](const QString &control) -> QWidget * {
        return control == "grouping"_L1 ? groupingSelect() : nullptr;
    };
    QWidget *next = renderReportBlocks(data->tabs.at(model_->tab()).body, hooks);
    // The old body is deleted later, not at once, because showTab() also runs from the alert hook
    // handed to that body, and an immediate delete could destroy the widget whose signal is still
    // being handled. Hiding it takes it off the screen meanwhile.
    if (tabBody_) {
        tabHolder_->replaceWidget(tabBody_, next);
        tabBody_->hide();
        tabBody_->deleteLater();
    } else {
        tabHolder_->addWidget(next);
    }
    tabBody_ = next;
    if (!focusInBody)
        return;
    // For example, focus on "reportsGrouping" goes to the select of that name in the new body. If
    // the widget had no name, or the new tab has no such widget, the selected tab takes the focus.
    QWidget *like = focusName.isEmpty() ? nullptr : tabBody_->findChild<QWidget *>(focusName);
    if (like)
        like->setFocus(Qt::TabFocusReason);
    else if (KvMiniTab *tab = tabs_->tab(model_->tab()))
        tab->setFocus(Qt::TabFocusReason);
}

QCoro::Task<> ReportsScreen::exportCsv()
{
    return exportTask(this);
}

QCoro::Task<> ReportsScreen::print()
{
    return printTask(this);
}

// Static, with the page as a parameter: the guarded pointer lives in the coroutine frame, so the
// code after the wait can test it instead of relying on a this that may be gone.
QCoro::Task<> ReportsScreen::exportTask(QPointer<ReportsScreen> page)
{
    if (!page)
        co_return;
    // The raw pointer in the filter is good for this call, which runs to its end before the first
    // suspension.
    const acc::OpResult<QList<rep::ReportTable>> tables =
        page->model_->exportTables([p = page.data()](const QString &t) { return p->hidesSection(t); });
    if (!tables) {
        kvToast(page, tables.msg(), ToastKind::error);
        co_return;
    }
    // Empty bytes mean there is nothing to export, so the user gets a message and no file is
    // written.
    const QByteArray bytes = rep::reportCsv(*tables);
    if (bytes.isEmpty()) {
        kvToast(page, rep::ReportsModel::nothingToExportMessage(), ToastKind::error);
        co_return;
    }
    // Taken before the wait, while the page and its model are known to exist.
    const QString name = page->model_->csvName();
    QString failure;
    try {
        QCoro::Task<QString> save = files::saveDownload(name, bytes);
        co_await save;
    } catch (const std::exception &e) {
        // The text is kept and shown further down, after the check that the page still exists.
        failure = QString::fromUtf8(e.what());
    }
    if (!page)
        co_return;
    if (!failure.isEmpty()) {
        kvToast(page, u"تعذّر حفظ الملف «"_s + name + u"»: "_s + failure, ToastKind::error);
        co_return;
    }
    kvToast(page, u"تم التصدير"_s, ToastKind::ok);
}

// Gathers the tables as exportTask() does, but a successful print gives no message. The tables
// stay in the coroutine frame until the job ends.
QCoro::Task<> ReportsScreen::printTask(QPointer<ReportsScreen> page)
{
    if (!page)
        co_return;
    const acc::OpResult<QList<rep::ReportTable>> tables =
        page->model_->exportTables([p = page.data()](const QString &t) { return p->hidesSection(t); });
    if (!tables) {
        kvToast(page, tables.msg(), ToastKind::error);
        co_return;
    }
    QString failure;
    try {
        QCoro::Task<> job = printReport(page->model_->printTitle(), *tables);
        co_await job;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (page && !failure.isEmpty())
        kvToast(page, u"تعذّرت الطباعة: "_s + failure, ToastKind::error);
}

} // namespace vamlor::ui
