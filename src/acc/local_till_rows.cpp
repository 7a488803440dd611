#include "acc/local_till_rows.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTillRows, "vamlor.db")

constexpr QLatin1StringView kMovements("movements");
// In a session row stored apart, in the place of its list: the token, the
// next row number and how many rows the list has.
constexpr QLatin1StringView kApartMark("_movementRows");

QString sessionEntity()
{
    return accEntityOf(AccountingDB::kTill());
}

QString rowIdOf(const QString &session, const QString &token, qint64 seq)
{
    return session + u'/' + token + u'/' + QString::number(seq);
}

// Where a movement row belongs: its session and the token it was written under.
QString listKey(const QString &session, const QString &token)
{
    return session + u'/' + token;
}

// A token no earlier rows of the session hold.
QString newToken()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The same record the books held before (a copy that shares its data), or
// an equal one.
bool sameMovement(const js::Value &a, const js::Value &b)
{
    if (a.isMap() && b.isMap() && js::sharesData(a.toMap(), b.toMap()))
        return true;
    return a == b;
}

// Whether `after` from `from` on is `before`, element by element.
bool sameFrom(const js::List &after, qsizetype from, const js::List &before)
{
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!sameMovement(after.at(from + i), before.at(i)))
            return false;
    return true;
}

// A movement's row: the movement whole, with where it belongs.
js::Record movementRow(const QString &session, const QString &token, qint64 seq, const js::Value &pharmacyId,
                       const js::Value &movement)
{
    js::Record row;
    row.insert("id"_L1, rowIdOf(session, token, seq));
    row.insert("session"_L1, session);
    row.insert("token"_L1, token);
    row.insert("seq"_L1, seq);
    if (!pharmacyId.isUndefined())
        row.insert("pharmacyId"_L1, pharmacyId); // a pharmacy's purge takes its rows too
    row.insert("movement"_L1, movement);
    return row;
}

// The session's own row: its fields in order, the mark in the place of its list.
js::Record apartRow(const js::Record &session, const QString &token, qint64 next, qint64 count)
{
    js::Record row;
    for (auto it = session.cbegin(); it != session.cend(); ++it) {
        if (it.key().toString() == kMovements) {
            js::Record mark;
            mark.insert("token"_L1, token);
            mark.insert("next"_L1, next);
            mark.insert("count"_L1, count);
            row.insert(kApartMark, mark);
        } else {
            row.insert(it.key(), it.value());
        }
    }
    return row;
}

} // namespace

QString LocalTillRows::movementEntity()
{
    return u"till_movements"_s;
}

js::List LocalTillRows::load(db::LocalDb &db)
{
    const js::List stored = db.loadEntityOrdered(sessionEntity());
    QHash<QString, Apart> apart;
    QHash<QString, js::List> lists;
    const bool anyApart = std::any_of(stored.cbegin(), stored.cend(),
                                      [](const js::Value &v) { return v.toMap().value(kApartMark).isMap(); });
    if (anyApart) {
        for (const js::Value &v : db.loadEntityOrdered(movementEntity())) {
            const js::Record row = v.toMap();
            lists[listKey(js::jsStr(row.value("session"_L1)), js::jsStr(row.value("token"_L1)))].append(
                row.value("movement"_L1));
        }
    }
    js::List out;
    for (const js::Value &v : stored) {
        const js::Record row = v.toMap();
        const js::Value mark = row.value(kApartMark);
        const std::optional<QString> id = db::LocalDb::recordIdOf(row);
        if (!mark.isMap() || !id) {
            out.append(v);
            continue;
        }
        const js::Record m = mark.toMap();
        const Apart a{js::jsStr(m.value("token"_L1)), js::pi(m.value("next"_L1)), js::pi(m.value("count"_L1))};
        const js::List movements = lists.value(listKey(*id, a.token));
        if (movements.size() != a.count)
            qCWarning(lcTillRows).noquote() << "till session" << *id << "has" << movements.size()
                                            << "movement rows of" << a.count;
        // The list goes back where the mark stands, so the session reads as
        // it was written.
        js::Record session;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key().toString() == kApartMark)
                session.insert(kMovements, movements);
            else
                session.insert(it.key(), it.value());
        }
        apart.insert(*id, a);
        out.append(session);
    }
    apart_ = std::move(apart);
    undo_.clear();
    undoAll_.reset();
    readFrom_ = db.db();
    return out;
}

void LocalTillRows::keepTo(db::LocalDb &db)
{
    if (db.db() == readFrom_)
        return;
    apart_.clear();
    undo_.clear();
    undoAll_.reset();
    readFrom_ = db.db();
}

js::Record LocalTillRows::written(db::LocalDb &db, const js::Record &session, const std::optional<js::Record> &previous,
                                  const QString &grownAtFront)
{
    keepTo(db);
    const std::optional<QString> id = db::LocalDb::recordIdOf(session);
    if (!id)
        return session;
    const js::Value list = session.value(kMovements);
    const auto found = apart_.constFind(*id);
    if (!list.isArray()) {
        // Nothing to keep apart: the row is the session.
        if (found != apart_.cend())
            dropRows(db, *id);
        return session;
    }
    const js::List movements = list.toArray();
    // A list the writer knows only grew at its front is not compared.
    const bool grown = grownAtFront == kMovements && found != apart_.cend() && found->count + 1 == movements.size();
    const js::Value listBefore = previous ? previous->value(kMovements) : js::Value();
    if (!grown &&
        (found == apart_.cend() || !listBefore.isArray() || found->count != listBefore.toArray().size())) {
        if (found != apart_.cend())
            dropRows(db, *id);
        return writeAllMovements(db, *id, session, movements);
    }
    const js::List before = listBefore.toArray();
    Apart apart = *found;
    const auto writeRow = [&](qint64 seq, const js::Value &movement, db::LocalDb::NewRecords placement) {
        db.upsertRecords(movementEntity(),
                         js::List{movementRow(*id, apart.token, seq, session.value("pharmacyId"_L1), movement)},
                         placement);
    };
    if (grown || (movements.size() == before.size() + 1 && sameFrom(movements, 1, before))) {
        // A cash sale's takings, or any movement added: one row in front.
        writeRow(apart.next, movements.at(0), db::LocalDb::NewRecords::Prepend);
        ++apart.next;
        ++apart.count;
    } else if (movements.size() == before.size()) {
        // Movements changed in place keep their rows' places.
        for (qsizetype i = 0; i < movements.size(); ++i)
            if (!sameMovement(movements.at(i), before.at(i)))
                writeRow(apart.next - 1 - i, movements.at(i), db::LocalDb::NewRecords::Append);
    } else {
        // A movement taken out, or a list made anew: written again whole.
        dropRows(db, *id);
        return writeAllMovements(db, *id, session, movements);
    }
    set(*id, apart);
    return apartRow(session, apart.token, apart.next, apart.count);
}

js::Record LocalTillRows::writeAllMovements(db::LocalDb &db, const QString &id, const js::Record &session,
                                            const js::List &movements)
{
    const Apart apart{newToken(), movements.size(), movements.size()};
    js::List rows;
    for (qsizetype i = 0; i < movements.size(); ++i)
        rows.append(movementRow(id, apart.token, apart.next - 1 - i, session.value("pharmacyId"_L1), movements.at(i)));
    if (!rows.isEmpty())
        db.upsertRecords(movementEntity(), rows, db::LocalDb::NewRecords::Append);
    set(id, apart);
    return apartRow(session, apart.token, apart.next, apart.count);
}

void LocalTillRows::removed(db::LocalDb &db, const QStringList &ids)
{
    keepTo(db);
    for (const QString &id : ids)
        if (apart_.contains(id))
            dropRows(db, id);
}

void LocalTillRows::writtenWhole(db::LocalDb &db, const QStringList &ids)
{
    removed(db, ids);
}

void LocalTillRows::allWhole(db::LocalDb &db)
{
    keepTo(db);
    if (apart_.isEmpty())
        return;
    db.replaceEntity(movementEntity(), js::List());
    if (!undoAll_) {
        QHash<QString, Apart> before = apart_;
        for (auto it = undo_.cbegin(); it != undo_.cend(); ++it) {
            if (it.value())
                before.insert(it.key(), *it.value());
            else
                before.remove(it.key());
        }
        undoAll_ = std::move(before);
    }
    undo_.clear();
    apart_.clear();
}

void LocalTillRows::dropRows(db::LocalDb &db, const QString &id)
{
    const auto found = apart_.constFind(id);
    if (found == apart_.cend())
        return;
    QStringList rows;
    for (qint64 seq = found->next - found->count; seq < found->next; ++seq)
        rows.append(rowIdOf(id, found->token, seq));
    if (!rows.isEmpty())
        db.deleteRecords(movementEntity(), rows);
    set(id, std::nullopt);
}

void LocalTillRows::set(const QString &id, std::optional<Apart> apart)
{
    if (!undoAll_ && !undo_.contains(id)) {
        const auto was = apart_.constFind(id);
        undo_.insert(id, was == apart_.cend() ? std::nullopt : std::optional<Apart>(*was));
    }
    if (apart)
        apart_.insert(id, *apart);
    else
        apart_.remove(id);
}

void LocalTillRows::commit()
{
    undo_.clear();
    undoAll_.reset();
}

void LocalTillRows::rollback()
{
    if (undoAll_) {
        apart_ = std::move(*undoAll_);
    } else {
        for (auto it = undo_.cbegin(); it != undo_.cend(); ++it) {
            if (it.value())
                apart_.insert(it.key(), *it.value());
            else
                apart_.remove(it.key());
        }
    }
    undo_.clear();
    undoAll_.reset();
}

} // namespace vamlor::acc
