/*
 * Answers the item panels' catalogue questions by forwarding each one to the material link, the
 * materials API or the monograph loader. The overrides take their text and record arguments by
 * value, move them into the underlying call and await its task, so a panel depends on the
 * interface alone and can be given another source.
 */
#include "models/pos/item_catalogue_source.h"

#include "acc/material_link.h"
#include "core/api/materials_api.h"
#include "core/catalogue/drug_monographs.h"

namespace vamlor::models {

namespace {

class ServerCatalogue final : public ItemCatalogueSource
{
public:
    QCoro::Task<js::Value> resolveMaterialId(js::Record item) override
    {
        QCoro::Task<js::Value> t = acc::resolveLocalStockMaterialId(std::move(item));
        co_return co_await t;
    }
    QCoro::Task<js::Value> materialIdByName(js::Value name) override
    {
        QCoro::Task<js::Value> t = acc::resolveMaterialIdByName(std::move(name));
        co_return co_await t;
    }
    QCoro::Task<js::Record> getMaterial(QString id) override
    {
        QCoro::Task<js::Record> t = api::MaterialsApi::instance().getMaterial(std::move(id));
        co_return co_await t;
    }
    QCoro::Task<js::Record> getAlternatives(QString id) override
    {
        QCoro::Task<js::Record> t = api::MaterialsApi::instance().getAlternatives(std::move(id));
        co_return co_await t;
    }
    QCoro::Task<js::Record> searchMaterials(QString q, int perPage) override
    {
        QCoro::Task<js::Record> t = api::MaterialsApi::instance().searchMaterials(std::move(q), perPage);
        co_return co_await t;
    }
    QCoro::Task<js::Record> substanceMonograph(QString code, QString name) override
    {
        QCoro::Task<js::Record> t = catalogue::loadSubstanceMonograph(std::move(code), std::move(name));
        co_return co_await t;
    }
};

} // namespace

ItemCatalogueSource &ItemCatalogueSource::server()
{
    // Built on the first call and alive until the program ends, so panels may keep a pointer to
    // it. The class holds no data of its own.
    static ServerCatalogue source;
    return source;
}

} // namespace vamlor::models
