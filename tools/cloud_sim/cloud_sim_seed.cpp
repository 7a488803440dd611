// What the stand-in knows before anyone talks to it: the shared catalogue,
// and on request the demo pharmacy.

#include "cloud_sim.h"

#include "sim_fields.h"
#include "sim_seed_records.h"

#include <QDate>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;
using seed::interactionRecord;
using seed::MaterialSeed;
using seed::substanceRecord;

namespace {

using fields::u8;

// Children are built first and handed in complete, so a tree is written as nested calls. The
// parent id is given by hand and not checked against the enclosing category; keep the two the same
// when moving a branch.
Record category(int id, const char *name, const char *type, int parentId, const QList<Record> &children = {})
{
    Record c;
    c.insert(QStringLiteral("id"), id);
    c.insert(QStringLiteral("name"), u8(name));
    c.insert(QStringLiteral("type"), u8(type));
    // A parent id of 0 marks a root and is stored as null.
    c.insert(QStringLiteral("parent_id"), parentId > 0 ? Value(parentId) : Value(nullptr));
    List kids;
    for (const Record &k : children)
        kids.append(k);
    c.insert(QStringLiteral("children"), kids);
    return c;
}

} // namespace

// Fills the shared catalogue only; it creates no pharmacy. seedDemo takes its stock from these
// materials, so this has to run before it.
void CloudSim::seedCatalogue()
{
    // The number after the dosage form matches a category id in the trees below: 2 for
    // painkillers, 4 for penicillins, 21 for vitamins. seedDemo refers to several of these
    // materials by id, so renumbering one here means changing its stock list too. Material 1006
    // has two ingredients with different codes; 1012 has none, and so cannot raise an allergy
    // alert.
    const QList<MaterialSeed> seeds = {
        {1001, "بنادول 500 ملغ", "Panadol 500 mg", "Paracetamol", "drug", "6281086010015", "GSK", "500mg",
         "أقراص", 2, 9000, 12000, 24, "N02BE01", {{"باراسيتامول", "Paracetamol", "N02BE01"}}},
        {1002, "بروفين 400 ملغ", "Brufen 400 mg", "Ibuprofen", "drug", "6281086010022", "Abbott", "400mg",
         "أقراص", 2, 11000, 15000, 30, "M01AE01", {{"إيبوبروفين", "Ibuprofen", "M01AE01"}}},
        {1003, "أسبرين 100 ملغ", "Aspirin 100 mg", "Acetylsalicylic acid", "drug", "6281086010039", "Bayer",
         "100mg", "أقراص", 6, 6000, 8500, 30, "B01AC06", {{"حمض أسيتيل الساليسيليك", "Acetylsalicylic acid", "B01AC06"}}},
        {1004, "وارفارين 5 ملغ", "Warfarin 5 mg", "Warfarin", "drug", "6281086010046", "Taro", "5mg", "أقراص", 6,
         14000, 19000, 28, "B01AA03", {{"وارفارين", "Warfarin", "B01AA03"}}},
        {1005, "أموكسيل 500 ملغ", "Amoxil 500 mg", "Amoxicillin", "drug", "6281086010053", "GSK", "500mg",
         "كبسولات", 4, 16000, 22000, 16, "J01CA04", {{"أموكسيسيلين", "Amoxicillin", "J01CA04"}}},
        {1006, "أوغمنتين 1 غ", "Augmentin 1 g", "Amoxicillin + Clavulanic acid", "drug", "6281086010060", "GSK",
         "875/125mg", "أقراص", 4, 38000, 52000, 14, "J01CR02",
         {{"أموكسيسيلين", "Amoxicillin", "J01CA04"}, {"حمض الكلافولانيك", "Clavulanic acid", "J01CR02"}}},
        {1007, "زيثروماكس 250 ملغ", "Zithromax 250 mg", "Azithromycin", "drug", "6281086010077", "Pfizer",
         "250mg", "كبسولات", 5, 30000, 41000, 6, "J01FA10", {{"أزيثرومايسين", "Azithromycin", "J01FA10"}}},
        {1008, "أوميبرازول 20 ملغ", "Omeprazole 20 mg", "Omeprazole", "drug", "6281086010084", "ابن حيان", "20mg",
         "كبسولات", 7, 10000, 14000, 14, "A02BC01", {{"أوميبرازول", "Omeprazole", "A02BC01"}}},
        {1009, "غلوكوفاج 850 ملغ", "Glucophage 850 mg", "Metformin", "drug", "6281086010091", "Merck", "850mg",
         "أقراص", 8, 12000, 16500, 30, "A10BA02", {{"ميتفورمين", "Metformin", "A10BA02"}}},
        {1010, "سيتامول 500 ملغ", "Citamol 500 mg", "Paracetamol", "drug", "6210004000012", "ألفا", "500mg",
         "أقراص", 2, 5000, 7000, 20, "N02BE01", {{"باراسيتامول", "Paracetamol", "N02BE01"}}},
        {1011, "فيتامين سي 1000 ملغ", "Vitamin C 1000 mg", "Ascorbic acid", "supplement", "6210004000029",
         "Nature's Bounty", "1000mg", "أقراص فوارة", 21, 20000, 27000, 20, "A11GA01",
         {{"حمض الأسكوربيك", "Ascorbic acid", "A11GA01"}}},
        {1012, "شامبو أطفال لطيف", "Gentle baby shampoo", "", "cosmetic", "6210004000036", "Johnson's", "200ml",
         "سائل", 22, 18000, 25000, 1, "", {}},
    };
    for (const MaterialSeed &s : seeds)
        state_.materials.append(seed::materialRecord(s));
    seedMonographs();

    // Drugs use the ids 1 to 8 and other products 20 to 22, so an id is unique across both trees.
    // Penicillins (4) and macrolides (5) sit one level deeper, under antibiotics (3).
    state_.drugTree = {category(
        1, "أدوية", "drug", 0,
        {category(2, "مسكنات وخافضات حرارة", "drug", 1),
         category(3, "مضادات حيوية", "drug", 1,
                  {category(4, "بنسلينات", "drug", 3), category(5, "ماكروليدات", "drug", 3)}),
         category(6, "أدوية القلب والدم", "drug", 1), category(7, "أدوية الجهاز الهضمي", "drug", 1),
         category(8, "أدوية السكري", "drug", 1)})};
    state_.nonDrugTree = {category(20, "منتجات غير دوائية", "non_drug", 0,
                                   {category(21, "فيتامينات ومكملات", "non_drug", 20),
                                    category(22, "العناية الشخصية", "non_drug", 20)})};

    // The number after the names is the ATC level: 4 for the groups with five characters, 5 for
    // the substances with seven. N02BE is thus the group that N02BE01 belongs to. The texts on
    // use, dosage and side effects are optional, and only some substances have them.
    state_.atcSubstances = {
        substanceRecord("N02BE", "Anilides", "أنيليدات", 4),
        substanceRecord("N02BE01", "paracetamol", "باراسيتامول", 5, "تسكين الألم الخفيف والمتوسط وخفض الحرارة.",
                        "للبالغين 500–1000 ملغ كل 4–6 ساعات، بحد أقصى 4 غ يوميًا.", "نادرة؛ أذية كبدية عند تجاوز الجرعة."),
        substanceRecord("M01AE", "Propionic acid derivatives", "مشتقات حمض البروبيونيك", 4),
        substanceRecord("M01AE01", "ibuprofen", "إيبوبروفين", 5, "الألم والالتهاب والحمى.",
                        "200–400 ملغ كل 6–8 ساعات مع الطعام.", "اضطرابات هضمية، خطر نزف هضمي."),
        substanceRecord("B01AC", "Platelet aggregation inhibitors", "مثبطات تكدس الصفيحات", 4),
        substanceRecord("B01AC06", "acetylsalicylic acid", "حمض أسيتيل الساليسيليك", 5),
        substanceRecord("B01AA", "Vitamin K antagonists", "مضادات الفيتامين K", 4),
        substanceRecord("B01AA03", "warfarin", "وارفارين", 5, "الوقاية من الخثرات ومعالجتها.",
                        "حسب INR، تبدأ عادة بـ 2–5 ملغ يوميًا.", "نزف."),
        substanceRecord("J01CA", "Penicillins with extended spectrum", "بنسلينات واسعة الطيف", 4),
        substanceRecord("J01CA04", "amoxicillin", "أموكسيسيلين", 5),
        substanceRecord("J01CR", "Combinations of penicillins", "مشاركات البنسلينات", 4),
        substanceRecord("J01CR02", "amoxicillin and beta-lactamase inhibitor", "أموكسيسيلين مع مثبط البيتالاكتاماز", 5),
        substanceRecord("J01FA", "Macrolides", "ماكروليدات", 4),
        substanceRecord("J01FA10", "azithromycin", "أزيثرومايسين", 5),
        substanceRecord("A02BC", "Proton pump inhibitors", "مثبطات مضخة البروتون", 4),
        substanceRecord("A02BC01", "omeprazole", "أوميبرازول", 5),
        substanceRecord("A10BA", "Biguanides", "البيغوانيدات", 4),
        substanceRecord("A10BA02", "metformin", "ميتفورمين", 5),
        substanceRecord("A11GA01", "ascorbic acid", "حمض الأسكوربيك", 5),
    };

    // A side can be a group or a single substance. Warfarin stands here as its group B01AA, while
    // aspirin is named exactly as B01AC06, so its entries do not speak for the rest of B01AC.
    state_.interactions = {
        interactionRecord("B01AA", "B01AC06", "major", "شديد", "يزيد خطر النزف بشدة عند مشاركة الوارفارين مع الأسبرين."),
        interactionRecord("B01AA", "M01AE", "major", "شديد", "مضادات الالتهاب مع الوارفارين ترفع خطر النزف الهضمي."),
        interactionRecord("M01AE", "B01AC06", "moderate", "متوسط", "قد يُضعف الإيبوبروفين التأثير الواقي للأسبرين على القلب."),
        interactionRecord("B01AA", "J01FA", "moderate", "متوسط", "الماكروليدات قد ترفع تأثير الوارفارين؛ راقب INR."),
    };

    // The same figure as usdRate in the demo pharmacy's settings; change both together if the demo
    // is to show one rate.
    state_.exchangeRate = 13500;
    Record release;
    // The version stands in this field and again in the file name of the address, so both have to
    // change together. The top-level domain "invalid" is reserved and does not resolve, so nothing
    // can be downloaded from it.
    release.insert(QStringLiteral("version"), QStringLiteral("1.2.19"));
    release.insert(QStringLiteral("url"), QStringLiteral("https://downloads.vamlor.invalid/vamlor-setup-1.2.19.exe"));
    // Size and checksum are present as keys but null, so a reader has to cope with a release that
    // does not state them.
    release.insert(QStringLiteral("size"), nullptr);
    release.insert(QStringLiteral("sha256"), nullptr);
    release.insert(QStringLiteral("notes"), QString());
    state_.desktopRelease = release;
    Record announcement;
    announcement.insert(QStringLiteral("id"), 1);
    announcement.insert(QStringLiteral("is_active"), true);
    announcement.insert(QStringLiteral("message"), u8("تحديث جديد لشجرة المواد متاح الآن — أُضيفت أسعار مرجعية لأكثر من 300 دواء"));
    announcement.insert(QStringLiteral("severity"), QStringLiteral("info"));
    state_.announcement = announcement;
    // No popup comes with the catalogue alone; seedDemo sets one.
    state_.loginPopup = nullptr;

    state_.contact.insert(QStringLiteral("phone"), QStringLiteral("+963 11 000 0000"));
    state_.contact.insert(QStringLiteral("whatsapp"), QStringLiteral("+963 944 000 000"));
    state_.contact.insert(QStringLiteral("email"), QStringLiteral("support@vamlor.invalid"));
    state_.contact.insert(QStringLiteral("website"), QStringLiteral("https://vamlor.invalid"));
    state_.contact.insert(QStringLiteral("address"), u8("دمشق"));
    state_.contact.insert(QStringLiteral("hours"), u8("يوميًا 9 صباحًا – 9 مساءً"));

    Record damascus;
    damascus.insert(QStringLiteral("slug"), QStringLiteral("damascus"));
    damascus.insert(QStringLiteral("name"), u8("دمشق"));
    damascus.insert(QStringLiteral("aliases"), List({u8("الشام")}));
    Record aleppo;
    aleppo.insert(QStringLiteral("slug"), QStringLiteral("aleppo"));
    aleppo.insert(QStringLiteral("name"), u8("حلب"));
    // An empty list instead of a missing key, so both cities have the same shape.
    aleppo.insert(QStringLiteral("aliases"), List());
    state_.onDutyCities = {damascus, aleppo};
    seedOnDuty();
}

// Returns the demo pharmacy's id whether it was just created or existed before, so callers need
// not tell the two cases apart. The order inside matters: the pharmacy comes first, because staff,
// settings, stock and customers are all stored under its id.
QString CloudSim::seedDemo()
{
    // Held to the end, so the create and store helpers called below run under this lock.
    std::lock_guard lock(mutex_);
    // The user name is the mark that the demo exists. Returning here keeps a second call from
    // adding the staff, stock and customers again.
    for (const SimState::Pharmacy &ph : state_.pharmacies) {
        if (ph.username == QLatin1String(kDemoUsername))
            return ph.id;
    }

    // Used twice: for creating the pharmacy and, further down, as the source of the same details
    // in its settings.
    Record profile;
    profile.insert(QStringLiteral("name"), u8("صيدلية الشفاء التجريبية"));
    profile.insert(QStringLiteral("owner_name"), u8("د. سامر الأحمد"));
    profile.insert(QStringLiteral("city"), u8("دمشق"));
    profile.insert(QStringLiteral("address"), u8("المزة - شارع الجلاء"));
    profile.insert(QStringLiteral("phone"), QString::fromLatin1(kDemoPhone));
    profile.insert(QStringLiteral("email"), QStringLiteral("demo@vamlor.invalid"));
    profile.insert(QStringLiteral("license_number"), QStringLiteral("DMS-2291"));
    const QString pid = createPharmacy(QString::fromLatin1(kDemoUsername), QString::fromLatin1(kDemoPassword), profile);

    // Shown once after the first sign-in: the news of the expiry alerts.
    Record popup;
    popup.insert(QStringLiteral("id"), 3);
    popup.insert(QStringLiteral("is_active"), true);
    popup.insert(QStringLiteral("title"), u8("ميزة جديدة: تنبيهات انتهاء الصلاحية"));
    popup.insert(QStringLiteral("image_url"), QStringLiteral("/media/login-popup.png"));
    // Replaces the null left by seedCatalogue. The popup belongs to the whole state and not to the
    // demo pharmacy.
    state_.loginPopup = popup;
    // The id in the form that records carry; the calls below take the plain text "pid" instead.
    const Value pidValue = fields::pidValue(pid);

    createStaff(pid, u8("سارة الخطيب"), QStringLiteral("cashier"), QString::fromLatin1(kDemoStaffPassword),
                QString::fromLatin1(kDemoStaffUsername),
                // The cashier does not see the reports: the demo shows a blocked page.
                List({QStringLiteral("/app/reports"), QStringLiteral("/app/journal")}));

    // No till password is set among these, so verifyTillPassword answers false for the demo until
    // one is stored.
    Record settings;
    settings.insert(QStringLiteral("taxRate"), 0);
    settings.insert(QStringLiteral("currency"), u8("ل.س"));
    settings.insert(QStringLiteral("invoicePrefix"), QStringLiteral("INV"));
    settings.insert(QStringLiteral("valuationMethod"), QStringLiteral("weighted_average"));
    settings.insert(QStringLiteral("loyaltyEnabled"), true);
    settings.insert(QStringLiteral("loyaltyPointsPerRiyal"), 0.01);
    settings.insert(QStringLiteral("loyaltyRedemptionValue"), 0.1);
    settings.insert(QStringLiteral("baseCurrency"), QStringLiteral("SYP"));
    settings.insert(QStringLiteral("refCurrency"), QStringLiteral("USD"));
    settings.insert(QStringLiteral("usdRate"), 13500);
    settings.insert(QStringLiteral("rateUpdatedAt"), nowIso());
    settings.insert(QStringLiteral("rateSource"), QStringLiteral("manual"));
    settings.insert(QStringLiteral("rateAutoFetch"), true);
    // These four have the same key in the profile and in the settings, so a loop can copy them.
    // The license is called license_number in one and license in the other and is copied by
    // itself.
    for (const char *key : {"name", "address", "phone", "email"})
        settings.insert(QString::fromLatin1(key), profile.value(QString::fromLatin1(key)));
    settings.insert(QStringLiteral("license"), profile.value(QStringLiteral("license_number")));
    // The settings are a single record under this fixed id. verifyTillPassword looks for
    // "default", so another id would hide them from it.
    settings.insert(QStringLiteral("id"), QStringLiteral("default"));
    // The last argument is where applyDelta passes the uploading device; seeded records come from
    // no device, so it is empty.
    storeRecord(pid, QStringLiteral("settings"), settings, {});

    // Stock from the catalogue, plus one item the catalogue does not know.
    struct StockSeed {
        // Has to be an id from seedCatalogue; name, barcode, prices and ingredients are taken from
        // there.
        int materialId;
        // Free text for the stock item, not a category id from the catalogue's trees.
        const char *category;
        double qty;
        // Counted from the day of seeding, so the demo does not start out with expired stock,
        // however late it is set up.
        int expiryMonths;
        const char *batch;
    };
    // Two entries stand out: 1003 expires in only two months, and 1008 has 3 packs, below the
    // reorder level of 5 set further down. The others have more than 5 packs and at least nine
    // months left.
    const QList<StockSeed> stock = {
        {1001, "مسكنات", 40, 18, "PN-2407"}, {1002, "مسكنات", 25, 12, "BR-2311"},
        {1003, "أدوية مزمنة", 12, 2, "AS-2402"}, {1005, "مضادات حيوية", 8, 9, "AM-2405"},
        {1008, "أدوية مزمنة", 3, 20, "OM-2409"}, {1011, "فيتامينات ومكملات", 15, 14, "VC-2403"},
    };
    const QDate today = QDate::currentDate();
    // Raised by one for each item, which keeps the ids apart: the first is "st1735700000000101",
    // the second "st1735700000001101". The start is fixed, so a fresh seeding gives the same ids
    // again.
    qint64 stamp = 1735700000000LL;
    // Takes the item by value and completes its own copy with id and pharmacy. stamp is captured
    // by reference, so the count goes on from one call to the next.
    const auto addStock = [&](Record item) {
        item.insert(QStringLiteral("id"), QString(QStringLiteral("st") + QString::number(stamp++) + QStringLiteral("101")));
        item.insert(QStringLiteral("pharmacyId"), pidValue);
        storeRecord(pid, QStringLiteral("stock"), item, {});
    };
    for (const StockSeed &s : stock) {
        // findMaterial takes the id as text, hence the conversion.
        const Record *m = findMaterial(QString::number(s.materialId));
        // An id the catalogue lacks leaves out that stock item and uses up no stamp; the rest is
        // still added.
        if (!m)
            continue;
        Record item;
        item.insert(QStringLiteral("name"), m->value(QStringLiteral("name")));
        item.insert(QStringLiteral("barcode"), m->value(QStringLiteral("barcode")));
        item.insert(QStringLiteral("barcodes"), List());
        // The catalogue's barcode is kept twice, as the item's main one and in the list of those
        // that came from the catalogue. The "barcodes" list above starts empty.
        item.insert(QStringLiteral("catalogBarcodes"), List({m->value(QStringLiteral("barcode"))}));
        item.insert(QStringLiteral("looseBarcode"), QString());
        item.insert(QStringLiteral("unit"), u8("علبة"));
        item.insert(QStringLiteral("category"), u8(s.category));
        item.insert(QStringLiteral("manufacturer"), m->value(QStringLiteral("manufacturer")));
        item.insert(QStringLiteral("strength"), m->value(QStringLiteral("strength")));
        item.insert(QStringLiteral("form"), m->value(QStringLiteral("form")));
        // The shelf is the last digit of the material id: 1003 lies on "A3", and 1001 and 1011
        // share "A1".
        item.insert(QStringLiteral("shelfLocation"), QString(QStringLiteral("A") + QString::number(s.materialId % 10)));
        item.insert(QStringLiteral("imageUrl"), QString());
        // J is the ATC main group of anti-infectives for systemic use. In this list it applies to
        // 1005 (J01CA04) alone; the other items are marked as free of prescription.
        item.insert(QStringLiteral("prescriptionOnly"), fields::text(*m, QStringLiteral("atc_code")).startsWith(u'J'));
        item.insert(QStringLiteral("activeIngredient"), m->value(QStringLiteral("active_ingredient")));
        // Copies the ingredients with their ATC codes into the item, so the codes can be read from
        // the stock without going back to the catalogue.
        item.insert(QStringLiteral("atcIngredients"), m->value(QStringLiteral("active_ingredients")));
        // Stored as text, and null for an item without a catalogue entry, such as the masks below.
        item.insert(QStringLiteral("materialId"), QString::number(s.materialId));
        item.insert(QStringLiteral("materialType"), m->value(QStringLiteral("type")));
        item.insert(QStringLiteral("qty"), s.qty);
        item.insert(QStringLiteral("reservedQty"), 0);
        item.insert(QStringLiteral("looseQty"), 0);
        // Pack size and both prices start as the catalogue's defaults. They are copies, so a later
        // change in the catalogue does not reach this item.
        item.insert(QStringLiteral("unitsPerPack"), m->value(QStringLiteral("units_per_pack")));
        item.insert(QStringLiteral("unitCostPrice"), m->value(QStringLiteral("default_cost_price")));
        item.insert(QStringLiteral("unitSalePrice"), m->value(QStringLiteral("default_sale_price")));
        item.insert(QStringLiteral("loosePriceOverride"), 0);
        item.insert(QStringLiteral("reorderLevel"), 5);
        item.insert(QStringLiteral("maxLevel"), 50);
        item.insert(QStringLiteral("needsReorder"), false);
        // When the target month is shorter, addMonths falls back to its last day: 31 December plus
        // two months gives the end of February.
        item.insert(QStringLiteral("expiryDate"), today.addMonths(s.expiryMonths).toString(Qt::ISODate));
        item.insert(QStringLiteral("productionDate"), QString());
        item.insert(QStringLiteral("batchNo"), QString::fromLatin1(s.batch));
        item.insert(QStringLiteral("priceHistory"), List());
        item.insert(QStringLiteral("priceUpdatedAt"), QString());
        addStock(item);
    }
    {
        // Built by hand, since there is no material to copy from. It lacks several keys the items
        // above have, such as shelfLocation, maxLevel and batchNo, so code that reads stock must
        // manage without them.
        Record masks;
        masks.insert(QStringLiteral("name"), u8("كمامات طبية (50 قطعة)"));
        masks.insert(QStringLiteral("barcode"), QStringLiteral("2000000000015"));
        masks.insert(QStringLiteral("barcodes"), List());
        masks.insert(QStringLiteral("unit"), u8("علبة"));
        masks.insert(QStringLiteral("category"), u8("مستلزمات طبية"));
        masks.insert(QStringLiteral("manufacturer"), QString());
        masks.insert(QStringLiteral("strength"), QString());
        masks.insert(QStringLiteral("form"), QString());
        // Null here means that the item has no counterpart in the catalogue.
        masks.insert(QStringLiteral("materialId"), nullptr);
        masks.insert(QStringLiteral("materialType"), nullptr);
        masks.insert(QStringLiteral("qty"), 30);
        masks.insert(QStringLiteral("reservedQty"), 0);
        masks.insert(QStringLiteral("looseQty"), 0);
        masks.insert(QStringLiteral("unitsPerPack"), 50);
        masks.insert(QStringLiteral("unitCostPrice"), 15000);
        masks.insert(QStringLiteral("unitSalePrice"), 20000);
        masks.insert(QStringLiteral("reorderLevel"), 10);
        // Empty, as the masks have no expiry date; code that compares dates has to expect this.
        masks.insert(QStringLiteral("expiryDate"), QString());
        masks.insert(QStringLiteral("priceHistory"), List());
        // Goes through the same helper, so its id follows on from the six items before it:
        // "st1735700000006101".
        addStock(masks);
    }

    // Turns plain literals into the record createCustomer expects. The id and the times are not
    // given here, and neither are the loyalty points.
    const auto customer = [&](const char *name, const char *phone, const QStringList &allergyCodes,
                              const char *allergyNote, const char *chronic) {
        Record c;
        c.insert(QStringLiteral("name"), u8(name));
        c.insert(QStringLiteral("phone"), u8(phone));
        List codes;
        for (const QString &code : allergyCodes)
            codes.append(code);
        c.insert(QStringLiteral("allergy_atc_codes"), codes);
        c.insert(QStringLiteral("allergies_note"), u8(allergyNote));
        c.insert(QStringLiteral("chronic_conditions"), u8(chronic));
        createCustomer(pid, c);
    };
    // J01C is the penicillin group. checkAllergy compares prefixes, so this customer gets an alert
    // for 1005 and for both ingredients of 1006 (J01CA04 and J01CR02), but not for 1007 (J01FA10).
    customer("محمد الحلبي", "0933111222", {QStringLiteral("J01C")}, "حساسية من البنسلين", "");
    // Neither this customer nor the next has allergy codes or a note, so checkAllergy finds
    // nothing for them, whatever the material.
    customer("ليلى خوري", "0944333444", {}, "", "سكري من النمط الثاني");
    customer("أحمد النجار", "0955666777", {}, "", "");

    Record welcome;
    welcome.insert(QStringLiteral("id"), 1);
    welcome.insert(QStringLiteral("title"), u8("أهلًا بك في النسخة التجريبية"));
    welcome.insert(QStringLiteral("created_at"), nowIso());
    welcome.insert(QStringLiteral("read_at"), nullptr);
    // Appended straight to the pharmacy's own list; notifications are not an entity under
    // /pharmacy-data/ and do not go through storeRecord.
    pharmacy(pid)->notifications.append(welcome);

    // Warehouse staff belong to no pharmacy, so no id is passed. They are still created only once,
    // thanks to the early return at the top.
    createWarehouseStaff(QString::fromLatin1(kDemoWarehouseUsername), QString::fromLatin1(kDemoWarehousePassword),
                         u8("خالد المصري"), QStringLiteral("picker"));
    createWarehouseStaff(QString::fromLatin1(kDemoCourierUsername), QString::fromLatin1(kDemoCourierPassword),
                         u8("سامر الحلبي"), QStringLiteral("both"));
    return pid;
}

} // namespace vamlor::cloudsim
