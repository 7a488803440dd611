#include "ui/kit/kv_select.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// A pharmacy's customers as the counter lists them: the cash customer
// first, then one option per customer.
QList<KvOption> customers(int count)
{
    QList<KvOption> options{{QString(), QStringLiteral("عميل نقدي (بدون اسم)")}};
    for (int i = 1; i <= count; ++i)
        options.append({QStringLiteral("c%1").arg(i), QStringLiteral("عميل %1 — 09%1").arg(i)});
    return options;
}

void expectListed(const KvSelect &select, const QList<KvOption> &options)
{
    ASSERT_EQ(select.count(), options.size());
    for (const qsizetype i : {qsizetype(0), qsizetype(1), options.size() / 2, options.size() - 1}) {
        EXPECT_EQ(select.itemText(int(i)), options.at(i).label) << i;
        EXPECT_EQ(select.itemData(int(i)), options.at(i).value) << i;
    }
}

// A long list goes in at once; every row keeps its label and value, the
// page's value stays shown, and a pick reports the option's value.
TEST(KvSelect, ALongListKeepsEachLabelWithItsValue)
{
    KvSelect select;
    const QList<KvOption> many = customers(5'000);
    select.setCurrentValue(QStringLiteral("c2500"));
    select.setOptions(many);
    expectListed(select, many);
    EXPECT_EQ(select.currentIndex(), 2500);
    EXPECT_EQ(select.currentData(), QVariant(QStringLiteral("c2500")));

    QSignalSpy picked(&select, &KvComboBox::picked);
    Q_EMIT select.activated(4999);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(QStringLiteral("c4999")));
    EXPECT_EQ(select.currentIndex(), 2500) << "the page decides what is shown";

    // A shorter list replaces it whole; a value it lacks shows nothing.
    const QList<KvOption> few = customers(3);
    select.setOptions(few);
    expectListed(select, few);
    EXPECT_EQ(select.currentIndex(), -1);
    select.setCurrentValue(QString());
    EXPECT_EQ(select.currentIndex(), 0);
    EXPECT_EQ(select.currentText(), QStringLiteral("عميل نقدي (بدون اسم)"));
}

} // namespace
