// The sale screen's item box offscreen: its list of hits as the keys come.

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "support/acc_store_test.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/screens/pos/pos_search_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;

class PosSearchFieldTest : public test::accstore::StoreTest<>
{
protected:
    PosSearchFieldTest() : StoreTest(test::accstore::localMs(2026, 3, 15, 10), 5) {}
};

// A catalogue that knows one material, found by "شراب".
QCoro::Task<Record> catalogueAnswer(QString q)
{
    Record reply;
    js::List results;
    if (q == u"شراب"_s) {
        Record material;
        material.insert("id"_L1, 901);
        material.insert("name"_L1, u"شراب من الشجرة"_s);
        material.insert("manufacturer"_L1, u"ابن حيان"_s);
        results.append(material);
    }
    reply.insert("results"_L1, results);
    co_return reply;
}

// Types text key by key as a keyboard does (QTest types ASCII only).
void type(QWidget *to, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &release);
    }
}

// Each row on the list: its shown lines joined by " | ".
QStringList shownRows(PosSearchField &box)
{
    QStringList rows;
    QLayout *layout = box.overlay()->rowsLayout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *row = layout->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        QStringList lines;
        const QList<QLabel *> labels = qobject_cast<QLabel *>(row) ? QList<QLabel *>{qobject_cast<QLabel *>(row)}
                                                                    : row->findChildren<QLabel *>();
        for (QLabel *l : labels)
            if (!l->isHidden())
                lines << l->text();
        rows << lines.join(u" | "_s);
    }
    return rows;
}


// The item box shows other hits on every key in the rows it already has:
// each query in turn shows exactly its own hits (names, stock, prices, the
// loose-unit chip only where the item has one, a catalogue row apart),
// never a line left from an earlier query, while the keyboard stays in the
// box and Enter adds the first row's item.
TEST_F(PosSearchFieldTest, EachQueryInTurnShowsItsOwnRowsAndEnterAddsTheFirst)
{
    auto item = [](const char *id, const QString &name, int qty, int price, Record extra) {
        extra.insert("id"_L1, QString::fromLatin1(id));
        extra.insert("pharmacyId"_L1, 42);
        extra.insert("name"_L1, name);
        extra.insert("qty"_L1, qty);
        extra.insert("unitSalePrice"_L1, price);
        return extra;
    };
    Record strip;
    strip.insert("barcode"_L1, u"2222"_s);
    strip.insert("unitsPerPack"_L1, 10);
    strip.insert("shelfLocation"_L1, u"A3"_s);
    Record syrup;
    syrup.insert("barcode"_L1, u"1111"_s);
    syrup.insert("manufacturer"_L1, u"دمشق"_s);
    syrup.insert("strength"_L1, u"100 مل"_s);
    js::List stock;
    stock.append(item("s2", u"شريط مسكن"_s, 5, 200, strip));
    stock.append(item("s1", u"شراب سعال"_s, 10, 100, syrup));
    stock.append(item("s3", u"شراب حديد"_s, 0, 50, {}));
    AccountingDB::instance().accWriteAllLocal(AccountingDB::kStock(), stock);

    QStringList picked;
    models::PosSearchModel::Backend backend;
    backend.searchMaterials = [](QString q, int) { return catalogueAnswer(std::move(q)); };
    QWidget window;
    auto *box = new PosSearchField(
        Value(42), [&picked](const Value &id, const QString &unit) { picked << js::jsStr(id) + u':' + unit; },
        [&picked](const Value &id) { picked << js::jsStr(id); }, backend, &window);
    box->setGeometry(10, 10, 500, 40);
    window.resize(600, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Step
    {
        QString typed;
        QStringList rows;
    };
    const QString sp = format::currentCurrencySymbol();
    const QList<Step> steps{
        {u"شري"_s,
         {u"شريط مسكن | فرط (20.00 "_s + sp + u"/وحدة) | باركود: 2222  📍 A3  ·  متوفر: 5 عبوة (50 فرط) · 200.00 "_s + sp}},
        {u"شراب"_s,
         {u"شراب سعال | 🏭 دمشق · 100 مل | باركود: 1111  ·  متوفر: 10 · 100.00 "_s + sp,
          u"شراب حديد ⚠️ غير متوفر | باركود: —  ·  متوفر: 0 · 50.00 "_s + sp,
          u"شراب من الشجرة 🌳 من شجرة المواد | 🏭 ابن حيان | ⚠️ غير موجود في مخزون الصيدلية — اضغط لإضافته (الكمية: 0)"_s}},
        {u"مسكن"_s,
         {u"شريط مسكن | فرط (20.00 "_s + sp + u"/وحدة) | باركود: 2222  📍 A3  ·  متوفر: 5 عبوة (50 فرط) · 200.00 "_s + sp}},
        {u"لا شيء"_s, {models::PosSearchModel::noResultsText()}},
        {u"شراب"_s,
         {u"شراب سعال | 🏭 دمشق · 100 مل | باركود: 1111  ·  متوفر: 10 · 100.00 "_s + sp,
          u"شراب حديد ⚠️ غير متوفر | باركود: —  ·  متوفر: 0 · 50.00 "_s + sp,
          u"شراب من الشجرة 🌳 من شجرة المواد | 🏭 ابن حيان | ⚠️ غير موجود في مخزون الصيدلية — اضغط لإضافته (الكمية: 0)"_s}},
    };
    for (const Step &step : steps) {
        box->selectAll();
        type(box, step.typed);
        QApplication::processEvents();
        EXPECT_EQ(shownRows(*box).join(u'\n').toStdString(), step.rows.join(u'\n').toStdString())
            << step.typed.toStdString();
        EXPECT_EQ(box->rowCount(), step.rows.size());
        EXPECT_TRUE(box->overlay()->isShowing());
        EXPECT_TRUE(box->hasFocus());
    }
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{u"s1:pack"_s});
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->rowCount(), 0);
    EXPECT_FALSE(box->overlay()->isWanted());
}

} // namespace
