// The on-duty page, offscreen, against the cloud stand-in: the city chosen
// from the pharmacy's own, the area chips and their saved choice, the search,
// the late-night toggle, overlapping loads, the links it opens and the
// bulletin pictures.

#include "support/cloud_program_fixture.h"
#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/files/downloads.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/platform/url_launcher.h"
#include "ui/screens/on_duty/od_bulletin_image.h"
#include "ui/screens/on_duty/on_duty_screen.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::ui;
using cloudsim::CloudSim;
using js::Record;
using vamlor::test::settle;
using vamlor::test::spinUntil;

namespace {

// Runs the on-duty screen against the simulated cloud and checks its cards, status line, links and
// stored choices. The fixture starts the program and puts a recording launcher in place of the
// real one; open() then builds a screen and waits until its model has a view. Two stored
// preferences steer that view: od_city wins over the pharmacy's own city, and a key per city holds
// the chosen areas. A test that wants another city therefore writes od_city before open().
QString s(const char *text) { return QString::fromUtf8(text); }

// Keeps the addresses in the order they were asked for instead of opening them, and answers true
// so the caller takes each one as opened.
class RecordingLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class OnDutyPage : public test::CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        startProgram({});
        // Only a pointer is handed over, so TearDown has to take it back before the fixture and
        // its launcher are destroyed.
        UrlLauncher::setInstance(&launcher_);
        files::setDownloadFolderOverride(downloads_.path());
    }

    // The screen goes first, while the launcher, the download folder and the program it works with
    // are still in place; the base closes last.
    void TearDown() override
    {
        screen_.reset();
        files::setDownloadFolderOverride(QString());
        UrlLauncher::setInstance(nullptr);
        CloudProgramFixture::TearDown();
    }

    // The page for a pharmacy of that city, loaded.
    OnDutyScreen *open(const char *city = "دمشق", const QString &id = QStringLiteral("p1"))
    {
        auth::Pharmacy pharmacy;
        pharmacy.id = id;
        pharmacy.name = s("صيدلية الاختبار");
        pharmacy.city = s(city);
        // The new screen is built before the old one in screen_ is released, so a test that
        // reopens the page resets screen_ first to keep the two from overlapping.
        screen_ = std::make_unique<OnDutyScreen>(pharmacy);
        screen_->resize(1280, 900);
        screen_->show();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a timeout the page still comes back, without a view.
        EXPECT_TRUE(spinUntil([&] { return screen_->model()->view().has_value(); }));
        return screen_.get();
    }

    // Names come in the order of the screen's cards, so comparing the lists checks the order as
    // well as the choice.
    QStringList cardNames() const
    {
        QStringList out;
        for (QWidget *c : screen_->cards())
            out << c->accessibleName();
        return out;
    }

    // A card counts as dimmed when it carries a graphics effect; each comparison adds 0 or 1.
    int dimmedCards() const
    {
        int n = 0;
        for (QWidget *c : screen_->cards())
            n += c->graphicsEffect() != nullptr;
        return n;
    }

    QString statusText() const { return screen_->findChild<QLabel *>(QStringLiteral("onDutyStatus"))->text(); }

    // Looks the chip up anew on each call, so no pointer is kept across a redraw. The events
    // processed after the click let the page catch up before the test reads it.
    void tapChip(const char *label)
    {
        QPushButton *chip = screen_->chip(s(label));
        ASSERT_TRUE(chip) << label;
        QTest::mouseClick(chip, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QTemporaryDir downloads_;
    RecordingLauncher launcher_;
    // Declared last and so destroyed first, before the launcher and the folder, even if TearDown
    // did not get to it.
    std::unique_ptr<OnDutyScreen> screen_;
};

} // namespace

TEST_F(OnDutyPage, OpensOnThePharmacysCityWithItsChipsAndCards)
{
    OnDutyScreen *page = open("ريف دمشق");
    // The countryside around Damascus has no slug of its own here: it opens the roster of the
    // city.
    EXPECT_EQ(page->model()->slug(), QStringLiteral("damascus"));
    EXPECT_TRUE(page->citySelect()->isVisible());
    EXPECT_EQ(statusText(), s("● المناوبة جارية الآن حتى 1:30 صباحًا"));
    EXPECT_EQ(cardNames(), QStringList({s("صيدلية الشام المركزية"), s("صيدلية الأمل"), s("صيدلية الرازي"),
                                        s("صيدلية ابن سينا"), s("صيدلية دار الشفاء"), s("صيدلية النور"),
                                        s("صيدلية الياسمين"), s("صيدلية القلعة")}));
    // The choice of the city is the pharmacy's, not stored.
    EXPECT_FALSE(settings::LocalPrefs::instance().readNow(QStringLiteral("od_city")));
    for (const char *area : {"كل المناطق", "الشعلان", "المالكي", "المزة", "باب توما", "كفرسوسة"})
        EXPECT_TRUE(page->chip(s(area))) << area;
    // With no stored areas the "all areas" chip is the selected one.
    EXPECT_TRUE(page->chip(s("كل المناطق"))->property("selected").toBool());
}

TEST_F(OnDutyPage, ChipsNarrowTheCardsAndASearchOverridesThem)
{
    OnDutyScreen *page = open();
    tapChip("المزة");
    EXPECT_EQ(cardNames(), QStringList({s("صيدلية الشام المركزية"), s("صيدلية الأمل"), s("صيدلية الرازي")}));
    EXPECT_TRUE(page->chip(s("المزة"))->property("selected").toBool());
    // Readable at once, without a flush, as a JSON array under a key that ends in the city's slug.
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(QStringLiteral("od_areas_damascus")), s(R"(["المزة"])"));

    // Typed as a user types: the field takes keys, every key redraws.
    for (const QChar c : s("النور")) {
        // The key itself is unknown and only the text counts, which is how Arabic letters can be
        // sent one by one.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(page->searchField(), &press);
    }
    // The search covers every area, not just the chosen one, and more than the name: the first
    // card's name does not hold the typed word, yet it is listed.
    EXPECT_EQ(cardNames(), QStringList({s("صيدلية الشام المركزية"), s("صيدلية النور")}));
    // The search overrides the chosen area without dropping it.
    EXPECT_TRUE(page->chip(s("المزة"))->property("selected").toBool());

    // A chip clears the search; "all areas" clears the choice.
    tapChip("المزة");
    // This one tap does two things: it empties the search and, as the chip was already selected,
    // switches it off. With no area left, all 8 cards return.
    EXPECT_EQ(page->searchField()->text(), QString());
    EXPECT_EQ(cardNames().size(), 8);
    tapChip("باب توما");
    tapChip("كل المناطق");
    EXPECT_EQ(page->model()->chosen(), QStringList());
    // Waits for the write to finish; clearing the choice stores an empty array rather than
    // removing the key.
    EXPECT_TRUE(settle(settings::LocalPrefs::instance().flush()).ok());
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(QStringLiteral("od_areas_damascus")), QStringLiteral("[]"));
}

TEST_F(OnDutyPage, EachCityKeepsItsOwnAreasAndTheChosenCityIsStored)
{
    OnDutyScreen *page = open();
    tapChip("الشعلان");
    page->citySelect()->setValue(QStringLiteral("aleppo"));
    // Sent by hand to stand for a user's pick; this signal is what makes the page change city.
    Q_EMIT page->citySelect()->pickedText(QStringLiteral("aleppo"));
    // Waiting for just any view would not do, since the one for Damascus was there already; the
    // city's name tells the new answer from the old.
    ASSERT_TRUE(spinUntil([&] { return page->model()->view() && page->model()->view()->cityName() == s("حلب"); }));
    // The area picked in Damascus does not follow to Aleppo.
    EXPECT_EQ(page->model()->chosen(), QStringList());
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(QStringLiteral("od_city")), QStringLiteral("aleppo"));

    // Reopened: the stored city and its own areas.
    screen_.reset();
    // The pharmacy is in Damascus, but the stored city takes precedence.
    page = open("دمشق");
    EXPECT_EQ(page->model()->slug(), QStringLiteral("aleppo"));
    Q_EMIT page->citySelect()->pickedText(QStringLiteral("damascus"));
    ASSERT_TRUE(spinUntil([&] { return page->model()->view() && page->model()->view()->cityName() == s("دمشق"); }));
    // Back in Damascus its own area is found again, so the visit to Aleppo did not overwrite it.
    EXPECT_EQ(page->model()->chosen(), QStringList({s("الشعلان")}));
}

TEST_F(OnDutyPage, LateAtNightTheClosedPharmaciesAreOfferedByTheToggle)
{
    // Written before open(), because the screen settles its city as it opens.
    settings::LocalPrefs::instance().write(QStringLiteral("od_city"), QStringLiteral("aleppo"));
    OnDutyScreen *page = open();
    EXPECT_EQ(statusText(), s("● انتهت مناوبة 1:30 — المفتوح الآن: \"حتى الصباح\" و\"24 ساعة\""));
    // Only the two that are still open are listed; the three that closed at 1:30 wait behind the
    // toggle.
    EXPECT_EQ(cardNames(), QStringList({s("صيدلية الشهباء"), s("صيدلية السبيل")}));
    QAbstractButton *toggle = page->showAllToggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), s("عرض كل صيدليات الليلة (3 أغلقت الساعة 1:30)"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(cardNames().size(), 5);
    // 2 open and 3 closed make the 5 cards, and just the closed ones are dimmed.
    EXPECT_EQ(dimmedCards(), 3);
    // Asked for again instead of using the earlier pointer, as the page may have replaced the
    // button when it redrew.
    ASSERT_TRUE(page->showAllToggle());
    EXPECT_EQ(page->showAllToggle()->text(), s("إخفاء صيدليات 1:30 المغلقة"));
}

TEST_F(OnDutyPage, NoBulletinTonightShowsTheNextOneAndOnlyTheCitySelect)
{
    settings::LocalPrefs::instance().write(QStringLiteral("od_city"), QStringLiteral("latakia"));
    OnDutyScreen *page = open();
    EXPECT_EQ(statusText(), s("● لا توجد نشرة مناوبة منشورة لهذه الليلة بعد — النشرة القادمة من 19/12 إلى 25/12"));
    EXPECT_TRUE(page->citySelect()->isVisible());
    EXPECT_FALSE(page->searchField()->isVisible());
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_FALSE(page->storyButton()->isVisible());
}

TEST_F(OnDutyPage, AnOlderLoadNeverReplacesTheChosenCitysRoster)
{
    OnDutyScreen *page = open();
    cloudsim::FaultRule slow = cloudsim::FaultRule::delay(1500);
    // Limits the delay to Damascus, so the answer for Homs overtakes it. The rule is added after
    // open(), which leaves the first load quick.
    slow.pathPrefix = QStringLiteral("/on-duty/damascus");
    sim_.addFault(slow);
    // The refresh (slow) and then a city change (fast): the slow answer of
    // the old city arrives last.
    vamlor::async::detach(page->model()->load());
    // The first request came from open() and the second is the refresh. Without this wait the city
    // could change before the slow request was even sent.
    ASSERT_TRUE(sim_.waitForRequests("GET", QStringLiteral("/on-duty/damascus"), 2, 5000));
    Q_EMIT page->citySelect()->pickedText(QStringLiteral("homs"));
    ASSERT_TRUE(spinUntil([&] { return page->model()->view() && page->model()->view()->cityName() == s("حمص"); }));
    // Longer than the 1500 ms delay, so the late answer for Damascus has had time to arrive when
    // the city is checked again.
    QTest::qWait(2000);
    EXPECT_EQ(page->model()->view()->cityName(), s("حمص"));
    EXPECT_EQ(statusText(), s("● مناوبة الليلة تبدأ الساعة 9 مساءً وحتى 1:30 صباحًا"));
}

TEST_F(OnDutyPage, LinksCarryTheChosenAreasAndThePublicPageAnswers)
{
    OnDutyScreen *page = open();
    tapChip("باب توما");
    // Presses the first visible button with that label and leaves; reaching the end means none was
    // found, which fails the test by name.
    const auto press = [&](const char *label) {
        for (KvButton *b : page->findChildren<KvButton *>()) {
            if (b->text() == s(label) && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << label;
    };
    press("🌐 الصفحة العامة");
    press("💬 إرسال بواتساب");
    // Must hold before the entries are read by index: the public page was pressed first, the share
    // second.
    ASSERT_EQ(launcher_.opened.size(), 2);
    const QString publicUrl = launcher_.opened[0].toString(QUrl::FullyEncoded);
    const QString base = sim_.baseUrl().chopped(4);
    // The area travels as percent-encoded UTF-8, with its space as %20.
    EXPECT_EQ(publicUrl, base + QStringLiteral("/on-duty/damascus?area=%D8%A8%D8%A7%D8%A8%20%D8%AA%D9%88%D9%85%D8%A7"));
    const QUrl share = launcher_.opened[1];
    EXPECT_EQ(share.toString(QUrl::RemoveQuery), QStringLiteral("https://wa.me/"));
    // Decoding takes off one layer only. The link inside the message has its own percent signs
    // escaped, %D8 travelling as %25D8, so it comes out equal to publicUrl.
    const QString text = QUrlQuery(share).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    EXPECT_TRUE(text.startsWith(s("🌙 الصيدليات المناوبة — دمشق / باب توما\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(s("القائمة المحدّثة: ") + publicUrl)) << text.toStdString();

    // The stand-in serves the public page at that address, opened at the area.
    QNetworkAccessManager net;
    // Declared after the manager, so the reply is released first.
    std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(launcher_.opened[0])));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    const QString html = QString::fromUtf8(reply->readAll());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(html.contains(s("صيدلية الياسمين")));
    // This pharmacy belongs to another area, so its absence shows that the public page obeyed the
    // area in the link.
    EXPECT_FALSE(html.contains(s("صيدلية الأمل")));
}

TEST_F(OnDutyPage, BulletinPicturesLoadOnlyFromWebAddresses)
{
    // Two ways to fail: an address that is not a web one, and a web address with no picture behind
    // it.
    const struct { QString url; bool loads; } cases[] = {
        {sim_.baseUrl() + QStringLiteral("/media/login-popup.png"), true},
        {QStringLiteral("file:///etc/hostname"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {sim_.baseUrl() + QStringLiteral("/media/none.png"), false},
    };
    for (const auto &c : cases) {
        OdBulletinImage image(c.url, 400);
        // Either outcome ends the wait, so a refused address does not have to run into the
        // timeout.
        ASSERT_TRUE(spinUntil([&] { return image.loaded() || image.failed(); })) << c.url.toStdString();
        EXPECT_EQ(image.loaded(), c.loads) << c.url.toStdString();
    }
    EXPECT_EQ(sim_.requestCount("GET", QStringLiteral("/media/login-popup.png")), 1);
}

TEST_F(OnDutyPage, RosterTextsShowAsPlainText)
{
    Record reply = sim_.onDutyReply(QStringLiteral("homs"));
    Record roster = reply.value(QStringLiteral("roster")).toMap();
    roster.insert(QStringLiteral("notes"), QStringLiteral("<b>bold</b><img src='file:///x'>"));
    reply.insert(QStringLiteral("roster"), roster);
    sim_.setOnDutyReply(QStringLiteral("homs"), reply);
    settings::LocalPrefs::instance().write(QStringLiteral("od_city"), QStringLiteral("homs"));
    OnDutyScreen *page = open();
    auto *notes = page->findChild<QLabel *>(QStringLiteral("onDutyNotes"));
    ASSERT_TRUE(notes);
    // By default a QLabel guesses the format and would draw these tags as rich text. text()
    // returns the string as it was set in either case, so this check is the one that tells them
    // apart.
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_EQ(notes->text(), QStringLiteral("<b>bold</b><img src='file:///x'>"));
}
