// A field's hanging list casts its shadow from a widget painted behind it,
// not through a graphics effect on the list: an effect paints the whole list
// again into an image at each change, and waits on Qt's global thread pool to
// scale it, a wait a key typed at the counter then shared.

#include "ui/kit/anchored_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

// The window's widget around the box and under it, other than the box.
QWidget *behind(QWidget *window, QFrame *box)
{
    const QList<QObject *> stack = window->children();
    for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != box && w->geometry().contains(box->geometry()) && w->geometry() != box->geometry() &&
            stack.indexOf(w) < stack.indexOf(box))
            return w;
    }
    return nullptr;
}

TEST(AnchoredOverlay, ShadowIsPaintedBehindTheListAndGoesWithIt)
{
    QWidget window;
    window.resize(500, 400);
    auto *field = new QLineEdit(&window);
    field->setGeometry(20, 20, 300, 30);
    window.show();
    auto *overlay = new ui::AnchoredOverlay(field); // owned by the field
    overlay->rowsLayout()->addWidget(new QLabel(QStringLiteral("بنادول")));

    overlay->setWanted(true);
    QFrame *box = overlay->box();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->graphicsEffect(), nullptr);
    QWidget *shadow = behind(&window, box);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

    overlay->setWanted(false);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(shadow->isVisible());

    overlay->setShadow(false);
    overlay->setWanted(true);
    ASSERT_TRUE(box->isVisible());
    const QWidget *none = behind(&window, box);
    EXPECT_TRUE(none == nullptr || !none->isVisible());
}

} // namespace
} // namespace vamlor::test
