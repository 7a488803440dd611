/*
 * Builds the catalogue page over one CatalogueBrowser: the information panel, the material list,
 * the request form and the user's own requests in a column, with the category tree beside it. The
 * model's signals drive the redraws: a new selection retitles and reloads the list, and a request
 * change redraws the form, its suggestions and chips, and the requests grid. User actions write
 * into the model or start detached coroutines for dialogs, saving and editing. Row callbacks and
 * dialog code hold QPointers, as the page may be gone when they run.
 */
#include "ui/screens/catalogue/materials_screen.h"

#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_request_view.h"
#include "acc/views/stock_item_view.h"
#include "core/api/api_exception.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/catalogue/catalogue_browser.h"
#include "models/catalogue/catalogue_material.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/stock/issue_report.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/catalogue/button_literal.h"
#include "ui/screens/catalogue/category_tree_panel.h"
#include "ui/screens/catalogue/material_info_panel.h"
#include "ui/screens/stock/stock_dialogs.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::CatalogueBrowser;
using models::CatalogueMaterial;
using models::kvColumn;
using models::ToastKind;

// Hook through which the page opens a stock card, called with the parent widget, the account's pid
// and the item's id. It is static, so one assignment serves every instance. While it is empty,
// editInMyItems still creates the stock item but opens no card.
std::function<QCoro::Task<>(QWidget *, js::Value, js::Value)> MaterialsScreen::openStockCard;

namespace {

// The name of a list row: a link that opens the material in the panel, by
// mouse or by Enter.
class NameLink : public QPushButton
{
public:
    NameLink(const QString &name, const QString &second, QWidget *parent) : QPushButton(parent)
    {
        // The second line is added only when there is one, so a material without it gives a
        // one-line button and no blank line. buttonLiteral gets the joined text, both lines at
        // once.
        setText(buttonLiteral(second.isEmpty() ? name : name + u'\n' + second));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("عرض معلومات الصنف"));
        setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:right;font-weight:bold;color:#1A237E;}"
                                     "QPushButton:hover,QPushButton:focus{text-decoration:underline;}"));
    }
};

// The button is returned without a parent; the caller's layout gives it one, and with that an
// owner.
KvButton *ghost(const QString &label)
{
    auto *b = new KvButton(label);
    b->setColor(KvBtnColor::ghost);
    b->setSmall(true);
    return b;
}

// An already finished task with an empty page, for the list loader to return when the model is
// gone.
QCoro::Task<models::ListPage> noPage()
{
    co_return models::ListPage();
}

} // namespace

// Uses the live backend; the other constructor accepts any backend, so the page can also run on a
// substitute.
MaterialsScreen::MaterialsScreen(QWidget *parent) : MaterialsScreen(models::CatalogueBackend::live(), parent)
{
}

// The order matters: build() reads model_ and list_, so both are created first, and the toast
// signal is connected before loadTree starts so that a message from the loading is not lost. The
// loading is detached and the constructor does not wait for it.
MaterialsScreen::MaterialsScreen(models::CatalogueBackend backend, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("materialsScreen"));
    model_ = new CatalogueBrowser(std::move(backend), this);
    list_ = new models::KvListToolbarController(this);
    connect(model_, &CatalogueBrowser::toast, this,
            [this](const QString &text, ToastKind kind) { kvToast(this, text, kind); });
    build();
    async::detach(model_->loadTree());
}

MaterialsScreen::~MaterialsScreen() = default;

// The factor is 0.65 with a floor of px(240). At a scale of 1 a window 1000 high gives a tree of
// 650, while one 300 high would give 195 and is raised to 240. The height is taken from the
// window, since this page's own height depends on its content.
void MaterialsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tree stands at two thirds of the window's height; its rows scroll.
    if (QWidget *w = window())
        tree_->setFixedHeight(std::max(px(240), int(w->height() * 0.65)));
}

// Called once, from the constructor. The section builders set the member widgets that the refresh
// methods use, so the two refresh calls must stay at the end.
void MaterialsScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new KvWorkspace;
    outer->addWidget(workspace);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(8));

    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(6));
    info_ = new MaterialInfoPanel(model_);
    column->addWidget(new KvSection(info_, QStringLiteral("🪪 معلومات الصنف")));
    column->addWidget(buildListSection());
    column->addWidget(buildRequestSection());
    column->addWidget(buildMyRequestsSection());
    column->addStretch(1);
    // Top alignment keeps the column at its own height; otherwise it would be stretched to the
    // height of the row it shares with the tree.
    row->addWidget(main, 1, Qt::AlignTop);

    tree_ = new CategoryTreePanel(model_);
    tree_->setFixedWidth(px(300));
    tree_->setMinimumHeight(px(240));
    row->addWidget(tree_, 0, Qt::AlignTop);
    workspace->setBody(body);

    // The title changes at once, but the reload is queued, so whatever caused the change finishes
    // before the rows are replaced. The page is the context of the queued call, so the call is
    // dropped if the page is destroyed first.
    connect(model_, &CatalogueBrowser::selectionChanged, this, [this] {
        refreshSelection();
        // Back to page 1 with the search kept, once the current event is done.
        QMetaObject::invokeMethod(this, [this] { list_->reset(true); }, Qt::QueuedConnection);
    });
    connect(model_, &CatalogueBrowser::requestChanged, this, &MaterialsScreen::refreshRequest);
    // The signals report only later changes, so the first state is drawn by hand. Without this the
    // list section would keep the empty title it is built with.
    refreshSelection();
    refreshRequest();
}

QWidget *MaterialsScreen::buildListSection()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    listSearch_ = new KvInput;
    listSearch_->setHint(QStringLiteral("🔍 بحث بالاسم أو الشركة أو الباركود أو المادة الفعالة..."));
    listSearch_->setFixedWidth(px(380));
    h->addWidget(listSearch_);
    addMaterial_ = new KvButton(QStringLiteral("➕ إضافة مادة"));
    addMaterial_->setColor(KvBtnColor::green);
    addMaterial_->setSmall(true);
    addMaterial_->setOnPressed([this] { async::detach(openMaterialForm()); });
    h->addWidget(addMaterial_);
    h->addStretch(1);

    // The view draws and the controller holds the list's state; code elsewhere, such as the save
    // flow, reloads the list through the controller alone.
    listView_ = new KvListToolbar(list_);
    list_->setEmptyText(QStringLiteral("لا توجد مواد لعرضها"));
    list_->setLoadingText(QStringLiteral("جارٍ التحميل..."));
    list_->setErrorPrefix(QStringLiteral("خطأ: "));
    // Must be one of the page sizes offered further down, so that the choice shown matches the
    // number of rows loaded.
    list_->setDefaultPerPage(10);
    QPointer<CatalogueBrowser> model = model_;
    // A plain function that returns a task, not a coroutine. A coroutine lambda would read its
    // capture from the lambda object after each wait, when that object may be gone. Here the
    // pointer is used only before the function returns.
    list_->setLoader([model](js::Record params) -> QCoro::Task<models::ListPage> {
        if (!model)
            return noPage();
        return model->fetchPage(std::move(params));
    });
    listView_->setToolbar(bar);
    listView_->setSearchController(listSearch_);
    listView_->setPerPageOptions({10, 20, 50, 100});
    // The row builder below must deliver its cells in this order and number: the name, seven
    // texts, the type and the actions, ten in all.
    listView_->setColumns(
        {kvColumn(QStringLiteral("الاسم")), kvColumn(QStringLiteral("الباركود"), 110, true),
         kvColumn(QStringLiteral("الشركة المصنّعة"), 130, false),
         kvColumn(QStringLiteral("التركيز"), 90, false),
         kvColumn(QStringLiteral("الشكل الصيدلاني"), 110, false),
         kvColumn(QStringLiteral("المادة الفعالة"), 150, false),
         kvColumn(QStringLiteral("سعر النت"), 90, true), kvColumn(QStringLiteral("سعر العموم"), 90, true),
         kvColumn(QStringLiteral("النوع"), 90, false), kvColumn(QStringLiteral("إجراءات"), 200, false)});
    QPointer<MaterialsScreen> self = this;
    listView_->setRowBuilder([self](const js::Value &item) {
        // The record is copied because the cell factories and click handlers capture it and may
        // run after the builder's item is gone.
        const js::Record m = item.toMap();
        const QStringList texts = CatalogueMaterial::rowTexts(m);
        const QString id = js::jsStr(acc::CatalogueMaterialView(m).idValue());
        KvGridRow row;
        // The prefix before the id gives the name, type and actions cells of one row different
        // keys, and the id separates the rows from each other.
        row << KvGridCell::widget(QStringLiteral("name:") + id, [self, m](QWidget *parent) {
            auto *w = new QWidget(parent);
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(8));
            const QString address = CatalogueMaterial::pictureAddress(m);
            // Without a picture no thumbnail is added, so the name uses the full width of the
            // cell.
            if (!address.isEmpty()) {
                auto *thumb = new DrugImage;
                thumb->setBoxSize(QSizeF(30, 30));
                thumb->setFixedSize(px(30), px(30));
                thumb->setErrorWidget(new QWidget);
                thumb->setImageUrl(address);
                h->addWidget(thumb);
            }
            auto *link = new NameLink(CatalogueMaterial::nameText(m), CatalogueMaterial::secondLine(m), w);
            // The handler is tied to the cell widget and ends with it. The page is checked as
            // well, because it is reached through a pointer of its own.
            QObject::connect(link, &QPushButton::clicked, w, [self, m] {
                if (self)
                    self->model()->showItem(m);
            });
            h->addWidget(link, 1);
            return w;
        });
        // Text 0 is skipped because the name cell replaces it; texts 1 to 7 fill the columns from
        // barcode to sale price. rowTexts must therefore return at least eight entries, as at()
        // does not accept an index beyond the end.
        for (int i = 1; i < 8; ++i)
            row << KvGridCell(texts.at(i));
        const bool drug = CatalogueMaterial::isDrug(m);
        row << KvGridCell::widget(QStringLiteral("type:") + id, [drug](QWidget *parent) {
            auto *b = KvBadge::of(drug ? QStringLiteral("دواء") : QStringLiteral("غير دواء"),
                                  drug ? KvBadgeKind::blue : KvBadgeKind::green, parent);
            return b;
        });
        row << KvGridCell::widget(QStringLiteral("actions:") + id, [self, m, drug, id](QWidget *parent) {
            auto *w = new QWidget(parent);
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(4));
            const QString name = CatalogueMaterial::nameText(m);
            // A drug can only be reported or compared with its alternatives; other materials can
            // be edited, and then only as the pharmacy's own stock item.
            if (drug) {
                auto *alts = ghost(QStringLiteral("🔄 بدائل"));
                // Id and name are captured by value and passed by value, so the detached coroutine
                // has its own copies even if a reload removes this row while it waits.
                alts->setOnPressed([self, id, name] {
                    if (self)
                        async::detach(self->showAlternativesModal(id, name));
                });
                auto *report = ghost(QStringLiteral("🚩 إبلاغ"));
                report->setTooltipText(
                    QStringLiteral("صنف دوائي — لا يمكن تعديله من الصيدلية، أبلغ الإدارة بخطأ في معلوماته"));
                report->setOnPressed([self, m] {
                    if (self)
                        async::detach(self->reportIssue(m));
                });
                h->addWidget(alts);
                h->addWidget(report);
            } else {
                auto *edit = ghost(QStringLiteral("✎ تعديل"));
                edit->setTooltipText(QStringLiteral(
                    "تعديل الصنف في أصناف صيدليتك فقط — لا يتغيّر في شجرة المواد ولا لدى الصيدليات الأخرى"));
                edit->setOnPressed([self, m] {
                    if (self)
                        async::detach(self->editInMyItems(m));
                });
                h->addWidget(edit);
            }
            h->addStretch(1);
            return w;
        });
        return row;
    });
    v->addWidget(new KvTableWrap(listView_));
    // The title stays empty here because it depends on the selection; refreshSelection sets it.
    listSection_ = new KvSection(box, QString());
    return listSection_;
}

QWidget *MaterialsScreen::buildRequestSection()
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    auto *fields = new QWidget;
    auto *flow = new KvFlowLayout(fields);
    flow->setItemSpacing(px(6));
    flow->setLineSpacing(px(6));
    // The width must hold the hint, the padding on both sides and two more pixels. At a scale of
    // 1, a wish of 220 with a hint 230 wide gives 230 + 12 + 2 = 244, so 244 is used; a hint 100
    // wide needs only 114 and leaves 220.
    const auto field = [&](double width, const QString &hint) {
        auto *in = new KvInput;
        in->setHint(hint);
        // Never narrower than its hint, which the input cuts at its edges.
        in->setFixedWidth(std::max(px(width), QFontMetrics(in->font()).horizontalAdvance(hint) + 2 * px(6) + 2));
        flow->addWidget(in);
        return in;
    };
    reqName_ = field(220, QStringLiteral("اسم الدواء المطلوب..."));
    reqGeneric_ = field(180, QStringLiteral("المادة العلمية (اسم حر، اختياري)"));
    reqBarcode_ = field(150, QStringLiteral("الباركود (اختياري)"));
    reqImage_ = field(220, QStringLiteral("رابط صورة الدواء (اختياري)"));
    v->addWidget(fields);
    // textEdited fires for typing and not for setText. These four handlers write straight into the
    // model's request and emit nothing, so typing does not redraw the section.
    connect(reqName_, &QLineEdit::textEdited, this, [this](const QString &t) { model_->request.name = t; });
    connect(reqGeneric_, &QLineEdit::textEdited, this, [this](const QString &t) { model_->request.genericName = t; });
    connect(reqBarcode_, &QLineEdit::textEdited, this, [this](const QString &t) { model_->request.barcode = t; });
    connect(reqImage_, &QLineEdit::textEdited, this, [this](const QString &t) { model_->request.imageUrl = t; });

    auto *atcBox = new QWidget;
    atcBox->setMaximumWidth(px(340));
    auto *av = new QVBoxLayout(atcBox);
    av->setContentsMargins(0, 0, 0, 0);
    av->addWidget(new KvPlainLabel(QStringLiteral("المادة الفعالة (ATC) — يمكن إضافة أكثر من واحدة"),
                                   QStringLiteral("font-weight:bold;")));
    reqAtc_ = new KvInput;
    reqAtc_->setHint(QStringLiteral("ابحث بالاسم أو الكود..."));
    reqAnchor_ = new KvSuggestAnchor(reqAtc_);
    av->addWidget(reqAnchor_);
    chipsBox_ = new QWidget;
    chips_ = new KvFlowLayout(chipsBox_);
    chips_->setItemSpacing(px(4));
    chips_->setLineSpacing(px(4));
    av->addWidget(chipsBox_);
    v->addWidget(atcBox);
    // The search text goes through the model and not into the request: it only finds suggestions,
    // and a substance joins the request when one is picked.
    connect(reqAtc_, &QLineEdit::textEdited, this, [this](const QString &t) { model_->editRequestAtc(t); });
    connect(reqAnchor_, &KvSuggestAnchor::dismissed, this, [this] { model_->clearRequestAtc(); });

    reqSend_ = new KvButton(QStringLiteral("📨 إرسال الطلب للإدارة"));
    reqSend_->setColor(KvBtnColor::red);
    reqSend_->setSmall(true);
    // A second press during sending is held off by refreshRequest, which disables the button while
    // the model reports a request in progress.
    reqSend_->setOnPressed([this] { async::detach(model_->submitRequest()); });
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(reqSend_);
    sendRow->addStretch(1);
    v->addLayout(sendRow);

    requestSection_ = new KvCollapsibleSection(body, QStringLiteral("📨 لم تجد دواءً؟ أرسل طلب إضافة"));
    requestSection_->setHeaderColor(QColor(0xFFC62828));
    return requestSection_;
}

QWidget *MaterialsScreen::buildMyRequestsSection()
{
    myRequests_ = new KvGrid;
    myRequests_->setColumns({kvColumn(QStringLiteral("الاسم")),
                             kvColumn(QStringLiteral("التاريخ"), 110, true),
                             kvColumn(QStringLiteral("الحالة"), 100, false)});
    myRequestsSection_ = new KvCollapsibleSection(new KvTableWrap(myRequests_), QStringLiteral("📋 طلباتي لإضافة أدوية"));
    myRequestsSection_->setHeaderColor(QColor(0xFF1565C0));
    // The user's requests are fetched on the first toggle and not with the page. Opening and
    // closing both count, and as long as the model does not report them as loaded, each further
    // toggle asks again.
    connect(myRequestsSection_, &KvCollapsibleSection::toggled, this, [this] {
        if (!model_->myRequestsLoaded())
            async::detach(model_->loadMyRequests());
    });
    return myRequestsSection_;
}

void MaterialsScreen::refreshSelection()
{
    listSection_->setTitle(model_->listTitle());
    addMaterial_->setVisible(model_->showsAddMaterial());
}

// Redraws everything that depends on the request: fields, send button, suggestions, chips and the
// user's own requests. One signal serves them all, so a change in one part also rebuilds the chips
// and grid rows of the others.
void MaterialsScreen::refreshRequest()
{
    const auto &r = model_->request;
    // Writes only when the texts differ, so a redraw during typing does not disturb the cursor,
    // while a value changed in the model still reaches its field.
    const auto sync = [](KvInput *in, const QString &text) {
        if (in->text() != text)
            in->setValue(text);
    };
    sync(reqName_, r.name);
    sync(reqGeneric_, r.genericName);
    sync(reqBarcode_, r.barcode);
    sync(reqImage_, r.imageUrl);
    reqSend_->setEnabled(!model_->isSubmittingRequest());

    // Suggestions.
    if (const auto &results = model_->requestAtcResults()) {
        // Results that are present but empty still go to the anchor as an empty list; only missing
        // results take the branch that clears it.
        QList<QWidget *> rows;
        QPointer<CatalogueBrowser> m = model_;
        QPointer<KvInput> field = reqAtc_;
        for (const js::Value &v : *results) {
            const js::Record item = v.toMap();
            auto *row = new KvSuggestItem(models::MaterialRequestForm::suggestionText(item));
            row->setFontSize(12);
            // The search field is not among the fields synced above, so it has to be emptied here.
            // Field and model are checked separately, as either can be gone by the time of the
            // tap.
            row->setOnTap([m, field, item] {
                if (field)
                    field->setValue(QString());
                if (m)
                    m->pickRequestAtc(item);
            });
            rows << row;
        }
        reqAnchor_->setItems(rows);
    } else {
        reqAnchor_->clearItems();
    }

    // Chips.
    while (QLayoutItem *item = chips_->takeAt(0)) {
        // Old chips go through deleteLater, and the item that held each one is freed separately,
        // because takeAt hands it over to the caller.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const js::List &ings = r.ingredients();
    if (ings.isEmpty())
        chips_->addWidget(
            new KvPlainLabel(QStringLiteral("لا توجد مواد فعالة مضافة"), QStringLiteral("color:#888888;")));
    for (int i = 0; i < ings.size(); ++i) {
        auto *chip = new QPushButton(buttonLiteral(models::MaterialRequestForm::chipText(ings.at(i).toMap()) + QStringLiteral("  ✕")));
        chip->setToolTip(QStringLiteral("إزالة"));
        // The first substance gets the dark fill and the others the pale one, so the order of the
        // list is visible. Removing the first one makes the next one dark at the following redraw.
        chip->setStyleSheet(i == 0 ? QStringLiteral("QPushButton{background:#0D47A1;color:white;border-radius:10px;padding:2px 10px;}")
                                   : QStringLiteral("QPushButton{background:#E3F2FD;color:#0D47A1;border-radius:10px;padding:2px 10px;}"));
        QPointer<CatalogueBrowser> m = model_;
        QPointer<MaterialsScreen> self = this;
        // The captured index fits only the chips of this redraw: after removing 0 from three, the
        // former 1 is at 0. Each removal must therefore be followed by a rebuild, which gives the
        // remaining chips new indexes.
        connect(chip, &QPushButton::clicked, this, [m, self, i] {
            if (!m)
                return;
            m->request.removeAt(i);
            // The request is changed directly, so the signal is emitted from here. It is queued
            // because its handler deletes all chips, including the one whose click is still
            // running.
            QMetaObject::invokeMethod(self, [m] { if (m) emit m->requestChanged(); }, Qt::QueuedConnection);
        });
        chips_->addWidget(chip);
    }

    // My requests.
    QList<KvGridRow> rows;
    // Until the requests are loaded there are no rows, and the grid shows the empty text supplied
    // by the model.
    if (const auto &mine = model_->myRequests()) {
        int n = 0;
        for (const js::Value &v : *mine) {
            const acc::MaterialRequestView req(v.toMap());
            const auto badge = models::MaterialRequestForm::statusBadge(req.status());
            // The form names the badge colour as text; a name other than the three listed here
            // falls back to grey.
            const KvBadgeKind kind = badge.kind == u"orange"  ? KvBadgeKind::orange
                                     : badge.kind == u"green" ? KvBadgeKind::green
                                     : badge.kind == u"red"   ? KvBadgeKind::red
                                                              : KvBadgeKind::gray;
            KvGridRow row;
            row << KvGridCell(req.name());
            row << KvGridCell(js::shortDate(req.createdAt()));
            const QString text = badge.text;
            // The running number keeps the cell keys apart when several requests have the same
            // status: two equal texts still get "badge:0" and "badge:1" before them.
            row << KvGridCell::widget(QStringLiteral("badge:") + QString::number(n++) + text,
                                      [text, kind](QWidget *parent) { return KvBadge::of(text, kind, parent); });
            rows << row;
        }
    }
    myRequests_->setEmptyText(model_->myRequestsEmptyText());
    myRequests_->setRows(rows);
}

// --- actions ------------------------------------------------------------------

QCoro::Task<> MaterialsScreen::showAlternativesModal(QString id, QString name)
{
    // Id and name are parameters by value and live in the coroutine, but the page does not, so it
    // is watched from before the wait.
    QPointer<MaterialsScreen> self(this);
    auto task = model_->alternativesFor(id);
    // If the page is gone, or no reply came, the action ends here without opening a dialog.
    const std::optional<js::Record> reply = co_await std::move(task);
    if (!self || !reply)
        co_return;
    const auto entries = models::AlternativesView::build(*reply);
    // The body keeps its own copy of the entries, so it does not depend on this coroutine's
    // locals.
    KvModalBody body = [entries](KvDialogOverlay *) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        for (const auto &e : entries) {
            using K = models::AlternativeEntry::Kind;
            if (e.kind == K::row) {
                // Same line format as in the information panel, but the barcodes are plain text
                // below the name, one per line, and not buttons that copy.
                QString line = e.name;
                if (!e.strength.isEmpty())
                    line += QStringLiteral(" (") + e.strength + u')';
                if (!e.manufacturer.isEmpty())
                    line += QStringLiteral(" — ") + e.manufacturer;
                auto *h = new QHBoxLayout;
                h->addWidget(new KvPlainLabel(
                                 line + (e.barcodes.isEmpty() ? QString() : u'\n' + e.barcodes.join(u'\n'))),
                             1);
                h->addWidget(new KvPlainLabel(e.price, QStringLiteral("color:#2E7D32;font-weight:600;")));
                v->addLayout(h);
            } else {
                v->addWidget(new KvPlainLabel(e.text, e.kind == K::heading
                                                          ? QStringLiteral("color:#C62828;font-weight:bold;")
                                                          : QStringLiteral("color:#777777;")));
            }
        }
        // The box scrolls inside limits, so a long list does not make the dialog taller than
        // px(430) plus its frame, and a short one still gets px(200).
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(box);
        scroll->setMaximumHeight(px(430));
        scroll->setMinimumHeight(px(200));
        return scroll;
    };
    auto modal = kvModalAny(this, body, QStringLiteral("بدائل: ") + name);
    co_await std::move(modal);
}

// The record is taken by value, so it stays valid for the whole report dialog even if the list is
// reloaded meanwhile.
QCoro::Task<> MaterialsScreen::reportIssue(js::Record material)
{
    co_await reportMaterialIssueFlow(this, acc::CatalogueMaterialView(material).idValue(), CatalogueMaterial::nameText(material),
                                     models::IssueReport::infoOfMaterial(material));
}

// Edits a pharmacy's own copy of the material: first the stock item is found or created, then its
// card is opened. The catalogue record itself is not written here. Used by the list's edit button
// and by the new material dialog when the material exists already.
QCoro::Task<> MaterialsScreen::editInMyItems(js::Record material)
{
    QPointer<MaterialsScreen> self(this);
    // Read once, so the stock item and the card opened for it belong to the same account.
    const js::Value pid = models::CurrentSession::currentAccPid();
    const acc::OpResult<acc::EnsuredStock> made =
        acc::refusingOnError([&] { return acc::ensureStockFromMaterial(pid, material); });
    // A refused creation ends the action with its message; made.value() below may be read only
    // after this check.
    if (!made) {
        kvToast(this, QStringLiteral("خطأ: ") + made.msg(), ToastKind::error);
        co_return;
    }
    const acc::EnsuredStock &ensured = made.value();
    // The message appears only when the item has just been added; an item that was there before
    // opens without it.
    if (ensured.created)
        kvToast(this, QStringLiteral("أُضيف الصنف إلى أصناف صيدليتك — عدّله هنا ويُحفظ لديك فقط"), ToastKind::ok);
    // Both conditions are needed: calling an empty std::function throws, and the card needs a
    // living page as its parent.
    if (openStockCard && self) {
        auto open = openStockCard(this, pid, acc::StockItemView(ensured.item).raw(acc::StockItemView::kId));
        co_await std::move(open);
    }
}

namespace {

// The save of the new material dialog, its button held down until the
// answer is in.
QCoro::Task<> saveMaterialFlow(QPointer<MaterialsScreen> screen, QPointer<KvDialogOverlay> dialog,
                               QPointer<KvButton> saveButton, models::NewMaterialForm form)
{
    // The page, the dialog and the button can each disappear during the save, so they come as
    // QPointers and are checked again after it. The form comes as a copy, so typing during the
    // save does not change what is being saved.
    if (!screen || !dialog)
        co_return;
    if (saveButton)
        saveButton->setEnabled(false);
    QPointer<KvDialogOverlay> dlg = dialog;
    // Lets the model ask a question in the middle of saving without knowing about widgets. Like
    // the list loader it returns a task without being a coroutine, so its capture is not needed
    // after the call. The question is placed over the dialog, or gets no parent if that is gone.
    std::function<QCoro::Task<bool>(QString)> confirm = [dlg](QString question) -> QCoro::Task<bool> {
        return kvConfirm(dlg ? static_cast<QWidget *>(dlg) : nullptr, std::move(question));
    };
    auto save = screen->model()->saveMaterial(form, confirm);
    const auto outcome = co_await std::move(save);
    // Comes before the early exit below, so the button is released whatever the outcome.
    if (saveButton)
        saveButton->setEnabled(true);
    // The user may have closed the dialog during the wait; a closed dialog must not be closed
    // again with another result.
    if (!screen || !dialog || dialog->isClosed())
        co_return;
    // Three outcomes: an existing material closes the dialog and is handed to openMaterialForm as
    // the result, keepOpen leaves the form as it is for another try, and the rest closes it
    // without a result.
    if (outcome.openExisting) {
        dialog->closeWith(std::any(*outcome.openExisting));
    } else if (!outcome.keepOpen) {
        // Saved, or queued to be saved: either way the form is done.
        dialog->closeWith(std::any());
        // Only a finished save reloads the list; for one that is merely queued the list is left as
        // it is.
        if (outcome.saved)
            screen->listController()->reset(true);
    }
}

} // namespace

QCoro::Task<> MaterialsScreen::openMaterialForm()
{
    QPointer<MaterialsScreen> self(this);
    // Shared by the field handlers, the preview and the save button, which run after the body
    // function has returned; the last holder frees it.
    auto form = std::make_shared<models::NewMaterialForm>();
    KvModalBody body = [self, form](KvDialogOverlay *dialog) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        // One helper serves eight text fields: the pointer to member says which one a field writes
        // to. The handler copies form and member, since it outlives this function. Only the two
        // prices turn the number filter on.
        const auto row = [&](const QString &label, QString models::NewMaterialForm::*member, const QString &hint,
                             bool numeric) {
            auto *in = new KvInput;
            in->setHint(hint);
            in->setNumberFilter(numeric);
            in->setObjectName(label);
            QObject::connect(in, &QLineEdit::textEdited, in, [form, member](const QString &t) { (*form).*member = t; });
            v->addWidget(new KvFormRow(label + u':', in));
            return in;
        };
        row(QStringLiteral("الاسم"), &models::NewMaterialForm::name, {}, false);
        row(QStringLiteral("الباركود"), &models::NewMaterialForm::barcode, {}, false);
        row(QStringLiteral("الشركة المصنّعة"), &models::NewMaterialForm::manufacturer, {}, false);
        row(QStringLiteral("التركيز"), &models::NewMaterialForm::strength, QStringLiteral("مثال: 500 مجم"), false);
        row(QStringLiteral("الشكل الصيدلاني"), &models::NewMaterialForm::form, QStringLiteral("مثال: أقراص"), false);
        row(QStringLiteral("سعر الشراء المرجعي"), &models::NewMaterialForm::cost, {}, true);
        row(QStringLiteral("سعر البيع المرجعي"), &models::NewMaterialForm::sale, {}, true);
        KvInput *image = row(QStringLiteral("رابط صورة الصنف"), &models::NewMaterialForm::imageUrl,
                             QStringLiteral("https://..."), false);
        auto *preview = new DrugImage;
        preview->setBoxSize(QSizeF(60, 60));
        preview->setFixedSize(px(60), px(60));
        preview->setErrorWidget(new QWidget);
        preview->setVisible(false);
        v->addWidget(preview, 0, Qt::AlignRight);
        // Connected after the field's own handler, and slots run in the order of connection. The
        // form therefore already holds the new text when the preview address is worked out; the
        // other order would show the picture of one keystroke before.
        QObject::connect(image, &QLineEdit::textEdited, preview, [form, preview] {
            const QString address = form->previewAddress();
            preview->setVisible(!address.isEmpty());
            preview->setImageUrl(address);
        });
        QPointer<KvDialogOverlay> dlg = dialog;
        // The footer's callback needs the save button, which exists only after kvModalFooter
        // returns. The shared holder is captured empty and filled afterwards.
        auto holder = std::make_shared<QPointer<KvButton>>();
        QWidget *footer = kvModalFooter(box, [self, dlg, form, holder] {
            // Holder and form are read at the moment of the press, so the flow gets the finished
            // button and a copy of what has been typed so far.
            async::detach(saveMaterialFlow(self, dlg, *holder, *form));
        });
        // The last button found in the footer is taken as the save button, so this depends on the
        // order in which the footer creates them. With no button found the holder stays null, and
        // the save flow then skips disabling it.
        const auto buttons = footer->findChildren<KvButton *>();
        if (!buttons.isEmpty())
            *holder = buttons.last();
        v->addWidget(footer);
        return box;
    };
    auto modal = kvModal<js::Record>(this, body, models::NewMaterialForm::title(), QColor(0xFF2E7D32));
    // Waits until the dialog closes. A record comes back only when the save flow closed it with an
    // existing material; a normal save or a cancel ends here.
    const std::optional<js::Record> existing = co_await std::move(modal);
    if (self && existing) {
        // Instead of creating a duplicate, the existing material is opened for editing as the
        // pharmacy's own item.
        auto edit = self->editInMyItems(*existing);
        co_await std::move(edit);
    }
}

} // namespace vamlor::ui
