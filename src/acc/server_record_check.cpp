#include "acc/server_record_check.h"

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "core/js/books_limit.h"
#include "core/js/js_values.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

const QString kOtherPharmacy = u"السجل يخص صيدلية أخرى"_s;
const QString kNoId = u"السجل بلا معرّف"_s;
const QString kRepeatedId = u"معرّف السجل مكرّر في رد الخادم"_s;
const QString kBadNumber = u"قيمة الحقل «%1» ليست رقمًا صالحًا"_s;
const QString kMergedId = u"رد الخادم غيّر معرّف السجل المرسل"_s;
const QString kMergedPharmacy = u"رد الخادم نقل السجل إلى صيدلية أخرى"_s;

// Money and quantities by collection, as the operations of each one read
// them (the collection table lists them). Lines of documents are
// "list[].field".
const QHash<QString, QStringList> &numericFields()
{
    static const QHash<QString, QStringList> fields = [] {
        QHash<QString, QStringList> out;
        for (const CollectionDef &c : collectionTable()) {
            QStringList names;
            for (QLatin1StringView f : c.numericFields)
                names << QString(f);
            if (!names.isEmpty())
                out.insert(QString(c.key), names);
        }
        return out;
    }();
    return fields;
}

// The storage key of a storage key or a server entity.
QString storageKeyOf(const QString &key)
{
    if (collectionOfKey(key))
        return key;
    for (const auto &[storage, entity] : accEntities())
        if (entity == key)
            return storage;
    if (key == "customers"_L1)
        return u"zr_acc_customers"_s;
    return key;
}

// Whether the books read the value as one finite amount within the books'
// limit, whichever of their readings they use. Absent and null read as
// nothing given.
bool readsAsNumber(const js::Value &v)
{
    switch (v.type()) {
    case js::Value::Undefined:
    case js::Value::Null:
        return true;
    case js::Value::Integer:
        return js::withinBooksLimit(double(v.toInteger()));
    case js::Value::Double:
        return js::withinBooksLimit(v.toDouble());
    case js::Value::String:
        return js::withinBooksLimit(js::numberJs(v));
    default:
        return false;
    }
}

// Whether the value, should the books read it as a number, is one they can
// hold. Unlike readsAsNumber, a text that reads as no number at all passes:
// the books read such texts as nothing (older records carry some), and
// refusing them would leave every later write of a collection that holds one
// refused. What never passes is a number, or a number's text, that is
// infinite, NaN or beyond the books' limit.
bool holdableNumber(const js::Value &v)
{
    switch (v.type()) {
    case js::Value::Integer:
        return js::withinBooksLimit(double(v.toInteger()));
    case js::Value::Double:
        return js::withinBooksLimit(v.toDouble());
    case js::Value::String: {
        const double x = js::numberJs(v);
        return std::isnan(x) || js::withinBooksLimit(x);
    }
    default:
        return true;
    }
}

// A numeric field of a collection: "name" of the record, or "name" of each
// element of the list "list".
struct NumericField
{
    QString list; // empty for a field of the record itself
    QString name;
};

// The fields of numericFields(), taken apart once: every write of the books
// checks them.
const QList<NumericField> &numericFieldSpecs(const QString &storageKey)
{
    static const QHash<QString, QList<NumericField>> specs = [] {
        QHash<QString, QList<NumericField>> out;
        for (auto it = numericFields().cbegin(); it != numericFields().cend(); ++it) {
            QList<NumericField> &fields = out[it.key()];
            for (const QString &field : it.value()) {
                const qsizetype split = field.indexOf("[]."_L1);
                fields.append(split < 0 ? NumericField{QString(), field}
                                        : NumericField{field.left(split), field.mid(split + 3)});
            }
        }
        return out;
    }();
    static const QList<NumericField> none;
    const auto it = specs.constFind(storageKey);
    return it == specs.cend() ? none : *it;
}

// The first numeric field of the record that does not read as a number, as
// the user can find it ("items[2].qty"); none when all do.
std::optional<QString> badNumberField(const js::Record &record, const QList<NumericField> &fields,
                                      bool (*passes)(const js::Value &) = readsAsNumber)
{
    for (const NumericField &field : fields) {
        if (field.list.isEmpty()) {
            if (!passes(record.value(field.name)))
                return field.name;
            continue;
        }
        const js::Value elements = record.value(field.list);
        if (!elements.isArray())
            continue;
        const js::List array = elements.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const js::Value element = array.at(i);
            if (element.isMap() && !passes(element.toMap().value(field.name)))
                return QStringLiteral("%1[%2].%3").arg(field.list).arg(i + 1).arg(field.name);
        }
    }
    return std::nullopt;
}

// The id as the store compares ids; empty when the record has none it can use.
QString idText(const js::Record &record)
{
    const js::Value id = record.value("id"_L1);
    switch (id.type()) {
    case js::Value::String:
        return js::jsTrim(id.toString()).isEmpty() ? QString() : id.toString();
    case js::Value::Integer:
        return js::jsStr(id);
    case js::Value::Double:
        return std::isfinite(id.toDouble()) ? js::jsStr(id) : QString();
    default:
        return {};
    }
}

} // namespace

QStringList ServerRecordCheck::numericFieldsOf(const QString &key)
{
    return numericFields().value(storageKeyOf(key));
}

std::optional<QString> ServerRecordCheck::nonNumericField(const QString &key, const js::Record &record)
{
    return badNumberField(record, numericFieldSpecs(storageKeyOf(key)));
}

std::optional<QString> ServerRecordCheck::unholdableNumberField(const QString &key, const js::Record &record)
{
    return badNumberField(record, numericFieldSpecs(storageKeyOf(key)), holdableNumber);
}

std::optional<QString> ServerRecordCheck::refusalOf(const QString &key, const js::Value &pharmacyId,
                                                    const js::Record &record)
{
    if (idText(record).isEmpty())
        return kNoId;
    if (acc::pidText(record.value("pharmacyId"_L1)) != acc::pidText(pharmacyId))
        return kOtherPharmacy;
    if (const auto field = nonNumericField(key, record))
        return kBadNumber.arg(*field);
    return std::nullopt;
}

CheckedRecords ServerRecordCheck::check(const QString &key, const js::Value &pharmacyId,
                                        const QList<js::Record> &records)
{
    // Which of two records with one id is the right one cannot be told, so
    // neither is stored.
    QSet<QString> seen;
    QSet<QString> repeated;
    for (const js::Record &record : records) {
        const QString id = idText(record);
        if (id.isEmpty())
            continue;
        if (seen.contains(id))
            repeated.insert(id);
        seen.insert(id);
    }

    CheckedRecords out;
    out.accepted.reserve(records.size());
    const QList<NumericField> &fields = numericFieldSpecs(storageKeyOf(key));
    const QString pharmacy = acc::pidText(pharmacyId);
    for (const js::Record &record : records) {
        const QString id = idText(record);
        std::optional<QString> reason;
        if (id.isEmpty())
            reason = kNoId;
        else if (repeated.contains(id))
            reason = kRepeatedId;
        else if (acc::pidText(record.value("pharmacyId"_L1)) != pharmacy)
            reason = kOtherPharmacy;
        else if (const auto field = badNumberField(record, fields))
            reason = kBadNumber.arg(*field);
        if (reason)
            out.refused.append({id, *reason});
        else
            out.accepted.append(record);
    }
    return out;
}

QString ServerRecordCheck::repeatedIdReason()
{
    return kRepeatedId;
}

QString ServerRecordCheck::tooLongReason(qsizetype index, qsizetype maxBytes)
{
    return u"السجل رقم %1 في رد الخادم أكبر من الحد المسموح به للسجل الواحد (%2 ميغابايت)"_s.arg(index + 1)
        .arg(maxBytes >> 20);
}

std::optional<QString> ServerRecordCheck::mergedRefusalOf(const QString &key, const js::Value &pharmacyId,
                                                          const js::Record &sent, const js::Record &merged)
{
    if (idText(merged).isEmpty())
        return kNoId;
    if (!js::sameId(sent.value("id"_L1), merged.value("id"_L1)))
        return kMergedId;
    if (acc::pidText(merged.value("pharmacyId"_L1)) !=
        acc::pidText(sent.value("pharmacyId"_L1)))
        return kMergedPharmacy;
    return refusalOf(key, pharmacyId, merged);
}

} // namespace vamlor::acc
