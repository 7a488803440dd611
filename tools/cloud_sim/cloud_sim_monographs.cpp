// The drug monograph pack: every leaflet text the catalogue has, published
// as one gzip-compressed JSON object with a version.

#include "cloud_sim.h"
#include "sim_seed_records.h"

#include "core/files/gzip.h"
#include "core/js/json.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;
using seed::monographRecord;

// Holds the monograph pack in state_ as a version and a list of records, and serves it in two
// forms: a short pack-info and the full gzip pack. seedMonographs and setMonographPack supply the
// version and the list, from which the pack is built on request. setMonographPackBytes puts ready
// bytes in front of that build until setMonographPack clears them. An undefined version means that
// nothing is published, and both forms then answer 404.
void CloudSim::seedMonographs()
{
    // The version is a plain label that isn't derived from the records, so a change to the texts
    // below doesn't change it by itself.
    state_.monographVersion = QStringLiteral("2025.03.1");
    // The records differ on purpose in what they carry. The first is in English with a title, a
    // route and a date; the other three are in Arabic and pass nullptr for those. The sections
    // vary too: only the first and third have a boxed_warning, so a reader can't count on any one
    // section beyond what the record holds.
    state_.monographs = List{
        monographRecord("N02BE01", "fda", "en", "ACETAMINOPHEN tablet", "ORAL", "2024-11-02",
                        {{"boxed_warning", "Hepatotoxicity: acetaminophen has been associated with cases of acute liver "
                                           "failure, at times resulting in liver transplant and death."},
                         {"indications", "Temporarily relieves minor aches and pains and temporarily reduces fever."},
                         {"dosage", "Adults and children 12 years and over: 2 tablets every 6 hours while symptoms last. "
                                    "Do not take more than 6 tablets in 24 hours."},
                         {"warnings", "Liver warning: severe liver damage may occur if you take more than the maximum "
                                      "daily amount, with other drugs containing acetaminophen, or 3 or more alcoholic "
                                      "drinks every day."},
                         {"overdose", "In case of overdose, get medical help right away. Quick medical attention is "
                                      "critical even if you do not notice any signs or symptoms."}}),
        monographRecord("M01AE01", "ai", "ar", nullptr, nullptr, nullptr,
                        {{"indications", "تسكين الألم الخفيف إلى المتوسط، وخفض الحرارة، ومعالجة الالتهاب في أمراض "
                                         "المفاصل وآلام الطمث."},
                         {"dosage", "للبالغين: 200–400 ملغ كل 6–8 ساعات بعد الطعام، بحد أقصى 1200 ملغ يوميًا دون "
                                    "استشارة الطبيب."},
                         {"contraindications", "القرحة الهضمية الفعالة، والقصور الكلوي أو الكبدي الشديد، والثلث الأخير "
                                               "من الحمل."},
                         {"side_effects", "حرقة وألم في المعدة، غثيان، وقد يسبب نزفًا هضميًا عند الاستعمال الطويل."},
                         {"interactions", "يزيد خطر النزف مع الوارفارين، وقد يضعف التأثير الواقي للأسبرين على القلب."},
                         {"mechanism", "يثبط إنزيمي الأكسدة الحلقية COX-1 وCOX-2 فيقلّ تكوين البروستاغلاندينات."}}),
        monographRecord("B01AA03", "ai", "ar", nullptr, nullptr, nullptr,
                        {{"boxed_warning", "قد يسبب نزفًا شديدًا أو مميتًا؛ تجب مراقبة INR بانتظام."},
                         {"indications", "الوقاية من الخثار الوريدي والصمة الرئوية ومعالجتهما، والوقاية من السكتة في "
                                         "الرجفان الأذيني."},
                         {"dosage", "تبدأ عادة بـ 2–5 ملغ يوميًا ثم تعدّل حسب INR (الهدف غالبًا 2–3)."},
                         {"interactions", "تداخلات كثيرة: الأسبرين ومضادات الالتهاب والماكروليدات تزيد خطر النزف."},
                         {"populations", "مضاد استطباب في الحمل؛ يمكن استعماله أثناء الإرضاع بحذر."}}),
        monographRecord("J01CA04", "ai", "ar", nullptr, nullptr, nullptr,
                        {{"indications", "التهابات الجهاز التنفسي والأذن والبلعوم والمسالك البولية بالجراثيم الحساسة."},
                         {"dosage", "للبالغين: 500 ملغ كل 8 ساعات أو 875 ملغ كل 12 ساعة لمدة 5–10 أيام."},
                         {"contraindications", "التحسس للبنسلينات."},
                         {"side_effects", "إسهال، طفح جلدي، وقد تحدث تفاعلات تحسسية شديدة نادرًا."}}),
    };
}

// Replaces the version and the list together under the lock. An undefined version takes the pack
// offline whatever the list holds.
void CloudSim::setMonographPack(const Value &version, const List &monographs)
{
    std::lock_guard lock(mutex_);
    state_.monographVersion = version;
    state_.monographs = monographs;
    // Without this, the route would go on sending the bytes set earlier in place of the new list.
    state_.monographPackBytes.reset();
}

// The bytes are sent exactly as given, neither checked nor compressed, so a damaged pack can be
// served. The version and the list stay as they were, and pack-info goes on describing those.
void CloudSim::setMonographPackBytes(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    state_.monographPackBytes = bytes;
}

// Always returns a reply, never an empty optional, and doesn't look at the first segment, so the
// caller must send only monograph paths here. The checks run in order: path length, method,
// version, then name. A POST to an unknown name therefore gets 405 and not a 404.
std::optional<CloudSim::Reply> CloudSim::routeMonographs(const Call &call)
{
    if (call.segments.size() != 2)
        return notFound();
    if (call.method != "GET")
        return message(405, QStringLiteral("Method not allowed."));
    // This comes before the ready bytes are looked at, so they are served only while a version is
    // set.
    if (state_.monographVersion.isUndefined())
        return message(404, QStringLiteral("لا توجد حزمة نشرات منشورة."));
    if (call.segments[1] == u"pack-info") {
        Record answer;
        answer.insert(QStringLiteral("version"), state_.monographVersion);
        // Counted from the list at each request; the seeded pack gives 4.
        answer.insert(QStringLiteral("count"), state_.monographs.size());
        return json(200, answer);
    }
    if (call.segments[1] == u"pack") {
        Reply r;
        // The test is whether bytes were set, not whether there are any: an empty array still
        // counts and gives an empty body.
        if (state_.monographPackBytes) {
            r.body = *state_.monographPackBytes;
        } else {
            Record pack;
            pack.insert(QStringLiteral("version"), state_.monographVersion);
            pack.insert(QStringLiteral("monographs"), state_.monographs);
            // Built and compressed anew for each request, so it always matches the current version
            // and list.
            r.body = files::gzip(js::toJson(pack));
        }
        // The type names gzip because the compressed data is the content itself; the client has to
        // unpack it before reading the JSON.
        r.contentType = "application/gzip";
        return r;
    }
    return notFound();
}

} // namespace vamlor::cloudsim
