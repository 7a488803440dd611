/*
 * Builds a page of three blocks: an introduction, a row of figure tiles and the account's entries.
 * The token handed to the model decides once, in the constructor, what the last block holds: with
 * a token, a paged list whose loader asks model_.fetch() for each page; without one, a bare grid
 * that shows the no-token text. Only one of list_ and empty_ is therefore set, and a caller must
 * check for null. The model's summaryChanged signal leads to renderTiles(), which replaces the
 * tiles' opening dashes.
 */
#include "ui/screens/current_account/current_account_screen.h"

#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/screens/purchases/purchasing_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CurrentAccountModel;
namespace pw = purchasing;

CurrentAccountScreen::CurrentAccountScreen(const QString &token, QWidget *parent)
    : QWidget(parent), model_(token)
{
    auto *intro = kvWrappedLabel(u"كشف كامل بكل القيود المسجَّلة على حسابك من قبل الإدارة (اشتراكات، غرامات، دفعات "
                                 u"مستلمة...) برصيد متحرك."_s,
                                 nullptr, 14, QColor(0x77, 0x77, 0x77));
    // The order balance, debit, credit is a contract with renderTiles(), which addresses the tiles
    // by index.
    tiles_ = {new KvStat(QColor(0x2A75C6), u"💰"_s, u"الرصيد الحالي (ل.س)"_s, u"—"_s),
              new KvStat(QColor(0xC0392B), u"📥"_s, u"إجمالي المستحقات (مدين)"_s, u"—"_s),
              new KvStat(QColor(0x27AE60), u"📤"_s, u"إجمالي المدفوعات (دائن)"_s, u"—"_s)};
    auto *stats = new KvStats;
    stats->setTiles({tiles_[0], tiles_[1], tiles_[2]});

    QWidget *entries = nullptr;
    if (model_.hasToken()) {
        list_ = new KvListToolbar;
        models::KvListToolbarController *c = list_->controller();
        QPointer<CurrentAccountScreen> self(this);
        // The loader holds the page through a QPointer, so a call made after the page is gone
        // yields an empty page instead of touching a dead model_.
        c->setLoader([self](js::Record params) -> QCoro::Task<models::ListPage> {
            if (!self)
                co_return models::ListPage{};
            QCoro::Task<models::ListPage> load = self->model_.fetch(std::move(params));
            co_return co_await std::move(load);
        });
        c->setEmptyText(CurrentAccountModel::emptyText());
        c->setErrorPrefix(CurrentAccountModel::errorPrefix());
        c->setDefaultPerPage(20);
        list_->setColumns(CurrentAccountModel::columns());
        list_->setRowBuilder([](const js::Value &item) -> KvGridRow {
            KvGridRow row;
            for (const QString &cell : CurrentAccountModel::rowOf(item.toMap()))
                row.append(cell);
            return row;
        });
        list_->setFilters({CurrentAccountModel::typeFilter()});
        list_->setSearchHint(CurrentAccountModel::searchHint());
        list_->setPerPageOptions({10, 20, 50, 100});
        list_->setHeightMode(KvGrid::HeightMode::Unbounded);
        entries = list_;
        // Connected only in this branch: without a token the tiles keep their dashes.
        connect(&model_, &CurrentAccountModel::summaryChanged, this, &CurrentAccountScreen::renderTiles);
        // findChild() returns null when the list has no line edit, and the page then opens without
        // a preset focus.
        if (auto *search = list_->findChild<QLineEdit *>())
            focusOnShow(search);
    } else {
        // Nobody signed in to the cloud: no request is made.
        empty_ = new KvGrid;
        empty_->setColumns(CurrentAccountModel::columns());
        empty_->setHeightMode(KvGrid::HeightMode::Unbounded);
        empty_->setEmptyText(CurrentAccountModel::noTokenText());
        entries = new KvTableWrap(empty_);
    }
    pw::showSections(this, {new KvSection(intro, u"🧾 الحساب الجاري مع الإدارة"_s), stats,
                            new KvSection(entries, u"📜 سجل القيود"_s)});
}

void CurrentAccountScreen::renderTiles()
{
    const CurrentAccountModel::Tiles t = model_.tiles();
    tiles_[0]->setValue(t.balance);
    tiles_[1]->setValue(t.debit);
    tiles_[2]->setValue(t.credit);
}

} // namespace vamlor::ui
