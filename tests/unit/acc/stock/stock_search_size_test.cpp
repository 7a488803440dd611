#include "acc/stock_search.h"
#include "acc/store_grams.h"
#include "support/settle.h"

#include "stock_fixture.h"

#include <random>

namespace vamlor::test::stock {
namespace {

using acc::StockSearch;
using acc::stockMatchesQuery;

// The counter's search over stock large enough for its lookup of grams to be
// made in several slices: every answer is the one a walk of the stock by the
// rule gives, in stored order, before and after the stock changes.
class StockSearchAtSize : public StockTest
{
protected:
    static constexpr int kItems = 3 * int(acc::store::GramPostings::kSliceItems) + 77;

    static QString barcodeOf(int i) { return QString::number(6291000000000LL + qint64(i) * 37); }

    static void putManyItems()
    {
        const QStringList words{u"باراسيتامول"_qs, u"شراب"_qs, u"أموكسيسيلين"_qs, u"Panadol"_qs, u"BRUFEN"_qs,
                                u"كريم"_qs,        u"ملغ"_qs,  u"500"_qs,         u"Extra"_qs,   u"ظفر"_qs};
        std::mt19937 gen(11);
        List l;
        for (int i = 0; i < kItems; ++i) {
            Record r;
            r.insert(u"id"_qs, u"s%1"_qs.arg(i));
            r.insert(u"pharmacyId"_qs, i % 6 == 0 ? Value(u"p2"_qs) : Value(u"p1"_qs));
            // The rare letter in a few names only, so that it narrows.
            const QString second = i % 97 == 0 ? words.last() : words[gen() % (words.size() - 1)];
            r.insert(u"name"_qs, QString(words[gen() % (words.size() - 1)] + u' ' + second));
            if (i % 11 == 0)
                r.insert(u"barcode"_qs, 6291000000000LL + qint64(i) * 37); // a number read as text
            else
                r.insert(u"barcode"_qs, barcodeOf(i));
            if (i % 5 == 0)
                r.insert(u"barcodes"_qs, List{u"Extra-%1"_qs.arg(i), u""_qs});
            if (i % 9 == 0)
                r.insert(u"looseBarcode"_qs, u"LB-%1"_qs.arg(i));
            r.insert(u"qty"_qs, i % 40);
            l.append(r);
        }
        db().accWriteAll(AccountingDB::kStock(), l);
    }

    // The walk: the pharmacy's items (its id compared as stored) in stored
    // order that match by the rule.
    static QStringList walked(const Value &pid, const QString &q, int limit)
    {
        QStringList out;
        for (const Value &v : db().accReadAll(AccountingDB::kStock())) {
            const Record item = v.toMap();
            if (out.size() < limit && item.value(u"pharmacyId"_qs) == pid && stockMatchesQuery(item, q))
                out.append(js::jsStr(item.value(u"id"_qs)));
        }
        return out;
    }

    static QStringList searched(const Value &pid, const QString &q, int limit)
    {
        QStringList out;
        for (const Value &v : StockSearch(db()).firstMatches(pid, q, limit))
            out.append(js::jsStr(v.toMap().value(u"id"_qs)));
        return out;
    }

    static void expectAsTheWalk(const char *stage)
    {
        const char *const queries[] = {
            "باراسيتامول", "سيتا",      "ول شر", "  سيتا  ", "ظ",  "ب",      "PANA", "x",   "7",
            "6291000000037", "0001", "62910000003", "extra-1", "EXTRA-25", "lb-9", "Lb-18", "qqzz", "",
            "   ",
            // Pairs that each come in many names, together in few or none.
            "ل ش", "ب ظ", "ملغ 5", "ن B", "00 ", "ظظظ", "6291", "extra-",
        };
        for (const char *q : queries)
            for (const int limit : {1, 20, kItems})
                for (const Value &pid : {Value(u"p1"_qs), Value(u"p2"_qs)})
                    EXPECT_EQ(searched(pid, QString::fromUtf8(q), limit), walked(pid, QString::fromUtf8(q), limit))
                        << stage << ": \"" << q << "\" limit " << limit << " " << pid.toString().toStdString();
    }

    static void changeTheStock()
    {
        db().updateStockItem(u"s3"_qs, rec(R"({"name":"ظظ مرهم"})"));
        db().updateStockItem(u"s4"_qs, rec(R"({"qty":7})")); // a sale's kind of write
        db().updateStockItem(u"s194"_qs, rec(R"({"barcode":"777000"})"));
        ASSERT_TRUE(db().addStockItem(rec(R"({"pharmacyId":"p1","name":"Panadol ظل","barcode":"6291000000037"})")).isOk());
        db().accRemove(AccountingDB::kStock(), u"s1"_qs);
        db().accRemove(AccountingDB::kStock(), u"s97"_qs);
    }
};

TEST_F(StockSearchAtSize, BuiltOnItsFirstUseAnswersAsTheWalk)
{
    putManyItems();
    expectAsTheWalk("first use");
    changeTheStock();
    expectAsTheWalk("after writes");
}

TEST_F(StockSearchAtSize, BuiltAwayFromTheInterfaceAnswersAsTheWalk)
{
    putManyItems();
    ASSERT_TRUE(settle(StockSearch::warm(db())).ok());
    ASSERT_TRUE(StockSearch::isWarm(db()));
    expectAsTheWalk("warmed");
    changeTheStock();
    EXPECT_TRUE(StockSearch::isWarm(db())); // kept up to date by the writes
    expectAsTheWalk("after writes");
}

// The store's lookup of grams made in bulk: a text is found under exactly
// the records whose grams hold it, counted as many, in stored order, also
// for records written since it was made.
TEST_F(StockSearchAtSize, ALookupOfGramsFindsAndCountsAsTheRecordsHaveThem)
{
    const QString index = u"test.nameGrams"_qs;
    auto codes = [](const Record &r, std::vector<quint64> &out) {
        const QString name = js::escStr(r.value(u"name"_qs));
        for (qsizetype i = 0; i < name.size(); ++i) {
            out.push_back(*acc::store::gramCode(QStringView(name).sliced(i, 1)));
            if (i + 1 < name.size())
                out.push_back(*acc::store::gramCode(QStringView(name).sliced(i, 2)));
        }
    };
    auto texts = [codes](const Record &r) {
        std::vector<quint64> out;
        codes(r, out);
        QStringList t;
        for (const quint64 c : out)
            if (!t.contains(acc::store::gramText(c)))
                t.append(acc::store::gramText(c));
        return t;
    };
    db().accDefineGramIndex(AccountingDB::kStock(), index, texts, codes);
    putManyItems();
    auto expectFound = [&](const char *stage) {
        for (const char *g : {"ب", "با", "ظ", "ظف", "P", "p", "a", "ل ", " ", "5", "qq", "بار"}) {
            const QString text = QString::fromUtf8(g);
            QStringList want;
            for (const Value &v : db().accReadAll(AccountingDB::kStock()))
                if (texts(v.toMap()).contains(text))
                    want.append(js::jsStr(v.toMap().value(u"id"_qs)));
            QStringList got;
            for (const Value &v : db().accLookup(AccountingDB::kStock(), index, text))
                got.append(js::jsStr(v.toMap().value(u"id"_qs)));
            EXPECT_EQ(got, want) << stage << ": " << g;
            EXPECT_EQ(db().accLookupCount(AccountingDB::kStock(), index, text), want.size()) << stage << ": " << g;
        }
    };
    // Several texts: the records holding every one of them.
    auto expectFoundTogether = [&](const char *stage) {
        const QList<QStringList> together{{u"ب"_qs, u"ا"_qs},     {u"با"_qs, u"ول"_qs},   {u"ظف"_qs, u"5"_qs},
                                          {u"ل "_qs, u" ش"_qs},  {u"ا"_qs, u"P"_qs},     {u"qq"_qs, u"a"_qs},
                                          {u"ب"_qs, u"بار"_qs},  {u"ظ"_qs, u"ب"_qs, u"م"_qs}, {u"ا"_qs}};
        for (const QStringList &under : together) {
            QStringList want;
            for (const Value &v : db().accReadAll(AccountingDB::kStock())) {
                const QStringList has = texts(v.toMap());
                if (std::all_of(under.cbegin(), under.cend(), [&](const QString &t) { return has.contains(t); }))
                    want.append(js::jsStr(v.toMap().value(u"id"_qs)));
            }
            QStringList got;
            for (const Value &v : db().accLookupEvery(AccountingDB::kStock(), index, under))
                got.append(js::jsStr(v.toMap().value(u"id"_qs)));
            EXPECT_EQ(got, want) << stage << ": " << under.join(u'|').toStdString();
            EXPECT_EQ(db().accLookupEveryCount(AccountingDB::kStock(), index, under), want.size())
                << stage << ": " << under.join(u'|').toStdString();
        }
    };
    expectFound("made");
    expectFoundTogether("made");
    changeTheStock();
    db().updateStockItem(u"s3"_qs, rec(R"({"name":"باب"})")); // written twice since
    expectFound("after writes");
    expectFoundTogether("after writes");
    // A letter and a pair never share a number, whatever the letters.
    EXPECT_NE(acc::store::gramCode(u"a"), acc::store::gramCode(QString(QString(QChar(0)) + u'a')));
    EXPECT_EQ(acc::store::gramText(*acc::store::gramCode(u"ظف")), u"ظف"_qs);
    EXPECT_FALSE(acc::store::gramCode(u"بار"));
}

} // namespace
} // namespace vamlor::test::stock
