// An imported file cannot rewrite what the books posted: a stored sale,
// return or purchase comes back only as it was recorded, a new one must come
// with the entries the books post for it (and no entry of those kinds may
// come without its document), and no amount may lie beyond the books' limit.
// The books' own export still goes back in, here and on an empty computer.

#include "core_fixture.h"

#include "core/js/js_values.h"

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

class PostedImport : public CoreStoreTest
{
protected:
    void SetUp() override
    {
        CoreStoreTest::SetUp();
        const Record item = *db().addStockItem(
            jsonRecord(R"({"pharmacyId":7,"name":"Panadol","qty":10,"unitCostPrice":3,"unitSalePrice":5})"));
        stockId = item.value("id"_L1);
        Record sale =
            jsonRecord(R"({"pharmacyId":7,"invoiceNo":"INV-2025-0001","totalAmount":10,"paidAmount":10,
                                     "items":[{"name":"Panadol","qty":2,"unitPrice":5,"unitCost":3,"lineTotal":10}]})");
        setStock(sale);
        saleId = db().addSale(sale).value().value("id"_L1);
        Record ret = jsonRecord(R"({"pharmacyId":7,"totalAmount":5,
                                    "items":[{"name":"Panadol","qty":1,"unitPrice":5,"unitCost":3,"lineTotal":5}]})");
        ret.insert(u"saleId"_s, saleId);
        setStock(ret);
        db().addSalesReturn(ret);
        Record purchase = jsonRecord(R"({"pharmacyId":7,"invoiceNo":"P-9","totalAmount":15,"paidAmount":15,
                                         "items":[{"name":"Panadol","qty":5,"unitCost":3,"lineTotal":15}]})");
        setStock(purchase);
        db().addPurchase(purchase);
        persistence.lists.clear();
        persistence.maps.clear();
    }

    void setStock(Record &document) const
    {
        List items = document.value("items"_L1).toArray();
        Record line = items.at(0).toMap();
        line.insert(u"stockId"_s, stockId);
        items[0] = line;
        document.insert(u"items"_s, items);
    }

    // The books' own export, through JSON text and back as the file travels.
    Record exported() const
    {
        return js::parseJson(js::toJson(db().exportBackup(7), js::JsonFormat::Indented)).value.toMap();
    }

    // The export with the first record of a collection changed.
    Record withFirst(const char *collection, const std::function<void(Record &)> &change) const
    {
        Record file = exported();
        List list = file.value(QLatin1StringView(collection)).toArray();
        Record first = list.at(0).toMap();
        change(first);
        list[0] = first;
        file.insert(QString::fromLatin1(collection), list);
        return file;
    }

    // Everything the import could touch, to compare before and after.
    QByteArray books() const
    {
        Record all;
        for (const QString &key :
             {AccountingDB::kSales(), AccountingDB::kSalesReturns(), AccountingDB::kPurchases(),
              AccountingDB::kJournal(), AccountingDB::kStock()})
            all.insert(key, db().accReadAll(key));
        return js::toJson(all);
    }

    Value stockId;
    Value saleId;
};

struct CraftedCase
{
    const char *name;
    const char *collection;
    std::function<void(Record &)> change;
    const char *refusal; // after "في «collection» السجل <id>: "
};

class CraftedImport : public PostedImport, public ::testing::WithParamInterface<CraftedCase>
{
};

TEST_P(CraftedImport, IsRefusedNamingTheRecordAndChangesNothing)
{
    const CraftedCase &c = GetParam();
    const Record file = withFirst(c.collection, c.change);
    const QString id =
        js::jsStr(file.value(QLatin1StringView(c.collection)).toArray().at(0).toMap().value("id"_L1));
    const QByteArray before = books();
    EXPECT_EQ(db().importBackup(7, file).msg(),
              u"تعذّر استيراد الملف — لم يُغيَّر شيء: في «%1» السجل %2: "_s.arg(QString::fromLatin1(c.collection), id) +
                  QString::fromUtf8(c.refusal));
    EXPECT_EQ(books(), before);
    EXPECT_TRUE(persistence.lists.isEmpty());
    EXPECT_TRUE(persistence.maps.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Import, CraftedImport,
    ::testing::Values(
        // The sale of 10 becomes one of 999,999 with no lines under a new
        // number: its entry and its stock deduction would belong to nothing.
        CraftedCase{"sale_replaced", "SALES",
                    [](Record &s) {
                        s.insert(u"totalAmount"_s, 999999);
                        s.insert(u"items"_s, List());
                        s.insert(u"invoiceNo"_s, u"INV-2025-0999"_s);
                    },
                    "يغيّر رقم مستند مرحَّل، فتبقى قيوده بلا مستند"},
        CraftedCase{"sale_total_rewritten", "SALES", [](Record &s) { s.insert(u"totalAmount"_s, 999999); },
                    "يغيّر «totalAmount» في مستند مرحَّل، والمخزون والقيود على ما سُجِّل أولًا"},
        CraftedCase{"sale_lines_dropped", "SALES", [](Record &s) { s.insert(u"items"_s, List()); },
                    "يغيّر «items» في مستند مرحَّل، والمخزون والقيود على ما سُجِّل أولًا"},
        CraftedCase{"return_rewritten", "SALES_RETURNS", [](Record &r) { r.insert(u"paidAmount"_s, 5); },
                    "يغيّر «paidAmount» في مستند مرحَّل، والمخزون والقيود على ما سُجِّل أولًا"},
        CraftedCase{"purchase_renumbered", "PURCHASES",
                    [](Record &p) { p.insert(u"invoiceNo"_s, u"P-10"_s); },
                    "يغيّر رقم مستند مرحَّل، فتبقى قيوده بلا مستند"},
        // A new sale whose total no entry of the file carries.
        CraftedCase{"new_sale_without_its_lines", "SALES",
                    [](Record &s) {
                        s.insert(u"id"_s, u"sl-new"_s);
                        s.insert(u"invoiceNo"_s, u"INV-2025-0500"_s);
                        s.insert(u"totalAmount"_s, 999999);
                    },
                    "ليس في الملف قيده «sale» كما تُرحِّله الدفاتر (999999.00)"},
        CraftedCase{"amount_of_1e308", "SALES",
                    [](Record &s) {
                        s.insert(u"id"_s, u"sl-new"_s);
                        s.insert(u"totalAmount"_s, 1e308);
                    },
                    "قيمة الحقل «totalAmount» ليست رقمًا صالحًا"},
        CraftedCase{"line_of_1e308", "PURCHASES",
                    [](Record &p) {
                        List items = p.value("items"_L1).toArray();
                        Record line = items.at(0).toMap();
                        line.insert(u"lineTotal"_s, 1e308);
                        items[0] = line;
                        p.insert(u"items"_s, items);
                    },
                    "قيمة الحقل «items[1].lineTotal» ليست رقمًا صالحًا"},
        CraftedCase{"entry_of_1e308", "JOURNAL",
                    [](Record &e) {
                        e.insert(u"lines"_s, List{jsonRecord(R"({"account":"1010","debit":1e308})"),
                                                  jsonRecord(R"({"account":"4010","credit":1e308})")});
                    },
                    "قيمة الحقل «lines[1].debit» ليست رقمًا صالحًا"}),
    vamlor::test::CaseName());

TEST_F(PostedImport, TheBooksOwnExportGoesBackInUnchanged)
{
    const Record file = exported();
    const QByteArray before = books();
    db().importBackup(7, file);
    EXPECT_EQ(books(), before);
    for (const auto &c : std::as_const(persistence.lists))
        EXPECT_TRUE(c.changedIds.isEmpty()) << c.key.toStdString();
}

TEST_F(PostedImport, TheBooksOwnExportFillsAnEmptyComputer)
{
    const Record file = exported();
    const QByteArray before = books();
    freshBooks();
    db().importBackup(7, file);
    EXPECT_EQ(books(), before);
}

// Changes the books did not post from are taken: a note, a customer's name.
TEST_F(PostedImport, WhatWasNotPostedMayChange)
{
    const Record file = withFirst("SALES", [](Record &s) { s.insert(u"note"_s, u"مراجعة"_s); });
    db().importBackup(7, file);
    EXPECT_EQ(db().findById(AccountingDB::kSales(), saleId)->value("note"_L1), Value(u"مراجعة"_s));
}

// New documents of another computer with the entries it posted for them,
// and files that break the pairing: the refusal names the document short of
// an entry, or the entry no document of the file posts. Refused files change
// nothing.
struct NewDocumentCase
{
    const char *name;
    std::string sales;   // the file's SALES
    std::string returns; // its SALES_RETURNS
    std::string journal; // its JOURNAL
    const char *refusal; // after "تعذّر استيراد الملف — لم يُغيَّر شيء: "; "" when taken
};

class NewDocuments : public PostedImport, public ::testing::WithParamInterface<NewDocumentCase>
{};

TEST_P(NewDocuments, AreTakenOnlyWithTheEntriesTheBooksPostForThem)
{
    const NewDocumentCase &c = GetParam();
    Record file = exported();
    file.insert(u"SALES"_s, jsonValue(c.sales.c_str()));
    file.insert(u"SALES_RETURNS"_s, jsonValue(c.returns.c_str()));
    file.insert(u"JOURNAL"_s, jsonValue(c.journal.c_str()));
    const QByteArray before = books();
    const acc::OpResult<AccountingDB::ImportResult> imported = db().importBackup(7, file);
    if (QByteArrayView(c.refusal).isEmpty()) {
        ASSERT_TRUE(imported.isOk()) << imported.msg().toStdString();
        EXPECT_TRUE(db().findById(AccountingDB::kSales(), Value(u"sl-new"_s)).has_value());
        EXPECT_TRUE(db().trialBalance(7).value("balanced"_L1).toBool());
        return;
    }
    EXPECT_EQ(imported.msg(), u"تعذّر استيراد الملف — لم يُغيَّر شيء: "_s + QString::fromUtf8(c.refusal));
    EXPECT_EQ(books(), before);
    EXPECT_TRUE(persistence.lists.isEmpty());
}

// A new sale "INV-2025-0500": ten packs at 5, each costing 3 when the line
// says so.
std::string newSale(int total, int paid, bool costOnLine)
{
    return "[{\"id\":\"sl-new\",\"pharmacyId\":7,\"invoiceNo\":\"INV-2025-0500\",\"totalAmount\":" +
           std::to_string(total) + ",\"paidAmount\":" + std::to_string(paid) +
           ",\"items\":[{\"name\":\"Panadol\",\"qty\":10,\"unitPrice\":5," +
           (costOnLine ? "\"unitCost\":3," : "") + "\"lineTotal\":50}]}]";
}

std::string entry(const char *id, const char *type, const char *ref, const char *debit, const char *credit,
                  int amount)
{
    const std::string a = std::to_string(amount);
    return std::string("{\"id\":\"") + id + "\",\"pharmacyId\":7,\"type\":\"" + type + "\",\"ref\":\"" + ref +
           "\",\"lines\":[{\"account\":\"" + debit + "\",\"debit\":" + a + ",\"credit\":0},{\"account\":\"" +
           credit + "\",\"debit\":0,\"credit\":" + a + "}]}";
}

std::string saleEntry(int amount)
{
    return entry("je-s", "sale", "INV-2025-0500", "1010", "4010", amount);
}

std::string costEntry(int amount)
{
    return entry("je-c", "cogs", "INV-2025-0500", "5010", "1030", amount);
}

std::string listOf(std::initializer_list<std::string> records)
{
    std::string out = "[";
    for (const std::string &r : records)
        out += (out.size() > 1 ? "," : "") + r;
    return out + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Import, NewDocuments,
    ::testing::Values(
        NewDocumentCase{"with_its_entries", newSale(50, 50, true), "[]", listOf({saleEntry(50), costEntry(30)}), ""},
        // The header edited after it was posted: the entries follow the total.
        NewDocumentCase{"total_edited_after_posting", newSale(48, 48, true), "[]",
                        listOf({saleEntry(48), costEntry(30)}), ""},
        // A cost not on the line was read from the stock of its day.
        NewDocumentCase{"cost_read_from_the_stock", newSale(50, 50, false), "[]",
                        listOf({saleEntry(50), costEntry(20)}), ""},
        // The return of a new sale on account lowers what the sale owes:
        // told from the books as the file leaves them.
        NewDocumentCase{"return_of_a_new_sale_on_account", newSale(50, 0, true),
                        R"([{"id":"rs-new","pharmacyId":7,"saleId":"sl-new","totalAmount":5,
                             "items":[{"name":"Panadol","qty":1,"unitPrice":5,"unitCost":3,"lineTotal":5}]}])",
                        listOf({entry("je-s", "sale", "INV-2025-0500", "1020", "4010", 50), costEntry(30),
                                entry("je-r", "sales_return", "rs-new", "4020", "1020", 5),
                                entry("je-rc", "cogs_reversal", "rs-new", "1030", "5010", 3)}),
                        ""},
        NewDocumentCase{"entry_of_5000", newSale(50, 50, true), "[]", listOf({saleEntry(5000), costEntry(30)}),
                        "في «SALES» السجل sl-new: ليس في الملف قيده «sale» كما تُرحِّله الدفاتر (50.00)"},
        NewDocumentCase{"no_entry", newSale(50, 50, true), "[]", "[]",
                        "في «SALES» السجل sl-new: ليس في الملف قيده «sale» كما تُرحِّله الدفاتر (50.00)"},
        NewDocumentCase{"no_cost_entry", newSale(50, 50, true), "[]", listOf({saleEntry(50)}),
                        "في «SALES» السجل sl-new: ليس في الملف قيده «cogs» كما تُرحِّله الدفاتر (30.00)"},
        NewDocumentCase{"cash_posted_as_owed", newSale(50, 50, true), "[]",
                        listOf({entry("je-s", "sale", "INV-2025-0500", "1020", "4010", 50), costEntry(30)}),
                        "في «SALES» السجل sl-new: ليس في الملف قيده «sale» كما تُرحِّله الدفاتر (50.00)"},
        NewDocumentCase{"a_second_entry", newSale(50, 50, true), "[]",
                        listOf({saleEntry(50), costEntry(30),
                                entry("je-x", "sale", "INV-2025-0500", "1010", "4010", 5000)}),
                        "في «JOURNAL» السجل je-x: قيد «sale» (5000.00) للمستند INV-2025-0500 لا يطابق ما تُرحِّله "
                        "الدفاتر لمستند في الملف"},
        NewDocumentCase{"entry_without_its_document", "[]", "[]",
                        listOf({entry("je-p", "purchase", "P-77", "1030", "1010", 900)}),
                        "في «JOURNAL» السجل je-p: قيد «purchase» (900.00) للمستند P-77 لا يطابق ما تُرحِّله "
                        "الدفاتر لمستند في الملف"}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::core
