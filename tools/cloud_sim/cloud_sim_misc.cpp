// Releases, the exchange rate, electronic invoices and notices: small
// endpoints with little state.

#include "cloud_sim.h"

#include "sim_fields.h"

#include <QFile>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

// Answers a handful of small endpoints by comparing the request path with fixed strings, one block
// after another. A block settles the method first and then its own conditions, so a known path
// always gets a reply, even if it is an error. Electronic invoices and notifications belong to a
// pharmacy and need a session; the other blocks answer without one. The data comes from state_,
// and only the invoice and mark-as-read requests change it. An empty optional means that no path
// here matched.
std::optional<CloudSim::Reply> CloudSim::routeMisc(Call &call)
{
    const QString &p = call.path;
    const QStringList &seg = call.segments;
    const QByteArray &m = call.method;
    const bool get = m == "GET";
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));

    if (p == u"/desktop/latest") {
        if (!get)
            return wrongMethod;
        // Anything but a map counts as no release, and a map goes out just as it is stored.
        if (!state_.desktopRelease.isMap())
            return message(404, QStringLiteral("لا يوجد إصدار منشور."));
        return json(200, state_.desktopRelease);
    }
    if (p == u"/exchange-rate") {
        if (!get)
            return wrongMethod;
        // An undefined rate plays the part of a source that is down, which lets a client's
        // handling of 503 be tried.
        if (state_.exchangeRate.isUndefined())
            return message(503, QStringLiteral("مصدر سعر الصرف غير متاح حاليًا."));
        Record answer;
        answer.insert(QStringLiteral("base"), QStringLiteral("USD"));
        answer.insert(QStringLiteral("quote"), QStringLiteral("SYP"));
        answer.insert(QStringLiteral("rate"), state_.exchangeRate);
        answer.insert(QStringLiteral("source"), QStringLiteral("sim"));
        answer.insert(QStringLiteral("updated_at"), nowIso());
        return json(200, answer);
    }
    if (p == u"/pharmacy/einvoice") {
        if (m != "POST")
            return wrongMethod;
        const SimState::Session *session = pharmacySessionOf(call);
        if (!session)
            return unauthenticated();
        const Record body = call.json.toMap();
        if (fields::blank(body, QStringLiteral("invoice_ref")))
            return invalid(QStringLiteral("invoice_ref"), QStringLiteral("مرجع الفاتورة مطلوب."));
        const Value lines = body.value(QStringLiteral("lines"));
        // The lines may be missing, but if they are sent they must be a list; a string or a number
        // is refused before anything is stored.
        if (!lines.isUndefined() && !lines.isArray())
            return invalid(QStringLiteral("lines"), QStringLiteral("lines يجب أن تكون قائمة."));
        // The whole body is kept, unknown fields included. uuid and received_at are set after the
        // copy, so they replace values the client sent under those names.
        Record stored = body;
        // The counter gives each accepted request its own number, for example EINV-7 and then
        // EINV-8. The same invoice_ref sent twice is stored twice.
        const QString uuid = QStringLiteral("EINV-") + QString::number(state_.nextMiscId++);
        stored.insert(QStringLiteral("uuid"), uuid);
        stored.insert(QStringLiteral("received_at"), nowIso());
        pharmacy(session->pharmacyId)->einvoices.append(stored);
        Record answer;
        answer.insert(QStringLiteral("ok"), true);
        answer.insert(QStringLiteral("uuid"), uuid);
        answer.insert(QStringLiteral("invoice_ref"), body.value(QStringLiteral("invoice_ref")));
        answer.insert(QStringLiteral("status"), QStringLiteral("accepted"));
        return json(201, answer);
    }
    if (p == u"/announcements/active") {
        if (!get)
            return wrongMethod;
        Record answer;
        // Having nothing to announce is a normal answer, so it is a 200 with null and not a 404.
        answer.insert(QStringLiteral("announcement"), state_.announcement.isMap() ? state_.announcement : Value(nullptr));
        return json(200, answer);
    }
    if (p == u"/login-popups/active") {
        if (!get)
            return wrongMethod;
        Value popup = state_.loginPopup.isMap() ? state_.loginPopup : Value(nullptr);
        // A picture of the stand-in itself is named by its path; the address
        // follows the port the stand-in listens on.
        if (popup.isMap()) {
            // This is a copy: the stored popup keeps its bare path, and the full address is built
            // anew for each request. An image_url that doesn't start with a slash is left as it
            // is.
            Record record = popup.toMap();
            const QString image = fields::text(record, QStringLiteral("image_url"));
            if (image.startsWith(u'/'))
                record.insert(QStringLiteral("image_url"), QString(baseUrl() + image));
            popup = record;
        }
        Record answer;
        answer.insert(QStringLiteral("popup"), popup);
        return json(200, answer);
    }
    if (p == u"/media/login-popup.png") {
        if (!get)
            return wrongMethod;
        // The picture is read from the Qt resources built into the program, so no file on disk is
        // needed. The reply sets no status and relies on the default of Reply.
        QFile file(QStringLiteral(":/cloud_sim/media/login_popup.png"));
        if (!file.open(QIODevice::ReadOnly))
            return notFound();
        Reply r;
        r.body = file.readAll();
        r.contentType = "image/png";
        return r;
    }
    if (p == u"/contact-info") {
        if (!get)
            return wrongMethod;
        Record answer;
        answer.insert(QStringLiteral("contact"), state_.contact);
        return json(200, answer);
    }
    // The session is checked before the rest of the path, so a caller without one gets the same
    // answer for known and unknown notification paths.
    if (!seg.isEmpty() && seg[0] == u"notifications") {
        const SimState::Session *session = pharmacySessionOf(call);
        if (!session)
            return unauthenticated();
        // A reference, since the loop further down writes read_at into the stored records.
        QList<Record> &list = pharmacy(session->pharmacyId)->notifications;
        if (seg.size() == 1) {
            if (!get)
                return wrongMethod;
            List results;
            int unread = 0;
            for (const Record &n : list) {
                results.append(n);
                if (n.value(QStringLiteral("read_at")).isNull())
                    ++unread;
            }
            Record answer;
            answer.insert(QStringLiteral("unread_count"), unread);
            answer.insert(QStringLiteral("results"), results);
            return json(200, answer);
        }
        // The two forms differ in length: notifications/mark-all-read has two segments, and
        // notifications/12/read has three, with the id in seg[1].
        const bool all = seg.size() == 2 && seg[1] == u"mark-all-read";
        const bool one = seg.size() == 3 && seg[2] == u"read";
        if (!all && !one)
            return notFound();
        if (m != "POST")
            return wrongMethod;
        // Marking all succeeds even on an empty list; marking one must first meet its id.
        bool found = all;
        for (Record &n : list) {
            if (all || fields::idText(n.value(QStringLiteral("id"))) == seg[1]) {
                found = true;
                // The first reading time is kept. Marking a notice again changes nothing and still
                // answers ok.
                if (n.value(QStringLiteral("read_at")).isNull())
                    n.insert(QStringLiteral("read_at"), nowIso());
            }
        }
        if (!found)
            return notFound();
        Record answer;
        answer.insert(QStringLiteral("ok"), true);
        return json(200, answer);
    }
    return std::nullopt;
}

} // namespace vamlor::cloudsim
