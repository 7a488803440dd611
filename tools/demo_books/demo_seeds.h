#pragma once

// What the demo's three months are made of: the items besides the server's,
// the suppliers, the expense categories, and the seeded choices.

#include "core/platform/random_source.h"

#include <QByteArray>

#include <random>

namespace vamlor::demo::seeds {

struct ItemSeed
{
    const char *name;
    const char *barcode;
    const char *category;
    const char *form;
    int unitsPerPack;
    int cost;
    int sale;
    int expiryDays; // from today: below 0 expired, under 60 near
    int supplier;
    int popularity; // relative weight at the counter
};

// Items besides those the server already holds.
const ItemSeed kItems[] = {
    {"سيتريزين 10 ملغ أقراص", "6210004100019", "مضادات تحسس", "أقراص", 10, 6500, 9000, 400, 0, 6},
    {"أموكسيسيلين 250 ملغ شراب للأطفال", "6210004100026", "مضادات حيوية", "شراب", 1, 9500, 13500, 300, 1, 5},
    {"ديكلوفيناك 50 ملغ أقراص", "6210004100033", "مسكنات", "أقراص", 20, 5200, 7500, 25, 0, 6},
    {"لوراتادين 10 ملغ أقراص", "6210004100040", "مضادات تحسس", "أقراص", 10, 7000, 10000, -20, 2, 3},
    {"شراب سعال للأطفال 100 مل", "6210004100057", "أدوية الجهاز التنفسي", "شراب", 1, 8000, 11500, 45, 1, 4},
    {"أملوديبين 5 ملغ أقراص", "6210004100064", "أدوية مزمنة", "أقراص", 30, 11000, 15500, 500, 2, 4},
    {"أتورفاستاتين 20 ملغ أقراص", "6210004100071", "أدوية مزمنة", "أقراص", 30, 18000, 25000, 420, 2, 3},
    {"قطرة عين مرطبة 10 مل", "6210004100088", "قطرات", "قطرة", 1, 12000, 17000, -5, 0, 2},
    {"مرهم فيوسيدين 15 غ", "6210004100095", "جلدية", "مرهم", 1, 14000, 19500, 260, 1, 3},
    {"محلول إرواء فموي أكياس", "6210004100101", "أدوية الجهاز الهضمي", "أكياس", 10, 6000, 8500, 55, 0, 3},
    {"ضماد لاصق (20 قطعة)", "6210004100118", "مستلزمات طبية", "ضماد", 20, 4000, 6000, 900, 1, 3},
    {"حليب أطفال رقم 1 (400 غ)", "6210004100125", "أغذية أطفال", "بودرة", 1, 42000, 52000, 15, 2, 2},
};

const char *const kSuppliers[][2] = {
    {"مستودع الشام للأدوية", "0112223344"},
    {"شركة ابن حيان للتوزيع", "0113334455"},
    {"مستودع الفيحاء الطبي", "0114445566"},
};

const char *const kExpenseCategories[] = {"إيجار", "رواتب", "فواتير (كهرباء/ماء/إنترنت)", "صيانة",
                                          "نقل وشحن", "تسويق", "أخرى"};

// The choices of the demo, from its seed.
class DayPicks
{
public:
    explicit DayPicks(unsigned seed) : seed_(seed), gen_(seed) {}
    unsigned seed() const { return seed_; }
    int pick(int n) { return n <= 1 ? 0 : int(gen_() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }

private:
    unsigned seed_;
    std::mt19937 gen_;
};

// The store's ids and numbers draw from here: the same seed gives the same
// ids.
class DayRandom final : public platform::RandomSource
{
public:
    explicit DayRandom(unsigned seed) : gen_(seed ^ 0x5eedu) {}
    QByteArray secureBytes(int count) override
    {
        QByteArray out(count, Qt::Uninitialized);
        for (char &c : out)
            c = char(gen_() & 0xff);
        return out;
    }
    quint32 bounded(quint32 bound) override { return bound == 0 ? 0 : quint32(gen_() % bound); }

private:
    std::mt19937 gen_;
};

} // namespace vamlor::demo::seeds
