/*
 * Exercises form controls through the paths a user takes: key presses, pasting, clicks and picking
 * an option. The number filter is checked both in the field's text and in what its edit signal
 * carries. The other tests fix how controls react to repeated, missing or unknown values: a
 * selection survives the same text, a button without an action stays inert, and a select falls
 * back to its first option.
 */
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_read_only_input.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

struct NumberEditCase
{
    const char *name;
    const char *typed;  // typed key by key (ASCII)
    const char *pasted; // then pasted from the clipboard
    const char *text;
};

class NumberFilterEdits : public ::testing::TestWithParam<NumberEditCase>
{
};

TEST_P(NumberFilterEdits, TypedAndPastedCharactersOutsideNumbersAreDropped)
{
    const NumberEditCase &c = GetParam();
    KvInput input;
    input.setNumberFilter(true);
    input.show();
    QStringList edits;
    // textEdited fires for user edits and not for setText(), so the list holds what a page
    // listening to the field would receive.
    QObject::connect(&input, &QLineEdit::textEdited, [&edits](const QString &t) { edits << t; });
    QTest::keyClicks(&input, QString::fromUtf8(c.typed));
    // An empty string skips the paste, leaving the clipboard and the typed text alone.
    if (*c.pasted) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        input.paste();
    }
    EXPECT_EQ(input.text(), QString::fromUtf8(c.text));
    // last() is invalid on an empty list, hence the guard.
    if (!edits.isEmpty()) {
        EXPECT_EQ(edits.last(), QString::fromUtf8(c.text)) << "the page hears the filtered text";
    }
}

// Unwanted characters are removed one by one and do not reject the whole input: "12a,5" becomes
// "125", and " 000.5 SYP" pasted after "7" gives "7000.5". The exponent letter and the minus sign
// stay. Both families of eastern digits become ASCII, and their decimal sign becomes a point.
INSTANTIATE_TEST_SUITE_P(Kit, NumberFilterEdits,
                         ::testing::Values(NumberEditCase{"typed_letter_and_comma", "12a,5", "", "125"},
                                           NumberEditCase{"typed_exponent", "1e-3", "", "1e-3"},
                                           NumberEditCase{"pasted_mixture", "", "1,2a5", "125"},
                                           NumberEditCase{"pasted_after_typed", "7", " 000.5 SYP", "7000.5"},
                                           NumberEditCase{"arabic_indic_digits_pasted", "", "١٢٣", "123"},
                                           NumberEditCase{"eastern_digits_pasted", "", "۴۵٫۵", "45.5"}),
                         vamlor::test::CaseName());

TEST(KvReadOnlyInputTest, SameTextKeepsTheSelectionAndNewTextReplacesIt)
{
    KvReadOnlyInput input(QStringLiteral("6281000123"));
    // Four characters from index 2 of 6281000123 are "8100". Writing the text again would normally
    // clear the selection, so setting an equal value has to leave the field untouched.
    input.setSelection(2, 4);
    input.setValue(QStringLiteral("6281000123"));
    EXPECT_EQ(input.selectedText(), QStringLiteral("8100"));
    input.setValue(QStringLiteral("999"));
    EXPECT_EQ(input.text(), QStringLiteral("999"));
    EXPECT_FALSE(input.hasSelectedText());
    EXPECT_EQ(input.fillColor(), QColor(0xFFF5F5F5));
    EXPECT_EQ(input.shownTextColor(), QColor(0xFF666666));
}

TEST(KvButtonTest, ButtonWithoutActionIgnoresClicksAndKeepsItsFill)
{
    QWidget window;
    auto *button = new KvButton(QString::fromUtf8("حفظ"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    button->setOnPressed([&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // An empty function takes the action away again, so the count must stay at 1 after the second
    // click.
    button->setOnPressed({});
    // Hover is simulated by sending the enter event directly. The fill is then checked with the
    // pointer inside, where a button with an action could show a hover colour.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(button->shownFill(), QColor(0xFF2A75C6));
}

TEST(KvNativeSelectTest, UnknownValueShowsAndPicksTheFirstOption)
{
    KvNativeSelect select;
    select.setTextOptions(
        {{QString(), QString::fromUtf8("الكل")}, {QStringLiteral("low"), QString::fromUtf8("منخفض")}});
    select.setValue(QStringLiteral("gone"));
    EXPECT_EQ(select.currentIndex(), 0);
    QSignalSpy picked(&select, &KvNativeSelect::pickedText);
    // Stands for the user picking the entry already on display. The index does not change, so the
    // pick has to be reported from activation, and it carries the option's value, here empty, and
    // not its label.
    emit select.activated(0);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QString());
    EXPECT_EQ(select.currentIndex(), 0);
}

} // namespace
