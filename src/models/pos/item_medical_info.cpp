/*
 * Finds the catalogue material of a stock item and offers the monograph of one of its ingredients,
 * section by section. load() is a chain of awaited steps (material id, material, ingredient,
 * monograph), and after each wait it stops if a newer load has begun. The message tells which step
 * is running or why the chain ended. While monograph_ is unset, the tab list, section text,
 * direction and source line answer empty or false.
 */
#include "models/pos/item_medical_info.h"

#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_replies_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "acc/material_link.h"
#include "acc/op_result.h"
#include "core/api/api_exception.h"
#include "core/catalogue/drug_monographs.h"
#include "core/js/js_values.h"
#include "models/pos/item_catalogue_source.h"

#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using js::Value;

namespace {

bool none(const Value &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

ItemMedicalInfo::ItemMedicalInfo(ItemCatalogueSource *source, QObject *parent)
    : QObject(parent), source_(source ? source : &ItemCatalogueSource::server())
{
}

void ItemMedicalInfo::finish(const QString &message, bool error)
{
    message_ = message;
    error_ = error;
    Q_EMIT changed();
}

QCoro::Task<> ItemMedicalInfo::load(Record item)
{
    QPointer<ItemMedicalInfo> self(this);
    // The new number makes an earlier load that still waits stale. The old monograph goes at once,
    // so it is not shown for the new item while this load runs.
    const quint64 g = ++seq_;
    monograph_.reset();
    error_ = false;
    message_ = u"جارٍ البحث عن المادة الفعالة في شجرة المواد…"_s;
    Q_EMIT changed();
    ItemCatalogueSource *source = source_;
    // Tests self first, because seq_ can be read only while the object lives. It has to be asked
    // after each wait, before a member is touched.
    const auto stale = [&self, g] { return !self || self->seq_ != g; };
    try {
        const acc::StockItemView stock(item);
        const Value linked = stock.materialIdValue();
        Value id = js::present(linked) ? linked : Value(nullptr);
        const Value barcode = stock.raw(acc::StockItemView::kBarcode);
        if (none(id) && js::present(barcode)) {
            QCoro::Task<Record> searching = source->searchMaterials(js::jsStr(barcode), 5);
            const Record reply = co_await searching;
            if (stale())
                co_return;
            // Being in the search reply is not enough: the material must carry this barcode, and
            // the first that does is taken. With none, id stays null and the name is tried next.
            for (const Value &m : acc::SearchReplyView(reply).results()) {
                if (acc::materialHasBarcode(m.toMap(), barcode)) {
                    id = acc::CatalogueMaterialView(m.toMap()).idValue();
                    break;
                }
            }
        }
        if (const Value name = stock.raw(acc::StockItemView::kName); none(id) && js::present(name)) {
            QCoro::Task<Value> naming = source->materialIdByName(name);
            id = co_await naming;
            if (stale())
                co_return;
        }
        if (none(id)) {
            finish(u"لم يُعثر على هذا الصنف في شجرة المواد المشتركة"_s);
            co_return;
        }
        QCoro::Task<Record> fetching = source->getMaterial(js::jsStr(id));
        const Record reply = co_await fetching;
        if (stale())
            co_return;
        const Record material = acc::MaterialReplyView(reply).material().value_or(Record());
        const List ingredients = acc::CatalogueMaterialView(material).ingredients();
        if (ingredients.isEmpty()) {
            finish(u"لا توجد مادة فعالة مسجَّلة لهذا الصنف في شجرة المواد"_s);
            co_return;
        }
        // The monograph is of the ingredient marked primary (true or 1), else
        // of the first.
        acc::ActiveIngredientView substance(ingredients.first().toMap());
        for (const Value &v : ingredients) {
            const Value primary = acc::ActiveIngredientView(v.toMap()).raw(acc::ActiveIngredientView::kIsPrimary);
            if (primary == Value(true) || primary == Value(1)) {
                substance = acc::ActiveIngredientView(v.toMap());
                break;
            }
        }
        QString name;
        // Takes the first of the three that is neither undefined nor null, so an ingredient known
        // only by its code is shown under that code.
        for (const Value &v : {substance.nameArValue(), substance.nameEnValue(), substance.atcCodeValue()}) {
            if (!none(v)) {
                name = js::jsStr(v);
                break;
            }
        }
        message_ = u"جارٍ تحميل نشرة \""_s + name + u"\"…"_s;
        Q_EMIT changed();
        const Value code = substance.atcCodeValue();
        QCoro::Task<Record> reading = source->substanceMonograph(none(code) ? QString() : js::jsStr(code), name);
        const Record monograph = co_await reading;
        if (stale())
            co_return;
        const auto tabs = catalogue::monographTabs(monograph);
        if (tabs.isEmpty()) {
            // monograph_ stays unset on this path, and the tab returns to the default key instead
            // of keeping the one chosen for an earlier item.
            tab_ = u"indications"_s;
            finish(u"لا تتوفر معلومات طبية لهذه المادة حاليًا."_s);
            co_return;
        }
        monograph_ = monograph;
        // Each monograph opens on its own first section.
        tab_ = tabs.first().first;
        finish(QString());
    } catch (const api::ApiException &e) {
        // An error of an overtaken load is dropped too, or it would overwrite the message of the
        // newer one.
        if (stale())
            co_return;
        // A 404 counts as an answer, not as a failure: its message is shown as it came and error_
        // stays false.
        if (e.statusCode() == 404)
            finish(e.message());
        else
            finish(u"تعذّر تحميل المعلومات الطبية: "_s + e.message(), true);
    } catch (...) {
        if (stale())
            co_return;
        finish(u"تعذّر تحميل المعلومات الطبية: "_s + acc::refusalMessageOf(std::current_exception()), true);
    }
}

QList<QPair<QString, QString>> ItemMedicalInfo::tabs() const
{
    return monograph_ ? catalogue::monographTabs(*monograph_) : QList<QPair<QString, QString>>();
}

void ItemMedicalInfo::setTab(const QString &key)
{
    if (key == tab_)
        return;
    tab_ = key;
    Q_EMIT changed();
}

QString ItemMedicalInfo::sectionText() const
{
    return monograph_ ? catalogue::monographSection(*monograph_, tab_) : QString();
}

bool ItemMedicalInfo::isLeftToRight() const
{
    return monograph_ && catalogue::monographIsLtr(*monograph_);
}

QString ItemMedicalInfo::sourceLine() const
{
    return monograph_ ? catalogue::substanceSourceText(*monograph_) : QString();
}

} // namespace vamlor::models
