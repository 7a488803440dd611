#include "ui/screens/pos/pos_routes.h"

#include "ui/kit/kv_action_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/text_warmup.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/pos/pos_hit_row.h"
#include "ui/screens/pos/pos_icons.h"
#include "ui/screens/pos/pos_pay_radio.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_screen_hooks.h"
#include "ui/screens/stock/stock_card_dialog.h"

#include <QHBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

// The counter is the page a counter opens first, and its first opening would
// set up the toolkit's first select, text area and radio and unpack its
// pictures (the emoji of the search rows and the information tabs): they are
// made and drawn once while the books load, a part a turn.
void warmCounterParts()
{
    TextWarmup::add([] {
        KvSelect select;
        select.setOptions({{QString(), u"بيع مباشر"_s}});
        select.grab();
    });
    TextWarmup::add([] { KvTextArea().grab(); });
    TextWarmup::add([] {
        QWidget box;
        auto *row = new QHBoxLayout(&box);
        row->addWidget(new KvReadOnlyInput(u"15/03/2026"_s));
        row->addWidget(new PosPayRadio(u" نقدي"_s));
        auto *tabs = new KvMiniTabs;
        tabs->setLabels({u"الأصناف"_s, u"الجرعة"_s});
        row->addWidget(tabs);
        box.grab();
    });
    TextWarmup::add([] {
        KvSection section(new KvActionButton(u"طباعة"_s, PosIcons::icon(u"print"_s, 20), KvBtnColor::green),
                          u"عمليات البيع"_s);
        section.grab();
        KvButton(u"🧠 معلومات طبية"_s).grab();
    });
    TextWarmup::add([] {
        PosHitRow row({});
        row.addLine(u"صنف"_s, 12, 0xFF222222, true);
        row.setChip(u"فرط"_s, {});
        row.addLine(u"🏭"_s, 11, 0xFF888888);
        row.finish();
        row.grab();
    });
}

} // namespace

void registerPosRoutes(Router &router)
{
    warmCounterParts();
    // The sale screen's doors to the customer and stock pages: a new
    // customer (selected on the ticket once saved) and the full item card.
    PosScreenHooks &hooks = PosScreenHooks::instance();
    hooks.addCustomer = [](QWidget *context, js::Value pharmacyId) {
        return CustomerDialog::open(context, std::move(pharmacyId), std::nullopt);
    };
    hooks.openItemCard = [](QWidget *context, js::Value pharmacyId, js::Value stockId) {
        return editStock(context, std::move(pharmacyId), std::move(stockId), {});
    };
    router.registerRoute(QStringLiteral("/app/pos"),
                         [](const models::RouteMatch &) -> QWidget * { return new PosScreen; });
}

} // namespace vamlor::ui
