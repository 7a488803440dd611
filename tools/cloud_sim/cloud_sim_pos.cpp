// Demo data for the point of sale: more brands that stand in for each other
// (alternatives), interactions, a customer allergic to painkillers, and
// monographs in Arabic and English. Added on request only (the cloud_sim
// program's demo), so the catalogue the tests count stays as it is.

#include "cloud_sim.h"
#include "sim_fields.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

QString t8(const char *text) { return QString::fromUtf8(text); }

struct PosMaterial {
    int id;
    const char *name;
    const char *nameEn;
    const char *generic;
    const char *barcode;
    const char *manufacturer;
    const char *strength;
    const char *form;
    int categoryId;
    int cost;
    int sale;
    int unitsPerPack;
    const char *atc;
    const char *ingredientAr;
};

Record posMaterial(const PosMaterial &s)
{
    Record m;
    m.insert(QStringLiteral("id"), s.id);
    m.insert(QStringLiteral("name"), t8(s.name));
    m.insert(QStringLiteral("name_en"), t8(s.nameEn));
    m.insert(QStringLiteral("generic_name"), t8(s.generic));
    m.insert(QStringLiteral("type"), QStringLiteral("drug"));
    m.insert(QStringLiteral("barcode"), t8(s.barcode));
    m.insert(QStringLiteral("barcodes"), List());
    m.insert(QStringLiteral("manufacturer"), t8(s.manufacturer));
    m.insert(QStringLiteral("strength"), t8(s.strength));
    m.insert(QStringLiteral("form"), t8(s.form));
    m.insert(QStringLiteral("category_id"), s.categoryId);
    m.insert(QStringLiteral("image_url"), QString());
    m.insert(QStringLiteral("default_cost_price"), s.cost);
    m.insert(QStringLiteral("default_sale_price"), s.sale);
    m.insert(QStringLiteral("units_per_pack"), s.unitsPerPack);
    m.insert(QStringLiteral("active_ingredient"), t8(s.generic));
    m.insert(QStringLiteral("atc_code"), t8(s.atc));
    Record ingredient;
    ingredient.insert(QStringLiteral("is_primary"), true);
    ingredient.insert(QStringLiteral("ingredient_name_ar"), t8(s.ingredientAr));
    ingredient.insert(QStringLiteral("ingredient_name_en"), t8(s.generic));
    ingredient.insert(QStringLiteral("atc_code"), t8(s.atc));
    m.insert(QStringLiteral("active_ingredients"), List{ingredient});
    m.insert(QStringLiteral("status"), QStringLiteral("approved"));
    return m;
}

Record posSubstance(const char *code, const char *name, const char *nameAr, const char *indication,
                    const char *dosage, const char *sideEffects, const char *interactions)
{
    Record info;
    info.insert(QStringLiteral("indication"), t8(indication));
    info.insert(QStringLiteral("dosage"), t8(dosage));
    info.insert(QStringLiteral("side_effects"), t8(sideEffects));
    info.insert(QStringLiteral("mechanism"), QString());
    info.insert(QStringLiteral("interactions"), t8(interactions));
    Record s;
    s.insert(QStringLiteral("code"), t8(code));
    s.insert(QStringLiteral("name"), t8(name));
    s.insert(QStringLiteral("name_ar"), t8(nameAr));
    s.insert(QStringLiteral("level"), 5);
    s.insert(QStringLiteral("info"), info);
    return s;
}

Record posInteraction(const char *a, const char *b, const char *severity, const char *severityAr, const char *text)
{
    Record r;
    r.insert(QStringLiteral("atc_a"), t8(a));
    r.insert(QStringLiteral("atc_b"), t8(b));
    r.insert(QStringLiteral("severity"), t8(severity));
    r.insert(QStringLiteral("severity_ar"), t8(severityAr));
    r.insert(QStringLiteral("description_ar"), t8(text));
    return r;
}

Record posMonograph(const char *code, const char *source, const char *lang, const char *title,
                    std::initializer_list<std::pair<const char *, const char *>> sections)
{
    Record m;
    m.insert(QStringLiteral("code"), t8(code));
    m.insert(QStringLiteral("source"), t8(source));
    m.insert(QStringLiteral("lang"), t8(lang));
    if (title)
        m.insert(QStringLiteral("title"), t8(title));
    Record s;
    for (const auto &[key, text] : sections)
        s.insert(QString::fromLatin1(key), t8(text));
    m.insert(QStringLiteral("sections"), s);
    return m;
}

} // namespace

void CloudSim::seedPointOfSale()
{
    std::lock_guard lock(mutex_);
    if (findMaterial(QStringLiteral("2001")))
        return;
    const QList<PosMaterial> materials = {
        {2001, "زيرتك 10 ملغ", "Zyrtec 10 mg", "Cetirizine", "5413787000017", "UCB", "10mg", "أقراص", 1, 9000,
         13000, 20, "R06AE07", "سيتيريزين"},
        {2002, "سيتيريزين 10 ملغ", "Cetirizine 10 mg", "Cetirizine", "6210004000104", "ابن حيان", "10mg", "أقراص",
         1, 4000, 6000, 20, "R06AE07", "سيتيريزين"},
        {2003, "سيبروفلوكساسين 500 ملغ", "Ciprofloxacin 500 mg", "Ciprofloxacin", "6210004000111", "ألفا",
         "500mg", "أقراص", 3, 15000, 21000, 10, "J01MA02", "سيبروفلوكساسين"},
        {2004, "سيبروباي 500 ملغ", "Ciprobay 500 mg", "Ciprofloxacin", "4008500000125", "Bayer", "500mg", "أقراص",
         3, 32000, 45000, 10, "J01MA02", "سيبروفلوكساسين"},
    };
    for (const PosMaterial &m : materials)
        state_.materials.append(posMaterial(m));

    state_.atcSubstances.append(posSubstance(
        "R06AE07", "cetirizine", "سيتيريزين", "التهاب الأنف التحسسي والشرى.", "10 ملغ مرة واحدة يوميًا للبالغين.",
        "نعاس خفيف، جفاف الفم.", "يزيد الكحول والمهدئات من النعاس."));
    state_.atcSubstances.append(posSubstance(
        "J01MA02", "ciprofloxacin", "سيبروفلوكساسين", "التهابات المجاري البولية والتنفسية الجرثومية.",
        "250–750 ملغ كل 12 ساعة حسب الالتهاب.", "غثيان، إسهال، التهاب الأوتار نادرًا.",
        "يزيد تأثير الوارفارين؛ مضادات الحموضة تنقص امتصاصه."));

    state_.interactions.append(posInteraction("J01MA", "B01AA", "major", "شديد",
                                              "السيبروفلوكساسين يرفع تأثير الوارفارين وخطر النزف؛ راقب INR."));
    state_.interactions.append(posInteraction("J01MA", "M01AE", "moderate", "متوسط",
                                              "مشاركة الكينولونات مع مضادات الالتهاب تزيد خطر الاختلاج."));
    state_.interactions.append(posInteraction("N02BE01", "B01AA", "moderate", "متوسط",
                                              "الجرعات العالية المنتظمة من الباراسيتامول قد ترفع INR عند مرضى الوارفارين."));

    state_.monographs.append(posMonograph(
        "R06AE07", "ai", "ar", nullptr,
        {{"indications", "التهاب الأنف التحسسي الموسمي والدائم، والشرى المزمن."},
         {"dosage", "البالغون والأطفال فوق 12 سنة: 10 ملغ مرة واحدة يوميًا. القصور الكلوي: نصف الجرعة."},
         {"side_effects", "نعاس، صداع، جفاف الفم، تعب."},
         {"populations", "يُتجنَّب في الإرضاع؛ في الحمل عند الضرورة فقط."}}));
    state_.monographs.append(posMonograph(
        "J01MA02", "fda", "en", "CIPROFLOXACIN tablet",
        {{"boxed_warning", "Fluoroquinolones have been associated with tendinitis and tendon rupture, peripheral "
                           "neuropathy and central nervous system effects."},
         {"indications", "Urinary tract infections and other infections caused by susceptible bacteria."},
         {"dosage", "250 mg to 750 mg every 12 hours, depending on the infection."},
         {"interactions", "Increases the effect of warfarin. Antacids reduce its absorption."}}));

    // A customer of the demo pharmacy who must not be given painkillers of
    // the ibuprofen group.
    QString demoId;
    for (const SimState::Pharmacy &ph : std::as_const(state_.pharmacies)) {
        if (ph.username == QLatin1String(kDemoUsername))
            demoId = ph.id;
    }
    if (!demoId.isEmpty()) {
        Record c;
        c.insert(QStringLiteral("name"), t8("مريم العلي"));
        c.insert(QStringLiteral("phone"), QStringLiteral("0966888999"));
        c.insert(QStringLiteral("allergy_atc_codes"), List{QStringLiteral("M01AE")});
        c.insert(QStringLiteral("allergies_note"), t8("تحسس من مضادات الالتهاب"));
        c.insert(QStringLiteral("chronic_conditions"), QString());
        createCustomer(demoId, c);
    }
}

} // namespace vamlor::cloudsim
