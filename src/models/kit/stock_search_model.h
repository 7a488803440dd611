#pragma once

#include "core/js/value.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace vamlor::models {

// The rules of a field that suggests the pharmacy's own stock items while
// the user types (no catalogue, no Enter action). What a pick does and what a
// row shows are the owner's. UI thread only.
class StockSearchModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxItems = 10;
    static constexpr int kHideDelayMs = 200;

    explicit StockSearchModel(js::Value pharmacyId, QObject *parent = nullptr);

    void setMaxItems(int n) { maxItems_ = n; }
    int maxItems() const { return maxItems_; }
    // First thing on every change of the text.
    void setOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }
    // Given the chosen stock record.
    void setOnPicked(std::function<void(const js::Record &)> f) { onPicked_ = std::move(f); }

    void input(const QString &text);
    // Hides the list and hands the record to the owner; the text stays as
    // it is unless the owner changes it.
    void pick(const js::Record &item);
    void setFocused(bool focused);

    const js::List &suggestions() const { return suggestions_; }
    bool listWanted() const { return listWanted_; }
    bool hidePending() const { return hideTimer_.isActive(); }

signals:
    void changed();

private:
    void setList(bool wanted);

    js::Value pharmacyId_;
    int maxItems_ = kDefaultMaxItems;
    std::function<void()> onChanged_;
    std::function<void(const js::Record &)> onPicked_;
    QTimer hideTimer_;
    bool listWanted_ = false;
    js::List suggestions_;
};

} // namespace vamlor::models
