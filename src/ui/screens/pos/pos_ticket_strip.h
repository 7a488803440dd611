#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

class KvFlowLayout;

// The strip of open tickets above the sale screen: one tab per ticket with
// its line count and, while more than one is open, a close cross; last the
// new-ticket box. Tabs, crosses and the box take the keyboard focus.
class PosTicketStrip : public QWidget
{
    Q_OBJECT
public:
    PosTicketStrip(models::PosController *pos, std::function<void(int)> onClose,
                   std::function<void()> onCreate, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<models::PosController> pos_;
    std::function<void(int)> onClose_;
    std::function<void()> onCreate_;
    KvFlowLayout *flow_ = nullptr;
    QString shown_; // what the strip shows now, to rebuild only on change
};

} // namespace vamlor::ui
