// Demo data for the point of sale: more brands that stand in for each other
// (alternatives), interactions, a customer allergic to painkillers, and
// monographs in Arabic and English. Added on request only (the cloud_sim
// program's demo), so the catalogue the tests count stays as it is.

#include "cloud_sim.h"
#include "sim_fields.h"
#include "sim_seed_records.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// The literals hold UTF-8 bytes, so the Arabic text has to be decoded as such.
QString t8(const char *text) { return QString::fromUtf8(text); }

} // namespace

// Call it after seedDemo: the customer at the end is added only if the demo pharmacy exists. If it
// does not, a later call will not make up for it, because the materials are then already there.
void CloudSim::seedPointOfSale()
{
    // Held to the end, so findMaterial and createCustomer run under this lock.
    std::lock_guard lock(mutex_);
    // Material 2001 serves as the mark that this data is in place. A second call stops here and
    // duplicates nothing.
    if (findMaterial(QStringLiteral("2001")))
        return;
    // Two pairs with the same ATC code: 2001 and 2002 share R06AE07, 2003 and 2004 share J01MA02.
    // An alternative needs such a partner, so change the codes in pairs.
    const QList<seed::MaterialSeed> materials = {
        {2001, "زيرتك 10 ملغ", "Zyrtec 10 mg", "Cetirizine", "drug", "5413787000017", "UCB", "10mg", "أقراص", 1,
         9000, 13000, 20, "R06AE07", {{"سيتيريزين", "Cetirizine", "R06AE07"}}},
        {2002, "سيتيريزين 10 ملغ", "Cetirizine 10 mg", "Cetirizine", "drug", "6210004000104", "ابن حيان", "10mg",
         "أقراص", 1, 4000, 6000, 20, "R06AE07", {{"سيتيريزين", "Cetirizine", "R06AE07"}}},
        {2003, "سيبروفلوكساسين 500 ملغ", "Ciprofloxacin 500 mg", "Ciprofloxacin", "drug", "6210004000111", "ألفا",
         "500mg", "أقراص", 3, 15000, 21000, 10, "J01MA02", {{"سيبروفلوكساسين", "Ciprofloxacin", "J01MA02"}}},
        {2004, "سيبروباي 500 ملغ", "Ciprobay 500 mg", "Ciprofloxacin", "drug", "4008500000125", "Bayer", "500mg",
         "أقراص", 3, 32000, 45000, 10, "J01MA02", {{"سيبروفلوكساسين", "Ciprofloxacin", "J01MA02"}}},
    };
    for (const seed::MaterialSeed &m : materials)
        state_.materials.append(seed::materialRecord(m));

    // Describes the two codes used by the materials above, which seedCatalogue does not contain.
    state_.atcSubstances.append(seed::substanceRecord(
        "R06AE07", "cetirizine", "سيتيريزين", 5, "التهاب الأنف التحسسي والشرى.", "10 ملغ مرة واحدة يوميًا للبالغين.",
        "نعاس خفيف، جفاف الفم.", "يزيد الكحول والمهدئات من النعاس."));
    state_.atcSubstances.append(seed::substanceRecord(
        "J01MA02", "ciprofloxacin", "سيبروفلوكساسين", 5, "التهابات المجاري البولية والتنفسية الجرثومية.",
        "250–750 ملغ كل 12 ساعة حسب الالتهاب.", "غثيان، إسهال، التهاب الأوتار نادرًا.",
        "يزيد تأثير الوارفارين؛ مضادات الحموضة تنقص امتصاصه."));

    // Mostly group codes, shorter than those of the materials: J01MA is the group of ciprofloxacin
    // (J01MA02), B01AA that of warfarin (B01AA03) from the catalogue.
    state_.interactions.append(seed::interactionRecord("J01MA", "B01AA", "major", "شديد",
                                                       "السيبروفلوكساسين يرفع تأثير الوارفارين وخطر النزف؛ راقب INR."));
    state_.interactions.append(seed::interactionRecord("J01MA", "M01AE", "moderate", "متوسط",
                                                       "مشاركة الكينولونات مع مضادات الالتهاب تزيد خطر الاختلاج."));
    state_.interactions.append(seed::interactionRecord("N02BE01", "B01AA", "moderate", "متوسط",
                                                       "الجرعات العالية المنتظمة من الباراسيتامول قد ترفع INR عند مرضى الوارفارين."));

    state_.monographs.append(seed::monographRecord(
        "R06AE07", "ai", "ar", nullptr, nullptr, nullptr,
        {{"indications", "التهاب الأنف التحسسي الموسمي والدائم، والشرى المزمن."},
         {"dosage", "البالغون والأطفال فوق 12 سنة: 10 ملغ مرة واحدة يوميًا. القصور الكلوي: نصف الجرعة."},
         {"side_effects", "نعاس، صداع، جفاف الفم، تعب."},
         {"populations", "يُتجنَّب في الإرضاع؛ في الحمل عند الضرورة فقط."}}));
    state_.monographs.append(seed::monographRecord(
        "J01MA02", "fda", "en", "CIPROFLOXACIN tablet", nullptr, nullptr,
        {{"boxed_warning", "Fluoroquinolones have been associated with tendinitis and tendon rupture, peripheral "
                           "neuropathy and central nervous system effects."},
         {"indications", "Urinary tract infections and other infections caused by susceptible bacteria."},
         {"dosage", "250 mg to 750 mg every 12 hours, depending on the infection."},
         {"interactions", "Increases the effect of warfarin. Antacids reduce its absorption."}}));

    // A customer of the demo pharmacy who must not be given painkillers of
    // the ibuprofen group.
    QString demoId;
    // The id is handed out when the pharmacy is created, so it is looked up by user name. as_const
    // keeps the loop from detaching a shared Qt container.
    for (const SimState::Pharmacy &ph : std::as_const(state_.pharmacies)) {
        if (ph.username == QLatin1String(kDemoUsername))
            demoId = ph.id;
    }
    if (!demoId.isEmpty()) {
        Record c;
        c.insert(QStringLiteral("name"), t8("مريم العلي"));
        c.insert(QStringLiteral("phone"), QStringLiteral("0966888999"));
        // A group code: checkAllergy compares prefixes, so it hits ibuprofen (M01AE01) in material
        // 1002. The note names no ingredient, so the alert depends on this code.
        c.insert(QStringLiteral("allergy_atc_codes"), List{QStringLiteral("M01AE")});
        c.insert(QStringLiteral("allergies_note"), t8("تحسس من مضادات الالتهاب"));
        c.insert(QStringLiteral("chronic_conditions"), QString());
        createCustomer(demoId, c);
    }
}

} // namespace vamlor::cloudsim
