// Reading and writing a realistic sales collection (100,000 records, about
// 75 MB of JSON) with our codec and, on the same bytes in the same run, with
// QJsonDocument as the yardstick.
//
// Its input is its own, not the realistic books (real_books.h): it measures
// the codec, by the bytes it reads and writes.

#include "core/js/json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace vamlor::js;

// At roughly 750 bytes a sale this makes the 75 MB text; both codecs are timed on this same count.
constexpr int kSales = 100000;

// Sale records shaped like the ones the program syncs: Arabic names, money
// with two decimals, integer quantities and three lines per sale.
QByteArray makeSalesJson(int count)
{
    static const char *const customers[] = {"محمد أحمد العلي", "فاطمة حسن الخطيب", "عبد الرحمن يوسف",
                                            "ليلى سعيد الحلبي", "زبون نقدي"};
    static const char *const drugs[] = {"باراسيتامول 500 ملغ", "أموكسيسيلين 250 ملغ شراب", "إيبوبروفين 400 ملغ",
                                        "فيتامين د 1000 وحدة", "أوميبرازول 20 ملغ كبسولات", "سيتريزين 10 ملغ"};
    static const char *const units[] = {"علبة", "ظرف", "شريط", "قطعة"};
    static const char *const methods[] = {"cash", "card", "credit"};
    // The fixed seed repeats the same draws on every run of one build, so figures from separate
    // runs are taken on the same bytes.
    std::mt19937_64 rng(20240601);
    auto pick = [&](const auto &names) { return names[rng() % std::size(names)]; };
    // Gives an unquoted JSON number with a whole part from 0 to max - 1. The fraction is padded to
    // two digits, so parts 7 and 5 become 7.05 and not 7.5.
    auto money = [&](int max) {
        char b[32];
        std::snprintf(b, sizeof b, "%d.%02d", static_cast<int>(rng() % max), static_cast<int>(rng() % 100));
        return std::string(b);
    };
    std::string out;
    // 800 bytes a record, 80 MB for the full collection, keeps the string from being moved again
    // and again as it grows.
    out.reserve(static_cast<std::size_t>(count) * 800);
    out += '[';
    char buf[256];
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        // Rises by 7919 with each record (the third gets 1734000015838), so the ids built from it
        // stay distinct even when their four random digits repeat.
        const long long stamp = 1734000000000LL + i * 7919LL;
        // The casts matter: rng() yields 64 bits, while %d reads an int. Days stop at 28. snprintf
        // cuts at 255 characters, so fields added here must still fit buf or the JSON loses its
        // end.
        std::snprintf(buf, sizeof buf,
                      "{\"id\":\"sl%lld%04d\",\"pharmacyId\":\"ph_7f3a9c\",\"number\":\"S-%06d\","
                      "\"date\":\"2024-12-%02dT%02d:%02d:%02d.%03dZ\",\"customerName\":\"",
                      stamp, static_cast<int>(rng() % 10000), i + 1, static_cast<int>(1 + rng() % 28),
                      static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60),
                      static_cast<int>(rng() % 1000));
        out += buf;
        out += pick(customers);
        out += "\",\"customerId\":\"cu" + std::to_string(rng() % 5000);
        // total and paid are drawn separately and need not agree with each other or with the lines
        // below. The discount is 0, 500 or 1000.
        out += "\",\"total\":" + money(90000) + ",\"discount\":" + std::to_string(rng() % 3 * 500);
        out += ",\"paid\":" + money(90000) + ",\"method\":\"" + pick(methods) + "\",\"status\":\"done\"";
        out += ",\"note\":\"\",\"createdBy\":\"u_admin\",\"updatedAt\":" + std::to_string(stamp);
        out += ",\"deleted\":false,\"items\":[";
        for (int k = 0; k < 3; ++k) {
            if (k)
                out += ',';
            out += "{\"stockId\":\"st" + std::to_string(rng() % 20000) + "\",\"name\":\"" + pick(drugs);
            out += "\",\"qty\":" + std::to_string(1 + rng() % 5) + ",\"price\":" + money(20000);
            // The month is drawn from 1 to 9 because the zero before it is written by hand: 7
            // gives 2026-07-01, while 10 would give three digits.
            out += ",\"cost\":" + money(15000) + ",\"unit\":\"" + pick(units) + "\",\"expiry\":\"2026-0" +
                   std::to_string(1 + rng() % 9) + "-01\"}";
        }
        out += "]}";
    }
    out += ']';
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Built on the first call and kept until the process ends. Each benchmark of the large collection
// fetches its input before its loop, so building it is not timed.
const QByteArray &salesText()
{
    static const QByteArray text = makeSalesJson(kSales);
    return text;
}

// The tree the two toJson benchmarks share, parsed once from salesText().
const Value &salesValue()
{
    static const Value value = parseJson(salesText()).value;
    return value;
}

const QJsonDocument &salesDocument()
{
    static const QJsonDocument doc = QJsonDocument::fromJson(salesText());
    return doc;
}

// One untimed run before timing: the first run of a process maps fresh pages
// for its tree, which the later runs reuse. Without it whichever contender
// runs first pays for that alone.
template<typename F> void warmUp(F run)
{
    run();
}

// Called after the loop, when iterations() is final. The rate counts the compact input even for
// writers, so indented output is rated by the text it came from, not by its own longer size.
void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * salesText().size());
}

// The result is destroyed inside each iteration, so the time covers freeing the tree as well as
// building it; the QJsonDocument counterpart does the same.
void BM_ParseJson(benchmark::State &state)
{
    const QByteArray &text = salesText();
    warmUp([&] { parseJson(text); });
    for (auto _ : state) {
        JsonParseResult r = parseJson(text);
        // A parse that gave up early would look fast, so it is reported as an error.
        if (!r.ok())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(r.value);
    }
    setBytes(state);
}

void BM_ToJsonCompact(benchmark::State &state)
{
    const Value &value = salesValue();
    warmUp([&] { toJson(value, JsonFormat::Compact); });
    for (auto _ : state) {
        QByteArray out = toJson(value, JsonFormat::Compact);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_ToJsonIndented(benchmark::State &state)
{
    const Value &value = salesValue();
    warmUp([&] { toJson(value, JsonFormat::Indented); });
    for (auto _ : state) {
        QByteArray out = toJson(value, JsonFormat::Indented);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_QJsonDocumentFromJson(benchmark::State &state)
{
    const QByteArray &text = salesText();
    warmUp([&] { QJsonDocument::fromJson(text); });
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    setBytes(state);
}

void BM_QJsonDocumentToJson(benchmark::State &state)
{
    const QJsonDocument &doc = salesDocument();
    warmUp([&] { doc.toJson(QJsonDocument::Compact); });
    for (auto _ : state) {
        QByteArray out = doc.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

// A small document shows the fixed cost per call, which sync pays per record.
void BM_ParseJsonOneRecord(benchmark::State &state)
{
    // An array holding one sale. The generator starts from the same seed each time, so the
    // QJsonDocument counterpart reads identical bytes.
    static const QByteArray one = makeSalesJson(1);
    for (auto _ : state) {
        JsonParseResult r = parseJson(one);
        benchmark::DoNotOptimize(r.value);
    }
}

void BM_QJsonDocumentFromJsonOneRecord(benchmark::State &state)
{
    static const QByteArray one = makeSalesJson(1);
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(one);
        benchmark::DoNotOptimize(doc);
    }
}

// A fixed count, as each iteration handles the whole collection; the untimed warm-up run comes on
// top.
constexpr int kRuns = 5;

// By default these run in the order registered, so both large parses finish before salesValue()
// and salesDocument() put their lasting trees in memory.
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_QJsonDocumentFromJson)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_ToJsonCompact)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_ToJsonIndented)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_QJsonDocumentToJson)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
// No fixed count here: the library repeats such short calls until the timing is steady enough.
BENCHMARK(BM_ParseJsonOneRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonDocumentFromJsonOneRecord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
