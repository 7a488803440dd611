// The on-duty story of 40 pharmacies: four 1080 x 1920 pictures with their QR
// codes, drawn and encoded as PNG files' bytes, as the page saves them (off
// the interface thread). Reported, no goal: the time of one story and the
// process's peak memory while it is made (peak_mb; over what the process held
// before: peak_growth_mb).
//
// Its input is its own, not the realistic books (real_books.h): the story is
// drawn from the on-duty list, not from the books.

#include "bench_memory.h"
#include "bench_widgets_main.h"

#include "models/on_duty/on_duty_view.h"
#include "ui/screens/on_duty/on_duty_print.h"

#include "core/js/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vamlor;

models::OnDutyView rosterView()
{
    return models::OnDutyView(js::parseJson(QByteArray(R"({"phase":"on","city":{"name":"دمشق"},"roster":{
        "starts_on":"2026-12-12","ends_on":"2026-12-18","start_time":"21:00","end_time":"01:30","groups":[]}})"))
                                  .value.toMap());
}

ui::OnDutyStory storyOf(int count)
{
    QList<js::Record> entries;
    for (int i = 0; i < count; ++i) {
        js::Record e;
        e.insert(QStringLiteral("name"), QStringLiteral("صيدلية الحي رقم %1").arg(i + 1));
        e.insert(QStringLiteral("address"), QStringLiteral("المزة — شارع الجلاء، بناء %1").arg(10 + i));
        e.insert(QStringLiteral("phone"), QStringLiteral("0112%1").arg(100000 + i * 37));
        e.insert(QStringLiteral("duty_type"), i % 3 == 0 ? QStringLiteral("h24") : QStringLiteral("until_end"));
        entries << e;
    }
    return ui::OnDutyStory{entries, QStringLiteral("المزة"),
                           QStringLiteral("https://vamlor.app/on-duty/damascus?area=%D8%A7%D9%84%D9%85%D8%B2%D8%A9"),
                           rosterView()};
}

void BM_StoryOf40(benchmark::State &state)
{
    const ui::OnDutyStory story = storyOf(40);
    qint64 peakKb = 0;
    qint64 growthKb = 0;
    qint64 bytes = 0;
    qsizetype pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetPeak();
        const qint64 baseKb = bench::statusKb("VmRSS:");
        state.ResumeTiming();
        const QList<QByteArray> pngs = ui::onDutyStoryPngs(story);
        state.PauseTiming();
        const qint64 hwmKb = bench::statusKb("VmHWM:");
        peakKb = std::max(peakKb, hwmKb);
        growthKb = std::max(growthKb, hwmKb - baseKb);
        pages = pngs.size();
        bytes = 0;
        for (const QByteArray &png : pngs)
            bytes += png.size();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    state.counters["png_kb"] = double(bytes) / 1024.0;
    state.counters["peak_mb"] = double(peakKb) / 1024.0;
    state.counters["peak_growth_mb"] = double(growthKb) / 1024.0;
}
BENCHMARK(BM_StoryOf40)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN()
