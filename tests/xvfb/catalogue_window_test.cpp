// The catalogue and preparations pages in the program's real window on an X
// server, signed in against the cloud stand-in with a large catalogue: browse
// by category and by active substance, open a material with its monograph and
// alternatives, add a non-drug material, send a material request, import the
// basic formulas, edit one, produce a batch and print its label (the PDF's
// text is read back). Screenshots go to <build>/tests/screenshots/xvfb/.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/catalogue/catalogue_browser.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/preparations/batch_producer.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/router/router.h"
#include "ui/screens/catalogue/catalogue_routes.h"
#include "ui/screens/catalogue/category_tree_panel.h"
#include "ui/screens/catalogue/material_info_panel.h"
#include "ui/screens/catalogue/materials_screen.h"
#include "ui/screens/preparations/preparations_routes.h"
#include "ui/screens/preparations/preparations_screen.h"
#include "ui/shell/acc_shell.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QKeySequence>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>


using namespace vamlor;
using namespace vamlor::ui;

namespace {

// Scrolls the page so that the widget is in view (as a person would).
void bringIntoView(QWidget *w)
{
    // Walks up from the parent and stops at the nearest scroll area, so an outer scroll area
    // around that one is not moved. A widget with no scroll area above it is left where it is, and
    // only the events below are run.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(w, 0, 0);
            break;
        }
    }
    // The scroll's moves and repaints are handled here, before a caller takes a picture or clicks
    // by position.
    QCoreApplication::processEvents();
}

// A category row reads from the right, as the page does: on the screen, its
// arrow is drawn at the right of the row and every dark letter of its label
// lies to the arrow's left. Answers the arrow's right edge in the tree's
// coordinates (a deeper row's starts further in).
int expectArrowAtRowStart(CategoryTreePanel *tree, const QString &label)
{
    // The same checks run for several rows, so a failure has to say which row it belongs to.
    SCOPED_TRACE(label.toStdString());
    QWidget *arrow = tree->rowArrow(label);
    // The fatal ASSERT macros need a function that returns void. Since this one answers a number,
    // the null arrow is recorded as a failure here and the function leaves by hand with -1.
    EXPECT_TRUE(arrow);
    if (!arrow)
        return -1;
    QWidget *line = arrow->parentWidget();
    bringIntoView(line);
    // The loops compare the picture's pixels with the row's own coordinates directly, so the
    // result holds where one picture pixel stands for one widget unit.
    const QImage shot = test::onScreen(line);
    // The arrow's rectangle moved into the row's coordinates. It splits the picture in two: pixels
    // inside count for the arrow, pixels outside for the label.
    const QRect box(arrow->mapTo(line, QPoint()), arrow->size());
    int arrowPixels = 0;
    int lettersRight = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            // The brightest channel decides, so a pixel is dark only when red, green and blue are
            // all low. A strong blue such as (0, 0, 200) gives 200 and counts neither as arrow nor
            // as letter.
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            // The two limits differ: the arrow may be drawn paler than the text. A grey of 120 is
            // below 0xa0 (160) and counts inside the box, but is not below 0x60 (96) and is passed
            // over outside it.
            if (box.contains(x, y))
                arrowPixels += high < 0xa0 ? 1 : 0;
            else if (high < 0x60)
                lettersRight = std::max(lettersRight, x);
        }
    // A handful of pixels is asked for, not one, so that a stray dark dot does not pass for an
    // arrow.
    EXPECT_GE(arrowPixels, 8) << "no arrow drawn";
    EXPECT_GT(box.center().x(), line->width() / 2) << "the arrow is at the left of its row";
    // Needed before the next check: with no dark letter found the value stays -1, which would lie
    // left of any arrow and pass.
    EXPECT_GE(lettersRight, 0) << "no label drawn";
    EXPECT_LT(lettersRight, box.left()) << "letters of the label right of the arrow";
    // The point at x = width lies one past the arrow's last pixel. Mapping it into the tree, not
    // the row, makes rows of different depth comparable.
    return arrow->mapTo(tree, QPoint(arrow->width(), 0)).x();
}

class CatalogueWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        test::WindowWalk::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that function alone.
        // Without this check the seeding would go on with a walk that was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        sim_.seedLargeCatalogue(3000, sim_.baseUrl());
        // Labels printed from here on are kept in sink_.jobs, where the end of the walk reads the
        // PDF.
        PrintSink::setInstance(&sink_);
    }

    test::RecordingPrintSink sink_;
};

// One long walk whose steps build on each other: the material added is searched for, the formula
// renamed is the one produced, and the batch produced is the one printed. ASSERT stands where
// later steps need the result, EXPECT where the walk can go on without it. Data arrives in its own
// time, so spinUntil waits for a state before the next step acts on it.
TEST_F(CatalogueWindow, BrowsesRequestsAddsAndProducesALabelledBatch)
{
    // A fatal failure inside a helper ends the helper, not the test. This wrapper stops the walk
    // here instead of going on without a window.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerCatalogueRoutes, &registerPreparationsRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // --- the catalogue ---------------------------------------------------------
    router.go(QStringLiteral("/app/materials"));
    ASSERT_TRUE(test::reached(QStringLiteral("/app/materials")));
    auto *page = qobject_cast<MaterialsScreen *>(router.currentPage());
    ASSERT_TRUE(page);
    models::KvListToolbarController *list = page->listController();
    CategoryTreePanel *tree = page->treePanel();
    // The tree and the list fill separately, so each is waited for. The list holds one page of 10
    // rows, while total() counts the whole catalogue.
    ASSERT_TRUE(test::spinUntil([&] { return tree->rowButton(QStringLiteral("N — الجهاز العصبي")) != nullptr; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return list->items().size() == 10; }, test::kWalkLimitMs));
    EXPECT_GT(list->total(), 3000);
    test::shoot(window, QStringLiteral("catalogue_all"));
    test::expectTextsFit(page);

    // By category: open the nervous system down to the anilides and choose it.
    for (const char *label : {"N — الجهاز العصبي", "N02 — المسكنات", "N02B — مسكنات وخافضات حرارة أخرى"}) {
        SCOPED_TRACE(label);
        QWidget *arrow = nullptr;
        // Looked up afresh for each level, because rowArrow answers null until the row is there,
        // and a deeper row is expected once its parent has been opened.
        ASSERT_TRUE(test::spinUntil([&] { return (arrow = tree->rowArrow(QString::fromUtf8(label))) != nullptr; }, test::kWalkLimitMs));
        test::clickOn(arrow);
    }
    QWidget *anilides = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (anilides = tree->rowButton(QStringLiteral("N02BE — الأنيليدات"))) != nullptr; }, test::kWalkLimitMs));
    // The arrows opened the levels; the row's button is what chooses the category and narrows the
    // list.
    test::clickOn(anilides);
    const qint64 all = list->total();
    // The narrowed list is known by a total below the earlier one, with rows present and no
    // message in their place.
    ASSERT_TRUE(test::spinUntil([&] { return list->total() < all && !list->items().isEmpty() && !list->message(); }, test::kWalkLimitMs));
    EXPECT_EQ(page->listSection()->title(), QStringLiteral("N02BE — الأنيليدات — أدوية (عرض فقط)"));
    const qint64 inCategory = list->total();
    // More than one page of rows, yet far fewer than the seeded catalogue: the filter neither
    // emptied the list nor let most of it through.
    EXPECT_GT(inCategory, 10);
    EXPECT_LT(inCategory, 1000);
    // The first five characters name the category: N02BE01 gives N02BE. The check covers the rows
    // of the page now loaded.
    for (const js::Value &v : list->items())
        EXPECT_EQ(v.toMap().value(QStringLiteral("atc_code")).toString().left(5), QStringLiteral("N02BE"));
    test::shoot(window, QStringLiteral("catalogue_by_category"));
    {
        // Each level opens further in from the right.
        int before = std::numeric_limits<int>::max();
        // The start value is the largest int, so the outermost row passes whatever its place.
        // After that each right edge must be strictly smaller: 400, 380, 360 would pass, while
        // 400, 400 would fail at the second row.
        for (const char *label : {"N — الجهاز العصبي", "N02 — المسكنات", "N02B — مسكنات وخافضات حرارة أخرى"}) {
            const int start = expectArrowAtRowStart(tree, QString::fromUtf8(label));
            EXPECT_LT(start, before) << label << " is not further in than its parent";
            before = start;
        }
        test::shoot(window, QStringLiteral("catalogue_tree_open"));
    }
    test::expectTextsFit(page);
    test::expectFramesOnPage(page);

    // By substance: the ATC category opens into its substances.
    QWidget *atcArrow = nullptr;
    // The same row as was chosen above, but now its arrow: choosing the category did not list its
    // substances, opening it does.
    ASSERT_TRUE(test::spinUntil([&] { return (atcArrow = tree->rowArrow(QStringLiteral("N02BE — الأنيليدات"))) != nullptr; }, test::kWalkLimitMs));
    test::clickOn(atcArrow);
    QWidget *paracetamol = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (paracetamol = tree->rowButton(QStringLiteral("• paracetamol (N02BE01)"))) != nullptr; }, test::kWalkLimitMs));
    test::clickOn(paracetamol);
    // Rows alone prove nothing, since the category's list was already filled. The wait also asks
    // that the model holds a substance and that the first row carries its code.
    ASSERT_TRUE(test::spinUntil([&] {
        return page->model()->substance().has_value() && !list->items().isEmpty() && !list->message()
               && list->items().first().toMap().value(QStringLiteral("atc_code")).toString() == u"N02BE01";
    }, test::kWalkLimitMs));
    EXPECT_EQ(page->listSection()->title(), QStringLiteral("💊 الأدوية المحتوية على المادة الفعالة: paracetamol (N02BE01)"));
    for (const js::Value &v : list->items())
        EXPECT_EQ(v.toMap().value(QStringLiteral("atc_code")).toString(), QStringLiteral("N02BE01"));
    test::shoot(window, QStringLiteral("catalogue_by_substance"));

    // A material's panel: its monograph tabs and alternatives.
    QPushButton *nameLink = nullptr;
    // findChildren also returns hidden buttons, so visibility is checked; the tooltip tells the
    // name's button from the others in the grid. The assignment inside the return keeps the button
    // and ends the wait at the first match.
    ASSERT_TRUE(test::spinUntil([&] {
        for (QPushButton *b : page->materialList()->grid()->findChildren<QPushButton *>())
            if (b->isVisible() && b->toolTip() == u"عرض معلومات الصنف")
                return (nameLink = b) != nullptr;
        return false;
    }, test::kWalkLimitMs));
    test::clickOn(nameLink);
    MaterialInfoPanel *info = page->infoPanel();
    // On a timeout the model's own status text is printed, which tells more than the missing
    // monograph.
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->monograph().has_value(); }, test::kWalkLimitMs))
        << page->model()->medicalStatus().toStdString();
    // Alternatives count as loaded when they are shown and begin with a heading, so entries
    // without a group above them do not end the wait.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto &alt = page->model()->alternatives();
        return alt.shown && !alt.entries.isEmpty() && alt.entries.first().kind == models::AlternativeEntry::Kind::heading;
    }, test::kWalkLimitMs));
    EXPECT_TRUE(info->tabs()->isVisible());
    EXPECT_FALSE(info->monographBody()->toPlainText().isEmpty());
    EXPECT_EQ(info->monographBody()->layoutDirection(), Qt::RightToLeft);
    test::clickOn(info->tabs());
    page->window()->raise();
    test::shoot(window, QStringLiteral("catalogue_material_panel"));
    test::expectTextsFit(info);
    test::expectJoinedInAppFont(info->title()->font(), QStringLiteral("بنادول"));
    test::expectJoinedInAppFont(page->listSection()->font(), QStringLiteral("الأدوية"));

    // A non-drug material added to a non-drug category.
    QWidget *cosmetics = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (cosmetics = tree->rowButton(QStringLiteral("مستحضرات تجميل"))) != nullptr; }, test::kWalkLimitMs));
    test::clickOn(cosmetics);
    // The add button is waited for after the category is chosen, as its visibility follows the
    // choice.
    ASSERT_TRUE(test::spinUntil([&] { return page->addMaterialButton()->isVisible(); }, test::kWalkLimitMs));
    test::clickOn(page->addMaterialButton());
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    // Takes the dialog by reference, so it searches whichever dialog the variable holds at the
    // call. Fields are found by object name, which here is the Arabic label itself.
    const auto typeInto = [&](const QString &name, const QString &text) {
        KvInput *in = dialog->findChild<KvInput *>(name);
        ASSERT_TRUE(in) << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(test::typeInto(in, text));
    };
    // The "&" is there on purpose: the check on the button's text further down depends on it.
    typeInto(QStringLiteral("الاسم"), QStringLiteral("كريم ترطيب & صبار"));
    typeInto(QStringLiteral("الباركود"), QStringLiteral("6299990000017"));
    typeInto(QStringLiteral("الشركة المصنّعة"), QStringLiteral("Vamlor Care"));
    typeInto(QStringLiteral("سعر البيع المرجعي"), QStringLiteral("12.5"));
    test::shoot(window, QStringLiteral("catalogue_new_material"));
    test::expectTextsFit(dialog);
    KvButton *save = nullptr;
    for (KvButton *b : dialog->findChildren<KvButton *>())
        if (b->text() == u"💾 حفظ")
            save = b;
    ASSERT_TRUE(save);
    // Counted before the save, so the wait below asks for exactly one row more in this category.
    const qint64 before = list->total();
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) == nullptr; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return list->total() == before + 1 && !list->message(); }, test::kWalkLimitMs));
    // Found by the list's search; its "&" is shown as it is, not taken as
    // the mark of a keyboard shortcut.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->listSearch(), QStringLiteral("صبار")));
    QPushButton *added = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // Matched by the words before the "&", because the button's text holds that sign in its
        // doubled form.
        for (QPushButton *b : page->materialList()->grid()->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(u"كريم ترطيب"))
                return (added = b) != nullptr;
        return false;
    }, test::kWalkLimitMs));
    // In a button's text a single "&" marks the next letter as a shortcut, and "&&" draws one
    // plain sign. The first check sees the doubling, the second that no shortcut came out of the
    // text.
    EXPECT_TRUE(added->text().contains(QStringLiteral("&&")));
    EXPECT_TRUE(QKeySequence::mnemonic(added->text()).isEmpty());
    test::shoot(window, QStringLiteral("catalogue_added_material"));
    // The search is emptied so that this word does not narrow the list in the steps that follow.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->listSearch(), QString()));

    // A material request with one active substance.
    test::clickOn(page->requestSection());
    ASSERT_TRUE(test::spinUntil([&] { return page->requestName()->isVisible(); }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->requestName(), QStringLiteral("بروفين فوار 600")));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->requestAtc(), QStringLiteral("ibupro")));
    KvSuggestItem *suggestion = nullptr;
    // The suggestions are sought among all widgets of the program, since their popup need not be a
    // child of the page. The code M01AE01 picks the right one, whatever the wording of the row.
    ASSERT_TRUE(test::spinUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<KvSuggestItem *>(w); s && s->isVisible() && s->text().contains(u"M01AE01"))
                suggestion = s;
        return suggestion != nullptr;
    }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::takeSuggestionByKeys(suggestion));
    // Checked at once, without a wait: the ingredient must be in the request by the time the keys
    // have been handled.
    ASSERT_EQ(page->model()->request.ingredients().size(), 1);
    bringIntoView(page->sendRequestButton());
    test::shoot(window, QStringLiteral("catalogue_request_form"));
    test::expectTextsFit(page->requestSection());
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->sendRequestButton()));
    // The form emptying its name is taken as the sign that the request went out; the single row
    // under the sent requests then confirms it.
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->request.name.isEmpty(); }, test::kWalkLimitMs));
    test::clickOn(page->myRequestsSection());
    ASSERT_TRUE(test::spinUntil([&] { return page->myRequestsGrid()->rowCount() == 1; }, test::kWalkLimitMs));
    QTest::qWait(400); // the panel opens
    bringIntoView(page->myRequestsGrid());
    test::shoot(window, QStringLiteral("catalogue_my_requests"));

    // The tree's substance search: typing, then picking a suggestion.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(tree->searchField(), QStringLiteral("amlod")));
    KvSuggestItem *amlodipine = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<KvSuggestItem *>(w); s && s->isVisible() && s->text().contains(u"C08CA01"))
                amlodipine = s;
        return amlodipine != nullptr;
    }, test::kWalkLimitMs));
    bringIntoView(tree->searchField());
    test::shoot(window, QStringLiteral("catalogue_substance_search"));
    ASSERT_NO_FATAL_FAILURE(test::takeSuggestionByKeys(amlodipine));
    // The list still shows the former category until the new rows arrive, so the wait asks for the
    // first row's code and not just for rows.
    ASSERT_TRUE(test::spinUntil([&] {
        return !list->items().isEmpty() && !list->message()
               && list->items().first().toMap().value(QStringLiteral("atc_code")).toString() == u"C08CA01";
    }, test::kWalkLimitMs));
    EXPECT_TRUE(tree->searchField()->text().isEmpty());
    EXPECT_EQ(page->model()->substance()->code, QStringLiteral("C08CA01"));

    // --- preparations ----------------------------------------------------------
    router.go(QStringLiteral("/app/preparations"));
    ASSERT_TRUE(test::reached(QStringLiteral("/app/preparations")));
    auto *prep = qobject_cast<PreparationsScreen *>(router.currentPage());
    ASSERT_TRUE(prep);
    test::clickOn(prep->importButton());
    ASSERT_TRUE(test::spinUntil([&] { return prep->library()->rowCount() > 3; }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("preparations_library"));
    test::expectTextsFit(prep);
    {
        // Along Tab down to the batch log's pager, each control shows its
        // frame; the toasts of the import leave first, or they would hide
        // the pager.
        ASSERT_TRUE(test::spinUntil([&] { return test::toastTexts(window).isEmpty(); }, test::kWalkLimitMs));
        // Without pager buttons the checks below would have nothing to look for, so an empty list
        // ends the test.
        const QList<QAbstractButton *> pager = prep->batchLog()->pagerButtons();
        ASSERT_FALSE(pager.isEmpty());
        // The library's rows in view, each with its two buttons, come on the
        // way, in their place in the reading order.
        const QList<QWidget *> checked = test::expectFramesOnPage(prep, 7 + 2 * prep->library()->rowCount());
        // The length given to the frame check grows with the library: 10 rows make 7 + 2 * 10 =
        // 27. Finding a pager button among the controls checked proves that the walk got as far as
        // the log's end.
        EXPECT_TRUE(std::any_of(pager.begin(), pager.end(), [&](QAbstractButton *b) { return checked.contains(b); }))
            << "the pager's frame was not checked";
        // A disabled button cannot take the keyboard focus, so the first enabled one is used for
        // the picture.
        const auto page1 = std::find_if(pager.begin(), pager.end(), [](QAbstractButton *b) { return b->isEnabled(); });
        ASSERT_NE(page1, pager.end());
        ASSERT_TRUE(test::reach(*page1));
        test::shoot(window, QStringLiteral("preparations_pager_focus"));
    }
    test::expectJoinedInAppFont(prep->library()->font(), QStringLiteral("التركيبة"));

    // Edit the first formula: a new name.
    KvIconBtn *edit = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (KvIconBtn *b : prep->library()->findChildren<KvIconBtn *>(QStringLiteral("editFormula")))
            if (b->isVisible())
                return (edit = b) != nullptr;
        return false;
    }, test::kWalkLimitMs));
    test::clickOn(edit);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    QTest::qWait(200);
    test::shoot(window, QStringLiteral("preparations_formula_dialog"));
    test::expectTextsFit(dialog);
    // value(0) answers null for an empty list where indexing would not be allowed, and the next
    // line turns that into a plain failure. The dialog's first input is taken to be the name.
    KvInput *nameField = dialog->findChildren<KvInput *>().value(0);
    ASSERT_TRUE(nameField);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(nameField, QStringLiteral("معجون الزنك المعدّل")));
    for (KvButton *b : dialog->findChildren<KvButton *>())
        if (b->text() == u"💾 حفظ")
            save = b;
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) == nullptr; }, test::kWalkLimitMs));
    const js::Value pid = models::CurrentSession::currentAccPid();
    bool renamed = false;
    QString formulaId;
    // Read from the accounting database, not from the grid, to see that the new name was stored.
    // The exact comparison also shows that the typing replaced the old name. The id is kept to
    // find the formula in the select below.
    for (const js::Value &v : acc::AccountingDB::instance().getFormulas(pid)) {
        if (v.toMap().value(QStringLiteral("name")).toString() == u"معجون الزنك المعدّل") {
            renamed = true;
            formulaId = v.toMap().value(QStringLiteral("id")).toString();
        }
    }
    ASSERT_TRUE(renamed);

    // Produce a batch of the edited formula.
    KvSelect *select = prep->formulaSelect();
    // The option is found by its value, the formula's id, and picked by its label. The index stays
    // -1 if the formula is not offered.
    int index = -1;
    for (int i = 0; i < select->options().size(); ++i)
        if (select->options().at(i).value.toString() == formulaId)
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(select, select->options().at(index).label));
    ASSERT_TRUE(test::spinUntil([&] { return prep->produceButton()->isVisible(); }, test::kWalkLimitMs));
    // A disabled button would swallow the clicks below and end in a long wait for a batch, so the
    // reason is named here.
    ASSERT_TRUE(prep->produceButton()->isEnabled()) << "raw materials short";
    // A zero is typed as the price and the last cost label is read before producing. The check
    // after the batch expects that label not to begin with 0.00, so the zero must not show up
    // there as the price.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(prep->priceInput(), QStringLiteral("0")));
    const QString shownPrice = prep->costLabels().last()->text();
    test::shoot(window, QStringLiteral("preparations_producer"));
    test::expectTextsFit(prep);
    const int batchesBefore = int(acc::AccountingDB::instance().getBatches(pid).size());
    // Pressed twice in a row on purpose, as an impatient user would: the two clicks must give one
    // batch.
    test::clickOn(prep->produceButton());
    test::clickOn(prep->produceButton());
    ASSERT_TRUE(test::spinUntil([&] { return acc::AccountingDB::instance().getBatches(pid).size() == batchesBefore + 1; }, test::kWalkLimitMs));
    // The wait above ends at the first batch. This pause gives a second one time to appear before
    // the count is checked again.
    QTest::qWait(500);
    EXPECT_EQ(acc::AccountingDB::instance().getBatches(pid).size(), batchesBefore + 1);
    // The first batch in the list is taken for the new one; the job's title is later compared with
    // its number, so printing another batch would show.
    const js::Record batch = acc::AccountingDB::instance().getBatches(pid).first().toMap();
    EXPECT_FALSE(shownPrice.startsWith(u"0.00"));

    // Its label, printed to PDF and read back.
    KvButton *print = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (KvButton *b : prep->batchLog()->findChildren<KvButton *>(QStringLiteral("printLabel")))
            if (b->isVisible())
                return (print = b) != nullptr;
        return false;
    }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("preparations_batch_log"));
    test::clickOn(print);
    ASSERT_TRUE(test::spinUntil([&] { return !sink_.jobs.isEmpty(); }, test::kWalkLimitMs));
    // A reference into the sink's list, good as long as no further job is added while it is used.
    const PrintJob &job = sink_.jobs.last();
    EXPECT_EQ(job.title, QStringLiteral("ملصق دفعة ") + batch.value(QStringLiteral("batchNo")).toString());
    // Declared before the document, so it is destroyed after it: the folder with the file outlasts
    // the PDF that was read from it.
    QTemporaryDir pdfDir;
    QPdfDocument pdf;
    ASSERT_NO_FATAL_FAILURE(test::readPdf(job.pdf, pdfDir.filePath(QStringLiteral("label.pdf")), pdf));
    ASSERT_GE(pdf.pageCount(), 1);
    const QSizeF size = pdf.pagePointSize(0);
    // Sizes are in points, 72 to the inch, with one point allowed for rounding.
    EXPECT_NEAR(size.width(), 300, 1);
    EXPECT_NEAR(size.height(), 375, 1);
    const QString text = test::pdfText(pdf);
    {
        // The extracted text is written beside the pictures for a person to read when a word is
        // missing. Failing to open the file does not fail the test.
        QFile dump(QDir(test::screenshotFolder()).filePath(QStringLiteral("preparations_label_pdf.txt")));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(text.toUtf8());
    }
    // The text layer keeps the words (ligatures of the font may drop or move
    // a letter inside a word, and mixed lines come in visual order), so the
    // check is by whole words.
    const QStringList words = text.normalized(QString::NormalizationForm_KC)
                                  .split(QRegularExpression(QStringLiteral("[\\s:]+")), Qt::SkipEmptyParts);
    // The KC form turns joined Arabic letter shapes back into plain letters, and the split drops
    // spaces and colons, so "رقم:" yields "رقم". The words wanted cover the batch number, the
    // field names and the formula's new name.
    for (const QString &want : {batch.value(QStringLiteral("batchNo")).toString(), QStringLiteral("رقم"),
                                QStringLiteral("الدفعة"), QStringLiteral("الكمية"), QStringLiteral("الصلاحية"),
                                QStringLiteral("معجون"), QStringLiteral("الزنك"), QStringLiteral("الأطفال")})
        EXPECT_TRUE(words.contains(want)) << want.toStdString() << " not in the label's text";
    // 600 by 750 is twice the page's 300 by 375 points, so the picture keeps the label's
    // proportions.
    ASSERT_NO_FATAL_FAILURE(test::savePdfPage(pdf, 0, QSize(600, 750), QStringLiteral("preparations_label_pdf")));
}

} // namespace
