#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vamlor::models {

// What the item panels ask of the shared catalogue. The program's one goes to
// the server (through the catalogue link and the monograph pack); tests give
// their own, which answer when and how a test wants.
class ItemCatalogueSource
{
public:
    virtual ~ItemCatalogueSource() = default;

    // The catalogue material id of a stock item (its own, by barcode, by
    // name; a found id is stored with the item), null when none.
    virtual QCoro::Task<js::Value> resolveMaterialId(js::Record item) = 0;
    // The same without storing anything, null when none.
    virtual QCoro::Task<js::Value> materialIdByName(js::Value name) = 0;
    virtual QCoro::Task<js::Record> getMaterial(QString id) = 0;
    virtual QCoro::Task<js::Record> getAlternatives(QString id) = 0;
    virtual QCoro::Task<js::Record> searchMaterials(QString q, int perPage) = 0;
    virtual QCoro::Task<js::Record> substanceMonograph(QString code, QString name) = 0;

    // The server's; the default for every panel.
    static ItemCatalogueSource &server();
};

} // namespace vamlor::models
