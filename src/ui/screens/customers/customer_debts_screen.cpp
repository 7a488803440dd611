/*
 * Shows the customers who owe money as figure tiles above a searchable list, with a call and a
 * payment button in each row. Both parts read from one CustomerDebtsModel: the tiles through
 * figures(), the list through the page source given to controller_. While the model's figures are
 * not kept yet, the tiles get an empty set and the list's empty text is the loading one; the
 * figuresRead signal then leads to render(), which refreshes both. A finished payment takes the
 * same path.
 */
#include "ui/screens/customers/customer_debts_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/customer_view.h"
#include "core/async/detach.h"
#include "models/customers/customer_figures.h"
#include "core/js/js_values.h"
#include "models/kit/list_page.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/platform/url_launcher.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_widgets.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CustomerDebtsModel;
using models::KvColumn;
using models::ListPage;
using customers::smallButton;

// model_ is built from pid_ and not from the parameter, which has been moved from by then; this
// relies on pid_ being declared before model_ in the class.
CustomerDebtsScreen::CustomerDebtsScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(pid_)
{
    // The kept figures hear of every change before this page does.
    (void)models::CustomerFigures::instance();
    QVBoxLayout *column = customers::pageColumn(this);
    QWidget *body = column->parentWidget();
    tiles_ = new StatTilesView(body);
    column->addWidget(tiles_);

    auto *toolbar = new QWidget;
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    search_ = new KvInput(toolbar);
    search_->setHint(u"🔍 بحث باسم العميل أو الجوال..."_s);
    // Wide enough for its hint: the row around it would squeeze it to a stub.
    search_->setMinimumWidth(px(240));
    search_->setMaximumWidth(px(280));
    row->addWidget(search_);
    row->addStretch(1);
    row->addWidget(smallButton(u"👥 قائمة العملاء"_s, KvBtnColor::ghost,
                               [] { Router::instance().go(u"/app/customers"_s); }, toolbar));

    // The first opening in a process shows the customers with their
    // figures loading while those are read, never a pause of the whole
    // window.
    const CustomerDebtsModel *model = &model_;
    // The empty text is chosen again at each page request, so an empty list reads as loading until
    // the figures are kept and gets the model's own text after that.
    controller_.setPageSource([this, model](const js::Record &params) {
        const bool kept = model->figuresKept();
        controller_.setEmptyText(kept ? CustomerDebtsModel::emptyText() : models::CustomersListModel::loadingText());
        return model->page(params);
    });
    controller_.followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);

    list_ = new KvListToolbar(&controller_);
    list_->setToolbar(toolbar);
    list_->setSearchController(search_);
    list_->setColumns({KvColumn{u"العميل"_s, 1, false, false, {}}, KvColumn{u"الجوال"_s, 1, true, false, 140},
                       KvColumn{u"آخر معاملة"_s, 1, true, false, 110}, KvColumn{u"أقدم فاتورة"_s, 1, true, false, 110},
                       KvColumn{u"الرصيد"_s, 1, true, false, 100}, KvColumn{u"إجراءات"_s, 1, false, false, 130}});
    const QPointer<CustomerDebtsScreen> self = this;
    const js::Value pid = pid_;
    list_->setRowBuilder([self, pid](const js::Value &item) {
        const js::Record r = item.toMap();
        const QStringList cells = CustomerDebtsModel::cells(r);
        KvGridRow out;
        // The strings must match the columns before the actions one: with five of them, the loop
        // adds cells 0 to 3, the last string becomes the balance cell below, and the buttons fill
        // the sixth column. cells() must not return an empty list, as last() needs an element.
        for (int i = 0; i < cells.size() - 1; ++i)
            out.append(KvGridCell(cells.at(i)));
        KvGridCell::TextStyle red;
        // A row still loading has no balance to stress, so it keeps the default style.
        if (!CustomerDebtsModel::isLoading(r)) {
            red.color = QColor(0xFFD32F2F);
            red.bold = true;
        }
        out.append(KvGridCell::text(cells.last(), red));
        const js::Record c = CustomerDebtsModel::customerOf(r);
        const js::Value id = acc::CustomerView(c).idValue();
        // The factory may run after this builder has returned, so it captures copies of the record
        // and the id, not references.
        out.append(KvGridCell::widget(u"debtor:"_s + js::jsStr(id), [self, pid, c, id](QWidget *parent) -> QWidget * {
            auto *box = new QWidget(parent);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(4));
            const std::optional<QUrl> call = CustomerDebtsModel::callUrl(c);
            auto *callButton = smallButton(u"اتصل"_s, KvBtnColor::ghost, [call] {
                if (call)
                    UrlLauncher::instance().openUrl(*call);
            }, box);
            if (!call) {
                // Drawn dimmed and doing nothing, with the reason on hover.
                callButton->setTooltipText(u"لا يوجد رقم جوال"_s);
                // In Qt an effect belongs to one widget, which deletes it, so each dimmed button
                // gets its own.
                auto *dim = new QGraphicsOpacityEffect(callButton);
                dim->setOpacity(0.5);
                callButton->setGraphicsEffect(dim);
            }
            h->addWidget(callButton);
            // Only the id goes to the dialog, which looks the customer up again and works out the
            // debt at the moment of the click. The page is tested again in the callback, as it may
            // have closed while the dialog was open.
            h->addWidget(smallButton(u"سداد"_s, KvBtnColor::blue, [self, pid, id] {
                if (self)
                    async::detach(CustomerPaymentDialog::open(self, pid, id, [self] {
                        if (self)
                            self->render();
                    }));
            }, box));
            return box;
        }));
        return out;
    });
    auto *section = new KvSection(new KvTableWrap(list_), u"⚠ العملاء المدينون"_s);
    section->setHeaderColor(QColor(0xFFD32F2F));
    column->addWidget(section);
    column->addStretch(1);

    tiles_->followBooks([this] { return figures(); });
    connect(&models::CustomerFigures::instance(), &models::CustomerFigures::figuresRead, this, [this] { render(); });
}

QList<models::StatTile> CustomerDebtsScreen::figures() const
{
    return model_.figuresKept() ? model_.tiles() : QList<models::StatTile>();
}

// The tiles change at once, while the list reload runs detached and may finish later.
void CustomerDebtsScreen::render()
{
    tiles_->setFigures(figures());
    async::detach(controller_.reload());
}

} // namespace vamlor::ui
