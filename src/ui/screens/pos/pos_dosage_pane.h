#pragma once

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QSet>
#include <QWidget>

class QPushButton;

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

class KvGrid;
class KvSelect;
class PosStepper;

// The "الجرعة" tab of the sale screen: a sentence builder (amount, interval,
// unit, times, day-time chips) whose sentence goes onto the selected line,
// a grid of every line's dosage text, treatment days, expected end and
// warning, and the footer that keeps a line's dosage as its item's template
// or prints its label. The builder starts afresh each time the tab opens.
class PosDosagePane : public QWidget
{
    Q_OBJECT
public:
    explicit PosDosagePane(models::PosController *pos, QWidget *parent = nullptr);
    void refresh();
    KvGrid *grid() const { return grid_; }
    // The sentence the builder makes now.
    QString sentence() const;

private:
    void needLine();
    QCoro::Task<> keepTemplate(int line);

    QPointer<models::PosController> pos_;
    PosStepper *amount_ = nullptr;
    PosStepper *every_ = nullptr;
    PosStepper *times_ = nullptr;
    KvSelect *unit_ = nullptr;
    QString unitValue_;
    QList<QPushButton *> chips_;
    KvGrid *grid_ = nullptr;
};

} // namespace vamlor::ui
