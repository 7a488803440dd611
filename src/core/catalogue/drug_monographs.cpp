/*
 * Gets one substance's monograph and answers the display questions about it. The local pack is
 * asked first, then the server, whose answer is brought to the same source, lang and sections
 * form, so the functions after it read either kind alike. They keep no state: a record without a
 * map of sections gives no tabs and empty text instead of an error.
 */
#include "core/catalogue/drug_monographs.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/catalogue/monograph_pack.h"
#include "core/js/bidi_text.h"
#include "core/js/js_values.h"

#include <QStringList>

namespace vamlor::catalogue {
namespace {

using namespace Qt::StringLiterals;

// The title holds UTF-8 bytes and must be read with QString::fromUtf8, or the Arabic and the emoji
// come out garbled.
struct Tab {
    QLatin1StringView key;
    const char *title;
};

// The symbols ⚖, ⚠ and ⚙ carry the emoji presentation selector U+FE0F.
const Tab kTabs[] = {
    {"boxed_warning"_L1, "⛔ تحذير هام"},
    {"indications"_L1, "💊 الاستطباب"},
    {"dosage"_L1, "⚖\uFE0F الجرعة"},
    {"contraindications"_L1, "🚫 مضادات الاستطباب"},
    {"warnings"_L1, "⚠\uFE0F تحذيرات واحتياطات"},
    {"side_effects"_L1, "🤒 الآثار الجانبية"},
    {"interactions"_L1, "🔀 التداخلات الدوائية"},
    {"populations"_L1, "🤰 الحمل والإرضاع والأطفال"},
    {"overdose"_L1, "🆘 الجرعة الزائدة"},
    {"mechanism"_L1, "⚙\uFE0F آلية العمل"},
};

// Info key of a substance answer and the section it fills.
const QPair<QLatin1StringView, QLatin1StringView> kInfoSections[] = {
    {"indication"_L1, "indications"_L1}, {"dosage"_L1, "dosage"_L1},
    {"side_effects"_L1, "side_effects"_L1}, {"mechanism"_L1, "mechanism"_L1},
    {"interactions"_L1, "interactions"_L1},
};

js::Value sectionsOf(const js::Record &monograph)
{
    return monograph.value("sections"_L1);
}

// Null and undefined turn into empty text before jsStr sees them, so callers test for absence with
// isEmpty.
QString textOf(const js::Value &v)
{
    return v.isNull() || v.isUndefined() ? QString() : js::jsStr(v);
}

} // namespace

// Both strings are taken by value because they are read after a suspension, when a caller's
// temporaries may be gone.
QCoro::Task<js::Record> loadSubstanceMonograph(QString code, QString name)
{
    const js::Value found = co_await MonographPack::instance().lookup(code);
    // Detached, so the caller does not wait for the network. It starts after the lookup has
    // finished, so a newly downloaded pack serves later calls, not this one.
    async::detach(MonographPack::instance().refresh());
    if (found.isMap())
        co_return found.toMap();
    const js::Record answer = co_await api::MaterialsApi::instance().getSubstanceInfo(code, name);
    co_return substanceMonograph(answer);
}

js::Record substanceMonograph(const js::Value &answer)
{
    // An answer that is not a map counts as an empty one and ends as a monograph with no sections.
    const js::Record map = answer.isMap() ? answer.toMap() : js::Record();
    const js::Value given = map.value("monograph"_L1);
    if (given.isMap() && given.toMap().value("sections"_L1).isMap())
        return given.toMap();
    const js::Value infoValue = map.value("info"_L1);
    const js::Record info = infoValue.isMap() ? infoValue.toMap() : js::Record();
    js::Record sections;
    for (const auto &[infoKey, sectionKey] : kInfoSections) {
        const js::Value v = info.value(infoKey);
        if (v.isNull() || v.isUndefined())
            continue;
        const QString text = js::jsStr(v);
        // Trimming only decides whether the text counts; it is stored untrimmed. An info of
        // indication "Pain" and dosage "  " gives the single section indications.
        if (!js::jsTrim(text).isEmpty())
            sections.insert(sectionKey, text);
    }
    js::Record out;
    out.insert("source"_L1, u"ai"_s);
    out.insert("lang"_L1, u"ar"_s);
    out.insert("sections"_L1, sections);
    return out;
}

QList<QPair<QString, QString>> monographTabs(const js::Record &monograph)
{
    QList<QPair<QString, QString>> out;
    const js::Value sections = sectionsOf(monograph);
    if (!sections.isMap())
        return out;
    const js::Record map = sections.toMap();
    for (const Tab &tab : kTabs) {
        // Order comes from kTabs, not from the map, and a section whose key is not in kTabs gets
        // no tab.
        if (!js::jsTrim(textOf(map.value(tab.key))).isEmpty())
            out.append({QString(tab.key), QString::fromUtf8(tab.title)});
    }
    return out;
}

QString monographSection(const js::Record &monograph, const QString &key)
{
    const js::Value sections = sectionsOf(monograph);
    if (!sections.isMap())
        return {};
    return textOf(sections.toMap().value(key));
}

bool monographIsLtr(const js::Record &monograph)
{
    const js::Value lang = monograph.value("lang"_L1);
    return lang.isString() && lang.toString() == u"en";
}

QString substanceSourceText(const js::Record &monograph)
{
    const js::Value source = monograph.value("source"_L1);
    if (!(source.isString() && source.toString() == u"fda"))
        return u"🤖 لا تتوفر نشرة رسمية لهذه المادة — النص مولَّد بالذكاء الاصطناعي، تحقّق من النشرة الرسمية للدواء."_s;
    QStringList details;
    // Absent details are skipped before joining, so no stray separator appears: without a route
    // the line reads "ACETAMINOPHEN tablet · 2024-11-02".
    for (const char *key : {"title", "route", "source_date"}) {
        const QString text = textOf(monograph.value(QLatin1StringView(key)));
        if (!text.isEmpty())
            details << text;
    }
    QString out = u"📄 المصدر: نشرة FDA الأمريكية الرسمية"_s;
    // The label's details are Latin ("ACETAMINOPHEN tablet · ORAL ·
    // 2024-11-02"): set apart in their own direction, the date and the
    // brackets keep their order inside the Arabic line.
    if (!details.isEmpty())
        out += u" ("_s + js::isolate(details.join(u" · "_s)) + u")"_s;
    out += u". للاستئناس، ولا تغني عن نشرة المنتج المحلي."_s;
    return out;
}

} // namespace vamlor::catalogue
