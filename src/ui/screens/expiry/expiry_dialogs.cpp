/*
 * Runs the expiry page's dialogs as coroutines: each looks at its data first, builds a body for
 * the modal and hands what was typed to WriteOffModel when the footer button is pressed. The two
 * single-item dialogs leave closing and onDone to kvCloseWithDone() and kvDoneModal(), while the
 * bulk one awaits its result and shows the toast itself. The return to a supplier has no dialog
 * and just changes the route.
 */
#include "ui/screens/expiry/expiry_dialogs.h"

#include "acc/views/stock_item_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/expiry/expiry_model.h"
#include "models/expiry/write_off_model.h"
#include "models/stock/stock_item_ops.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_done_modal.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/router/router.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ToastKind;
using models::WriteOffModel;

namespace {

const QColor kDarkRed(0xC6, 0x28, 0x28);

QLabel *para(const QString &text, QWidget *parent, double size = 13, QColor color = QColor(0x55, 0x55, 0x55),
             bool bold = false)
{
    return kvWrappedLabel(text, parent, size, color, bold);
}

// Each reason is both the value and the label of its option. The first is chosen from the start,
// so reasons() must not be empty.
KvNativeSelect *reasonSelect()
{
    auto *select = new KvNativeSelect;
    QList<QPair<QString, QString>> options;
    for (const QString &r : WriteOffModel::reasons())
        options.append({r, r});
    select->setTextOptions(options);
    select->setValue(WriteOffModel::reasons().first());
    return select;
}

} // namespace

// openSingle() has three outcomes: nothing, which ends here silently; a refusal, whose message
// goes to a toast; or the item, for which the dialog opens.
QCoro::Task<> expWriteOff(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone)
{
    const auto opened = WriteOffModel::openSingle(pharmacyId, id);
    if (!opened)
        co_return;
    if (!*opened) {
        kvToast(context, opened->msg(), ToastKind::error);
        co_return;
    }
    const js::Record item = opened->value();
    // The body captures by value, since its button and text handlers run long after this lambda
    // has returned.
    auto body = [=](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setSpacing(px(8));
        v->addWidget(para(WriteOffModel::itemParagraph(item), w, 13, QColor(0x33, 0x33, 0x33)));
        v->addWidget(para(u"الكمية المُتلَفة:"_s, w, 12));
        auto *qty = new KvInput(w);
        qty->setObjectName(u"writeOffQty"_s);
        qty->setNumberFilter(true);
        qty->setText(WriteOffModel::initialQtyText(item));
        v->addWidget(qty);
        auto *loose = new KvInput(w);
        loose->setObjectName(u"writeOffLoose"_s);
        loose->setNumberFilter(true);
        loose->setText(WriteOffModel::initialLooseText(item));
        // The loose field is made in both cases because the loss estimate and the footer read its
        // text. For an item without loose units it is emptied and hidden, so both of them get an
        // empty text.
        if (WriteOffModel::hasLooseUnits(item)) {
            v->addWidget(para(WriteOffModel::looseFieldLabel(), w, 12));
            v->addWidget(loose);
        } else {
            loose->setText(QString());
            loose->hide();
        }
        v->addWidget(para(u"السبب:"_s, w, 12));
        auto *reason = reasonSelect();
        reason->setParent(w);
        v->addWidget(reason);
        v->addWidget(para(u"الخسارة المقدَّرة:"_s, w, 12));
        auto *loss = para(QString(), w, 15, kDarkRed, true);
        // Shows the estimated loss for the texts as they stand. It runs once by hand for the
        // initial quantities, then on each change of either field.
        auto update = [=] {
            loss->setText(format::money(js::Value(WriteOffModel::lossEstimate(qty->text(), loose->text(), item))));
        };
        update();
        // The label is the connection's context object, so the handler is dropped with the label
        // it writes to.
        QObject::connect(qty, &QLineEdit::textChanged, loss, update);
        QObject::connect(loose, &QLineEdit::textChanged, loss, update);
        v->addWidget(loss);
        v->addWidget(para(WriteOffModel::writeOffNote(), w, 12, QColor(0x77, 0x77, 0x77)));
        // The fields are read when the button is pressed, so the write-off gets the texts as last
        // edited.
        v->addWidget(kvModalFooter(w, [=] {
            kvCloseWithDone(dialog,
                            WriteOffModel::writeOff(pharmacyId, item, qty->text(), loose->text(), reason->shownValue()));
        }));
        return w;
    };
    co_await kvDoneModal(context, body, u"إتلاف صنف منتهي الصلاحية"_s, std::move(onDone), kDarkRed);
}

// Writes off the whole stock of the given records under one reason. A dialog closed without a
// result ends here with no toast and no call of onDone.
QCoro::Task<> openBulkWriteOffModal(QWidget *context, js::Value pharmacyId, js::List records,
                                    std::function<void()> onDone)
{
    // The page may be destroyed while the dialog is awaited; this pointer then turns null and the
    // toast is left out.
    QPointer<QWidget> page(context);
    // Summed once before the dialog opens, from the same records that the button later passes on.
    const double total = WriteOffModel::bulkTotal(records);
    auto body = [=](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setSpacing(px(8));
        v->addWidget(para(u"سيتم إتلاف كامل رصيد"_s + WriteOffModel::bulkCountText(records.size()) + u"،\nبخسارة إجمالية "_s +
                              format::money(js::Value(total)) + u"."_s,
                          w, 13, QColor(0x33, 0x33, 0x33)));
        auto *list = new QWidget;
        auto *lv = new QVBoxLayout(list);
        for (const js::Value &r : records) {
            const js::Record item = r.toMap();
            lv->addWidget(para(acc::StockItemView(item).name() + u"   "_s + WriteOffModel::bulkLine(item), list, 12));
        }
        // One line is made for each record, so a long choice scrolls within 180 instead of
        // stretching the dialog.
        auto *scroll = new QScrollArea(w);
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(px(180));
        v->addWidget(scroll);
        v->addWidget(para(u"السبب:"_s, w, 12));
        auto *reason = reasonSelect();
        reason->setParent(w);
        v->addWidget(reason);
        v->addWidget(para(u"لا يمكن التراجع عن الإتلاف — لإعادة كمية مُتلَفة بالخطأ استخدم تسوية جرد."_s, w, 12,
                          QColor(0x77, 0x77, 0x77)));
        v->addWidget(kvModalFooter(
            w,
            [=] {
                // The result, accepted or refused, closes the dialog; its message is shown after
                // the await below.
                const auto result = WriteOffModel::bulkWriteOff(pharmacyId, records, reason->shownValue());
                dialog->closeWith(result);
            },
            u"🗑 تأكيد الإتلاف"_s));
        return w;
    };
    const auto result =
        co_await kvModal<acc::OpResult<QString>>(context, body, u"إتلاف جماعي"_s, kDarkRed, 560);
    if (!result)
        co_return;
    if (page)
        kvToast(page, result->isOk() ? result->value() : result->msg(),
                result->isOk() ? ToastKind::ok : ToastKind::error);
    // Runs after a refusal too, and even when the page has gone, so the callback must itself check
    // that its target still exists, as the one from ExpiryScreen does.
    if (onDone)
        onDone();
}

// Corrects the expiry date of one item. The item is looked up by its id at the time of the call,
// and an id that finds nothing ends here silently.
QCoro::Task<> expEditExpiry(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone)
{
    const std::optional<js::Record> item = models::StockItemOps::findItem(pharmacyId, id);
    if (!item)
        co_return;
    const acc::StockItemView stock(*item);
    const QString initial = stock.hasExpiry() ? stock.expiryDate() : QString();
    auto body = [=](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->addWidget(para(stock.name(), w, 13, QColor(0x33, 0x33, 0x33), true));
        v->addWidget(para(u"تاريخ الانتهاء:"_s, w, 12));
        auto *date = new KvDateInput(w);
        date->setValue(initial);
        // The date lives on the heap because the change handler and the footer button must share
        // one value, while each lambda holds copies of what it captures. It is deleted with the
        // body widget, so neither may use it after that.
        auto *value = new QString(initial);
        QObject::connect(w, &QObject::destroyed, [value] { delete value; });
        QObject::connect(date, &KvDateInput::changed, w, [value](const QString &d) { *value = d; });
        v->addWidget(date);
        v->addWidget(para(u"صحّح التاريخ إن أُدخل خطأً، أو حدّثه إلى تاريخ الدفعة الأحدث المتوفرة فعليًا على الرف."_s, w, 12,
                          QColor(0x77, 0x77, 0x77)));
        // Saves the date last reported by the input, or the initial one, possibly empty, if it was
        // not changed.
        v->addWidget(kvModalFooter(w, [=] { kvCloseWithDone(dialog, WriteOffModel::saveExpiry(pharmacyId, id, *value)); }));
        return w;
    };
    co_await kvDoneModal(context, body, u"تعديل تاريخ الانتهاء"_s, std::move(onDone), QColor(0x1E, 0x88, 0xE5));
}

// Makes no return itself: it only opens the location that the model builds from the name.
void expReturnToSupplier(const QString &name)
{
    Router::instance().go(models::ExpiryModel::returnLocation(name));
}

} // namespace vamlor::ui
