// The shared drug catalogue: materials, categories, active substances, the
// interaction check and the pharmacies' material requests.

#include "cloud_sim.h"

#include "sim_fields.h"

#include <QSet>

#include <algorithm>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// The substance codes of a material: its own code and those of its active
// ingredients, upper case, without repeats.
QStringList atcCodesOf(const Record &material)
{
    QStringList codes;
    // The material's own code goes in first, so the list is in no sorted order and callers that
    // compare two lists must sort them. A material with neither an own code nor coded ingredients
    // gives an empty list.
    const QString own = fields::text(material, QStringLiteral("atc_code")).trimmed().toUpper();
    if (!own.isEmpty())
        codes << own;
    for (const Value &ing : material.value(QStringLiteral("active_ingredients")).toArray()) {
        const QString c = fields::text(ing.toMap(), QStringLiteral("atc_code")).trimmed().toUpper();
        // Single substance materials often carry the same code on the material and on its
        // ingredient, and the check keeps such a code from being listed twice.
        if (!c.isEmpty() && !codes.contains(c))
            codes << c;
    }
    return codes;
}

// Codes are hierarchical, so a prefix stands for a whole group: "N02" fits "N02BE01". The
// comparison is case-sensitive and relies on atcCodesOf() having upper-cased the codes. An empty
// prefix would fit every code, which is why the material search tests for an empty filter before
// calling this.
bool anyStartsWith(const QStringList &codes, const QString &prefix)
{
    return std::any_of(codes.cbegin(), codes.cend(), [&](const QString &c) { return c.startsWith(prefix); });
}

// The ids of a category and of every category below it.
void collectCategoryIds(const List &nodes, const QString &wanted, bool inside, QSet<QString> &out)
{
    for (const Value &n : nodes) {
        const Record node = n.toMap();
        // Once the wanted node is met, the flag is passed down as true, so its descendants are
        // taken whatever their ids are. Passing inside as true from the start collects the whole
        // tree, as createMaterial() does.
        const bool here = inside || fields::idText(node.value(QStringLiteral("id"))) == wanted;
        if (here)
            out.insert(fields::idText(node.value(QStringLiteral("id"))));
        collectCategoryIds(node.value(QStringLiteral("children")).toArray(), wanted, here, out);
    }
}

// Appends the child below the first node, depth first, whose id is parentId, and answers whether
// there was one. When it answers false the nodes are unchanged, so the caller can go on to try
// another tree.
bool insertCategory(QList<Record> &nodes, const QString &parentId, const Record &child)
{
    for (Record &node : nodes) {
        // This is a copy of the children, so a change to it only counts once it has been inserted
        // back into the node.
        List children = node.value(QStringLiteral("children")).toArray();
        if (fields::idText(node.value(QStringLiteral("id"))) == parentId) {
            children.append(child);
            node.insert(QStringLiteral("children"), children);
            return true;
        }
        // The recursion needs records it can change, but children are stored as plain values, so
        // they are unpacked into a working copy that is dropped when the parent is not below this
        // node.
        QList<Record> kids;
        for (const Value &k : children)
            kids.append(k.toMap());
        // On success each level rebuilds its list and stores it in its node while the recursion
        // unwinds. With the parent two levels down, the inner call changes the copied kids and
        // this step carries them up; without it the new category would be lost.
        if (insertCategory(kids, parentId, child)) {
            List rebuilt;
            for (const Record &k : kids)
                rebuilt.append(k);
            node.insert(QStringLiteral("children"), rebuilt);
            return true;
        }
    }
    return false;
}

// Turns typed records into the value list that answers and collectCategoryIds() work with. The
// records keep their order.
List toList(const QList<Record> &records)
{
    List out;
    for (const Record &r : records)
        out.append(r);
    return out;
}

// The caller must pass a perPage of at least 1, since it is the divisor. The page is reported as
// asked for, even when it lies beyond the last one.
Record pageMeta(qsizetype total, int page, int perPage)
{
    Record meta;
    meta.insert(QStringLiteral("total"), total);
    meta.insert(QStringLiteral("page"), page);
    meta.insert(QStringLiteral("current_page"), page);
    meta.insert(QStringLiteral("per_page"), perPage);
    // Rounds up: 41 results at 20 a page give (41 + 19) / 20 = 3 pages. No results would give 0,
    // so the maximum keeps an empty answer at one page.
    meta.insert(QStringLiteral("last_page"), std::max<qsizetype>(1, (total + perPage - 1) / perPage));
    return meta;
}

} // namespace

// A linear search in which ids are compared as text, so a number in the record matches the text
// from a path or query. The pointer leads into state_.materials and must not be kept across a
// change to that list. It is null when no material has the id.
const js::Record *CloudSim::findMaterial(const QString &id) const
{
    for (const Record &m : state_.materials) {
        if (fields::idText(m.value(QStringLiteral("id"))) == id)
            return &m;
    }
    return nullptr;
}

// Picks the handler by path first and method second. An empty optional means that the path does
// not belong to the catalogue, while a known path with the wrong method is answered with 405 here.
// Neither this nor the handlers below take mutex_, so the caller must hold it while they use
// state_.
std::optional<CloudSim::Reply> CloudSim::routeCatalogue(Call &call)
{
    const QStringList &seg = call.segments;
    const QByteArray &m = call.method;
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));
    if (seg.isEmpty())
        return std::nullopt;
    if (seg[0] == u"drug-monographs")
        return routeMonographs(call);

    if (seg[0] == u"materials") {
        if (seg.size() == 1) {
            if (m == "GET")
                return searchMaterials(call);
            if (m == "POST")
                return createMaterial(call);
            return wrongMethod;
        }
        // Must come before the lookup by id, because otherwise "catalog-sync" would be taken for a
        // material id and answered with 404.
        if (seg.size() == 2 && seg[1] == u"catalog-sync")
            return m == "GET" ? catalogSync(call) : wrongMethod;
        // Looked up once for the routes below and possibly null. They test the method before the
        // pointer, so a wrong method on an unknown material answers 405 and not 404.
        const Record *material = findMaterial(seg[1]);
        if (seg.size() == 2) {
            if (m != "GET")
                return wrongMethod;
            if (!material)
                return message(404, QStringLiteral("المادة غير موجودة."));
            Record answer;
            answer.insert(QStringLiteral("material"), *material);
            return json(200, answer);
        }
        if (seg.size() == 3 && seg[2] == u"alternatives") {
            if (m != "GET")
                return wrongMethod;
            return material ? materialAlternatives(*material) : message(404, QStringLiteral("المادة غير موجودة."));
        }
        if (seg.size() == 3 && seg[2] == u"report-issue")
            return m == "POST" ? reportMaterialIssue(call, seg[1]) : wrongMethod;
        return notFound();
    }
    if (seg[0] == u"material-requests") {
        if (seg.size() == 1)
            return m == "POST" ? submitMaterialRequest(call) : wrongMethod;
        if (seg.size() == 2 && seg[1] == u"mine")
            return m == "GET" ? myMaterialRequests(call) : wrongMethod;
        return notFound();
    }
    // Only the bare path is handled. Anything longer under "categories" falls through to the empty
    // optional at the end, unlike the materials and substances branches, which answer not found
    // themselves.
    if (seg[0] == u"categories" && seg.size() == 1) {
        if (m == "GET")
            return categoryTree(call);
        if (m == "POST")
            return createCategory(call);
        return wrongMethod;
    }
    if (seg[0] == u"atc-substances") {
        if (seg.size() == 1)
            return m == "GET" ? searchAtc(call) : wrongMethod;
        if (seg.size() == 3 && seg[2] == u"info")
            return m == "GET" ? substanceInfo(call, seg[1]) : wrongMethod;
        return notFound();
    }
    if (call.path == u"/drug-interactions/check")
        return m == "POST" ? checkInteractions(call) : wrongMethod;
    return std::nullopt;
}

// The text, category and substance filters are optional and must all hold for a material to be
// listed. Status plays no part, so materials still pending are found too. Paging is applied after
// filtering, so the total counts every match.
CloudSim::Reply CloudSim::searchMaterials(const Call &call)
{
    const QString q = call.query.value(QStringLiteral("q")).trimmed();
    const QString categoryId = call.query.value(QStringLiteral("category_id")).trimmed();
    const QString atc = call.query.value(QStringLiteral("atc_code")).trimmed().toUpper();
    // Text that is not a number converts to 0 and is then raised to 1, for the page size as for
    // the page. A page size of 500 is cut to 100.
    const int perPage = std::clamp(call.query.value(QStringLiteral("per_page"), QStringLiteral("20")).toInt(), 1, 100);
    const int page = std::max(1, call.query.value(QStringLiteral("page"), QStringLiteral("1")).toInt());

    // Choosing a category includes everything below it, and both trees are searched because the
    // query does not say which one holds the id. An unknown category leaves the set empty, so
    // nothing matches.
    QSet<QString> categories;
    if (!categoryId.isEmpty()) {
        collectCategoryIds(toList(state_.drugTree), categoryId, false, categories);
        collectCategoryIds(toList(state_.nonDrugTree), categoryId, false, categories);
    }

    QList<Record> matching;
    for (const Record &mat : state_.materials) {
        if (!q.isEmpty()) {
            bool hit = false;
            for (const char *key : {"name", "name_en", "generic_name", "active_ingredient"})
                hit = hit || fields::text(mat, QString::fromLatin1(key)).contains(q, Qt::CaseInsensitive);
            // Barcodes match on any part of the code, in the single field as well as in the list,
            // so typing the last digits is enough.
            hit = hit || fields::text(mat, QStringLiteral("barcode")).contains(q);
            for (const Value &b : mat.value(QStringLiteral("barcodes")).toArray())
                hit = hit || fields::idText(b).contains(q);
            if (!hit)
                continue;
        }
        if (!categoryId.isEmpty() && !categories.contains(fields::idText(mat.value(QStringLiteral("category_id")))))
            continue;
        // A material passes when one of its codes, its own or an ingredient's, begins with the
        // filter. A combination is therefore found under each of its substances.
        if (!atc.isEmpty() && !anyStartsWith(atcCodesOf(mat), atc))
            continue;
        matching.append(mat);
    }
    List results;
    // Page 3 at 20 a page covers the indexes 40 to 59. The arithmetic is done in qsizetype so that
    // a huge page number does not overflow an int. A page past the end gives an empty list.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < matching.size() && i < qsizetype(page) * perPage; ++i)
        results.append(matching.at(i));
    Record answer;
    answer.insert(QStringLiteral("results"), results);
    answer.insert(QStringLiteral("meta"), pageMeta(matching.size(), page, perPage));
    return json(200, answer);
}

// Compares substance codes when the material has any and falls back to its category only when it
// has none. The answer's keys differ between the two cases, and match_type tells the client which
// ones to read.
CloudSim::Reply CloudSim::materialAlternatives(const Record &material)
{
    const QString id = fields::idText(material.value(QStringLiteral("id")));
    const QStringList codes = atcCodesOf(material);
    Record answer;
    if (!codes.isEmpty()) {
        // Same substances: a true substitute. Sharing some: a partial one.
        QStringList sorted = codes;
        sorted.sort();
        List exact;
        List partial;
        for (const Record &other : state_.materials) {
            if (fields::idText(other.value(QStringLiteral("id"))) == id)
                continue;
            QStringList theirs = atcCodesOf(other);
            theirs.sort();
            if (theirs.isEmpty())
                continue;
            if (theirs == sorted)
                exact.append(other);
            else if (std::any_of(theirs.cbegin(), theirs.cend(), [&](const QString &c) { return codes.contains(c); }))
                partial.append(other);
        }
        answer.insert(QStringLiteral("match_type"), QStringLiteral("atc"));
        answer.insert(QStringLiteral("exact"), exact);
        answer.insert(QStringLiteral("partial"), partial);
        return json(200, answer);
    }
    List sameCategory;
    const QString category = fields::idText(material.value(QStringLiteral("category_id")));
    for (const Record &other : state_.materials) {
        // A material without a category gets an empty list; without the test for an empty category
        // it would be matched with every other material that has none.
        if (fields::idText(other.value(QStringLiteral("id"))) != id && !category.isEmpty()
            && fields::idText(other.value(QStringLiteral("category_id"))) == category)
            sameCategory.append(other);
    }
    answer.insert(QStringLiteral("match_type"), QStringLiteral("category"));
    answer.insert(QStringLiteral("same_category"), sameCategory);
    return json(200, answer);
}

// Answers the current records of the ids asked for, in the order asked. Ids that are not in the
// catalogue are left out without an error, so the client finds them missing from the results.
CloudSim::Reply CloudSim::catalogSync(const Call &call)
{
    List results;
    const QStringList ids = call.query.value(QStringLiteral("ids")).split(u',', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        if (const Record *m = findMaterial(id.trimmed()))
            results.append(*m);
    }
    Record answer;
    answer.insert(QStringLiteral("results"), results);
    return json(200, answer);
}

// Adds a pharmacy's own material to the shared catalogue. The checks run in the order session,
// name, barcode, and nothing is changed before all of them have passed, so a refused request uses
// up no id.
CloudSim::Reply CloudSim::createMaterial(const Call &call)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    const Record body = call.json.toMap();
    if (fields::blank(body, QStringLiteral("name")))
        return invalid(QStringLiteral("name"), QStringLiteral("حقل اسم المادة مطلوب."));
    // A barcode that a catalogue material already holds is refused with that
    // material, so that the pharmacy can take it instead.
    const QString barcode = fields::text(body, QStringLiteral("barcode")).trimmed();
    if (!barcode.isEmpty()) {
        for (const Record &other : state_.materials) {
            bool holds = fields::text(other, QStringLiteral("barcode")) == barcode;
            for (const Value &b : other.value(QStringLiteral("barcodes")).toArray())
                holds = holds || fields::idText(b) == barcode;
            if (!holds)
                continue;
            Record conflict;
            conflict.insert(QStringLiteral("message"), QStringLiteral("الباركود مستخدم لمادة أخرى في الفهرس."));
            conflict.insert(QStringLiteral("barcode_conflict"), true);
            conflict.insert(QStringLiteral("conflicting_material"), other);
            return json(409, conflict);
        }
    }
    QSet<QString> nonDrugIds;
    // With inside set from the start, the wanted id is irrelevant and every id of the non-drug
    // tree is collected.
    collectCategoryIds(toList(state_.nonDrugTree), QString(), true, nonDrugIds);
    Record material;
    material.insert(QStringLiteral("id"), state_.nextMaterialId++);
    // The server gives out the id, so one sent in the body is skipped; copying it would replace
    // the number just assigned.
    for (auto it = body.cbegin(); it != body.cend(); ++it) {
        if (it.key().toString() != u"id")
            material.insert(it.key(), it.value());
    }
    // A type sent by the client is kept. Otherwise the category decides: one in the non-drug tree
    // gives "non_drug", and any other, including a missing or unknown one, gives "drug".
    if (!material.contains(QStringLiteral("type")))
        material.insert(QStringLiteral("type"), nonDrugIds.contains(fields::idText(body.value(QStringLiteral("category_id"))))
                                                    ? QStringLiteral("non_drug")
                                                    : QStringLiteral("drug"));
    // Set after the body has been copied, so that a client can neither approve its own material
    // nor name another pharmacy as its creator.
    material.insert(QStringLiteral("status"), QStringLiteral("pending"));
    material.insert(QStringLiteral("created_by_pharmacy_id"), fields::pidValue(session->pharmacyId));
    state_.materials.append(material);
    Record answer;
    answer.insert(QStringLiteral("message"), QStringLiteral("تمت إضافة المادة وهي بانتظار المراجعة."));
    answer.insert(QStringLiteral("material"), material);
    return json(201, answer);
}

// The report is kept with the reporting pharmacy and the material itself is not touched. The
// session is checked before the material, so a call without one gets the same answer whether or
// not the id exists.
CloudSim::Reply CloudSim::reportMaterialIssue(const Call &call, const QString &id)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    if (!findMaterial(id))
        return message(404, QStringLiteral("المادة غير موجودة."));
    Record report;
    report.insert(QStringLiteral("material_id"), id);
    report.insert(QStringLiteral("note"), call.json.toMap().value(QStringLiteral("note")));
    report.insert(QStringLiteral("created_at"), nowIso());
    pharmacy(session->pharmacyId)->issueReports.append(report);
    return message(200, QStringLiteral("شكرًا، تم استلام البلاغ."));
}

CloudSim::Reply CloudSim::submitMaterialRequest(const Call &call)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    const Record body = call.json.toMap();
    if (fields::blank(body, QStringLiteral("name")))
        return invalid(QStringLiteral("name"), QStringLiteral("حقل اسم المادة مطلوب."));
    Record request;
    request.insert(QStringLiteral("id"), state_.nextMiscId++);
    request.insert(QStringLiteral("pharmacy_id"), fields::pidValue(session->pharmacyId));
    for (auto it = body.cbegin(); it != body.cend(); ++it) {
        if (it.key().toString() != u"id")
            request.insert(it.key(), it.value());
    }
    // Written after the body's fields so that a status or time sent by the client does not
    // survive.
    request.insert(QStringLiteral("status"), QStringLiteral("pending"));
    request.insert(QStringLiteral("created_at"), nowIso());
    pharmacy(session->pharmacyId)->materialRequests.append(request);
    Record answer;
    answer.insert(QStringLiteral("message"), QStringLiteral("تم إرسال الطلب، سنراجعه قريبًا."));
    answer.insert(QStringLiteral("material_request"), request);
    return json(201, answer);
}

CloudSim::Reply CloudSim::myMaterialRequests(const Call &call)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    // The same list is sent under both keys, in the order in which the requests were submitted.
    Record answer;
    answer.insert(QStringLiteral("results"), toList(pharmacy(session->pharmacyId)->materialRequests));
    answer.insert(QStringLiteral("requests"), toList(pharmacy(session->pharmacyId)->materialRequests));
    return json(200, answer);
}

// Without a type both trees are joined into one list, drugs first. A type other than "drug" or
// "non_drug" gives an empty tree and not an error.
CloudSim::Reply CloudSim::categoryTree(const Call &call)
{
    const QString type = call.query.value(QStringLiteral("type"));
    List tree;
    if (type.isEmpty() || type == u"drug")
        tree = toList(state_.drugTree);
    if (type.isEmpty() || type == u"non_drug") {
        for (const Record &node : state_.nonDrugTree)
            tree.append(node);
    }
    Record answer;
    answer.insert(QStringLiteral("tree"), tree);
    return json(200, answer);
}

// Creates a root category when no parent is given, or else a child below the parent. Ids for both
// trees come from one counter, which lets a parent be found by its id alone.
CloudSim::Reply CloudSim::createCategory(const Call &call)
{
    if (!pharmacySessionOf(call))
        return unauthenticated();
    const Record body = call.json.toMap();
    if (fields::blank(body, QStringLiteral("name")))
        return invalid(QStringLiteral("name"), QStringLiteral("حقل اسم التصنيف مطلوب."));
    const QString parentId = fields::idText(body.value(QStringLiteral("parent_id")));
    // Anything but exactly "non_drug", including a missing type, counts as a drug category.
    const QString type = fields::text(body, QStringLiteral("type")) == u"non_drug" ? QStringLiteral("non_drug")
                                                                                  : QStringLiteral("drug");
    Record category;
    category.insert(QStringLiteral("id"), state_.nextCategoryId++);
    category.insert(QStringLiteral("name"), fields::text(body, QStringLiteral("name")).trimmed());
    category.insert(QStringLiteral("type"), type);
    // A root carries an explicit null as its parent, and a child carries the parent's id as a
    // number.
    category.insert(QStringLiteral("parent_id"), parentId.isEmpty() ? Value(nullptr) : Value(parentId.toLongLong()));
    category.insert(QStringLiteral("children"), List());
    QList<Record> &tree = type == u"non_drug" ? state_.nonDrugTree : state_.drugTree;
    // The type picks the tree only for a root. For a child both trees are searched for the parent,
    // and the second search runs only if the first found nothing, so the category is inserted once
    // at most.
    if (parentId.isEmpty())
        tree.append(category);
    else if (!insertCategory(state_.drugTree, parentId, category) && !insertCategory(state_.nonDrugTree, parentId, category))
        return invalid(QStringLiteral("parent_id"), QStringLiteral("التصنيف الأب غير موجود."));
    Record answer;
    answer.insert(QStringLiteral("category"), category);
    return json(201, answer);
}

// A level4 filter takes precedence and q is then ignored. With neither, every substance is
// answered, and there is no paging.
CloudSim::Reply CloudSim::searchAtc(const Call &call)
{
    const QString level4 = call.query.value(QStringLiteral("level4")).trimmed().toUpper();
    const QString q = call.query.value(QStringLiteral("q")).trimmed();
    List results;
    for (const Record &s : state_.atcSubstances) {
        const QString code = fields::text(s, QStringLiteral("code"));
        bool hit;
        if (!level4.isEmpty()) {
            // Only full codes of seven characters are wanted below a group: "N02BE" lists
            // "N02BE01" but not an entry for "N02BE" itself.
            hit = code.size() == 7 && code.startsWith(level4);
        } else {
            hit = q.isEmpty() || code.startsWith(q, Qt::CaseInsensitive)
                  || fields::text(s, QStringLiteral("name")).contains(q, Qt::CaseInsensitive)
                  || fields::text(s, QStringLiteral("name_ar")).contains(q, Qt::CaseInsensitive);
        }
        if (hit)
            results.append(s);
    }
    Record answer;
    answer.insert(QStringLiteral("results"), results);
    return json(200, answer);
}

CloudSim::Reply CloudSim::substanceInfo(const Call &, const QString &code)
{
    for (const Record &s : state_.atcSubstances) {
        if (fields::text(s, QStringLiteral("code")).compare(code, Qt::CaseInsensitive) != 0)
            continue;
        const Value info = s.value(QStringLiteral("info"));
        // A substance that is known but has no information record ends the search and gets the
        // same 404 as an unknown code.
        if (!info.isMap())
            break;
        Record answer;
        answer.insert(QStringLiteral("code"), s.value(QStringLiteral("code")));
        answer.insert(QStringLiteral("info"), info);
        return json(200, answer);
    }
    return message(404, QStringLiteral("لا تتوفر معلومات عن هذه المادة."));
}

// Tests each pair of the given materials against each interaction rule. A pair that fits several
// rules is reported once for each of them, and fewer than two known materials give an empty
// result.
CloudSim::Reply CloudSim::checkInteractions(const Call &call)
{
    const Value ids = call.json.toMap().value(QStringLiteral("material_ids"));
    if (!ids.isArray())
        return invalid(QStringLiteral("material_ids"), QStringLiteral("material_ids يجب أن تكون قائمة."));
    // Unknown ids are passed over. Repeated ids lead to the same pointer and are kept once, so a
    // material is never checked against itself. The pointers stay valid because nothing here
    // changes state_.materials.
    QList<const Record *> materials;
    for (const Value &id : ids.toArray()) {
        const Record *m = findMaterial(fields::idText(id));
        if (m && !materials.contains(m))
            materials.append(m);
    }
    // The answer holds a list of materials on each side of an interaction, so the one material is
    // wrapped in a list of its own.
    const auto brief = [](const Record *m) {
        Record r;
        r.insert(QStringLiteral("id"), m->value(QStringLiteral("id")));
        r.insert(QStringLiteral("name"), m->value(QStringLiteral("name")));
        List one;
        one.append(r);
        return one;
    };

    List found;
    for (qsizetype i = 0; i < materials.size(); ++i) {
        const QStringList a = atcCodesOf(*materials[i]);
        // Starting after i visits each pair once: three materials give the pairs 0-1, 0-2 and 1-2.
        for (qsizetype j = i + 1; j < materials.size(); ++j) {
            const QStringList b = atcCodesOf(*materials[j]);
            for (const Record &rule : state_.interactions) {
                const QString x = fields::text(rule, QStringLiteral("atc_a"));
                const QString y = fields::text(rule, QStringLiteral("atc_b"));
                // A rule has no direction, so it is tried both ways round, yet a pair that fits
                // both ways still gives one hit. Its sides are prefixes and may name a single
                // substance or a whole group.
                if (!((anyStartsWith(a, x) && anyStartsWith(b, y)) || (anyStartsWith(a, y) && anyStartsWith(b, x))))
                    continue;
                Record hit;
                hit.insert(QStringLiteral("materials_a"), brief(materials[i]));
                hit.insert(QStringLiteral("materials_b"), brief(materials[j]));
                for (const char *key : {"severity", "severity_ar", "description_ar"})
                    hit.insert(QString::fromLatin1(key), rule.value(QString::fromLatin1(key)));
                found.append(hit);
            }
        }
    }
    Record answer;
    answer.insert(QStringLiteral("has_interaction"), !found.isEmpty());
    answer.insert(QStringLiteral("interactions"), found);
    return json(200, answer);
}

} // namespace vamlor::cloudsim
