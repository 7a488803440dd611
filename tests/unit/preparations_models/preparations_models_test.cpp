/*
 * Covers the preparations models from formula to printed label. A formula is edited as text in
 * FormulaForm, which either yields a record or names the rows it refuses, and FormulaLibrary lists
 * what is stored. BatchProducer takes a chosen formula, previews its cost, price and expiry, then
 * produces a batch that BatchLabel renders as log rows and label lines. Tests that need stock
 * share a fixture filling the single AccountingDB with two materials and one formula, so their
 * expected sums all come from the same small numbers.
 */
#include "acc/acc_remote.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/kit/number_reader.h"
#include "models/preparations/batch_label.h"
#include "models/preparations/batch_producer.h"
#include "models/preparations/formula_form.h"
#include "models/preparations/formula_library.h"
#include "models/preparations/preparations_page.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/settle.h"

#include <ctime>

#include <QCoro/QCoroTimer>


using namespace vamlor;
using namespace vamlor::models;
using acc::AccountingDB;
using test::accstore::localMs;
using test::accstore::rec;

namespace {

// The toasts a model sent, in order.
template <class Model> struct ToastLog
{
    // The connection captures this, so the log must stay at its address while the model can still
    // send toasts. The model is the context object, so the connection ends with it.
    explicit ToastLog(Model *m)
    {
        QObject::connect(m, &Model::toast, m, [this](const QString &t, vamlor::models::ToastKind) { texts << t; });
    }
    QStringList texts;
};

// Keys come out in the record's own iteration order, so comparing the list checks the order as
// well as the presence of each key.
QStringList recordKeys(const js::Record &r)
{
    QStringList out;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        out << it.key().toString();
    return out;
}

// The server's counter answering after a moment, as over the network.
class SlowCounterRemote final : public acc::AccRemote
{
public:
    int calls = 0;
    QCoro::Task<std::optional<qint64>> nextCounter(QString, qint64 min) override
    {
        // Counted before the wait, so a request still in flight is already included.
        ++calls;
        QTimer t;
        t.setSingleShot(true);
        // The 30 ms pause leaves the first produce() suspended long enough for a test to press a
        // second time. The timer lives in the coroutine's frame and so outlasts the wait.
        t.start(30);
        co_await t;
        co_return min + 1;
    }
    // This and the overrides below answer at once with nothing, because the tests here need only
    // the counter.
    QCoro::Task<js::Record> changes(qint64) override { co_return js::Record(); }
    QCoro::Task<QList<js::Record>> pharmacyDataList(QString) override { co_return QList<js::Record>(); }
    QCoro::Task<std::pair<QList<js::Record>, int>> listCustomersPage(int) override
    {
        co_return std::pair<QList<js::Record>, int>{};
    }
    QCoro::Task<std::optional<QString>> deviceCode(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> verifyTillPassword(QString) override { co_return false; }
    QCoro::Task<js::Value> createCustomer(js::Record) override { co_return js::Value(); }
    QCoro::Task<> updateCustomer(QString, js::Record) override { co_return; }
    QCoro::Task<> deleteCustomer(QString) override { co_return; }
};

// --- formula dialog -----------------------------------------------------------

TEST(FormulaFormOpen, ShowsStoredValuesAndDefaultsOnlyForGaps)
{
    struct Case
    {
        const char *stored; // "" = a new formula
        QString form;
        QString shelf;
        QString markup;
        QString labor;
    };
    // Defaults for a new formula and gaps in a stored one differ: a new form proposes 180 days,
    // while a stored formula without a shelf life shows an empty box. A missing or null markup
    // becomes 30, and an unknown form falls back to the first case's form.
    const Case cases[] = {
        {"", "كريم", "180", "30", "0"},
        // A deliberate 0 % markup stays 0.
        {R"({"id":"pf1","form":"مرهم","shelfLifeDays":0,"suggestedMarkupPct":0,"laborCost":5})", "مرهم", "0", "0", "5"},
        {R"({"id":"pf2","form":"غير معروف","suggestedMarkupPct":null})", "كريم", "", "30", "0"},
        {R"({"id":"pf3","suggestedMarkupPct":12.5})", "كريم", "", "12.5", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<js::Record> stored =
            *c.stored ? std::optional<js::Record>(rec(c.stored)) : std::nullopt;
        const FormulaForm f = FormulaForm::fromFormula(stored);
        EXPECT_EQ(f.form, c.form);
        EXPECT_EQ(f.shelf, c.shelf);
        EXPECT_EQ(f.markup, c.markup);
        EXPECT_EQ(f.labor, c.labor);
        // None of these records has ingredients, yet the form still opens with one row to type
        // into.
        EXPECT_EQ(f.rows.size(), 1);
        EXPECT_EQ(f.isNew(), !stored.has_value());
    }
}

// Loads a stored formula into the form and saves it unchanged, so each difference between the two
// records comes from the form's own rules.
TEST(FormulaFormSave, BuildsTheRecordInItsKeyOrder)
{
    FormulaForm f = FormulaForm::fromFormula(rec(R"({"id":"pf1","name":" مرهم ","form":"مرهم","yieldQty":100,
        "yieldUnit":" غرام ","shelfLifeDays":0,"suggestedMarkupPct":0,"laborCost":2.5,
        "ingredients":[{"stockId":"s1","name":"فازلين","qtyPerBatch":90,"unit":"غرام"}]})"));
    const auto r = f.save(7);
    ASSERT_TRUE(r.ok()) << r.refusal->toStdString();
    // The saved record carries keys the source lacked, such as instructions and notes, but not the
    // id, which has to reach the store by another way.
    EXPECT_EQ(recordKeys(r.record),
              (QStringList{"pharmacyId", "name", "form", "yieldQty", "yieldUnit", "shelfLifeDays", "ingredients",
                           "instructions", "laborCost", "overheadPct", "suggestedMarkupPct", "notes"}));
    EXPECT_EQ(r.record.value(QStringLiteral("name")).toString(), QStringLiteral("مرهم"));
    EXPECT_EQ(r.record.value(QStringLiteral("yieldQty")).toInteger(), 100);
    // A shelf life of 0 is saved as 180 days, whereas a markup of 0 is kept as 0. The two fields
    // must not share one rule for zero.
    EXPECT_EQ(r.record.value(QStringLiteral("shelfLifeDays")).toInteger(), 180);
    EXPECT_EQ(r.record.value(QStringLiteral("suggestedMarkupPct")).toInteger(), 0);
    EXPECT_DOUBLE_EQ(r.record.value(QStringLiteral("laborCost")).toDouble(), 2.5);
    const js::Record ing = r.record.value(QStringLiteral("ingredients")).toArray().at(0).toMap();
    EXPECT_EQ(recordKeys(ing), (QStringList{"stockId", "name", "qtyPerBatch", "unit"}));
    EXPECT_EQ(ing.value(QStringLiteral("qtyPerBatch")).toInteger(), 90);
}

// Each case starts from a new form and applies one edit. The first failing check decides the
// message, so the order of the checks in save() is part of what is tested.
TEST(FormulaFormSave, RefusesAndPointsAtTheRowsItCannotStore)
{
    struct Case
    {
        const char *name;
        std::function<void(FormulaForm &)> edit;
        QString refusal;
        QList<int> badRows;
    };
    const js::Record item = rec(R"({"id":"s1","name":"فازلين"})");
    // Fills in name, yield and one picked ingredient, so that the number a case then overwrites is
    // the one thing left to refuse. The item is captured by value because the lambda is copied
    // into other lambdas.
    auto filled = [item](FormulaForm &f) {
        f.name = QStringLiteral("مرهم");
        f.yieldQty = QStringLiteral("100");
        f.pickRow(0, item);
        f.rows[0].qty = QStringLiteral("5");
    };
    // Text is read by its leading number: "10g" passes the yield check and fails later for want of
    // an ingredient, while "-" and "e5" hold no number and fail at the yield. Messages count rows
    // from 1 and badRows from 0, so index 2 is reported as row 3.
    const Case cases[] = {
        {"noName", [](FormulaForm &f) { f.yieldQty = QStringLiteral("1"); }, "اسم التركيبة مطلوب", {}},
        {"signOnlyYield", [](FormulaForm &f) { f.name = QStringLiteral("x"); f.yieldQty = QStringLiteral("-"); },
         "الكمية الناتجة يجب أن تكون أكبر من صفر", {}},
        {"exponentOnlyYield", [](FormulaForm &f) { f.name = QStringLiteral("x"); f.yieldQty = QStringLiteral("e5"); },
         "الكمية الناتجة يجب أن تكون أكبر من صفر", {}},
        {"onlyEmptyRow", [](FormulaForm &f) { f.name = QStringLiteral("x"); f.yieldQty = QStringLiteral("10g"); },
         "أضف مكوّنًا واحدًا على الأقل مُختارًا فعليًا من قائمة المخزون", {}},
        // A number too large for a double would be stored as null.
        {"infiniteYield", [filled](FormulaForm &f) { filled(f); f.yieldQty = QStringLiteral("1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"infiniteShelfLife", [filled](FormulaForm &f) { filled(f); f.shelf = QStringLiteral("1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"infiniteLabour", [filled](FormulaForm &f) { filled(f); f.labor = QStringLiteral("1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"infiniteOverhead", [filled](FormulaForm &f) { filled(f); f.overhead = QStringLiteral("-1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"infiniteMarkup", [filled](FormulaForm &f) { filled(f); f.markup = QStringLiteral("1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"infiniteIngredientQuantity", [filled](FormulaForm &f) { filled(f); f.rows[0].qty = QStringLiteral("1e999"); },
         models::NumberReader::notANumberMessage(), {}},
        {"nameTypedOverAfterPicking",
         [filled](FormulaForm &f) {
             filled(f);
             // Typing over a picked name undoes the pick, so the row is refused even though its
             // quantity of 5 is still there.
             f.editRowName(0, QStringLiteral("فازلين أبيض"));
         },
         "مكوّنات غير مكتملة (السطر 1): اختر المادة من قائمة المخزون وأدخل كمية أكبر من صفر", {0}},
        {"secondRowWithoutQuantity",
         [filled, item](FormulaForm &f) {
             filled(f);
             f.addRow();
             f.addRow();
             // Row 1 stays wholly empty and is passed over. Row 2 has an item but no quantity, so
             // it is the one reported.
             f.pickRow(2, item);
         },
         "مكوّنات غير مكتملة (السطر 3): اختر المادة من قائمة المخزون وأدخل كمية أكبر من صفر", {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormulaForm f = FormulaForm::fromFormula(std::nullopt);
        c.edit(f);
        const auto r = f.save(7);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(*r.refusal, c.refusal);
        EXPECT_EQ(r.badRows, c.badRows);
    }
}

// --- library ---------------------------------------------------------------

TEST(FormulaLibraryRows, SearchesNamesCaseInsensitivelyAndHidesInactive)
{
    // The second record is the only one marked inactive. Records without the active key count as
    // active, so an empty search finds two.
    js::List all;
    all.append(rec(R"({"id":"1","name":"Zinc Cream","form":"كريم","yieldQty":50,"yieldUnit":"g","shelfLifeDays":0})"));
    all.append(rec(R"({"id":"2","name":"zinc paste","active":false})"));
    all.append(rec(R"({"id":"3","name":"Calamine","yieldQty":100.5,"yieldUnit":"ml","shelfLifeDays":30})"));
    // The search text is trimmed and compared without regard to case. It matches the names of
    // records 1 and 2, but the inactive one is left out.
    EXPECT_EQ(FormulaLibrary::rows(all, QStringLiteral("  ZINC ")).size(), 1);
    EXPECT_EQ(FormulaLibrary::rows(all, QString()).size(), 2);
    // A shelf life of 0 shows as a dash here, as does a missing form. Yields are printed with two
    // decimals, so 50 becomes 50.00.
    EXPECT_EQ(FormulaLibrary::cells(all.at(0).toMap()), (QStringList{"Zinc Cream", "كريم", "50.00 g", "—"}));
    EXPECT_EQ(FormulaLibrary::cells(all.at(2).toMap()), (QStringList{"Calamine", "—", "100.50 ml", "30 يوم"}));
}

TEST(FormulaLibraryImport, ReportsWhatWasAdded)
{
    // With no formula added the text says so and does not mention the three materials. The
    // materials sentence is appended only when formulas were added and the material count is above
    // zero.
    EXPECT_EQ(FormulaLibrary::importText(rec(R"({"addedFormulas":0,"addedMaterials":3})")),
              QStringLiteral("كل التركيبات الجاهزة الأساسية موجودة أصلاً في مكتبتك"));
    EXPECT_EQ(FormulaLibrary::importText(rec(R"({"addedFormulas":4,"addedMaterials":0})")),
              QStringLiteral("تمت إضافة 4 تركيبة جاهزة"));
    EXPECT_TRUE(FormulaLibrary::importText(rec(R"({"addedFormulas":4,"addedMaterials":2})"))
                    .endsWith(QStringLiteral(" (وأُنشئت 2 مادة أولية جديدة في المخزون بكميات افتراضية — راجع كمياتها الفعلية من صفحة المخزون)")));
}

// --- producer ----------------------------------------------------------------

class BatchProducerStore : public test::accstore::StoreTest<>
{
protected:
    // The clock starts at 9:00 on 10 March 2026, from which the expected expiry dates below are
    // counted. The second argument is the pharmacy id used throughout.
    BatchProducerStore() : StoreTest(localMs(2026, 3, 10, 9, 0), 7) {}

    // Two raw materials (10 g at 2 a gram, 100 ml at 0.5 a ml) and a formula
    // of 4 g + 20 ml yielding 50 g, labour 3, overhead 10 %, markup 50 %.
    void SetUp() override
    {
        StoreTest::SetUp();
        auto &db = AccountingDB::instance();
        // One pack of 10 costing 20 gives 2 a gram. The returned record is kept because it carries
        // the id the formula has to refer to, so stock must be added before the formula.
        a_ = *db.addStockItem(rec(R"({"pharmacyId":7,"name":"أكسيد الزنك","qty":1,"unitsPerPack":10,"looseQty":0,
                                    "unitCostPrice":20,"unitSalePrice":30})"));
        b_ = *db.addStockItem(rec(R"({"pharmacyId":7,"name":"ماء","qty":1,"unitsPerPack":100,"looseQty":0,
                                    "unitCostPrice":50,"unitSalePrice":60})"));
        js::Record f = rec(R"({"pharmacyId":7,"name":"معجون","form":"مرهم","yieldQty":50,"yieldUnit":"غرام",
                              "shelfLifeDays":0,"laborCost":3,"overheadPct":10,"suggestedMarkupPct":50})");
        js::List ings;
        js::Record i1;
        i1.insert(QStringLiteral("stockId"), a_.value(QStringLiteral("id")));
        i1.insert(QStringLiteral("name"), QStringLiteral("أكسيد الزنك"));
        i1.insert(QStringLiteral("qtyPerBatch"), 4);
        i1.insert(QStringLiteral("unit"), QStringLiteral("غرام"));
        // Starts as a copy of the first ingredient and then replaces all four of its keys, which
        // keeps the same key order.
        js::Record i2 = i1;
        i2.insert(QStringLiteral("stockId"), b_.value(QStringLiteral("id")));
        i2.insert(QStringLiteral("name"), QStringLiteral("ماء"));
        i2.insert(QStringLiteral("qtyPerBatch"), 20);
        i2.insert(QStringLiteral("unit"), QStringLiteral("مل"));
        ings << i1 << i2;
        f.insert(QStringLiteral("ingredients"), ings);
        // The stored formula is kept rather than the local one, since fid() needs the id given by
        // the store.
        formula_ = db.addFormula(f);
    }

    QString fid() const { return formula_.value(QStringLiteral("id")).toString(); }

    js::Record a_;
    js::Record b_;
    js::Record formula_;
};

// Overhead follows the ingredients but labour is charged once: two batches cost 36 x 1.1 + 3 =
// 42.60, not twice 22.80. Empty, zero and unreadable multipliers count as 1. At 2.5 the formula
// needs exactly the 10 g in stock and is still sufficient, while 3 needs 12 g and is not.
TEST_F(BatchProducerStore, PreviewAndCostFollowTheMultiplier)
{
    struct Case
    {
        const char *multiplier;
        double ingredients;
        bool sufficient;
        const char *total; // money text
    };
    // 4 g x 2 + 20 ml x 0.5 = 18 per batch; +10 % overhead, +3 labour.
    const Case cases[] = {{"1", 18, true, "22.80"},   {"", 18, true, "22.80"},      {"0", 18, true, "22.80"},
                          {"abc", 18, true, "22.80"}, {"2", 36, true, "42.60"},    {"2.5", 45, true, "52.50"},
                          {"3", 54, false, "62.40"},  {"-1", -18, true, "\u200E-16.80"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.multiplier);
        // A new producer for each case, so no expiry date or typed text carries over from the one
        // before.
        BatchProducer p(7);
        p.chooseFormula(fid());
        p.multiplierText = QString::fromUtf8(c.multiplier);
        const auto preview = p.preview();
        ASSERT_TRUE(preview);
        EXPECT_NEAR(js::nb(preview->value(QStringLiteral("ingredientsCost"))), c.ingredients, 1e-9);
        EXPECT_EQ(preview->value(QStringLiteral("allSufficient")).isTrue(), c.sufficient);
        // Only sufficiency decides this: a multiplier of -1 needs less than nothing and passes
        // here. produce() is what turns it down, with a toast.
        EXPECT_EQ(p.canProduce(preview), c.sufficient);
        const auto rows = p.costRows(*p.formula(), *preview);
        ASSERT_EQ(rows.size(), 6);
        // Row 3 is the total. Only its start is compared, leaving room for text after the amount.
        // The negative total begins with a left-to-right mark so that its minus sign stays in
        // front within right-to-left text.
        EXPECT_TRUE(rows.at(3).value.startsWith(QString::fromUtf8(c.total))) << rows.at(3).value.toStdString();
    }
}

// A typed price counts only when it is above zero. Otherwise the option sent to the store is empty
// and the suggested price applies, both on screen and on the product.
TEST_F(BatchProducerStore, ATypedZeroPriceAndAnEmptyOneFollowTheSameRule)
{
    struct Case
    {
        const char *typed;
        const char *option; // sellPrice sent to the store
        double shown;
    };
    // The suggested price of one batch: 22.80 x 1.5 = 34.20.
    const Case cases[] = {{"", "", 34.2}, {"0", "", 34.2}, {"-5", "", 34.2}, {"-", "", 34.2}, {"40", "40", 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        BatchProducer p(7);
        p.chooseFormula(fid());
        p.salePriceText = QString::fromUtf8(c.typed);
        const auto preview = p.preview();
        ASSERT_TRUE(preview);
        EXPECT_NEAR(p.priceInUse(*preview), c.shown, 1e-9);
        EXPECT_EQ(p.produceOptions().value(QStringLiteral("sellPrice")).toString(), QString::fromUtf8(c.option));
    }
    // What the box shows is what the product is sold at.
    BatchProducer p(7);
    p.chooseFormula(fid());
    p.salePriceText = QStringLiteral("0");
    // Read before producing, because a successful produce() resets the form and the formula choice
    // with it.
    const double shown = p.priceInUse(*p.preview());
    const auto batch = test::settle(p.produce());
    ASSERT_TRUE(batch.ok() && batch.value->has_value());
    std::optional<js::Record> item;
    // The batch names its product by stockItemId, so the item is looked up among the pharmacy's
    // stock. If none matches, the optional stays empty and the assertion after the loop stops the
    // test.
    for (const js::Value &v : AccountingDB::instance().getStock(7))
        if (v.toMap().value(QStringLiteral("id")) == (**batch.value).value(QStringLiteral("stockItemId")))
            item = v.toMap();
    ASSERT_TRUE(item);
    EXPECT_NEAR(js::nb(item->value(QStringLiteral("unitSalePrice"))), shown, 1e-9);
}

TEST_F(BatchProducerStore, ProposesTheExpiryFromTheShelfLifeAndKeepsAPickedDate)
{
    // Zero and unreadable shelf lives both mean 180 days: 10 March plus 180 days is 6 September.
    // With 30 days the result is 9 April.
    EXPECT_EQ(BatchProducer::proposedExpiry(rec(R"({"shelfLifeDays":0})"), localMs(2026, 3, 10, 9)), QStringLiteral("2026-09-06"));
    EXPECT_EQ(BatchProducer::proposedExpiry(rec(R"({"shelfLifeDays":"x"})"), localMs(2026, 3, 10, 9)), QStringLiteral("2026-09-06"));
    EXPECT_EQ(BatchProducer::proposedExpiry(rec(R"({"shelfLifeDays":30})"), localMs(2026, 3, 10, 9)), QStringLiteral("2026-04-09"));
    BatchProducer p(7);
    p.chooseFormula(fid());
    // Called for its side effect: the preview fills in the proposed expiry while the date is still
    // empty.
    p.preview();
    EXPECT_EQ(p.expiryDate, QStringLiteral("2026-09-06"));
    p.expiryDate = QStringLiteral("2026-05-01");
    p.multiplierText = QStringLiteral("2");
    // A second preview must not replace the date picked by hand, even though the multiplier has
    // changed in between.
    p.preview();
    EXPECT_EQ(p.expiryDate, QStringLiteral("2026-05-01"));
    // Clearing the formula also clears the date, so a date picked for one formula does not stay
    // behind for the next.
    p.chooseFormula(QString());
    EXPECT_TRUE(p.expiryDate.isEmpty());
}

// The batch number comes from the slow remote, which keeps the first press suspended while the
// second one arrives.
TEST_F(BatchProducerStore, ADoublePressProducesOneBatch)
{
    SlowCounterRemote remote;
    auto &db = AccountingDB::instance();
    db.pharmacyId = 7;
    db.remoteEnabled = true;
    // The database now points at a local object, so the pointer has to be cleared before this test
    // returns.
    db.remote = &remote;
    BatchProducer p(7);
    p.chooseFormula(fid());
    p.patientName = QStringLiteral(" سارة ");
    p.preparer = QStringLiteral("د. أحمد");
    p.preview();
    // Connected before the first press, so the log would also catch a toast sent by the refused
    // second press.
    ToastLog<BatchProducer> toasts(&p);
    // The task runs at once up to its wait for the counter. The producing flag must therefore be
    // set before that wait, or the check below and the second press would not see it.
    auto first = p.produce();
    EXPECT_TRUE(p.isProducing());
    EXPECT_FALSE(p.canProduce(p.preview()));
    auto second = p.produce();
    const auto a = test::settle(std::move(first));
    const auto b = test::settle(std::move(second));
    // Reset before the first assertion that can leave the test early. Otherwise the database would
    // keep a pointer to a destroyed remote.
    db.remoteEnabled = false;
    db.remote = nullptr;
    ASSERT_TRUE(a.ok() && b.ok());
    // One call shows that the second press stopped before asking for a number, so no batch number
    // is used up by it.
    EXPECT_EQ(remote.calls, 1);
    EXPECT_TRUE(a.value->has_value());
    // The second task finishes normally but carries no batch, which is how a press during
    // production is answered.
    EXPECT_FALSE(b.value->has_value());
    EXPECT_EQ(AccountingDB::instance().getBatches(7).size(), 1);
    const js::Record batch = **a.value;
    EXPECT_EQ(batch.value(QStringLiteral("patientName")).toString(), QStringLiteral("سارة"));
    // The producer is back to its empty state; the preparer stays.
    EXPECT_TRUE(p.formulaId.isEmpty());
    EXPECT_EQ(p.multiplierText, QStringLiteral("1"));
    EXPECT_TRUE(p.patientName.isEmpty());
    EXPECT_EQ(p.preparer, QStringLiteral("د. أحمد"));
    // Exactly one toast: the success of the first press. The second press is dropped without a
    // message.
    ASSERT_EQ(toasts.texts.size(), 1);
    EXPECT_TRUE(toasts.texts.at(0).startsWith(QStringLiteral("تم تحضير الدفعة PRP")));
}

TEST_F(BatchProducerStore, RefusalsComeAsToasts)
{
    BatchProducer p(7);
    ToastLog<BatchProducer> toasts(&p);
    // No formula is chosen yet, so this must end with the first of the two expected toasts.
    test::settle(p.produce());
    p.chooseFormula(fid());
    p.multiplierText = QStringLiteral("-1");
    test::settle(p.produce());
    ASSERT_EQ(toasts.texts.size(), 2);
    EXPECT_EQ(toasts.texts.at(0), QStringLiteral("اختر تركيبة أولاً"));
    EXPECT_EQ(toasts.texts.at(1), QStringLiteral("كمية الناتج يجب أن تكون أكبر من صفر"));
    // A price or a multiplier past the largest number puts no number in the
    // books: refused before anything is taken from stock.
    struct Case
    {
        const char *multiplier;
        const char *price;
    };
    // 1e999 exceeds the range of a double and is read as infinite. It is refused as a price, as a
    // multiplier and as a negative multiplier; the last also shows that the number check comes
    // before the one for a positive yield.
    for (const Case &c : {Case{"1", "1e999"}, Case{"1e999", ""}, Case{"-1e999", "40"}}) {
        SCOPED_TRACE(c.multiplier + std::string(" ") + c.price);
        // The log is shared by all cases, so it is emptied to let each case expect exactly one
        // toast.
        toasts.texts.clear();
        p.multiplierText = QString::fromUtf8(c.multiplier);
        p.salePriceText = QString::fromUtf8(c.price);
        EXPECT_FALSE(test::settle(p.produce()).value->has_value());
        EXPECT_EQ(toasts.texts, QStringList{NumberReader::notANumberMessage()});
        EXPECT_TRUE(AccountingDB::instance().getBatches(7).isEmpty());
    }
    // Deleting the chosen formula clears the choice.
    AccountingDB::instance().deleteFormula(fid());
    // The list itself is not needed. Building it makes the producer notice that its chosen formula
    // no longer exists and drop the choice.
    p.choosableFormulas();
    EXPECT_TRUE(p.formulaId.isEmpty());
}

// The label's days do not depend on the time zone: a calendar day prints as
// itself, a moment as its local day.
TEST(BatchLabelDates, PrintsACalendarDayAsThatDayInEveryZone)
{
    // Kept so that the zone can be put back, since TZ belongs to the whole process and later tests
    // would otherwise run in the last zone of the loop.
    const QByteArray oldTz = qgetenv("TZ");
    for (const char *zone : {"America/New_York", "Asia/Damascus", "Pacific/Auckland"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library reads TZ again on this call. Setting the variable alone may leave the
        // earlier zone in use.
        tzset();
        EXPECT_EQ(BatchLabel::labelDate(QStringLiteral("2026-09-06")), QStringLiteral("06/09/2026"));
        EXPECT_EQ(BatchLabel::labelDate(QStringLiteral("x")), QStringLiteral("Invalid Date"));
        // Noon UTC on 10 March is already 11 March in Auckland, at UTC+13. The expected day is
        // therefore worked out in the current zone instead of being written as a fixed text.
        const qint64 noonUtc = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        EXPECT_EQ(BatchLabel::labelDate(js::Value(QDateTime::fromMSecsSinceEpoch(noonUtc, Qt::UTC)
                                                      .toString(Qt::ISODateWithMs))),
                  QDateTime::fromMSecsSinceEpoch(noonUtc).date().toString(QStringLiteral("dd/MM/yyyy")));
    }
    // qgetenv gives an empty array for an unset variable, so empty is restored by unsetting.
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// --- log and label ---------------------------------------------------------

TEST(BatchLog, SearchesAndSortsNewestFirstWithUnreadableDatesLast)
{
    // Two records have usable dates, one has unreadable text and one has no date at all, which
    // covers both ways a date can fail to sort.
    js::List all;
    all.append(rec(R"({"id":"a","batchNo":"PRP-2026-1","formulaName":"x","date":"2026-01-01T10:00:00Z"})"));
    all.append(rec(R"({"id":"b","batchNo":"PRP-2026-2","formulaName":"y","date":"garbage"})"));
    all.append(rec(R"({"id":"c","batchNo":"PRP-2026-3","formulaName":"z","date":"2026-02-01T10:00:00Z","patientName":"Sara"})"));
    all.append(rec(R"({"id":"d","batchNo":"PRP-2026-4","formulaName":"w"})"));
    auto ids = [](const js::List &l) {
        QStringList out;
        for (const js::Value &v : l)
            out << v.toMap().value(QStringLiteral("id")).toString();
        return out;
    };
    // February comes before January, then the two without a usable date in the order they were
    // given: b, d.
    EXPECT_EQ(ids(BatchLabel::logRows(all, QString())), (QStringList{"c", "a", "b", "d"}));
    // The search trims its text, ignores case and looks at the batch number. The next check finds
    // the same record by its patient.
    EXPECT_EQ(ids(BatchLabel::logRows(all, QStringLiteral(" prp-2026-3"))), QStringList{"c"});
    EXPECT_EQ(ids(BatchLabel::logRows(all, QStringLiteral("sara"))), QStringList{"c"});
    EXPECT_EQ(BatchLabel::peopleCell(all.at(0).toMap()), QStringLiteral("—"));
}

// The log's expiry column shows the calendar day the label prints, in every
// zone (run under New York too): read as a moment it showed the day before.
TEST(BatchLog, ExpiryColumnShowsTheCalendarDay)
{
    const struct {
        const char *expiry;
        const char *cell;
    } cases[] = {{"2026-09-06", "06/09/2026"}, {"2026-01-01", "01/01/2026"}, {"", "—"}, {"x", "Invalid Date"}};
    for (const auto &c : cases) {
        js::Record b = rec(R"({"batchNo":"PRP-2026-1","formulaName":"x","date":"2026-01-01T10:00:00Z"})");
        b.insert(QStringLiteral("expiryDate"), QString::fromLatin1(c.expiry));
        // Column 6 holds the expiry. An empty date shows a dash while unreadable text shows as
        // invalid, so the two can be told apart in the log.
        EXPECT_EQ(BatchLabel::logCells(b).at(6), QString::fromUtf8(c.cell)) << c.expiry;
    }
}

TEST(BatchLabelLayout, ListsTheRowsThatHaveValues)
{
    using K = BatchLabel::Line::Kind;
    struct Case
    {
        // The batch as JSON, followed by the texts of its label lines from top to bottom. Divider
        // lines appear as empty texts.
        const char *batch;
        QStringList texts;
    };
    // The first batch has no patient, doctor, note or preparer, and those rows vanish. Its empty
    // expiry still keeps a row, with a dash. The preparation time of 07:00 UTC falls on 10 March
    // in zones from UTC-7 eastwards, so the expected day holds there.
    const Case cases[] = {
        {R"({"batchNo":"PRP-2026-7","formulaName":"معجون","date":"2026-03-10T07:00:00Z","expiryDate":"",
            "producedQty":50,"producedUnit":"غرام"})",
         {"صيدلية الشفاء", "معجون", "", "رقم الدفعة: PRP-2026-7", "تاريخ التحضير: 10/03/2026",
          "تاريخ انتهاء الصلاحية: —", "الكمية: 50.00 غرام", "", BatchLabel::warningText()}},
        {R"({"batchNo":"PRP-2026-8","formulaName":"كريم","date":"bad","expiryDate":"2026-09-06","producedQty":1.5,
            "producedUnit":"مل","patientName":"سارة","doctorName":"د. علي","prescriptionNote":"مرتين يوميًا",
            "preparedBy":"أحمد"})",
         {"صيدلية الشفاء", "كريم", "", "رقم الدفعة: PRP-2026-8", "تاريخ التحضير: Invalid Date",
          "تاريخ انتهاء الصلاحية: 06/09/2026", "الكمية: 1.50 مل", "المريض: سارة", "الطبيب: د. علي",
          "طريقة الاستعمال: مرتين يوميًا", "حضّره: أحمد", "", BatchLabel::warningText()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        const auto lines = BatchLabel::lines(rec(c.batch), QStringLiteral("صيدلية الشفاء"));
        QStringList texts;
        for (const auto &l : lines)
            texts << l.text;
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(lines.first().size, 15);
        EXPECT_TRUE(lines.first().bold && lines.first().centered);
        // The pharmacy and formula names come first in both cases, so the divider is at index 2
        // whatever optional rows follow.
        EXPECT_EQ(lines.at(2).kind, K::divider);
        EXPECT_EQ(lines.last().color, 0xFFC0392Bu);
        EXPECT_TRUE(lines.last().bold && lines.last().centered);
    }
    // Without a pharmacy name the heading falls back to a general word, and an empty record still
    // produces lines.
    EXPECT_EQ(BatchLabel::lines(rec("{}"), QString()).first().text, QStringLiteral("الصيدلية"));
    EXPECT_EQ(BatchLabel::title(rec(R"({"batchNo":"PRP-1"})")), QStringLiteral("ملصق دفعة PRP-1"));
}

// Every write of the preparations page goes through its models: on a disk that
// takes nothing each is refused with the disk message and the books stay as
// they were; with room again the same calls succeed.
TEST_F(BatchProducerStore, FormulaWritesOnAFullDiskAreRefusedWithTheDiskMessage)
{
    const models::PreparationsPage page(js::Value(7));
    // A form opened without a formula adds a new one when it writes, while a form opened from a
    // stored formula updates that one.
    FormulaForm fresh = FormulaForm::fromFormula(std::nullopt);
    FormulaForm edited = FormulaForm::fromFormula(formula_);
    js::Record renamed = formula_;
    renamed.insert(QStringLiteral("name"), QStringLiteral("معجون الزنك"));
    js::Record added = formula_;
    // Without its id the copy stands for a new formula. The renamed record above keeps its id and
    // so stands for a change to the existing one.
    added.remove(QStringLiteral("id"));
    added.insert(QStringLiteral("name"), QStringLiteral("مرهم جديد"));
    // Reads the library anew on each call, so a later call shows what the books hold then and not
    // the earlier list.
    const auto names = [&page] {
        QStringList out;
        for (const js::Value &v : page.libraryRows(QString()))
            out << v.toMap().value(QStringLiteral("name")).toString();
        return out;
    };
    const QStringList before = names();
    {
        // The block limits how long the disk refuses writes. The same calls further down rely on
        // it having ended.
        test::FullDisk disk;
        // The whole list is built before the loop starts, so all four writes are tried, in this
        // order, before the first result is checked. refusalOf brings the import's text result to
        // the common type.
        for (const acc::OpResult<> &r : {fresh.write(added), edited.write(renamed), page.removeFormula(fid()),
                                         acc::OpResult<>::refusalOf(page.importPresets())}) {
            ASSERT_FALSE(r.isOk());
            EXPECT_EQ(r.msg(), AccountingDB::saveFailedMessage());
        }
    }
    EXPECT_EQ(names(), before);

    // The same form objects are used again, which shows that a refused write leaves them able to
    // try once more.
    EXPECT_TRUE(fresh.write(added).isOk());
    EXPECT_TRUE(edited.write(renamed).isOk());
    EXPECT_EQ(names().count(QStringLiteral("مرهم جديد")), 1);
    EXPECT_EQ(names().count(QStringLiteral("معجون الزنك")), 1);
    // Removal goes by the original id and takes away the renamed formula, which confirms that the
    // edit changed the record in place.
    EXPECT_TRUE(page.removeFormula(fid()).isOk());
    EXPECT_EQ(names().count(QStringLiteral("معجون الزنك")), 0);
    const acc::OpResult<QString> imported = page.importPresets();
    ASSERT_TRUE(imported.isOk());
    // Only the opening words are compared, because the rest of the message depends on how many
    // presets were added.
    EXPECT_TRUE(imported.value().startsWith(QStringLiteral("تمت إضافة"))) << imported.value().toStdString();
}

} // namespace
