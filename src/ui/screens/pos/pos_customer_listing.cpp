#include "ui/screens/pos/pos_customer_listing.h"

#include "acc/views/customer_view.h"
#include "acc/views/pos_ticket_view.h"

#include "models/pos/pos_controller.h"
#include "ui/kit/kv_select.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

// About a millisecond of labelling a turn.
constexpr qsizetype kCustomersInATurn = 1000;

KvOption cashCustomer()
{
    return {QString(), u"عميل نقدي (بدون اسم)"_s};
}

} // namespace

PosCustomerListing::PosCustomerListing(models::PosController *pos, KvSelect *select)
    : QObject(select), pos_(pos), select_(select)
{
    select_->installEventFilter(this);
    // What the select shows until the customers are listed.
    select_->setOptions({cashCustomer()});
}

void PosCustomerListing::startSoon()
{
    // A turn queued from a queued turn: what the page's opening queued runs
    // and the page is drawn before the customers are read.
    QTimer::singleShot(0, this, [this] {
        if (started_)
            return;
        QTimer::singleShot(0, this, [this] {
            if (started_)
                return;
            started_ = true;
            refresh();
        });
    });
}

void PosCustomerListing::refresh()
{
    if (started_) {
        const js::List &customers = pos_->customers();
        const quint64 read = pos_->customersRead();
        // Listed again only when read again: thousands of customers are not
        // labelled anew at every change of the cart.
        if (shown_ != read && (!pending_ || pending_->read != read)) {
            pending_ = Pending{read, customers, {cashCustomer()}, {}, 0};
            pending_->options.reserve(customers.size() + 1);
            schedule();
        }
        // A customer the ticket names that the select does not list yet
        // (one just added) is shown at once.
        const QString chosen = pos_->ticketText(acc::PosTicketView::kCustomerId);
        if (pending_ && !chosen.isEmpty() && !ids_.contains(chosen))
            listSlice(std::numeric_limits<qsizetype>::max());
    }
    showChosen();
}

void PosCustomerListing::finish()
{
    started_ = true;
    refresh();
    if (pending_)
        listSlice(std::numeric_limits<qsizetype>::max());
}

bool PosCustomerListing::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == select_ && (!started_ || pending_) &&
        (type == QEvent::FocusIn || type == QEvent::MouseButtonPress || type == QEvent::KeyPress))
        finish();
    return QObject::eventFilter(watched, event);
}

void PosCustomerListing::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (pending_)
            listSlice(kCustomersInATurn);
    });
}

void PosCustomerListing::listSlice(qsizetype count)
{
    Pending &p = *pending_;
    const qsizetype end = p.next + std::min(count, p.customers.size() - p.next);
    for (; p.next < end; ++p.next) {
        const acc::CustomerView c(p.customers.at(p.next).toMap());
        const QString id = c.id();
        p.options.append({id, c.name() + u" — "_s + c.phone()});
        p.ids.insert(id);
    }
    if (p.next < p.customers.size()) {
        schedule();
        return;
    }
    shown_ = p.read;
    ids_ = std::move(p.ids);
    // Unchanged options leave the select as it is (it compares them).
    select_->setOptions(p.options);
    pending_.reset();
    showChosen();
}

void PosCustomerListing::showChosen()
{
    const QString chosen = pos_->ticketText(acc::PosTicketView::kCustomerId);
    select_->setCurrentValue(ids_.contains(chosen) ? chosen : QString());
}

} // namespace vamlor::ui
