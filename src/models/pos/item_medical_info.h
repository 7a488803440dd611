#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace vamlor::models {

class ItemCatalogueSource;

// The drug monograph of a stock item's active substance, one section at a
// time: the material is found (its link, its barcode, its name), its primary
// ingredient picked, and the monograph read from the pack or the server. A
// load overtaken by a newer one is dropped. Widget-free; UI thread.
class ItemMedicalInfo : public QObject
{
    Q_OBJECT

public:
    explicit ItemMedicalInfo(ItemCatalogueSource *source = nullptr, QObject *parent = nullptr);

    QCoro::Task<> load(js::Record item);

    // A message instead of the monograph ("" for none); red when isError.
    const QString &message() const { return message_; }
    bool isError() const { return error_; }
    const std::optional<js::Record> &monograph() const { return monograph_; }
    // (section key, tab title) of the sections with text.
    QList<QPair<QString, QString>> tabs() const;
    const QString &tab() const { return tab_; }
    void setTab(const QString &key);
    QString sectionText() const;
    bool isLeftToRight() const;
    QString sourceLine() const;

Q_SIGNALS:
    void changed();

private:
    void finish(const QString &message, bool error = false);

    ItemCatalogueSource *source_;
    quint64 seq_ = 0;
    QString message_;
    bool error_ = false;
    std::optional<js::Record> monograph_;
    QString tab_ = QStringLiteral("indications");
};

} // namespace vamlor::models
