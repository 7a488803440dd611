#include "cloud_sim.h"

#include "core/js/json.h"
#include "core/security/secret_hash.h"
#include "sim_fields.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

#include <httplib.h>

#include <algorithm>
#include <chrono>

#ifndef _WIN32
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// Enough workers that a few hanging requests never starve the others.
constexpr size_t kWorkerThreads = 24;

#ifndef _WIN32
int localPort(int fd, bool peer)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    if (rc != 0)
        return -1;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
    return -1;
}

// cpp-httplib gives handlers no access to their socket, so the connection of
// a request is found among the process's descriptors by its two ports. Every
// connected socket whose local port is the server's and whose peer port is
// `peerPort` (any peer when -1) is shut down; the server thread then fails to
// write and closes it, and the client sees the connection end with no answer.
void shutDownConnections(int serverPort, int peerPort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir) {
        // No /proc: walk a bounded range of descriptors instead.
        for (int fd = 0; fd < 4096; ++fd) {
            if (localPort(fd, false) == serverPort) {
                const int p = localPort(fd, true);
                if (p > 0 && (peerPort < 0 || p == peerPort))
                    ::shutdown(fd, SHUT_RDWR);
            }
        }
        return;
    }
    const int own = ::dirfd(dir);
    while (dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        if (localPort(int(fd), false) != serverPort)
            continue;
        const int p = localPort(int(fd), true);
        if (p > 0 && (peerPort < 0 || p == peerPort))
            ::shutdown(int(fd), SHUT_RDWR);
    }
    ::closedir(dir);
}
#endif

QString headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &lowerName)
{
    for (const auto &h : headers) {
        if (h.first == lowerName)
            return QString::fromUtf8(h.second);
    }
    return {};
}

} // namespace

CloudSim::CloudSim() { seedCatalogue(); }

CloudSim::~CloudSim() { stop(); }

int CloudSim::start(int port)
{
    if (server_)
        return port_;
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = false;
    }
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // Idle keep-alive connections are also closed by stop(); the short time-out
    // only bounds how long an abandoned one holds a worker.
    // Without it every reply waits on Nagle's algorithm (~40 ms a request).
    server->set_tcp_nodelay(true);
    server->set_keep_alive_timeout(2);
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);

    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); };
    const std::string any = ".*";
    server->Get(any, handler);
    server->Post(any, handler);
    server->Put(any, handler);
    server->Patch(any, handler);
    server->Delete(any, handler);
    server->Options(any, handler);
    server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        QByteArray what = "unknown error";
        try {
            if (ep)
                std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        res.status = 500;
        Record body;
        body.insert(QStringLiteral("message"), QString(QStringLiteral("Server Error: ") + QString::fromUtf8(what)));
        res.set_content(js::toJson(body).toStdString(), "application/json; charset=utf-8");
    });

    // Loopback only, whatever the caller wants: this server has no security.
    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0)
        return 0;

    server_ = std::move(server);
    port_ = bound;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server whose accept loop has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void CloudSim::stop()
{
    if (!server_)
        return;
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    closeAllConnections();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
    port_ = 0;
}

bool CloudSim::isRunning() const { return server_ && server_->is_running(); }

int CloudSim::port() const { return port_; }

QString CloudSim::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port_.load()); }

// --- faults ---------------------------------------------------------------

int CloudSim::addFault(FaultRule rule)
{
    std::lock_guard lock(mutex_);
    const int id = nextFaultId_++;
    faults_.append({id, std::move(rule)});
    return id;
}

void CloudSim::removeFault(int id)
{
    std::lock_guard lock(mutex_);
    faults_.removeIf([id](const auto &f) { return f.first == id; });
}

void CloudSim::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void CloudSim::setOffline(bool offline)
{
    {
        std::lock_guard lock(mutex_);
        offline_ = offline;
    }
    // A client's pooled connection must fail too, not just new ones.
    if (offline)
        closeAllConnections();
}

bool CloudSim::isOffline() const
{
    std::lock_guard lock(mutex_);
    return offline_;
}

void CloudSim::releaseHangs()
{
    {
        std::lock_guard lock(wakeMutex_);
        ++hangGeneration_;
    }
    wake_.notify_all();
}

void CloudSim::openHolds()
{
    {
        std::lock_guard lock(wakeMutex_);
        ++holdGeneration_;
    }
    wake_.notify_all();
}

// --- request log ------------------------------------------------------------

QList<LoggedRequest> CloudSim::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

QList<LoggedRequest> CloudSim::requestsTo(const QByteArray &method, const QString &path) const
{
    std::lock_guard lock(mutex_);
    QList<LoggedRequest> out;
    for (const auto &r : log_) {
        if ((method.isEmpty() || r.method == method) && r.path == path)
            out.append(r);
    }
    return out;
}

int CloudSim::requestCount(const QByteArray &method, const QString &path) const
{
    return int(requestsTo(method, path).size());
}

QHash<QString, int> CloudSim::countsByPath() const
{
    std::lock_guard lock(mutex_);
    QHash<QString, int> out;
    for (const auto &r : log_)
        ++out[QString::fromLatin1(r.method) + u' ' + r.path];
    return out;
}

bool CloudSim::waitForRequests(const QByteArray &method, const QString &path, int n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int count = 0;
        for (const auto &r : log_) {
            if ((method.isEmpty() || r.method == method) && r.path == path)
                ++count;
        }
        return count >= n;
    });
}

int CloudSim::idempotentReplays() const
{
    std::lock_guard lock(mutex_);
    return replays_;
}

void CloudSim::clearRequestLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
    replays_ = 0;
}

void CloudSim::setRequestObserver(std::function<void(const LoggedRequest &)> observer)
{
    observer_ = std::move(observer);
}

qint64 CloudSim::logArrival(const Call &call)
{
    LoggedRequest entry;
    entry.method = call.method;
    entry.path = call.path;
    entry.query = call.rawQuery;
    entry.headers = call.headers;
    entry.body = call.body;
    {
        std::lock_guard lock(mutex_);
        entry.serial = nextSerial_++;
        log_.append(entry);
    }
    logChanged_.notify_all();
    return entry.serial;
}

void CloudSim::logOutcome(qint64 serial, LoggedRequest::Outcome outcome, int status, bool applied,
                          bool replayed, bool faulted)
{
    LoggedRequest copy;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        // Entries are appended in serial order; clearRequestLog() may have
        // removed this one meanwhile.
        for (qsizetype i = log_.size() - 1; i >= 0; --i) {
            if (log_[i].serial == serial) {
                LoggedRequest &e = log_[i];
                e.outcome = outcome;
                e.status = status;
                e.applied = applied;
                e.replayed = replayed;
                e.faulted = faulted;
                copy = e;
                found = true;
                break;
            }
            if (log_[i].serial < serial)
                break;
        }
    }
    logChanged_.notify_all();
    if (found && observer_)
        observer_(copy);
}

// --- serving ----------------------------------------------------------------

CloudSim::Call CloudSim::makeCall(const httplib::Request &req) const
{
    Call call;
    call.method = QByteArray::fromStdString(req.method);
    const QString full = QString::fromStdString(req.path);
    if (full == u"/api" || full.startsWith(u"/api/")) {
        call.path = full.mid(4);
        if (call.path.isEmpty())
            call.path = QStringLiteral("/");
    } else {
        call.path = full;
        call.underApi = false;
    }
    call.segments = call.path.split(u'/', Qt::SkipEmptyParts);
    const auto question = req.target.find('?');
    if (question != std::string::npos)
        call.rawQuery = QString::fromStdString(req.target.substr(question + 1));
    for (const auto &[key, value] : req.params) {
        const QString k = QString::fromStdString(key);
        if (!call.query.contains(k))
            call.query.insert(k, QString::fromStdString(value));
    }
    for (const auto &[name, value] : req.headers)
        call.headers.append({QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value)});
    call.body = QByteArray::fromStdString(req.body);
    if (!call.body.trimmed().isEmpty()) {
        const js::JsonParseResult parsed = js::parseJson(call.body);
        if (parsed.ok())
            call.json = parsed.value;
        else
            call.jsonBroken = true;
    }
    const QString auth = headerValue(call.headers, "authorization");
    if (auth.startsWith(u"Bearer ", Qt::CaseInsensitive))
        call.token = auth.mid(7).trimmed();
    call.deviceId = headerValue(call.headers, "x-device-id");
    call.idempotencyKey = headerValue(call.headers, "idempotency-key");
    return call;
}

CloudSim::Decision CloudSim::decide(const Call &call)
{
    std::lock_guard lock(mutex_);
    Decision d;
    if (offline_) {
        d.offline = true;
        return d;
    }
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        FaultRule &rule = faults_[i].second;
        if (!rule.matches(call.method, call.path))
            continue;
        d.action = rule.action;
        d.delayMs = rule.delayMs;
        d.dripBytes = rule.dripBytes;
        d.dripEveryMs = rule.dripEveryMs;
        d.reply.status = rule.status;
        d.reply.body = rule.body;
        d.reply.contentType = rule.contentType;
        if (rule.remaining > 0 && --rule.remaining == 0)
            faults_.removeAt(i);
        break;
    }
    return d;
}

bool CloudSim::pause(int ms, bool hang)
{
    std::unique_lock lock(wakeMutex_);
    if (hang) {
        const quint64 generation = hangGeneration_;
        wake_.wait(lock, [&] { return stopping_ || hangGeneration_ != generation; });
        return false;
    }
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

quint64 CloudSim::holdGeneration()
{
    std::lock_guard lock(wakeMutex_);
    return holdGeneration_;
}

bool CloudSim::awaitOpening(quint64 arrivedAt)
{
    std::unique_lock lock(wakeMutex_);
    wake_.wait(lock, [&] { return stopping_ || holdGeneration_ != arrivedAt; });
    return !stopping_;
}

void CloudSim::dropConnection(const httplib::Request &req) const
{
#ifndef _WIN32
    shutDownConnections(port_, req.remote_port);
#else
    Q_UNUSED(req);
#endif
}

void CloudSim::closeAllConnections() const
{
#ifndef _WIN32
    if (port_ > 0)
        shutDownConnections(port_, -1);
#endif
}

void CloudSim::serve(const httplib::Request &req, httplib::Response &res)
{
    using Outcome = LoggedRequest::Outcome;
    using Action = FaultRule::Action;

    Call call = makeCall(req);
    // Read before the request is seen in the log: a test that opens the
    // holds as soon as it sees the request opens this one too.
    const quint64 holdsAtArrival = holdGeneration();
    const qint64 serial = logArrival(call);
    const Decision d = decide(call);

    const auto drop = [&](bool applied, bool faulted) {
        // Logged first: a test that sees its connection end reads the log next.
        logOutcome(serial, Outcome::Dropped, 0, applied, false, faulted);
        dropConnection(req);
        // Should the connection not be found, an empty chunked body that fails
        // still keeps the client from reading a complete answer.
        res.status = 500;
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &) { return false; });
    };

    if (d.offline) {
        drop(false, true);
        return;
    }
    const bool faulted = d.action != Action::Pass || d.delayMs > 0;
    if (d.delayMs > 0 && !pause(d.delayMs, false)) {
        drop(false, true);
        return;
    }
    switch (d.action) {
    case Action::Hang:
        pause(0, true);
        drop(false, true);
        return;
    case Action::Drop:
        drop(false, true);
        return;
    case Action::Status:
        res.status = d.reply.status;
        res.set_content(d.reply.body.toStdString(), d.reply.contentType.toStdString());
        logOutcome(serial, Outcome::Answered, d.reply.status, false, false, true);
        return;
    case Action::Hold:
        if (!awaitOpening(holdsAtArrival)) {
            drop(false, true);
            return;
        }
        break;
    case Action::Pass:
    case Action::DropAfterApply:
    case Action::Drip:
        break;
    }

    Reply reply;
    {
        std::lock_guard lock(mutex_);
        reply = handle(call);
    }
    if (d.action == Action::DropAfterApply) {
        drop(!call.replayed, true);
        return;
    }
    res.status = reply.status;
    logOutcome(serial, Outcome::Answered, reply.status, !call.replayed, call.replayed, faulted);
    // The body goes out from the reply itself, a piece at a time: a whole
    // collection of a large pharmacy is hundreds of MB, not to be copied.
    const QByteArray body = reply.body;
    const size_t step = d.action == Action::Drip ? size_t(std::max(1, d.dripBytes)) : size_t(1) << 20;
    const int everyMs = d.action == Action::Drip ? d.dripEveryMs : 0;
    res.set_content_provider(size_t(body.size()), reply.contentType.toStdString(),
                             [this, body, step, everyMs](size_t offset, size_t length, httplib::DataSink &sink) {
                                 if (everyMs > 0 && offset > 0 && !pause(everyMs, false))
                                     return false;
                                 return sink.write(body.constData() + offset, std::min(length, step));
                             });
}

CloudSim::Reply CloudSim::handle(Call &call)
{
    if (!call.underApi)
        return publicOnDutyPage(call).value_or(notFound());
    if (call.method != "GET")
        ++stateVersion_;

    // A write that arrives again under a key we have answered gets the first
    // answer back and changes nothing: the client may have lost that answer.
    QStringList keys;
    if (call.method != "GET") {
        if (!call.idempotencyKey.isEmpty())
            keys << QStringLiteral("h:") + call.idempotencyKey;
        if (call.path.startsWith(u"/pharmacy-data/") && call.json.isMap()) {
            const QString opId = fields::idText(call.json.toMap().value(QStringLiteral("op_id")));
            if (!opId.isEmpty())
                keys << QStringLiteral("op:") + opId;
        }
    }
    const SimState::Session *session = sessionOf(call);
    const QString callerPharmacy = session ? session->pharmacyId : QString();
    for (const QString &key : keys) {
        const auto it = state_.idempotency.constFind(key);
        if (it == state_.idempotency.cend())
            continue;
        if (!it->pharmacyId.isEmpty() && it->pharmacyId != callerPharmacy)
            continue;
        call.replayed = true;
        ++replays_;
        return Reply{it->status, it->body, it->contentType};
    }

    Reply reply = call.jsonBroken ? message(400, QStringLiteral("Malformed JSON body.")) : route(call);

    // Only an outcome of the write itself is remembered: a refused token or
    // throttling says nothing about the write, and its retry must be served.
    const int st = reply.status;
    if (st < 500 && st != 401 && st != 403 && st != 408 && st != 425 && st != 429) {
        for (const QString &key : keys)
            state_.idempotency.insert(key, {callerPharmacy, reply.status, reply.body, reply.contentType});
    }
    return reply;
}

CloudSim::Reply CloudSim::route(Call &call)
{
    if (auto r = routeSessions(call))
        return *r;
    if (auto r = routePharmacyData(call))
        return *r;
    if (auto r = routeCatalogue(call))
        return *r;
    if (auto r = routeMarket(call))
        return *r;
    if (auto r = routeOnDuty(call))
        return *r;
    if (auto r = routeMisc(call))
        return *r;
    if (auto r = routeWarehouse(call))
        return *r;
    if (auto r = routeWarehouseStaff(call))
        return *r;
    return notFound();
}

// --- reply and state helpers ------------------------------------------------

CloudSim::Reply CloudSim::json(int status, const Value &value)
{
    Reply r;
    r.status = status;
    r.body = js::toJson(value);
    return r;
}

CloudSim::Reply CloudSim::message(int status, const QString &text)
{
    Record body;
    body.insert(QStringLiteral("message"), text);
    return json(status, body);
}

CloudSim::Reply CloudSim::invalid(const QList<QPair<QString, QString>> &fieldErrors)
{
    Record errors;
    for (const auto &[field, text] : fieldErrors) {
        List list = errors.value(field).toArray();
        list.append(text);
        errors.insert(field, list);
    }
    Record body;
    body.insert(QStringLiteral("message"), fieldErrors.isEmpty() ? QStringLiteral("بيانات غير صالحة.")
                                                                 : fieldErrors.first().second);
    body.insert(QStringLiteral("errors"), errors);
    return json(422, body);
}

CloudSim::Reply CloudSim::invalid(const QString &field, const QString &text) { return invalid({{field, text}}); }

CloudSim::Reply CloudSim::notFound() { return message(404, QStringLiteral("غير موجود.")); }

CloudSim::Reply CloudSim::unauthenticated() { return message(401, QStringLiteral("Unauthenticated.")); }

QString CloudSim::nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString CloudSim::passwordHash(const QString &salt, const QString &password)
{
    return security::sha256Hex(salt + u':' + password);
}

QString CloudSim::newToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

const SimState::Session *CloudSim::sessionOf(const Call &call) const
{
    if (call.token.isEmpty())
        return nullptr;
    const auto it = state_.sessions.constFind(call.token);
    return it == state_.sessions.cend() ? nullptr : &*it;
}

const SimState::Session *CloudSim::pharmacySessionOf(const Call &call) const
{
    const SimState::Session *s = sessionOf(call);
    if (!s || s->kind == SimState::Session::Kind::WarehouseStaff || !state_.pharmacies.contains(s->pharmacyId))
        return nullptr;
    return s;
}

QString CloudSim::newSession(SimState::Session::Kind kind, const QString &pharmacyId, const QString &staffId,
                             const QString &deviceId)
{
    const QString token = newToken();
    state_.sessions.insert(token, SimState::Session{kind, pharmacyId, staffId, deviceId});
    return token;
}

SimState::Pharmacy *CloudSim::pharmacy(const QString &id)
{
    const auto it = state_.pharmacies.find(id);
    return it == state_.pharmacies.end() ? nullptr : &*it;
}

const SimState::Pharmacy *CloudSim::pharmacy(const QString &id) const
{
    const auto it = state_.pharmacies.constFind(id);
    return it == state_.pharmacies.cend() ? nullptr : &*it;
}

void CloudSim::recordChange(const QString &pharmacyId, const QString &entity, const QString &id)
{
    state_.changes.append({++state_.cursor, pharmacyId, entity, id});
}

void CloudSim::storeRecord(const QString &pharmacyId, const QString &entity, const Record &record,
                           const QString &deviceId)
{
    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return;
    const QString id = fields::idText(record.value(QStringLiteral("id")));
    SimState::Collection &coll = ph->data[entity];
    auto it = coll.byId.find(id);
    if (it == coll.byId.end()) {
        coll.order.append(id);
        it = coll.byId.insert(id, {});
    }
    it->data = record;
    ++it->version;
    it->deviceId = deviceId;
    recordChange(pharmacyId, entity, id);
    it->seq = state_.cursor;
}

bool CloudSim::eraseRecord(const QString &pharmacyId, const QString &entity, const QString &id)
{
    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return false;
    SimState::Collection &coll = ph->data[entity];
    if (!coll.byId.remove(id))
        return false;
    coll.order.removeOne(id);
    recordChange(pharmacyId, entity, id);
    return true;
}

// --- set-up and inspection --------------------------------------------------

QString CloudSim::addPharmacy(const QString &username, const QString &password, Record profile)
{
    std::lock_guard lock(mutex_);
    return createPharmacy(username, password, profile);
}

QString CloudSim::createPharmacy(const QString &username, const QString &password, const Record &profile)
{
    SimState::Pharmacy ph;
    ph.id = QString::number(state_.nextPharmacyId++);
    ph.username = username.trimmed();
    ph.phone = fields::text(profile, QStringLiteral("phone")).trimmed();
    ph.passwordSalt = security::newSecretSalt();
    ph.passwordHash = passwordHash(ph.passwordSalt, password);

    // The keys of the profile the program reads, in a stable order.
    Record p;
    p.insert(QStringLiteral("id"), fields::pidValue(ph.id));
    p.insert(QStringLiteral("username"), ph.username);
    for (const char *key : {"name", "owner_name", "city", "address", "phone", "email", "license_number"}) {
        const QString k = QString::fromLatin1(key);
        const Value v = profile.value(k);
        p.insert(k, v.isUndefined() ? Value(nullptr) : v);
    }
    if (p.value(QStringLiteral("name")).isNull())
        p.insert(QStringLiteral("name"), ph.username);
    p.insert(QStringLiteral("created_at"), nowIso());
    ph.profile = p;
    state_.pharmacies.insert(ph.id, ph);
    return ph.id;
}

void CloudSim::setPharmacyApproved(const QString &pharmacyId, bool approved)
{
    std::lock_guard lock(mutex_);
    if (SimState::Pharmacy *ph = pharmacy(pharmacyId))
        ph->approved = approved;
}

QString CloudSim::issueToken(const QString &pharmacyId, const QString &deviceId)
{
    std::lock_guard lock(mutex_);
    return newSession(SimState::Session::Kind::Owner, pharmacyId, {}, deviceId);
}

QString CloudSim::addStaff(const QString &pharmacyId, const QString &name, const QString &role,
                           const QString &password, const QString &username)
{
    std::lock_guard lock(mutex_);
    return createStaff(pharmacyId, name, role, password, username);
}

QString CloudSim::createStaff(const QString &pharmacyId, const QString &name, const QString &role,
                              const QString &password, const QString &username, const js::List &hiddenPages)
{
    const QString id = QStringLiteral("usr") + QString::number(1700000000000LL + state_.nextMiscId++);
    // The single-round form keeps tests fast; the server accepts either form.
    const QString salt = security::newSecretSalt();
    Record user;
    user.insert(QStringLiteral("id"), id);
    user.insert(QStringLiteral("pharmacyId"), fields::pidValue(pharmacyId));
    user.insert(QStringLiteral("name"), name);
    user.insert(QStringLiteral("username"), username.isEmpty() ? name : username);
    user.insert(QStringLiteral("passwordHash"), QString(QStringLiteral("sha256$") + salt + u'$' + passwordHash(salt, password)));
    user.insert(QStringLiteral("role"), role);
    user.insert(QStringLiteral("status"), QStringLiteral("نشط"));
    user.insert(QStringLiteral("lastLogin"), nullptr);
    user.insert(QStringLiteral("hiddenPages"), hiddenPages);
    storeRecord(pharmacyId, QStringLiteral("users"), user, {});
    return id;
}

QString CloudSim::issueStaffToken(const QString &pharmacyId, const QString &userId)
{
    std::lock_guard lock(mutex_);
    return newSession(SimState::Session::Kind::Staff, pharmacyId, userId, {});
}

QString CloudSim::addWarehouseStaff(const QString &username, const QString &password, const QString &name,
                                    const QString &role)
{
    std::lock_guard lock(mutex_);
    return createWarehouseStaff(username, password, name, role);
}

QString CloudSim::createWarehouseStaff(const QString &username, const QString &password, const QString &name,
                                       const QString &role)
{
    SimState::WarehouseStaff ws;
    ws.id = QString::number(700 + state_.warehouseStaff.size() + 1);
    ws.username = username.trimmed();
    ws.passwordSalt = security::newSecretSalt();
    ws.passwordHash = passwordHash(ws.passwordSalt, password);
    ws.profile.insert(QStringLiteral("id"), ws.id.toLongLong());
    ws.profile.insert(QStringLiteral("name"), name);
    ws.profile.insert(QStringLiteral("role"), role);
    ws.profile.insert(QStringLiteral("username"), ws.username);
    state_.warehouseStaff.append(ws);
    return ws.id;
}

void CloudSim::revokeToken(const QString &token)
{
    std::lock_guard lock(mutex_);
    state_.sessions.remove(token);
}

bool CloudSim::isTokenValid(const QString &token) const
{
    std::lock_guard lock(mutex_);
    return state_.sessions.contains(token);
}

std::optional<QString> CloudSim::pharmacyIdOfToken(const QString &token) const
{
    std::lock_guard lock(mutex_);
    const auto it = state_.sessions.constFind(token);
    if (it == state_.sessions.cend() || it->pharmacyId.isEmpty())
        return std::nullopt;
    return it->pharmacyId;
}

void CloudSim::setRegistrationNeedsApproval(bool needsApproval)
{
    std::lock_guard lock(mutex_);
    state_.registrationNeedsApproval = needsApproval;
}

void CloudSim::putRecord(const QString &pharmacyId, const QString &entity, const Record &record)
{
    std::lock_guard lock(mutex_);
    storeRecord(pharmacyId, entity, record, QStringLiteral("another-device"));
}

void CloudSim::removeRecord(const QString &pharmacyId, const QString &entity, const QString &id)
{
    std::lock_guard lock(mutex_);
    eraseRecord(pharmacyId, entity, id);
}

QString CloudSim::addCustomer(const QString &pharmacyId, const Record &given)
{
    std::lock_guard lock(mutex_);
    return createCustomer(pharmacyId, given);
}

void CloudSim::setCustomerPoints(const QString &pharmacyId, const QString &customerId, qint64 points)
{
    std::lock_guard lock(mutex_);
    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return;
    for (Record &c : ph->customers) {
        if (fields::idText(c.value(QStringLiteral("id"))) != customerId)
            continue;
        c.insert(QStringLiteral("loyalty_points"), points);
        c.insert(QStringLiteral("updated_at"), nowIso());
        recordChange(pharmacyId, QStringLiteral("customers"), customerId);
        return;
    }
}

QString CloudSim::createCustomer(const QString &pharmacyId, const Record &given)
{
    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return {};
    const Record c = makeCustomer(pharmacyId, given);
    ph->customers.append(c);
    const QString id = fields::idText(c.value(QStringLiteral("id")));
    recordChange(pharmacyId, QStringLiteral("customers"), id);
    return id;
}

void CloudSim::forgetChanges()
{
    std::lock_guard lock(mutex_);
    state_.changes.clear();
    state_.changeFloor = state_.cursor;
}

void CloudSim::addMaterial(const Record &material)
{
    std::lock_guard lock(mutex_);
    state_.materials.append(material);
}

void CloudSim::setExchangeRate(const Value &rate)
{
    std::lock_guard lock(mutex_);
    state_.exchangeRate = rate;
}

void CloudSim::setDesktopRelease(const Value &release)
{
    std::lock_guard lock(mutex_);
    state_.desktopRelease = release;
}

void CloudSim::setAnnouncement(const Value &announcement)
{
    std::lock_guard lock(mutex_);
    state_.announcement = announcement;
}

List CloudSim::records(const QString &pharmacyId, const QString &entity) const
{
    std::lock_guard lock(mutex_);
    List out;
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return out;
    const auto coll = ph->data.constFind(entity);
    if (coll == ph->data.cend())
        return out;
    for (const QString &id : coll->order)
        out.append(coll->byId.value(id).data);
    return out;
}

Value CloudSim::record(const QString &pharmacyId, const QString &entity, const QString &id) const
{
    std::lock_guard lock(mutex_);
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return js::jsUndefined();
    const auto coll = ph->data.constFind(entity);
    if (coll == ph->data.cend() || !coll->byId.contains(id))
        return js::jsUndefined();
    return coll->byId.value(id).data;
}

qint64 CloudSim::recordVersion(const QString &pharmacyId, const QString &entity, const QString &id) const
{
    std::lock_guard lock(mutex_);
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    if (!ph)
        return 0;
    const auto coll = ph->data.constFind(entity);
    if (coll == ph->data.cend())
        return 0;
    return coll->byId.value(id).version;
}

List CloudSim::customers(const QString &pharmacyId) const
{
    std::lock_guard lock(mutex_);
    List out;
    if (const SimState::Pharmacy *ph = pharmacy(pharmacyId)) {
        for (const Record &c : ph->customers)
            out.append(c);
    }
    return out;
}

qint64 CloudSim::changeCursor() const
{
    std::lock_guard lock(mutex_);
    return state_.cursor;
}

qint64 CloudSim::counterValue(const QString &pharmacyId, const QString &key) const
{
    std::lock_guard lock(mutex_);
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    return ph ? ph->counters.value(key) : 0;
}

QString CloudSim::deviceCode(const QString &pharmacyId, const QString &deviceId) const
{
    std::lock_guard lock(mutex_);
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    return ph ? ph->deviceCodes.value(deviceId) : QString();
}

List CloudSim::einvoices(const QString &pharmacyId) const
{
    std::lock_guard lock(mutex_);
    List out;
    if (const SimState::Pharmacy *ph = pharmacy(pharmacyId)) {
        for (const Record &r : ph->einvoices)
            out.append(r);
    }
    return out;
}

List CloudSim::materialRequests(const QString &pharmacyId) const
{
    std::lock_guard lock(mutex_);
    List out;
    if (const SimState::Pharmacy *ph = pharmacy(pharmacyId)) {
        for (const Record &r : ph->materialRequests)
            out.append(r);
    }
    return out;
}

int CloudSim::sessionCount(const QString &pharmacyId) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto &s : state_.sessions) {
        if (s.pharmacyId == pharmacyId)
            ++n;
    }
    return n;
}

} // namespace vamlor::cloudsim
