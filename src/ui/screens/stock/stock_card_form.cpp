/*
 * Edits one stock item, or with the drug box ticked sends a request to add a drug to the shared
 * catalogue. Widgets hold the typed text and the model holds the state: collect() copies the first
 * into the second, the refresh and rebuild methods go the other way. Catalogue answers arrive in
 * free coroutines that hold a QPointer to the form and hand results to the apply methods with the
 * number from beginSearch(), so an outdated answer can be told apart. The save button ends in
 * submit(), which saves the item or sends the request.
 */
#include "ui/screens/stock/stock_card_form.h"

#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "core/api/api_exception.h"
#include "core/api/category_tree.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::StockCardModel;
using models::ToastKind;
using Kind = models::StockCardModel::SearchKind;

namespace {

QLabel *cardLabel(const QString &text, QWidget *parent, double size = 12, QColor color = QColor(0x44, 0x44, 0x44),
                  bool bold = false)
{
    return kvWrappedLabel(text, parent, size, color, bold);
}

js::List resultsOf(const js::Record &answer)
{
    return acc::SearchReplyView(answer).results();
}

// Runs one catalogue search and hands the answer to the apply method for its kind. The text
// travels by value, so a barcode is compared with what was searched, not with what the field holds
// by then. number is the ticket from beginSearch() that lets the receiver drop an answer overtaken
// by a newer search.
QCoro::Task<> searchCatalogue(QPointer<StockCardForm> form, int kind, int number, QString text, int perPage)
{
    js::Record answer;
    try {
        answer = co_await api::MaterialsApi::instance().searchMaterials(text, perPage);
    } catch (...) {
        co_return; // the catalogue out of reach changes nothing
    }
    if (!form)
        co_return;
    const js::List results = resultsOf(answer);
    if (kind == int(Kind::Link))
        form->applyLinkResults(number, results);
    else if (kind == int(Kind::Drug))
        form->applyDrugResults(number, text, results);
    else if (kind == int(Kind::Barcode))
        form->applyBarcodeCheck(number, text, results);
}

QCoro::Task<> searchAtc(QPointer<StockCardForm> form, int number, QString text)
{
    js::Record answer;
    try {
        answer = co_await api::MaterialsApi::instance().searchAtc(text);
    } catch (...) {
        co_return;
    }
    if (form)
        form->applyAtcResults(number, resultsOf(answer));
}

// Second half of a save with a barcode: asks the catalogue about it, applies a match, then
// submits. The check comes first so that a link it makes is part of what submit() stores. A failed
// search skips the match and still goes on to submit(), which keeps saving possible with the
// catalogue out of reach.
QCoro::Task<> saveAfterCheck(QPointer<StockCardForm> form, int number, QString barcode)
{
    js::Record answer;
    bool answered = true;
    try {
        answer = co_await api::MaterialsApi::instance().searchMaterials(barcode, 5);
    } catch (...) {
        answered = false;
    }
    if (!form)
        co_return;
    if (answered)
        form->applyBarcodeCheck(number, barcode, resultsOf(answer));
    form->submit();
}

// Sends a request for a new drug in two steps. A barcode is first searched in the catalogue, and a
// match stops the request and is shown as the found drug instead. Then the body is posted with the
// pharmacy's token. form and dialog are separate guards because either can disappear during a
// wait, and each is tested before use.
QCoro::Task<> sendRequest(QPointer<StockCardForm> form, QPointer<KvDialogOverlay> dialog, js::Record body,
                          QString barcode)
{
    auto &api = api::MaterialsApi::instance();
    if (!barcode.isEmpty()) {
        try {
            const js::Record answer = co_await api.searchMaterials(barcode, 5);
            if (!form)
                co_return;
            // A search hit is not yet a match, as the search also takes names. The request is
            // stopped when a result carries this very barcode.
            for (const js::Value &v : resultsOf(answer)) {
                if (acc::materialHasBarcode(v.toMap(), js::Value(barcode))) {
                    form->model().found = v.toMap();
                    // A negative number means no search is behind the call, so applyDrugResults()
                    // skips its ticket check and just redraws the found drug.
                    form->applyDrugResults(-1, barcode, {});
                    kvToast(form, u"هذا الباركود موجود أصلًا في شجرة المواد: "_s + acc::CatalogueMaterialView(v.toMap()).name(),
                            ToastKind::error);
                    co_return;
                }
            }
        } catch (const api::ApiException &) {
            // The catalogue check is a courtesy; the request still goes.
        }
    }
    if (!form)
        co_return;
    const QString token = api.pharmacyToken();
    if (token.isEmpty()) {
        kvToast(form, u"سجّل الدخول لإرسال الطلب للإدارة"_s, ToastKind::error);
        co_return;
    }
    try {
        co_await api.submitMaterialRequest(body, token);
        // The toast goes to the dialog's parent, because the dialog and all in it close right
        // after.
        if (dialog) {
            kvToast(dialog->parentWidget(), u"📨 تم إرسال طلب إضافة الدواء للإدارة — يظهر في شجرة المواد بعد الموافقة"_s,
                    ToastKind::ok);
            dialog->closeWith(true);
        }
    } catch (const api::QueuedException &e) {
        // A QueuedException counts as success here: its own message is shown and the dialog
        // closes. Its handler has to stand before the catch-all, which would report it as an
        // error.
        if (dialog) {
            kvToast(dialog->parentWidget(), e.message(), ToastKind::ok);
            dialog->closeWith(true);
        }
    } catch (...) {
        if (form)
            kvToast(form, u"خطأ: "_s + acc::refusalMessageOf(std::current_exception()), ToastKind::error);
    }
}

QCoro::Task<> loadCategories(QPointer<KvDatalistInput> field)
{
    QStringList names;
    try {
        const js::Record trees = co_await api::CategoryTree::loadTreeData();
        names = StockCardModel::categoryNames(trees);
    } catch (...) {
        co_return;
    }
    if (field)
        field->setOptions(names);
}

// One line for a suggestion, with absent parts left out together with their punctuation. A drug A
// from maker B with strength 500 mg gives "💊 A — B (500 mg)"; without maker and strength it is "💊
// A".
QString materialRowText(const js::Record &m)
{
    const acc::CatalogueMaterialView material(m);
    QString t = (material.isDrug() ? u"💊 "_s : QString()) + material.name();
    if (const QString manufacturer = material.givenManufacturer(); !manufacturer.isEmpty())
        t += u" — "_s + manufacturer;
    if (const QString strength = material.givenStrength(); !strength.isEmpty())
        t += u" ("_s + strength + u")"_s;
    return t;
}

// Makes input a search with its suggestion list in parent: each edit starts
// debounce over (its timeout runs the search), an edit that empties the
// field closes the list at once, and so does dismissing the list.
KvSuggestAnchor *debouncedSuggest(QObject *form, KvInput *input, QWidget *parent, QTimer &debounce)
{
    auto *anchor = new KvSuggestAnchor(input, parent);
    // debounce is captured by reference, so the timer has to live as long as form, the
    // connection's context. The callers pass timers that are members of that same form. Text set
    // by code does not start it, as textEdited reports typing alone.
    QObject::connect(input, &QLineEdit::textEdited, form, [&debounce, anchor](const QString &text) {
        debounce.stop();
        if (js::jsTrim(text).isEmpty()) {
            anchor->clearItems();
            return;
        }
        debounce.start();
    });
    QObject::connect(anchor, &KvSuggestAnchor::dismissed, anchor, &KvSuggestAnchor::clearItems);
    return anchor;
}

} // namespace

// Builds both panes at once and shows one of them, so switching the drug box hides widgets instead
// of destroying them. The argument model is empty after the move, so everything below uses model_.
// The order matters at the end: refreshMode() and refreshLink() touch widgets of both panes and
// the save button, which must exist by then.
StockCardForm::StockCardForm(std::unique_ptr<StockCardModel> model, KvDialogOverlay *dialog,
                             std::function<void()> onChanged)
    : model_(std::move(model)), dialog_(dialog), onChanged_(std::move(onChanged))
{
    // Single-shot timers restarted by each edit turn a burst of typing into one search: keys at 0,
    // 100 and 200 ms give a timeout at 450 ms.
    for (QTimer *t : {&linkDebounce_, &drugDebounce_, &atcDebounce_}) {
        t->setSingleShot(true);
        t->setInterval(250);
    }
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(10));

    // The drug-or-not box.
    auto *kind = new QWidget(this);
    kind->setObjectName(u"kindBox"_s);
    auto *kv = new QVBoxLayout(kind);
    drugBox_ = new KvCheckLabel(u"💊 هذا الصنف دواء"_s, kind);
    drugBox_->setObjectName(u"drugBox"_s);
    kv->addWidget(drugBox_);
    kv->addWidget(cardLabel(
        u"الأدوية تُضاف إلى شجرة المواد المشتركة من قِبل الإدارة فقط — ضع إشارة لإرسال طلب إضافة للإدارة. اتركه فارغًا لإضافة صنف غير دوائي (تجميل، مستلزمات، أغذية…) وإدخال معلوماته بنفسك."_s,
        kind, 11.5, QColor(0x66, 0x66, 0x66)));
    // The typed text is collected before the mode changes, because refreshMode() afterwards writes
    // the model's request values back into their fields.
    connect(drugBox_, &KvCheckLabel::changed, this, [this](bool on) {
        collect();
        model_->setDrugMode(on);
        refreshMode();
        if (on && !model_->drugQuery.isEmpty() && drugSearch_->text().isEmpty()) {
            drugSearch_->setText(model_->drugQuery);
            drugDebounce_.start();
        }
    });
    v->addWidget(kind);

    itemPane_ = buildItemPane();
    drugPane_ = buildDrugPane();
    v->addWidget(itemPane_);
    v->addWidget(drugPane_);

    // Footer: cancel, and save or send.
    auto *footer = new QWidget(this);
    auto *fh = new QHBoxLayout(footer);
    fh->setContentsMargins(0, px(6), 0, 0);
    fh->addStretch();
    auto *cancel = new KvButton(u"إلغاء"_s, [this] {
        if (dialog_)
            dialog_->dismiss();
    }, footer);
    cancel->setColor(KvBtnColor::ghost);
    // A drug request goes straight to submit(), since sendRequest() does its own barcode search.
    // An item first passes the barcode check, which submits when it is done.
    save_ = new KvButton(u"💾 حفظ"_s, [this] {
        collect();
        if (model_->drugMode)
            submit();
        else
            startBarcodeCheck(true);
    }, footer);
    save_->setColor(KvBtnColor::green);
    save_->setObjectName(u"cardSave"_s);
    fh->addWidget(cancel);
    fh->addWidget(save_);
    v->addWidget(footer);

    // The text is read when the timer fires, so the search uses the latest typing. beginSearch()
    // numbers it as it starts, and a field holding nothing but spaces starts none. The drug and
    // ATC timers work alike.
    connect(&linkDebounce_, &QTimer::timeout, this, [this] {
        const QString q = js::jsTrim(linkSearch_->text());
        if (!q.isEmpty())
            async::detach(searchCatalogue(QPointer<StockCardForm>(this), int(Kind::Link),
                                          model_->beginSearch(Kind::Link), q, 8));
    });
    connect(&drugDebounce_, &QTimer::timeout, this, [this] {
        const QString q = js::jsTrim(drugSearch_->text());
        if (!q.isEmpty())
            async::detach(searchCatalogue(QPointer<StockCardForm>(this), int(Kind::Drug),
                                          model_->beginSearch(Kind::Drug), q, 8));
    });
    connect(&atcDebounce_, &QTimer::timeout, this, [this] {
        const QString q = js::jsTrim(atcSearch_->text());
        if (!q.isEmpty())
            async::detach(searchAtc(QPointer<StockCardForm>(this), model_->beginSearch(Kind::Atc), q));
    });
    refreshMode();
    refreshLink();
    // A stored barcode is checked against the catalogue at once.
    const QString storedBarcode = js::jsTrim(fields_.value(QString(acc::StockItemView::kBarcode))->text());
    if (!storedBarcode.isEmpty()) {
        const QString barcode = storedBarcode;
        async::detach(searchCatalogue(QPointer<StockCardForm>(this), int(Kind::Barcode),
                                      model_->beginSearch(Kind::Barcode), barcode, 5));
    }
}

StockCardForm::~StockCardForm() = default;

// Creates an input for one model field. The key names the value in model_->fields and the entry in
// fields_, which is how collect() finds the text to store, so a misspelt key would show an empty
// field and save its text under the wrong name.
KvInput *StockCardForm::textField(const QString &key, const QString &hint)
{
    auto *input = new KvInput;
    input->setObjectName(u"card_"_s + key);
    input->setText(model_->fields.value(key));
    if (!hint.isEmpty())
        input->setHint(hint);
    static const QStringList numeric{u"unitCostPrice"_s, u"unitSalePrice"_s, u"unitsPerPack"_s,
                                     u"loosePriceOverride"_s, u"reorderLevel"_s, u"maxLevel"_s};
    input->setNumberFilter(numeric.contains(key));
    fields_.insert(key, input);
    return input;
}

QWidget *StockCardForm::field(const QString &label, QWidget *control, const QString &hint, bool required)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(3));
    v->addWidget(cardLabel(label + (required ? u" *"_s : QString()), w, 12, QColor(0x44, 0x44, 0x44), true));
    control->setParent(w);
    v->addWidget(control);
    if (!hint.isEmpty())
        v->addWidget(cardLabel(hint, w, 10.5, QColor(0x88, 0x88, 0x88)));
    return w;
}

// Lays out cells under a title. The flag in each pair means full width. The identity card has name
// full, barcode and unit half, link and extra barcodes full, category and manufacturer half, which
// gives five rows: name, barcode with unit, link, extra barcodes, category with manufacturer.
QWidget *StockCardForm::card(const QString &title, const QList<QPair<QWidget *, bool>> &cells)
{
    auto *box = new QWidget;
    box->setObjectName(u"cardBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"#cardBox{border:1px solid #CFD8DC;background:#FFFFFF;}"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(px(10), px(8), px(10), px(10));
    v->setSpacing(px(10));
    v->addWidget(cardLabel(title, box, 13, QColor(0x1F, 0x5F, 0xA3), true));
    // Half cells pair up two to a row; a full cell takes a row of its own.
    QList<QWidget *> pending;
    // Turns the waiting half cells into a row. It also runs before a full cell and after the loop,
    // so an odd half cell keeps its place in the order instead of being lost.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        auto *row = new QWidget(box);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(14));
        for (QWidget *c : pending) {
            c->setParent(row);
            h->addWidget(c, 1);
        }
        if (pending.size() == 1)
            h->addStretch(1);
        v->addWidget(row);
        pending.clear();
    };
    for (const auto &[cell, full] : cells) {
        if (full) {
            flush();
            cell->setParent(box);
            v->addWidget(cell);
        } else {
            pending.append(cell);
            if (pending.size() == 2)
                flush();
        }
    }
    flush();
    v->addStretch();
    return box;
}

QWidget *StockCardForm::buildItemPane()
{
    auto *pane = new QWidget(this);
    auto *grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(10));

    auto *barcode = textField(u"barcode"_s);
    connect(barcode, &KvInput::editingFinished, this, [this] { startBarcodeCheck(false); });
    // A KvDatalistInput brings its own inner input, so textField() cannot make it. It has to be
    // filled and entered in fields_ by hand, or collect() would miss its text; the same goes for
    // category, manufacturer and shelf.
    auto *unit = new KvDatalistInput;
    unit->setOptions(model_->distinctValues(acc::StockItemView::kUnit));
    unit->input()->setText(model_->fields.value(QString(acc::StockItemView::kUnit)));
    fields_.insert(u"unit"_s, unit->input());
    auto *category = new KvDatalistInput;
    category->input()->setText(model_->fields.value(QString(acc::StockItemView::kCategory)));
    fields_.insert(u"category"_s, category->input());
    async::detach(loadCategories(QPointer<KvDatalistInput>(category)));
    auto *mfr = new KvDatalistInput;
    mfr->setOptions(model_->distinctValues(acc::StockItemView::kManufacturer));
    mfr->input()->setText(model_->fields.value(QString(acc::StockItemView::kManufacturer)));
    fields_.insert(u"manufacturer"_s, mfr->input());

    // The catalogue link: a search while unlinked, a green box while linked.
    auto *link = new QWidget;
    auto *lv = new QVBoxLayout(link);
    lv->setContentsMargins(0, 0, 0, 0);
    linkSearch_ = new KvInput;
    linkSearch_->setHint(u"اكتب اسم الصنف أو الباركود..."_s);
    linkAnchor_ = debouncedSuggest(this, linkSearch_, link, linkDebounce_);
    lv->addWidget(linkAnchor_);
    linkedBox_ = new QWidget(link);
    auto *lh = new QHBoxLayout(linkedBox_);
    lh->setContentsMargins(px(6), px(4), px(6), px(4));
    linkedBox_->setStyleSheet(u"background:#E8F5E9;"_s);
    lh->addWidget(cardLabel(u"🔗 مرتبط بشجرة المواد"_s, linkedBox_, 12, QColor(0x2E, 0x7D, 0x32), true));
    lh->addStretch();
    auto *unlink = new KvButton(u"إلغاء الربط"_s, [this] {
        model_->unlink();
        refreshLink();
        kvToast(this, StockCardModel::unlinkToast(), ToastKind::ok);
    }, linkedBox_);
    unlink->setColor(KvBtnColor::ghost);
    unlink->setSmall(true);
    lh->addWidget(unlink);
    lv->addWidget(linkedBox_);

    barcodeRows_ = new QWidget;
    barcodeRowsLayout_ = new QVBoxLayout(barcodeRows_);
    barcodeRowsLayout_->setContentsMargins(0, 0, 0, 0);
    rebuildBarcodeRows();

    auto *identity = card(u"🏷️ التعريف"_s,
                          {{field(u"الاسم"_s, textField(u"name"_s), {}, true), true},
                           {field(u"الباركود"_s, barcode), false},
                           {field(u"الوحدة"_s, unit), false},
                           {field(u"🔍 ربط بشجرة المواد المشتركة (اختياري)"_s, link), true},
                           {field(u"باركودات إضافية"_s, barcodeRows_), true},
                           {field(u"التصنيف"_s, category), false},
                           {field(u"المصنّع"_s, mfr), false}});
    auto *note = cardLabel(u"🔗 أكواد ATC تُستخدم لعرض بدائل الصنف"_s, nullptr, 11.5, QColor(0x2E, 0x7D, 0x32));
    auto *composition = card(u"🧪 التركيب"_s,
                             {{field(u"المادة الفعالة"_s, textField(u"activeIngredient"_s)), true},
                              {field(u"التركيز"_s, textField(u"strength"_s, u"مثال: 500 مجم"_s)), false},
                              {field(u"الشكل"_s, textField(u"form"_s, u"مثال: كريم"_s)), false},
                              {field(u"المادة الفعالة (ATC) — يمكن إضافة أكثر من واحدة"_s, buildAtcBox()), true},
                              {note, true}});
    auto *prices = card(u"💰 الأسعار والبيع بالفرط"_s,
                        {{field(u"سعر الشراء (العبوة)"_s, textField(u"unitCostPrice"_s)), false},
                         {field(u"سعر البيع (العبوة)"_s, textField(u"unitSalePrice"_s)), false},
                         {field(u"عدد الوحدات داخل العبوة"_s, textField(u"unitsPerPack"_s),
                                u"اتركه 1 إن كان لا يُباع فرديًا"_s), false},
                         {field(u"سعر بيع الوحدة (الفرط)"_s, textField(u"loosePriceOverride"_s),
                                u"0 = يُحسب تلقائيًا من سعر العبوة"_s), false},
                         {field(u"باركود الوحدة (الفرط)"_s, textField(u"looseBarcode"_s), u"يُمسح لبيع وحدة فردية"_s),
                          true}});
    auto *shelf = new KvDatalistInput;
    shelf->setOptions(model_->distinctValues(acc::StockItemView::kShelfLocation));
    shelf->input()->setText(model_->fields.value(QString(acc::StockItemView::kShelfLocation)));
    fields_.insert(u"shelfLocation"_s, shelf->input());
    rx_ = new KvCheckLabel(u"يُباع بوصفة طبية حصرًا"_s);
    rx_->setValue(model_->rxOnly);
    auto *image = new QWidget;
    auto *ih = new QHBoxLayout(image);
    ih->setContentsMargins(0, 0, 0, 0);
    auto *imageInput = textField(u"imageUrl"_s, u"https://..."_s);
    ih->addWidget(imageInput, 1);
    preview_ = new DrugImage(image);
    preview_->setBoxSize(QSizeF(64, 64));
    preview_->setImageUrl(js::jsTrim(imageInput->text()));
    ih->addWidget(preview_);
    // textChanged and not textEdited: it also fires when refreshLink() puts a new address in, so
    // the picture follows changes made by code.
    connect(imageInput, &QLineEdit::textChanged, this,
            [this](const QString &t) { preview_->setImageUrl(js::jsTrim(t)); });
    auto *storage = card(u"📦 المخزون والصورة"_s,
                         {{field(u"رف التخزين"_s, shelf), false},
                          {field(u" "_s, rx_), false},
                          {field(u"الحد الأدنى (إعادة الطلب)"_s, textField(u"reorderLevel"_s)), false},
                          {field(u"الحد الأعلى (المخزون المستهدف)"_s, textField(u"maxLevel"_s), u"لاقتراح الطلبية الآلي"_s),
                           false},
                          {field(u"رابط صورة الصنف"_s, image), true}});
    grid->addWidget(identity, 0, 0);
    grid->addWidget(composition, 0, 1);
    grid->addWidget(prices, 1, 0);
    grid->addWidget(storage, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return pane;
}

QWidget *StockCardForm::buildAtcBox()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    atcSearch_ = new KvInput;
    atcSearch_->setHint(u"ابحث بالاسم أو الكود..."_s);
    atcAnchor_ = debouncedSuggest(this, atcSearch_, box, atcDebounce_);
    v->addWidget(atcAnchor_);
    chips_ = new QWidget(box);
    new QHBoxLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(chips_);
    rebuildChips();
    return box;
}

// Redraws the ingredient chips from the model. takeAt() hands over the layout item but not its
// widget, so both are deleted; deleting the item alone would leave the old chip on screen.
void StockCardForm::rebuildChips()
{
    QLayout *layout = chips_->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (model_->ingredients.isEmpty()) {
        layout->addWidget(cardLabel(u"لا توجد مواد فعالة مضافة"_s, chips_, 11.5, QColor(0x99, 0x99, 0x99)));
        return;
    }
    for (qsizetype i = 0; i < model_->ingredients.size(); ++i) {
        // The first ingredient is the primary one and gets the darker colour. Removing it moves
        // the next to index 0, and the rebuild then draws that one dark.
        const bool primary = i == 0;
        // The captured index stays right because each change rebuilds all chips. With three chips,
        // removing index 1 makes the old index 2 the new 1, and its new button carries that
        // number.
        auto *chip = new KvButton(StockCardModel::chipText(model_->ingredients.at(i).toMap()) + u" ✕"_s, [this, i] {
            collect();
            model_->removeIngredient(i);
            rebuildChips();
        }, chips_);
        chip->setSmall(true);
        chip->setBackground(primary ? QColor(0x1F, 0x5F, 0xA3) : QColor(0x90, 0xCA, 0xF9));
        layout->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(layout)->addStretch();
}

// Makes one row for each extra barcode, in model order, and an add button below them.
// barcodeInputs_ holds the inputs in the same order, and collect() relies on that to match input i
// with barcode i.
void StockCardForm::rebuildBarcodeRows()
{
    while (QLayoutItem *item = barcodeRowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    barcodeInputs_.clear();
    for (qsizetype i = 0; i < model_->extraBarcodes.size(); ++i) {
        auto *row = new QWidget(barcodeRows_);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *input = new KvInput(row);
        input->setHint(u"باركود إضافي"_s);
        input->setText(model_->extraBarcodes.at(i));
        barcodeInputs_.append(input);
        h->addWidget(input, 1);
        auto *remove = new KvButton(u"✕"_s, [this, i] {
            // Collecting comes before the removal, while inputs and barcodes still line up. With
            // rows A, B and C and the first removed, the reverse order would leave A and B instead
            // of B and C.
            collect();
            model_->extraBarcodes.removeAt(i);
            rebuildBarcodeRows();
        }, row);
        remove->setColor(KvBtnColor::ghost);
        remove->setSmall(true);
        h->addWidget(remove);
        barcodeRowsLayout_->addWidget(row);
    }
    auto *add = new KvButton(u"+ إضافة باركود آخر"_s, [this] {
        collect();
        model_->extraBarcodes.append(QString());
        rebuildBarcodeRows();
    }, barcodeRows_);
    add->setColor(KvBtnColor::ghost);
    add->setSmall(true);
    auto *holder = new QWidget(barcodeRows_);
    auto *hh = new QHBoxLayout(holder);
    hh->setContentsMargins(0, 0, 0, 0);
    add->setParent(holder);
    hh->addWidget(add);
    hh->addStretch();
    barcodeRowsLayout_->addWidget(holder);
}

// Builds the request side: a catalogue search on top, room for a found drug under it, and the form
// sent to the administration. Its inputs go into requestFields_, apart from fields_, so a name
// typed for a request does not end up in the stock item.
QWidget *StockCardForm::buildDrugPane()
{
    auto *pane = new QWidget(this);
    auto *v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(10));
    auto *search = new QWidget;
    auto *sv = new QVBoxLayout(search);
    sv->setContentsMargins(0, 0, 0, 0);
    drugSearch_ = new KvInput;
    drugSearch_->setHint(u"اسم الدواء أو الباركود..."_s);
    drugAnchor_ = debouncedSuggest(this, drugSearch_, search, drugDebounce_);
    sv->addWidget(drugAnchor_);
    // The search text is in neither field map, so collect() would not save it; it is stored with
    // each keystroke.
    connect(drugSearch_, &QLineEdit::textEdited, this, [this](const QString &text) { model_->drugQuery = text; });
    foundCard_ = new QWidget(search);
    foundLayout_ = new QVBoxLayout(foundCard_);
    foundLayout_->setContentsMargins(0, 0, 0, 0);
    sv->addWidget(foundCard_);
    v->addWidget(card(u"🔎 ١. ابحث أولًا في شجرة المواد — قد يكون الدواء موجودًا"_s, {{search, true}}));

    auto requestField = [this](const QString &key, const QString &hint = {}) {
        auto *input = new KvInput;
        input->setText(model_->request.value(key));
        if (!hint.isEmpty())
            input->setHint(hint);
        requestFields_.insert(key, input);
        return input;
    };
    requestCard_ = card(
        u"📨 ٢. غير موجود؟ أرسل طلب إضافة دواء جديد للإدارة"_s,
        {{field(u"الاسم التجاري"_s, requestField(u"name"_s, u"مثال: بنادول 500 ملغ 24 مضغوطة"_s), {}, true), false},
         {field(u"الاسم العلمي"_s, requestField(u"generic_name"_s, u"مثال: Paracetamol"_s)), false},
         {field(u"الباركود"_s, requestField(u"barcode"_s)), false},
         {field(u"الشركة المصنّعة"_s, requestField(u"manufacturer"_s)), false},
         {field(u"التركيز"_s, requestField(u"strength"_s, u"مثال: 500 مجم"_s)), false},
         {field(u"الشكل الصيدلاني"_s, requestField(u"form"_s, u"مثال: أقراص"_s)), false},
         {field(u"رابط صورة العبوة"_s, requestField(u"image_url"_s, u"https://..."_s)), true},
         {field(u"ملاحظة للإدارة"_s, requestField(u"note"_s, u"مثال: متوفر لدى مستودع … بسعر … / دواء جديد في السوق"_s)),
          true}});
    v->addWidget(requestCard_);
    auto *note = cardLabel(
        u"ℹ️ لا يُضاف أي صنف لمخزونك الآن. بعد موافقة الإدارة يظهر الدواء في شجرة المواد بسعره المرجعي، وتتابع حالة طلبك من \"طلباتي\" في صفحة شجرة المواد."_s,
        pane, 11.5, QColor(0x45, 0x5A, 0x64));
    note->setStyleSheet(u"background:#ECEFF1;padding:6px;"_s);
    v->addWidget(note);
    return pane;
}

// Copies the text of both field maps, the extra barcodes and the prescription box into the model.
// Call it before a model change that is followed by a refresh or rebuild, since those overwrite
// the widgets from the model.
void StockCardForm::collect()
{
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
        model_->fields.insert(it.key(), it.value()->text());
    for (auto it = requestFields_.cbegin(); it != requestFields_.cend(); ++it)
        model_->request.insert(it.key(), it.value()->text());
    for (qsizetype i = 0; i < barcodeInputs_.size() && i < model_->extraBarcodes.size(); ++i)
        model_->extraBarcodes[i] = barcodeInputs_.at(i)->text();
    if (rx_)
        model_->rxOnly = rx_->value();
}

// Shows the pane for the current mode and drops the link and ATC suggestion lists, whose fields
// may now be hidden. The button text also depends on sending_, so submit() calls this when a send
// starts and ends.
void StockCardForm::refreshMode()
{
    const bool drug = model_->drugMode;
    drugBox_->setValue(drug);
    itemPane_->setVisible(!drug);
    drugPane_->setVisible(drug);
    linkAnchor_->clearItems();
    atcAnchor_->clearItems();
    // Setting equal text would still move the cursor to the end, so only differing fields are
    // written.
    for (auto it = requestFields_.cbegin(); it != requestFields_.cend(); ++it)
        if (it.value()->text() != model_->request.value(it.key()))
            it.value()->setText(model_->request.value(it.key()));
    if (drug && drugSearch_->text().isEmpty() && !model_->drugQuery.isEmpty())
        drugSearch_->setText(model_->drugQuery);
    save_->setText(drug ? (sending_ ? u"⏳ جارٍ الإرسال…"_s : u"📨 إرسال الطلب للإدارة"_s) : u"💾 حفظ"_s);
    refreshFound();
}

// A link exists when linkedId is neither null nor undefined; both mean the item is unlinked. The
// fields are then copied from the model, which is how values filled in by a link or a barcode
// answer reach the screen.
void StockCardForm::refreshLink()
{
    const bool linked = !model_->linkedId.isNull() && !model_->linkedId.isUndefined();
    linkAnchor_->setVisible(!linked);
    linkedBox_->setVisible(linked);
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
        if (it.value()->text() != model_->fields.value(it.key()))
            it.value()->setText(model_->fields.value(it.key()));
}

// Rebuilds the box for the found drug from model_->found, or leaves it empty when there is none.
// Nothing watches found, so whoever changes it has to call this.
void StockCardForm::refreshFound()
{
    while (QLayoutItem *item = foundLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    requestCard_->setEnabled(true);
    if (!model_->found)
        return;
    const js::Record m = *model_->found;
    const acc::CatalogueMaterialView material(m);
    auto *box = new QWidget(foundCard_);
    box->setStyleSheet(u"background:#E8F5E9;"_s);
    auto *h = new QHBoxLayout(box);
    auto *picture = new DrugImage(box);
    picture->setBoxSize(QSizeF(56, 56));
    picture->setImageUrl(material.givenImageUrl());
    h->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->addWidget(cardLabel(u"✅ "_s + material.name(), box, 13, QColor(0x1B, 0x5E, 0x20), true));
    // Parts without text are skipped with their separators. Maker A, strength 500 mg, form tablet
    // and barcodes 1, 2 and 3 give "A — 500 mg · tablet — 1، 2": strength and form count as one
    // part, and two barcodes at most are shown.
    QStringList parts;
    if (const QString manufacturer = material.givenManufacturer(); !manufacturer.isEmpty())
        parts << manufacturer;
    QStringList sf;
    for (const QString &text : {material.givenStrength(), material.givenForm()})
        if (!text.isEmpty())
            sf << text;
    if (!sf.isEmpty())
        parts << sf.join(u" · "_s);
    const QStringList codes = acc::materialBarcodes(m).mid(0, 2);
    if (!codes.isEmpty())
        parts << codes.join(u"، "_s);
    if (!parts.isEmpty())
        texts->addWidget(cardLabel(parts.join(u" — "_s), box, 11.5, QColor(0x55, 0x55, 0x55)));
    if (const std::optional<js::Value> price = material.salePrice())
        texts->addWidget(cardLabel(u"سعر العموم: "_s + js::fmt(*price), box, 12));
    h->addLayout(texts, 1);
    auto *side = new QVBoxLayout;
    // When another stock item already has this link, its name takes the place of the add button,
    // so the same drug is not added twice from here.
    if (const auto other = model_->otherItemLinkedTo(m)) {
        side->addWidget(cardLabel(u"موجود في أصنافك: "_s + acc::StockItemView(*other).name(), box, 12,
                                  QColor(0x2E, 0x7D, 0x32), true));
    } else {
        auto *add = new KvButton(u"➕ إضافة إلى أصنافي"_s, [this] {
            collect();
            const auto done = model_->addFound();
            if (!done) {
                kvToast(this, done.msg(), ToastKind::error);
                return;
            }
            kvToast(dialog_ ? dialog_->parentWidget() : this, done.value(), ToastKind::ok);
            finishSave();
        }, box);
        add->setColor(KvBtnColor::green);
        add->setObjectName(u"addFound"_s);
        side->addWidget(add);
    }
    auto *notThis = new KvButton(u"ليس هذا"_s, [this] {
        model_->found.reset();
        refreshFound();
    }, box);
    notThis->setColor(KvBtnColor::ghost);
    notThis->setSmall(true);
    side->addWidget(notThis);
    h->addLayout(side);
    foundLayout_->addWidget(box);
    // The request stays usable, drawn faded while a drug is found.
    requestCard_->setStyleSheet(u"#cardBox{border:1px solid #CFD8DC;background:#F5F5F5;}"_s);
}

// Shows the answer of a link search unless a newer one has begun; a late answer would otherwise
// replace the list for the present text. An empty answer still gets a row that says so, without a
// tap handler.
void StockCardForm::applyLinkResults(int number, const js::List &results)
{
    if (!model_->isLatest(Kind::Link, number))
        return;
    QList<QWidget *> rows;
    if (results.isEmpty()) {
        auto *none = new KvSuggestItem(u"لا توجد نتائج"_s);
        none->setTextColor(QColor(0x99, 0x99, 0x99));
        rows << none;
    }
    for (const js::Value &v : results) {
        const js::Record m = v.toMap();
        auto *row = new KvSuggestItem(materialRowText(m));
        row->setOnTap([this, m] {
            linkSearch_->clear();
            linkAnchor_->clearItems();
            // Typed text goes into the model first, as refreshLink() below writes the model's
            // fields over the inputs.
            collect();
            const bool linked = model_->linkMaterial(m);
            refreshLink();
            refreshMode();
            if (linked)
                kvToast(this, u"تم ربط هذا الصنف بشجرة المواد: "_s + acc::CatalogueMaterialView(m).name(), ToastKind::ok);
        });
        rows << row;
    }
    linkAnchor_->setItems(rows);
}

// A number of zero or more belongs to a search and must be the latest. The model then sorts the
// results: no value closes the list, an empty list shows the hint to send a request, and drugs
// become rows. refreshFound() runs at the end on both paths, since the model or the caller may
// have set found.
void StockCardForm::applyDrugResults(int number, const QString &query, const js::List &results)
{
    if (number >= 0) {
        if (!model_->isLatest(Kind::Drug, number))
            return;
        const std::optional<js::List> drugs = model_->takeDrugResults(results, query);
        if (!drugs) {
            drugAnchor_->clearItems();
        } else {
            QList<QWidget *> rows;
            if (drugs->isEmpty()) {
                auto *none = new KvSuggestItem(u"لا يوجد دواء مطابق في الشجرة — أرسل طلب إضافة أدناه"_s);
                none->setTextColor(QColor(0x99, 0x99, 0x99));
                rows << none;
            }
            for (const js::Value &v : *drugs) {
                const js::Record m = v.toMap();
                auto *row = new KvSuggestItem(materialRowText(m));
                row->setOnTap([this, m] {
                    model_->found = m;
                    drugAnchor_->clearItems();
                    refreshFound();
                });
                rows << row;
            }
            drugAnchor_->setItems(rows);
        }
    }
    refreshFound();
}

void StockCardForm::applyAtcResults(int number, const js::List &results)
{
    if (!model_->isLatest(Kind::Atc, number))
        return;
    QList<QWidget *> rows;
    for (const js::Value &v : results) {
        const acc::AtcCodeHitView hit(v.toMap());
        const QString code = hit.code();
        const QString name = hit.name();
        auto *row = new KvSuggestItem(name + u" ("_s + code + u")"_s);
        row->setOnTap([this, code, name] {
            collect();
            model_->addIngredient(code, name);
            atcAnchor_->clearItems();
            atcSearch_->clear();
            rebuildChips();
        });
        rows << row;
    }
    atcAnchor_->setItems(rows);
}

// Used by the check at opening, after an edit and before a save. It collects first so the model
// judges the current text, not that of the time of the search. No toast from the model means
// nothing was applied, and the screen is left alone.
void StockCardForm::applyBarcodeCheck(int number, const QString &barcode, const js::List &results)
{
    collect();
    const std::optional<QString> toast = model_->applyBarcodeAnswer(number, results, barcode);
    if (!toast)
        return;
    refreshLink();
    refreshMode();
    kvToast(this, *toast, ToastKind::ok);
}

// With a barcode, this starts a catalogue search: after an edit it just looks for a match, on save
// it goes on to submit(). Without one there is nothing to look up, so a save is submitted at once
// and an edit does nothing.
void StockCardForm::startBarcodeCheck(bool forSave)
{
    collect();
    const QString barcode = js::jsTrim(model_->fields.value(QString(acc::StockItemView::kBarcode)));
    if (barcode.isEmpty()) {
        if (forSave)
            submit();
        return;
    }
    if (!forSave) {
        async::detach(searchCatalogue(QPointer<StockCardForm>(this), int(Kind::Barcode),
                                      model_->beginSearch(Kind::Barcode), barcode, 5));
        return;
    }
    // A second press while the check runs stores nothing twice.
    if (saving_)
        return;
    saving_ = true;
    async::detach(saveAfterCheck(QPointer<StockCardForm>(this), model_->beginSearch(Kind::Barcode), barcode));
}

// Final step for both modes. It clears saving_ on either path before it can return, so a refused
// save or request leaves the button working.
void StockCardForm::submit()
{
    collect();
    if (model_->drugMode) {
        saving_ = false;
        if (sending_)
            return;
        // Checked before sending_ is set, so a refused request does not leave the button showing
        // that it is sending.
        if (const auto refusal = model_->requestRefusal()) {
            kvToast(this, *refusal, ToastKind::error);
            return;
        }
        sending_ = true;
        refreshMode();
        // The lambda captures nothing. Its closure is gone once this statement ends while the
        // coroutine goes on, so captures would dangle; parameters are copied into the coroutine
        // frame.
        async::detach([](QPointer<StockCardForm> form, QPointer<KvDialogOverlay> dialog, js::Record body,
                         QString barcode) -> QCoro::Task<> {
            co_await sendRequest(form, dialog, body, barcode);
            if (form) {
                form->sending_ = false;
                form->refreshMode();
            }
        }(QPointer<StockCardForm>(this), dialog_, model_->requestBody(), js::jsTrim(model_->request.value(QString(acc::CatalogueMaterialView::kBarcode)))));
        return;
    }
    saving_ = false;
    const auto done = model_->save();
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    kvToast(dialog_ ? dialog_->parentWidget() : this, done.value(), ToastKind::ok);
    finishSave();
}

void StockCardForm::finishSave()
{
    // Closing the dialog may delete this form, so the callback is copied first and no member is
    // read after closeWith(). onChanged runs last, when the dialog has already been told to close.
    auto onChanged = onChanged_;
    if (dialog_)
        dialog_->closeWith(true);
    if (onChanged)
        onChanged();
}

} // namespace vamlor::ui
