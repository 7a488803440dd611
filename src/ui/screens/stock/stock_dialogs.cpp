/*
 * Runs the stock dialogs and the CSV export as coroutines. Each form is made by a body lambda
 * given to a modal helper, and its footer handler reads the controls on click and passes their
 * values to the stock models. Price and shelf edits are saved from inside the dialog, whereas an
 * issue report leaves it as a note and is sent after closing. Arguments are taken by value so they
 * survive suspension, and code that toasts after an await holds the page in a QPointer, which
 * turns null if the page is destroyed meanwhile.
 */
#include "ui/screens/stock/stock_dialogs.h"

#include "acc/accounting_db.h"
#include "acc/views/stock_item_view.h"
#include "core/api/api_exception.h"
#include "core/api/materials_api.h"
#include "core/files/downloads.h"
#include "core/format/csv_writer.h"
#include "core/js/js_values.h"
#include "models/stock/bulk_price.h"
#include "models/stock/issue_report.h"
#include "models/stock/stock_item_ops.h"
#include "models/stock/stock_list_model.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_done_modal.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using models::ToastKind;

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent, double size = 13, const QColor &color = QColor(0x33, 0x33, 0x33))
{
    return kvWrappedLabel(text, parent, size, color);
}

} // namespace

// The body lambda copies the items, and so does its footer handler, so the price change works on
// the list as it was when the dialog was requested, whatever the caller does with its own list
// later.
QCoro::Task<> openBulkPriceModal(QWidget *context, js::List items, std::function<void()> onDone)
{
    const qsizetype count = items.size();
    auto body = [items, count](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setSpacing(px(10));
        v->addWidget(plainLabel(models::BulkPrice::countLine(count), w));
        auto *mode = new KvNativeSelect;
        mode->setTextOptions(models::BulkPrice::modes());
        mode->setValue(u"pct_inc"_s);
        mode->setObjectName(u"bulkMode"_s);
        v->addWidget(kvCaptioned(u"نوع التعديل:"_s, mode, w));
        auto *value = new KvInput;
        value->setNumberFilter(true);
        value->setText(u"0"_s);
        value->setObjectName(u"bulkValue"_s);
        v->addWidget(kvCaptioned(u"القيمة:"_s, value, w));
        auto *kinds = new QWidget;
        auto *h = new QHBoxLayout(kinds);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(14));
        auto *sale = new KvCheckLabel(u"سعر البيع"_s, kinds);
        sale->setValue(true);
        auto *cost = new KvCheckLabel(u"سعر الشراء"_s, kinds);
        cost->setObjectName(u"bulkCost"_s);
        h->addWidget(sale);
        h->addWidget(cost);
        h->addStretch();
        v->addWidget(kvCaptioned(u"يشمل:"_s, kinds, w));
        // The capture copies widget pointers, not their contents, so the form is read at the
        // moment of the click. Confirming an untouched form calls apply with pct_inc, the text 0,
        // sale true and cost false.
        v->addWidget(kvModalFooter(w, [=] {
            kvCloseWithDone(dialog, models::BulkPrice::apply(items, mode->shownValue(), value->text(), sale->value(),
                                                             cost->value()));
        }));
        return w;
    };
    // The callback is moved into the modal helper and is not called here, which leaves one place
    // that decides whether it runs.
    co_await kvDoneModal(context, body, u"تحديث الأسعار جماعيًا"_s, std::move(onDone));
}

QCoro::Task<> setShelf(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone)
{
    const std::optional<js::Record> item = models::StockItemOps::findItem(pharmacyId, id);
    // An item that can't be found ends the task silently: no dialog, no toast and no onDone.
    if (!item)
        co_return;
    // The starting texts are read once, before the dialog opens. A change made to the item
    // elsewhere while the form is open does not show in its fields.
    const models::StockItemOps::ShelfTexts initial = models::StockItemOps::shelfTexts(*item);
    const QStringList suggestions = models::StockItemOps::shelfSuggestions(pharmacyId);
    auto body = [=](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setSpacing(px(10));
        v->addWidget(plainLabel(models::StockItemOps::shelfNote(*item), w, 12, QColor(0x77, 0x77, 0x77)));
        auto *shelf = new KvDatalistInput;
        shelf->setOptions(suggestions);
        KvInput *shelfEdit = shelf->input();
        // The inner edit may be null. Then the prefill is skipped here, and the save handler below
        // sends an empty shelf text instead of dereferencing it.
        if (shelfEdit)
            shelfEdit->setText(initial.shelf);
        v->addWidget(kvCaptioned(u"📍 موقع الرف:"_s, shelf, w));
        auto *min = new KvInput;
        min->setNumberFilter(true);
        min->setText(initial.min);
        v->addWidget(kvCaptioned(u"الحد الأدنى (إعادة الطلب):"_s, min, w));
        auto *max = new KvInput;
        max->setNumberFilter(true);
        max->setText(initial.max);
        v->addWidget(kvCaptioned(u"الحد الأعلى (المخزون المستهدف):"_s, max, w));
        v->addWidget(kvModalFooter(w, [=] {
            // The braces fill the texts by position: shelf, minimum, maximum. Both limits go over
            // as typed text, with no conversion here.
            kvCloseWithDone(dialog, models::StockItemOps::saveShelf(
                                        pharmacyId, id, {shelfEdit ? shelfEdit->text() : QString(), min->text(), max->text()}));
        }));
        return w;
    };
    co_await kvDoneModal(context, body, u"تعيين الرف والحدود"_s, std::move(onDone));
}

QCoro::Task<> deleteStock(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone)
{
    QPointer<QWidget> page(context);
    // An item with stock on hand is refused before asking anything.
    const acc::OpResult<> allowed = models::StockItemOps::canDelete(pharmacyId, id);
    if (!allowed) {
        // Nothing has been awaited yet, so context can be used directly. After the question below,
        // only the guarded pointer is used for toasts.
        kvToast(context, allowed.msg(), ToastKind::error);
        co_return;
    }
    const bool yes = co_await kvConfirm(context, models::StockItemOps::deleteQuestion());
    if (!yes)
        co_return;
    // The earlier check ran before the user answered, and stock may have changed since. The
    // deletion therefore reports its own outcome, and a refusal here shows its message and skips
    // onDone.
    const auto done = models::StockItemOps::deleteItem(pharmacyId, id);
    if (!done) {
        if (page)
            kvToast(page, done.msg(), ToastKind::error);
        co_return;
    }
    if (page)
        kvToast(page, done.value(), ToastKind::ok);
    // Calling an empty std::function throws, so a caller that passes none is allowed for.
    if (onDone)
        onDone();
}

QCoro::Task<> reportStockIssue(QWidget *context, js::Value pharmacyId, js::Value id)
{
    const std::optional<js::Record> item = models::StockItemOps::findItem(pharmacyId, id);
    // The order of the two tests matters: the item is dereferenced only once it is known to exist.
    // A missing item and one without a material get the same message.
    if (!item || !acc::StockItemView(*item).hasMaterialId()) {
        kvToast(context, u"هذا الصنف غير مرتبط بشجرة المواد المشتركة"_s, ToastKind::error);
        co_return;
    }
    const acc::StockItemView view(*item);
    const js::Value materialId = view.materialIdValue();
    const QString name = view.name();
    const js::Record info = models::IssueReport::infoOfItem(*item);
    co_await reportMaterialIssueFlow(context, materialId, name, info);
}

// Needs only a material id, a name and an info record, so it can report a material without a stock
// item behind it.
QCoro::Task<> reportMaterialIssueFlow(QWidget *context, js::Value materialId, QString name, js::Record info)
{
    QPointer<QWidget> page(context);
    // Computed once and used twice, in the heading and in the final note, so the note is built
    // from the same data the user saw.
    const QStringList lines = models::IssueReport::currentDataLines(info);
    auto body = [=](KvDialogOverlay *dialog) -> QWidget * {
        // Lives on the heap because the click handlers go on changing it after this lambda has
        // returned. The destroyed connection ties its release to the form widget.
        auto *report = new models::IssueReport;
        auto *w = new QWidget;
        QObject::connect(w, &QObject::destroyed, [report] { delete report; });
        auto *v = new QVBoxLayout(w);
        v->setSpacing(px(8));
        // With two lines a and b, the heading is the name, a line break, then a and b joined by a
        // dash. With no lines it is the name alone, without a trailing break.
        auto *head = plainLabel(name + (lines.isEmpty() ? QString() : u"\n"_s + lines.join(u" — "_s)), w);
        head->setStyleSheet(u"background:#E3F2FD;border:1px solid #90CAF9;padding:6px;"_s);
        v->addWidget(head);
        v->addWidget(plainLabel(u"نوع الخطأ (يمكن اختيار أكثر من نوع):"_s, w));
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(px(12));
        grid->setVerticalSpacing(px(4));
        const QStringList kinds = models::IssueReport::kinds();
        for (int i = 0; i < kinds.size(); ++i) {
            auto *box = new KvCheckLabel(kinds.at(i), w);
            // A choice is stored as its index in kinds(), not as text, so the order of that list
            // gives the stored numbers their meaning. Unticking takes the index out again.
            QObject::connect(box, &KvCheckLabel::changed, w, [report, i](bool on) {
                if (on)
                    report->chosen.insert(i);
                else
                    report->chosen.remove(i);
            });
            // Fills two columns row by row: index 3 lands in row 1, column 1.
            grid->addWidget(box, i / 2, i % 2);
        }
        v->addLayout(grid);
        auto *suggested = new KvInput;
        suggested->setHint(u"مثال: الباركود الصحيح 6210236021845 / السعر 12500"_s);
        v->addWidget(kvCaptioned(u"القيمة الصحيحة المقترحة (اختياري):"_s, suggested, w));
        auto *severity = new KvNativeSelect;
        // Each severity is both halves of its pair, so the value saved in the report is the very
        // text on display.
        QList<QPair<QString, QString>> options;
        for (const QString &s : models::IssueReport::severities())
            options.append({s, s});
        severity->setTextOptions(options);
        severity->setValue(report->severity);
        v->addWidget(kvCaptioned(u"درجة الأهمية:"_s, severity, w));
        auto *details = new KvTextArea;
        details->setHint(u"صف الخطأ بوضوح ليتمكن فريق الإدارة من تصحيحه بسرعة..."_s);
        details->setBoxHeight(60);
        v->addWidget(kvCaptioned(u"تفاصيل إضافية:"_s, details, w));
        v->addWidget(plainLabel(u"يصل البلاغ لكل حسابات الإدارة، ولا يغيّر شيئًا في الصنف قبل مراجعته."_s, w, 11.5,
                                QColor(0x77, 0x77, 0x77)));
        v->addWidget(kvModalFooter(
            w,
            [=] {
                // The fields must be copied into the report before refusal() is asked, since it
                // judges the report and not the controls. A refusal toasts over the dialog and
                // returns without closing, so the user's input stays.
                report->suggested = suggested->text();
                report->details = details->toPlainText();
                report->severity = severity->shownValue();
                if (const auto refusal = report->refusal()) {
                    kvToast(dialog, *refusal, ToastKind::error);
                    return;
                }
                dialog->closeWith(report->note(lines));
            },
            u"🚩 إرسال البلاغ"_s));
        return w;
    };
    const std::optional<QString> note =
        co_await kvModal<QString>(context, body, u"🚩 إبلاغ الإدارة عن خطأ في معلومات صنف"_s, QColor(0xB7, 0x1C, 0x1C), 560);
    // A dialog closed without a note, or a page destroyed meanwhile, ends the flow before anything
    // is sent.
    if (!note || !page)
        co_return;
    const QString token = api::MaterialsApi::instance().pharmacyToken();
    if (token.isEmpty()) {
        // There is no suspension between the page check above and this toast, so the pointer needs
        // no second test.
        kvToast(page, u"تعذّر الاتصال بالفهرس المشترك"_s, ToastKind::error);
        co_return;
    }
    try {
        co_await api::MaterialsApi::instance().reportMaterialIssue(js::jsStr(materialId), *note, token);
        if (page)
            kvToast(page, u"تم إرسال البلاغ للإدارة، شكرًا لك"_s, ToastKind::ok);
    } catch (const api::QueuedException &e) {
        // A queued request is reported as a success with the exception's own message. Its handler
        // has to come before the catch-all, which would otherwise show it as an error.
        if (page)
            kvToast(page, e.message(), ToastKind::ok);
    } catch (...) {
        if (page)
            kvToast(page, u"خطأ: "_s + acc::refusalMessageOf(std::current_exception()), ToastKind::error);
    }
}

QCoro::Task<bool> saveExport(QWidget *context, QString fileName, QByteArray bytes, QString okToast)
{
    QPointer<QWidget> page(context);
    try {
        co_await files::saveDownload(fileName, bytes);
    } catch (...) {
        // The path shown is the download folder plus the name after safeFileName, which may differ
        // from the name passed in, written with the platform's separators.
        if (page)
            kvToast(page,
                    u"تعذّر حفظ الملف "_s + QDir::toNativeSeparators(QDir(files::downloadFolder()).filePath(
                                                 files::safeFileName(fileName))),
                    ToastKind::error);
        co_return false;
    }
    if (page)
        kvToast(page, okToast, ToastKind::ok);
    // The result speaks for the file alone: it is true after a successful write even if the page
    // has gone and no toast appeared.
    co_return true;
}

QCoro::Task<> exportStockCsv(QWidget *context, js::Value pharmacyId)
{
    // The model is a local of the coroutine, so it stays alive in the frame while the bytes are
    // produced off the thread.
    const models::StockListModel model(pharmacyId);
    const QByteArray bytes = co_await model.exportBytesOffThread();
    const QString name = models::StockListModel::csvFileName(AccountingDB::nowMs());
    // The returned flag is dropped because saveExport already tells the user about both outcomes.
    co_await saveExport(context, name, bytes, u"تم تصدير المخزون"_s);
}

} // namespace vamlor::ui
