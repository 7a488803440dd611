#pragma once

#include "core/js/value.h"
#include "ui/kit/kv_combo_box.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

class KvSelect;

// The counter's customer select, fed with the pharmacy's customers a slice
// per turn of the event loop: thousands of them labelled in one step held the
// page's opening. The select is whole before anyone uses it: focus, a click or
// a key reaching it lists what is left at once.
class PosCustomerListing : public QObject
{
public:
    PosCustomerListing(models::PosController *pos, KvSelect *select);

    // Begins listing after the turns already queued (the page's making and
    // its first paint).
    void startSoon();
    // Lists the customers again when the controller read them again, and
    // shows the ticket's customer (an unknown id shows the cash customer;
    // the ticket keeps its id); a customer the ticket names that is not
    // listed yet (one just added) has the listing finish at once.
    void refresh();
    // Lists every customer left now.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pending
    {
        quint64 read = 0;
        js::List customers;
        QList<KvOption> options;
        QSet<QString> ids;
        qsizetype next = 0;
    };

    void schedule();
    void listSlice(qsizetype count);
    void showChosen();

    models::PosController *pos_;
    KvSelect *select_;
    bool started_ = false;
    bool scheduled_ = false;
    // The customers' reading the select lists, and their ids.
    std::optional<quint64> shown_;
    QSet<QString> ids_;
    std::optional<Pending> pending_;
};

} // namespace vamlor::ui
