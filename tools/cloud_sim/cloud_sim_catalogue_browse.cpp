// A catalogue large enough to page and search: an ATC category tree with its
// active substances, a few thousand drugs under it with Arabic and Latin
// names and barcodes, and non-drug materials in categories of their own. Made
// from a fixed seed, so every run serves the same catalogue.

#include "cloud_sim.h"

#include "sim_fields.h"
#include "sim_seed_records.h"

#include <QSet>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

using fields::u8;

// A small linear congruential generator: the same numbers on every machine.
class SeededNumbers
{
public:
    explicit SeededNumbers(quint32 seed) : state_(seed) {}
    // The state advances modulo 2^32 through unsigned wraparound, and the top 24 bits are
    // returned. The low bits of such a generator repeat with very short periods, so the shift
    // drops them before a remainder is taken.
    quint32 next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Gives 0 to n - 1 and consumes one step of the sequence. n must be positive, since zero would
    // divide by zero; callers that pass a list size rely on that list having entries.
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint32 state_;
};

struct SubstanceSeed
{
    const char *code;
    const char *nameEn;
    const char *nameAr;
};

// One level-4 group with the substances its drugs are drawn from. The title and names are UTF-8
// literals that pass through u8(), while the codes are plain ASCII.
struct Level4Seed
{
    const char *code;
    const char *titleAr;
    // Must hold at least one entry, because the drug loop picks an index with below(size).
    QList<SubstanceSeed> substances;
};

struct Level1Seed
{
    const char *code;
    const char *titleAr;
};

// The one-letter codes act as prefixes: a level-4 group enters the tree only if its code starts
// with one of them. A new letter in level4Groups() therefore needs an entry here too, or its drugs
// and substances are silently left out. The order here is the order of the top-level nodes.
const QList<Level1Seed> &anatomicalGroups()
{
    static const QList<Level1Seed> groups = {
        {"A", "الجهاز الهضمي والاستقلاب"}, {"B", "الدم والأعضاء المكونة للدم"}, {"C", "الجهاز القلبي الوعائي"},
        {"D", "الأمراض الجلدية"},          {"G", "الجهاز البولي التناسلي والهرمونات الجنسية"},
        {"H", "المستحضرات الهرمونية الجهازية"}, {"J", "مضادات العدوى للاستعمال الجهازي"},
        {"M", "الجهاز العضلي الهيكلي"},    {"N", "الجهاز العصبي"},      {"R", "الجهاز التنفسي"},
        {"S", "أعضاء الحس"}};
    return groups;
}

const QList<Level4Seed> &level4Groups()
{
    // The static lifetime matters beyond saving work: seedLargeCatalogue keeps pointers to these
    // elements while it generates drugs. The order matters as well, since category ids are handed
    // out and leaves are indexed in this order, so moving or inserting a row changes the generated
    // catalogue.
    static const QList<Level4Seed> groups = {
        {"A02BC", "مثبطات مضخة البروتون",
         {{"A02BC01", "omeprazole", "أوميبرازول"}, {"A02BC02", "pantoprazole", "بانتوبرازول"},
          {"A02BC03", "lansoprazole", "لانسوبرازول"}, {"A02BC05", "esomeprazole", "إيزوميبرازول"}}},
        {"A02BA", "مضادات مستقبلات H2", {{"A02BA02", "ranitidine", "رانيتيدين"}, {"A02BA03", "famotidine", "فاموتيدين"}}},
        {"A03FA", "منشطات الحركة المعدية", {{"A03FA01", "metoclopramide", "ميتوكلوبراميد"}, {"A03FA03", "domperidone", "دومبيريدون"}}},
        {"A07DA", "مثبطات الحركة المعوية", {{"A07DA03", "loperamide", "لوبيراميد"}}},
        {"A10BA", "البيغوانيدات", {{"A10BA02", "metformin", "ميتفورمين"}}},
        {"A10BB", "مشتقات السلفونيل يوريا", {{"A10BB12", "glimepiride", "غليميبيريد"}, {"A10BB09", "gliclazide", "غليكلازيد"}}},
        {"A11CC", "فيتامين د ومشابهاته", {{"A11CC05", "colecalciferol", "كوليكالسيفيرول"}}},
        {"B01AC", "مثبطات تكدس الصفيحات", {{"B01AC06", "acetylsalicylic acid", "حمض أسيتيل الساليسيليك"}, {"B01AC04", "clopidogrel", "كلوبيدوغريل"}}},
        {"B03AA", "الحديد ثنائي التكافؤ الفموي", {{"B03AA07", "ferrous sulfate", "كبريتات الحديدوز"}}},
        {"C03CA", "السلفوناميدات (مدرات العروة)", {{"C03CA01", "furosemide", "فوروسيميد"}}},
        {"C07AB", "حاصرات بيتا الانتقائية", {{"C07AB02", "metoprolol", "ميتوبرولول"}, {"C07AB03", "atenolol", "أتينولول"}, {"C07AB07", "bisoprolol", "بيسوبرولول"}}},
        {"C08CA", "مشتقات ثنائي هيدروبيريدين", {{"C08CA01", "amlodipine", "أملوديبين"}, {"C08CA05", "nifedipine", "نيفيديبين"}}},
        {"C09AA", "مثبطات الإنزيم المحول للأنجيوتنسين", {{"C09AA02", "enalapril", "إنالابريل"}, {"C09AA05", "ramipril", "راميبريل"}, {"C09AA03", "lisinopril", "ليسينوبريل"}}},
        {"C09CA", "حاصرات مستقبلات الأنجيوتنسين", {{"C09CA01", "losartan", "لوسارتان"}, {"C09CA03", "valsartan", "فالسارتان"}}},
        {"C10AA", "مثبطات HMG CoA المختزلة", {{"C10AA05", "atorvastatin", "أتورفاستاتين"}, {"C10AA07", "rosuvastatin", "روزوفاستاتين"}, {"C10AA01", "simvastatin", "سيمفاستاتين"}}},
        {"D01AC", "مشتقات الإيميدازول والتريازول", {{"D01AC01", "clotrimazole", "كلوتريمازول"}, {"D01AC02", "miconazole", "ميكونازول"}}},
        {"D06AX", "مضادات حيوية موضعية أخرى", {{"D06AX09", "mupirocin", "موبيروسين"}, {"D06AX01", "fusidic acid", "حمض الفوسيديك"}}},
        {"D07AC", "كورتيكوستيرويدات قوية", {{"D07AC01", "betamethasone", "بيتاميثازون"}, {"D07AC13", "mometasone", "موميتازون"}}},
        {"G04BE", "أدوية ضعف الانتصاب", {{"G04BE03", "sildenafil", "سيلدينافيل"}, {"G04BE08", "tadalafil", "تادالافيل"}}},
        {"H02AB", "الغلوكوكورتيكويدات", {{"H02AB06", "prednisolone", "بريدنيزولون"}, {"H02AB02", "dexamethasone", "ديكساميثازون"}}},
        {"H03AA", "هرمونات الدرق", {{"H03AA01", "levothyroxine sodium", "ليفوثيروكسين الصوديوم"}}},
        {"J01CA", "بنسلينات واسعة الطيف", {{"J01CA04", "amoxicillin", "أموكسيسيلين"}, {"J01CA01", "ampicillin", "أمبيسيلين"}}},
        {"J01CR", "مشاركات البنسلينات", {{"J01CR02", "amoxicillin and beta-lactamase inhibitor", "أموكسيسيلين مع مثبط البيتالاكتاماز"}}},
        {"J01DD", "سيفالوسبورينات الجيل الثالث", {{"J01DD04", "ceftriaxone", "سيفترياكسون"}, {"J01DD08", "cefixime", "سيفيكسيم"}}},
        {"J01FA", "الماكروليدات", {{"J01FA10", "azithromycin", "أزيثرومايسين"}, {"J01FA09", "clarithromycin", "كلاريثرومايسين"}}},
        {"J01MA", "الفلوروكينولونات", {{"J01MA02", "ciprofloxacin", "سيبروفلوكساسين"}, {"J01MA12", "levofloxacin", "ليفوفلوكساسين"}}},
        {"J05AB", "نظائر النكليوزيدات", {{"J05AB01", "aciclovir", "أسيكلوفير"}}},
        {"M01AB", "مشتقات حمض الأسيتيك", {{"M01AB05", "diclofenac", "ديكلوفيناك"}, {"M01AB01", "indometacin", "إندوميتاسين"}}},
        {"M01AE", "مشتقات حمض البروبيونيك", {{"M01AE01", "ibuprofen", "إيبوبروفين"}, {"M01AE02", "naproxen", "نابروكسين"}, {"M01AE03", "ketoprofen", "كيتوبروفين"}}},
        {"M03BX", "مرخيات عضلية أخرى", {{"M03BX02", "tizanidine", "تيزانيدين"}, {"M03BX01", "baclofen", "باكلوفين"}}},
        {"N02BE", "الأنيليدات", {{"N02BE01", "paracetamol", "باراسيتامول"}}},
        {"N02BB", "البيرازولونات", {{"N02BB02", "metamizole sodium", "ميتاميزول الصوديوم"}}},
        {"N03AX", "مضادات صرع أخرى", {{"N03AX12", "gabapentin", "غابابنتين"}, {"N03AX16", "pregabalin", "بريغابالين"}}},
        {"N05BA", "مشتقات البنزوديازيبين", {{"N05BA01", "diazepam", "ديازيبام"}, {"N05BA12", "alprazolam", "ألبرازولام"}}},
        {"N06AB", "مثبطات استرداد السيروتونين الانتقائية", {{"N06AB10", "escitalopram", "إسيتالوبرام"}, {"N06AB06", "sertraline", "سيرترالين"}, {"N06AB03", "fluoxetine", "فلوكسيتين"}}},
        {"R03AC", "ناهضات مستقبلات بيتا 2 الانتقائية", {{"R03AC02", "salbutamol", "سالبوتامول"}}},
        {"R05CB", "حالات المخاط", {{"R05CB01", "acetylcysteine", "أسيتيل سيستئين"}, {"R05CB06", "ambroxol", "أمبروكسول"}}},
        {"R06AE", "مشتقات البيبرازين", {{"R06AE07", "cetirizine", "سيتيريزين"}, {"R06AE09", "levocetirizine", "ليفوسيتيريزين"}}},
        {"R06AX", "مضادات هيستامين أخرى", {{"R06AX13", "loratadine", "لوراتادين"}, {"R06AX27", "desloratadine", "ديسلوراتادين"}}},
        {"S01AA", "مضادات حيوية عينية", {{"S01AA12", "tobramycin", "توبرامايسين"}, {"S01AA01", "chloramphenicol", "كلورامفينيكول"}}},
    };
    return groups;
}

// Level-2 and level-3 titles of the codes above.
QString middleTitle(const QString &code)
{
    static const QHash<QString, const char *> titles = {
        {"A02", "أدوية اضطرابات الحموضة"}, {"A02B", "أدوية القرحة الهضمية والارتجاع"}, {"A03", "أدوية الاضطرابات الهضمية الوظيفية"},
        {"A03F", "منشطات الحركة"}, {"A07", "مضادات الإسهال"}, {"A07D", "مثبطات الحركة المعوية"}, {"A10", "أدوية السكري"},
        {"A10B", "خافضات سكر الدم عدا الأنسولين"}, {"A11", "الفيتامينات"}, {"A11C", "فيتامين أ و د"}, {"B01", "مضادات التخثر"},
        {"B01A", "مضادات التخثر"}, {"B03", "أدوية فقر الدم"}, {"B03A", "مستحضرات الحديد"}, {"C03", "المدرات"},
        {"C03C", "مدرات عالية السقف"}, {"C07", "حاصرات بيتا"}, {"C07A", "حاصرات بيتا"}, {"C08", "حاصرات قنوات الكالسيوم"},
        {"C08C", "حاصرات الكالسيوم الانتقائية"}, {"C09", "أدوية جهاز الرينين أنجيوتنسين"}, {"C09A", "مثبطات ACE"},
        {"C09C", "حاصرات الأنجيوتنسين II"}, {"C10", "خافضات الدهون"}, {"C10A", "خافضات الكوليسترول"},
        {"D01", "مضادات الفطور الجلدية"}, {"D01A", "مضادات الفطور الموضعية"}, {"D06", "مضادات حيوية جلدية"},
        {"D06A", "مضادات حيوية موضعية"}, {"D07", "كورتيكوستيرويدات جلدية"}, {"D07A", "كورتيكوستيرويدات مفردة"},
        {"G04", "أدوية المسالك البولية"}, {"G04B", "أدوية بولية"}, {"H02", "كورتيكوستيرويدات جهازية"},
        {"H02A", "كورتيكوستيرويدات مفردة"}, {"H03", "أدوية الدرق"}, {"H03A", "مستحضرات الدرق"},
        {"J01", "مضادات الجراثيم الجهازية"}, {"J01C", "البنسلينات"}, {"J01D", "بيتالاكتامات أخرى"}, {"J01F", "ماكروليدات ولينكوزاميدات"},
        {"J01M", "الكينولونات"}, {"J05", "مضادات الفيروسات"}, {"J05A", "مضادات فيروسات مباشرة"}, {"M01", "مضادات الالتهاب والروماتيزم"},
        {"M01A", "مضادات الالتهاب غير الستيرويدية"}, {"M03", "مرخيات العضلات"}, {"M03B", "مرخيات تعمل مركزيًا"},
        {"N02", "المسكنات"}, {"N02B", "مسكنات وخافضات حرارة أخرى"}, {"N03", "مضادات الصرع"}, {"N03A", "مضادات الصرع"},
        {"N05", "أدوية نفسية"}, {"N05B", "مزيلات القلق"}, {"N06", "محفزات نفسية"}, {"N06A", "مضادات الاكتئاب"},
        {"R03", "أدوية الانسداد التنفسي"}, {"R03A", "أدوية أدرينالية استنشاقية"}, {"R05", "أدوية السعال والزكام"},
        {"R05C", "مقشعات"}, {"R06", "مضادات الهيستامين الجهازية"}, {"R06A", "مضادات الهيستامين"}, {"S01", "أدوية العين"},
        {"S01A", "مضادات العدوى العينية"}};
    // A code without an entry gets a generic title instead of an empty one, so a new level-4 group
    // still yields readable parent nodes before its titles are added above.
    return u8(titles.value(code, "مجموعة"));
}

// Each pair is one sound in Latin and Arabic script, so a single draw extends both spellings of a
// name and keeps them matching.
const QList<QPair<const char *, const char *>> &syllables()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"Ze", "زي"}, {"ro", "رو"}, {"fa", "فا"}, {"lin", "لين"}, {"to", "تو"}, {"mex", "ميكس"}, {"cor", "كور"},
        {"dan", "دان"}, {"vi", "في"}, {"pra", "برا"}, {"sol", "سول"}, {"na", "نا"}, {"ter", "تير"}, {"mo", "مو"},
        {"ka", "كا"}, {"rel", "ريل"}, {"bi", "بي"}, {"tan", "تان"}, {"lo", "لو"}, {"xin", "كسين"}};
    return list;
}

// Latin name first, Arabic or local label second; the materials store the second.
const QList<QPair<const char *, const char *>> &makers()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"Ibn Hayyan", "ابن حيان"}, {"Alpha", "ألفا"}, {"Unipharma", "يونيفارما"}, {"Asia", "آسيا"},
        {"Barakat", "بركات"}, {"Oubari", "العبري"}, {"Hama Pharma", "حماة فارما"}, {"Diamond", "دياموند"},
        {"Pfizer", "Pfizer"}, {"Sanofi", "Sanofi"}, {"Novartis", "Novartis"}, {"GSK", "GSK"}};
    return list;
}

// The pair order is the reverse of makers(): Arabic comes first here, and that is the half the
// materials store.
const QList<QPair<const char *, const char *>> &forms()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"أقراص", "tablets"}, {"كبسولات", "capsules"}, {"شراب", "syrup"}, {"أمبولات", "ampoules"},
        {"كريم", "cream"}, {"مرهم", "ointment"}, {"قطرة", "drops"}, {"معلق", "suspension"}};
    return list;
}

// A 13-digit barcode with its check digit, from a running number.
QString barcodeOf(qint64 n)
{
    // The prefix and nine padded digits make the twelve that the checksum covers. Padding does not
    // shorten, so n must be non-negative and have at most nine digits for the result to stay at
    // 13.
    QString digits = QStringLiteral("621") + QString::number(n).rightJustified(9, u'0');
    int sum = 0;
    // Weights alternate 1, 3 from the left. For n = 20000 the digits are 621000020000, the sum is
    // 6 + 6 + 1 + 6 = 19, and the barcode ends in 1: 6210000200001.
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten; without it
    // the barcode would gain a 14th digit.
    return digits + QString::number((10 - sum % 10) % 10);
}

// Builds a category with an empty child list, so a leaf carries the same keys as a branch. The
// parent is passed as a Value because top-level nodes have null there instead of an id.
Record node(qint64 id, const QString &name, const char *type, const Value &parentId)
{
    Record c;
    c.insert(QStringLiteral("id"), id);
    c.insert(QStringLiteral("name"), name);
    c.insert(QStringLiteral("type"), QString::fromLatin1(type));
    c.insert(QStringLiteral("parent_id"), parentId);
    c.insert(QStringLiteral("children"), List());
    return c;
}

// The list is taken out, extended and written back under the same key; without the final insert
// the parent would not receive the child.
void appendChild(Record &parent, const Record &child)
{
    List kids = parent.value(QStringLiteral("children")).toArray();
    kids.append(child);
    parent.insert(QStringLiteral("children"), kids);
}

} // namespace

// Adds to the lists already in state_ instead of replacing them. Category and material ids restart
// from the same fixed values on each call, so a second call on the same state would repeat them.
// The tree is built first because the materials need the ids of its leaves.
void CloudSim::seedLargeCatalogue(int materialCount, const QString &pictureBase)
{
    // All random choices come from this one sequence, in call order. Adding, removing or moving a
    // draw changes the materials generated after it.
    SeededNumbers rnd(20261214u);
    qint64 categoryId = 10000;
    qint64 materialId = 20000;
    const QString em = QStringLiteral(" — ");

    // The ATC tree: one top-level drug node per anatomical group, its level
    // 2, 3 and 4 groups below it; level-4 groups hold the drugs.
    struct Leaf
    {
        qint64 id;
        const Level4Seed *seed;
    };
    QList<Leaf> leaves;
    // Starts with the codes already in state_, so substances seeded earlier keep their records and
    // are not listed twice.
    QSet<QString> knownSubstances;
    for (const Record &s : state_.atcSubstances)
        knownSubstances.insert(fields::text(s, QStringLiteral("code")));
    for (const Level1Seed &g : anatomicalGroups()) {
        const QString code1 = QString::fromLatin1(g.code);
        Record top = node(categoryId++, code1 + em + u8(g.titleAr), "drug", Value(nullptr));
        // Levels 2 and 3 are keyed by code in sorted maps, which both merges groups with a shared
        // prefix and puts siblings in code order. Level 4 keeps the seed order instead: A02BC
        // stays ahead of A02BA.
        QMap<QString, Record> level2;
        QMap<QString, QMap<QString, Record>> level3;
        QMap<QString, QList<Record>> level4;
        for (const Level4Seed &l4 : level4Groups()) {
            const QString code4 = QString::fromLatin1(l4.code);
            if (!code4.startsWith(code1))
                continue;
            // The parents' codes are prefixes of the level-4 code: A02BC belongs to A02B, which
            // belongs to A02.
            const QString code2 = code4.left(3);
            const QString code3 = code4.left(4);
            // A parent is created the first time one of its groups appears, and before its
            // children, which read its id. The first ids run: A 10000, A02 10001, A02B 10002,
            // A02BC 10003; A02BA then reuses both parents and gets 10004.
            if (!level2.contains(code2))
                level2.insert(code2, node(categoryId++, code2 + em + middleTitle(code2), "drug", top.value(QStringLiteral("id"))));
            if (!level3[code2].contains(code3))
                level3[code2].insert(code3, node(categoryId++, code3 + em + middleTitle(code3), "drug",
                                                 level2[code2].value(QStringLiteral("id"))));
            const qint64 id = categoryId++;
            level4[code3].append(node(id, code4 + em + u8(l4.titleAr), "drug", level3[code2][code3].value(QStringLiteral("id"))));
            // The address points into the static list behind level4Groups(), not to a loop copy,
            // so it stays valid after this loop.
            leaves.append({id, &l4});
            Record s4;
            s4.insert(QStringLiteral("code"), code4);
            s4.insert(QStringLiteral("name"), u8(l4.titleAr));
            s4.insert(QStringLiteral("name_ar"), u8(l4.titleAr));
            s4.insert(QStringLiteral("level"), 4);
            // The group itself is also listed among the substances, at level 4 and without an info
            // record.
            if (!knownSubstances.contains(code4)) {
                state_.atcSubstances.append(s4);
                knownSubstances.insert(code4);
            }
            for (const SubstanceSeed &sub : l4.substances) {
                const QString code5 = QString::fromLatin1(sub.code);
                // Only the reference record is skipped; drugs can still be generated for this
                // substance, since they draw from the seed row.
                if (knownSubstances.contains(code5))
                    continue;
                knownSubstances.insert(code5);
                Record s5;
                s5.insert(QStringLiteral("code"), code5);
                s5.insert(QStringLiteral("name"), u8(sub.nameEn));
                s5.insert(QStringLiteral("name_ar"), u8(sub.nameAr));
                s5.insert(QStringLiteral("level"), 5);
                Record info;
                info.insert(QStringLiteral("indication"), QString(u8("دواعي استعمال ") + u8(sub.nameAr) + u8(" حسب تشخيص الطبيب.")));
                info.insert(QStringLiteral("dosage"), u8("الجرعة المعتادة حسب العمر والوزن وتعليمات الطبيب."));
                info.insert(QStringLiteral("side_effects"), u8("قد تظهر أعراض جانبية خفيفة؛ راجع الطبيب عند ظهور تحسس."));
                info.insert(QStringLiteral("mechanism"), QString());
                info.insert(QStringLiteral("interactions"), QString());
                s5.insert(QStringLiteral("info"), info);
                state_.atcSubstances.append(s5);
            }
        }
        // The tree is assembled from the bottom up: a level-3 node gets its level-4 nodes before
        // it joins its level-2 node, and that one is complete before it joins the top node.
        for (auto it2 = level2.begin(); it2 != level2.end(); ++it2) {
            Record n2 = it2.value();
            for (auto it3 = level3[it2.key()].begin(); it3 != level3[it2.key()].end(); ++it3) {
                Record n3 = it3.value();
                for (const Record &n4 : level4.value(it3.key()))
                    appendChild(n3, n4);
                appendChild(n2, n3);
            }
            appendChild(top, n2);
        }
        state_.drugTree.append(top);
    }

    // Non-drug categories under the existing non-drug root.
    const QList<QPair<const char *, QList<const char *>>> nonDrug = {
        {"مستحضرات تجميل", {"كريم مرطب", "غسول وجه", "واقي شمس", "أحمر شفاه طبي"}},
        {"مستلزمات طبية", {"شاش معقم", "لاصق طبي", "ميزان حرارة", "قفازات فحص"}},
        {"حليب وأغذية أطفال", {"حليب رضع", "سيريلاك", "بسكويت أطفال"}},
        {"عناية بالفم والأسنان", {"معجون أسنان", "فرشاة أسنان", "غسول فم"}},
    };
    // Stays empty when there is no non-drug root, and the material loop then makes drugs only.
    QList<QPair<qint64, QList<const char *>>> nonDrugLeaves;
    if (!state_.nonDrugTree.isEmpty()) {
        // A reference, so that the new categories land in the tree held by state_.
        Record &root = state_.nonDrugTree.first();
        for (const auto &[title, products] : nonDrug) {
            const qint64 id = categoryId++;
            appendChild(root, node(id, u8(title), "non_drug", root.value(QStringLiteral("id"))));
            nonDrugLeaves.append({id, products});
        }
    }

    // Integer division rounds down: 3000 materials give 2550 drugs, and 10 give 8.
    const int drugCount = materialCount * 85 / 100;
    for (int i = 0; i < materialCount; ++i) {
        // Drugs come first as one block, followed by the non-drug items. The second condition also
        // guards the remainder taken below, which needs at least one non-drug leaf.
        const bool drug = i < drugCount || nonDrugLeaves.isEmpty();
        Record m;
        m.insert(QStringLiteral("id"), materialId);
        // Two or three syllables. Names may repeat between materials; the id and barcode tell them
        // apart.
        const int parts = 2 + rnd.below(2);
        QString latin;
        QString arabic;
        for (int p = 0; p < parts; ++p) {
            const auto &syl = syllables().at(rnd.below(int(syllables().size())));
            latin += QString::fromLatin1(syl.first);
            arabic += u8(syl.second);
        }
        latin[0] = latin.at(0).toUpper();
        const auto &maker = makers().at(rnd.below(int(makers().size())));
        const auto &form = forms().at(rnd.below(int(forms().size())));
        if (drug) {
            // The group is drawn first and the substance second, so a substance alone in its group
            // turns up more often than one that shares its group with others.
            const Leaf &leaf = leaves.at(rnd.below(int(leaves.size())));
            const SubstanceSeed &sub = leaf.seed->substances.at(rnd.below(int(leaf.seed->substances.size())));
            // Strengths run from 25 to 500 in steps of 25; a draw of 3 gives 100.
            const int strength = (1 + rnd.below(20)) * 25;
            m.insert(QStringLiteral("name"), QString(arabic + u' ' + QString::number(strength) + u8(" ملغ")));
            m.insert(QStringLiteral("name_en"), QString(latin + u' ' + QString::number(strength) + QStringLiteral(" mg")));
            m.insert(QStringLiteral("generic_name"), u8(sub.nameEn));
            m.insert(QStringLiteral("type"), QStringLiteral("drug"));
            m.insert(QStringLiteral("strength"), QString(QString::number(strength) + QStringLiteral("mg")));
            // The category is the level-4 node, while the ATC code stored next is the level-5 code
            // of the substance.
            m.insert(QStringLiteral("category_id"), leaf.id);
            m.insert(QStringLiteral("atc_code"), u8(sub.code));
            m.insert(QStringLiteral("active_ingredient"), u8(sub.nameEn));
            m.insert(QStringLiteral("active_ingredients"),
                     List{seed::ingredientRecord(true, sub.nameAr, sub.nameEn, sub.code)});
        } else {
            // Categories are taken in turn by i instead of by a draw, which spreads the items
            // evenly. With four categories and i = 2550 the remainder is 2, the third one.
            const auto &[leafId, products] = nonDrugLeaves.at(i % nonDrugLeaves.size());
            m.insert(QStringLiteral("name"), QString(u8(products.at(rnd.below(int(products.size())))) + u' ' + arabic));
            m.insert(QStringLiteral("name_en"), latin);
            m.insert(QStringLiteral("generic_name"), QString());
            // All non-drug materials get this type, whichever category they fall in, although the
            // category nodes themselves say non_drug.
            m.insert(QStringLiteral("type"), QStringLiteral("cosmetic"));
            m.insert(QStringLiteral("strength"), QString());
            m.insert(QStringLiteral("category_id"), leafId);
            m.insert(QStringLiteral("atc_code"), QString());
            m.insert(QStringLiteral("active_ingredients"), List());
        }
        m.insert(QStringLiteral("barcode"), barcodeOf(materialId));
        List more;
        // About one material in five gets a second barcode. The offset keeps these numbers apart
        // from the main barcodes as long as no more than 500000 materials are generated.
        if (rnd.below(5) == 0)
            more.append(barcodeOf(materialId + 500000));
        m.insert(QStringLiteral("barcodes"), more);
        m.insert(QStringLiteral("manufacturer"), u8(maker.second));
        m.insert(QStringLiteral("form"), u8(form.first));
        // Costs run from 2000 to 41900 in steps of 100, which lets the 30 percent markup below
        // come out whole: 2000 becomes 2600.
        const int cost = (20 + rnd.below(400)) * 100;
        m.insert(QStringLiteral("default_cost_price"), cost);
        // About one material in ten has a null sale price, so the catalogue also contains items
        // without one.
        m.insert(QStringLiteral("default_sale_price"), rnd.below(10) == 0 ? Value(nullptr) : Value(cost * 13 / 10));
        m.insert(QStringLiteral("units_per_pack"), 1 + rnd.below(30));
        // Items 0, 7, 14 and so on get the picture, provided a base was given. This uses no draw,
        // so the rest of the catalogue is the same with or without pictures.
        m.insert(QStringLiteral("image_url"), !pictureBase.isEmpty() && i % 7 == 0
                                                  ? QString(pictureBase + QStringLiteral("/media/login-popup.png"))
                                                  : QString());
        m.insert(QStringLiteral("status"), QStringLiteral("approved"));
        state_.materials.append(m);
        ++materialId;
    }
    // The maximum keeps the counter from moving backwards if it is already higher. After 3000
    // materials the candidate is 23000 + 1000000 = 1023000, which also lies above the numbers used
    // for second barcodes.
    state_.nextMaterialId = std::max(state_.nextMaterialId, materialId + 1000000);
    // categoryId is already one past the last id handed out, so it needs no further offset.
    state_.nextCategoryId = std::max(state_.nextCategoryId, categoryId);
}

} // namespace vamlor::cloudsim
