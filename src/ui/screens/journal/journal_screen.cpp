/*
 * Lays out the journal page: four tiles, a filter toolbar and a paged grid fed by one list
 * controller. The controller asks loadPage for a page, which takes it off the front of the journal
 * while the digest is unread and from a full model load otherwise. The totals travel beside the
 * page in pending_, and the tiles change once the controller reports the page loaded. The date and
 * type filters live in model_, so they must be stored there before a reload.
 */
#include "ui/screens/journal/journal_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "core/async/detach.h"
#include "models/journal/journal_digest.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/screens/journal/journal_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::JournalRegister;
using models::kvColumn;
using journal::smallButton;

namespace {

// At a year of books the journal's figures are read on the thread pool
// once start-up has loaded the books, or the first time the register is
// opened. An opening before they are read shows the newest entries at once,
// off the front of the journal, its totals busy, and the whole page once
// they are; a filter or a search meanwhile waits for them, the list saying it
// is loading.
QCoro::Task<models::ListPage> loadPage(QPointer<JournalScreen> self, js::Value pharmacyId, js::Record params)
{
    // The front page needs no wait, so it is tried first; when it gives nothing, the task waits
    // and goes on to the full load below.
    if (self && models::JournalDigest::instance().wouldWait(pharmacyId)) {
        if (std::optional<models::ListPage> front = self->frontPageNow(params))
            co_return std::move(*front);
        QCoro::Task<> ready = models::JournalDigest::instance().ready(pharmacyId);
        co_await ready;
    }
    // The wait may outlast the screen, so self is tested again here; a closed screen gets an empty
    // page and its model is not touched.
    co_return self ? self->loadNow(params) : models::ListPage{};
}

QCoro::Task<> refreshOnceRead(QPointer<JournalScreen> self, js::Value pharmacyId)
{
    QCoro::Task<> ready = models::JournalDigest::instance().ready(pharmacyId);
    co_await ready;
    if (self)
        self->figuresRead();
}

} // namespace

JournalScreen::JournalScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pharmacyId_(pharmacyId), model_(pharmacyId),
      controller_(new models::KvListToolbarController(this))
{
    setObjectName(u"JournalScreen"_s);
    QBoxLayout *column = journal::pageColumn(this);

    // The order must match tileTexts: showTotals writes text 0 to tile 0 and so on, and colours
    // tile 3 as the state tile.
    tiles_ = {journal::statTile(0xFF1E88E5, u"📒"_s, u"عدد القيود"_s, u"0"_s),
              journal::statTile(0xFF43A047, u"➕"_s, u"إجمالي المدين (ل.س)"_s, u"0.00"_s),
              journal::statTile(0xFFD32F2F, u"➖"_s, u"إجمالي الدائن (ل.س)"_s, u"0.00"_s),
              journal::statTile(0xFF26A69A, u"⚖"_s, u"توازن الدفتر"_s, u"—"_s)};
    auto *stats = new KvStats;
    stats->setTiles({tiles_.begin(), tiles_.end()});
    column->addWidget(stats);

    const QPointer<JournalScreen> self(this);
    controller_->setLoader([self, pharmacyId](js::Record params) { return loadPage(self, pharmacyId, std::move(params)); });
    // loadNow leaves its totals in pending_, while frontPageNow leaves it empty; an empty one
    // turns the tiles busy and leaves the older totals_ as they were.
    controller_->setOnLoaded([this](const models::ListPage &) {
        if (pending_) {
            totals_ = *pending_;
            loaded_ = true;
        }
        showTotals(pending_.has_value());
    });
    controller_->setEmptyText(JournalRegister::emptyText());
    controller_->setLoadingText(u"جارٍ التحميل..."_s);
    controller_->setErrorPrefix(u"خطأ: "_s);
    controller_->setDefaultPerPage(20);
    controller_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    // Postings made on this computer (a sale at the counter, a voucher in
    // another tab) show without the loading text.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                // Changes marked as from the server are passed over, since the list already
                // follows accRemoteRevision; local ones count when they touch the journal.
                if (!change.fromServer && change.touches(acc::CollectionKeys::kJournal()))
                    controller_->refreshSilently();
            });

    auto *toolbar = new QWidget;
    auto *flow = new KvFlowLayout(toolbar);
    flow->setItemSpacing(px(6));
    flow->setLineSpacing(px(6));
    search_ = new KvInput(toolbar);
    search_->setObjectName(u"journalSearch"_s);
    search_->setHint(JournalRegister::searchHint());
    search_->setFixedWidth(px(280));
    flow->addWidget(search_);
    from_ = new KvDateInput(toolbar);
    from_->setObjectName(u"journalFrom"_s);
    from_->setWidth(150);
    flow->addWidget(journal::field(u"من:"_s, from_, 0, toolbar));
    to_ = new KvDateInput(toolbar);
    to_->setObjectName(u"journalTo"_s);
    to_->setWidth(150);
    flow->addWidget(journal::field(u"إلى:"_s, to_, 0, toolbar));
    QList<QPair<QString, QString>> types{{QString(), u"كل أنواع القيود"_s}};
    types.append(JournalRegister::types());
    type_ = journal::choiceSelect(types, QString(), [this](const QString &v) {
        model_.type = v;
        reloadList();
    }, toolbar);
    type_->setObjectName(u"journalType"_s);
    type_->setWidth(200);
    flow->addWidget(type_);
    flow->addWidget(smallButton(u"تصفية"_s, KvBtnColor::blue, [this] { reloadList(); }, toolbar));
    auto *all = smallButton(u"↺ الكل"_s, KvBtnColor::ghost, [this] { clearFilters(); }, toolbar);
    all->setTooltipText(u"إلغاء التصفية وإظهار كل القيود"_s);
    flow->addWidget(all);
    // Unlike a choiceSelect, the date field is given its new value by hand. The model is set
    // before the reload so that the load sees the new day.
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) {
        from_->setValue(d);
        model_.from = d;
        reloadList();
    });
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) {
        to_->setValue(d);
        model_.to = d;
        reloadList();
    });

    list_ = new KvListToolbar(controller_);
    list_->setToolbar(toolbar);
    list_->setSearchController(search_);
    list_->setPerPageOptions({10, 20, 50, 100});
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);
    list_->setColumns({kvColumn(u"التاريخ"_s, 110), kvColumn(u"نوع القيد"_s, 130), kvColumn(u"المرجع"_s, 150),
                       kvColumn(u"البيان"_s), kvColumn(u"الحساب"_s), kvColumn(u"مدين"_s, 100, true),
                       kvColumn(u"دائن"_s, 100, true)});
    // An entry takes as many grid rows as entryRows returns: a debit line and a credit line, for
    // instance, become two rows.
    list_->setMultiRowBuilder([](const js::Value &entry) {
        QList<KvGridRow> rows;
        for (const QStringList &cells : JournalRegister::entryRows(entry)) {
            KvGridRow row;
            for (const QString &c : cells)
                row.append(KvGridCell(c));
            rows.append(row);
        }
        return rows;
    });
    column->addWidget(new KvSection(list_, u"📒 دفتر اليومية — القيود المرحّلة تلقائيًا من كل عمليات النظام"_s));
    column->addStretch(1);
    focusOnShow(search_);
}

models::ListPage JournalScreen::loadNow(const js::Record &params)
{
    models::JournalRegister::Totals totals;
    models::ListPage page = model_.load(params, &totals);
    // Kept apart from totals_ because the tiles must not change before the controller reports this
    // page loaded.
    pending_ = totals;
    return page;
}

std::optional<models::ListPage> JournalScreen::frontPageNow(const js::Record &params)
{
    // A request for page 3, say, gets nullopt here, and loadPage then waits for the digest and
    // uses loadNow.
    if (controller_->page() != 1)
        return std::nullopt;
    std::optional<models::ListPage> page = model_.frontPage(params);
    if (!page)
        return std::nullopt;
    // An earlier full load may have left its totals here; without the reset the tiles would show
    // them beside this page.
    pending_.reset();
    // Several loads may come through before the digest is read. The flag lets the first one start
    // the wait, so three such loads still end in one refresh.
    if (!awaitingFigures_) {
        awaitingFigures_ = true;
        async::detach(refreshOnceRead(this, pharmacyId_));
    }
    return page;
}

void JournalScreen::figuresRead()
{
    // Lowered before the refresh, so that frontPageNow can start a new wait if that load finds the
    // digest unread again.
    awaitingFigures_ = false;
    controller_->refreshSilently();
}

void JournalScreen::reloadList()
{
    async::detach(controller_->reload());
}

void JournalScreen::clearFilters()
{
    // The model and the fields hold the filters separately, so both are cleared. The controller's
    // reset comes last, so that a load it starts sees no old filter.
    model_.from.clear();
    model_.to.clear();
    model_.type.clear();
    from_->setValue(QString());
    to_->setValue(QString());
    type_->setCurrentValue(QString());
    controller_->reset();
}

void JournalScreen::showTotals(bool known)
{
    if (!known) {
        const QStringList texts = JournalRegister::busyTileTexts();
        for (int i = 0; i < 4; ++i)
            tiles_.at(i)->setValue(texts.at(i));
        tiles_.at(3)->setValueColor(std::nullopt);
        return;
    }
    const QStringList texts = JournalRegister::tileTexts(totals_, loaded_);
    for (int i = 0; i < 3; ++i)
        tiles_.at(i)->setValue(texts.at(i));
    if (loaded_)
        journal::setStateTile(tiles_.at(3), texts.at(3), JournalRegister::balanced(totals_));
}

} // namespace vamlor::ui
