// What the program draws that the fonts and the toolkit decide, in its real
// window on an X server, signed in against the cloud stand-in: every page
// that draws emoji (the stock, expiry, customer, supplier, till,
// preparation, counter and sales pages) is photographed and none of the
// pictures it paints comes out as an empty box; the print dialog and the date
// picker, which the toolkit draws, speak Arabic in their pictures.

#include "support/empty_box.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_date_picker.h"
#include "ui/print/print_document.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/expiry/expiry_routes.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/preparations/preparations_routes.h"
#include "ui/screens/purchases/purchasing_routes.h"
#include "ui/screens/sales/sales_routes.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/screens/till/till_routes.h"
#include "xvfb/walk_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;

namespace {

class GlyphsWindow : public test::WindowWalk
{
};

QPrintDialog *shownPrintDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void expectNoEmptyBox(const QStringList &boxes)
{
    EXPECT_TRUE(boxes.isEmpty()) << "drawn as empty boxes: " << boxes.join(u" | ").toStdString();
}

QStringList buttonTexts(QWidget *root)
{
    QStringList texts;
    for (auto *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text().remove(u'&');
    }
    return texts;
}

TEST_F(GlyphsWindow, PicturesAreDrawnAndTheToolkitSpeaksArabic)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerStockRoutes, &registerExpiryRoutes, &registerCustomersRoutes,
                                           &registerPurchasingRoutes, &registerTillRoutes,
                                           &registerPreparationsRoutes, &registerPosRoutes, &registerSalesRoutes}));
    QWidget *window = window_;

    // 1. The pages that draw emoji: none is an empty box.
    QStringList checked;
    const QList<std::pair<const char *, const char *>> pages{
        {"/app/stock", "stock"},         {"/app/expiry", "expiry"},   {"/app/customers", "customers"},
        {"/app/suppliers", "suppliers"}, {"/app/till", "till"},       {"/app/preparations", "preparations"},
        {"/app/pos", "pos"},             {"/app/sales", "sales"},
    };
    for (const auto &[location, name] : pages) {
        SCOPED_TRACE(location);
        Router::instance().go(QString::fromLatin1(location));
        ASSERT_TRUE(test::reached(QString::fromLatin1(location)));
        test::shoot(window, QStringLiteral("glyphs_") + QLatin1String(name), 600);
        expectNoEmptyBox(test::emptyBoxesIn(window, &checked));
    }
    EXPECT_GE(checked.size(), 10) << "few pictures seen: " << checked.join(u' ').toStdString();

    // 2. The print dialog, as a print opens it.
    PageBuilder lines = [](const PrintContext &) {
        PrintText text;
        text.text = QStringLiteral("إيصال");
        text.size = 14;
        return QList<PrintBlock>{text};
    };
    auto printing = printDocument(QStringLiteral("إيصال"), PageFormat::a6(), lines);
    QPointer<QPrintDialog> dialog;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = shownPrintDialog()) != nullptr; }, test::kWalkLimitMs));
    test::shoot(dialog, QStringLiteral("glyphs_print_dialog"), 600);
    const QStringList dialogButtons = buttonTexts(dialog);
    for (const char *english : {"Print", "Cancel", "Properties", "Options"})
        EXPECT_FALSE(dialogButtons.contains(QLatin1String(english))) << dialogButtons.join(u'|').toStdString();
    expectNoEmptyBox(test::emptyBoxesIn(dialog));
    // Its texts fit and are drawn inside their buttons.
    test::expectTextsFit(dialog);
    // Its buttons show whole: the dialog is as wide as its contents ask.
    EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width());
    for (auto *button : dialog->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        // As wide as its text asks, or its text is cut.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " is squeezed";
        // Inside each of its parents up to the dialog, or a parent cuts it.
        for (QWidget *parent = button->parentWidget(); parent; parent = parent->parentWidget()) {
            const QRect box(button->mapTo(parent, QPoint()), button->size());
            EXPECT_TRUE(parent->rect().contains(box))
                << button->text().toStdString() << " is cut by " << parent->metaObject()->className();
            if (parent == dialog)
                break;
        }
    }
    // Escape closes it, printing nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !dialog || !dialog->isVisible(); }, 3000));
    EXPECT_TRUE(test::settle(std::move(printing), test::kWalkLimitMs).ok());

    // 3. The date picker over the window, on the program's today.
    auto *picker = new KvDatePicker(QDate(2026, 12, 15), QDate(1900, 1, 1), QDate(2200, 1, 1), window);
    picker->move(window->mapToGlobal(QPoint(window->width() / 2, 120)));
    picker->show();
    test::shoot(picker, QStringLiteral("glyphs_date_picker"), 600);
    auto *month = picker->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text(), QStringLiteral("كانون الأول"));
    expectNoEmptyBox(test::emptyBoxesIn(picker));
    picker->close();
}

} // namespace
