// The Google Drive copy against a stand-in on loopback: the sign-in through
// the browser and the loopback listener, the folder lookup and creation, the
// exact multipart upload, and how each answer is taken.

#include "unit/backup_models/backup_fixture.h"
#include "drive_stand_in.h"
#include "google_play.h"

#include "core/backup/drive_client.h"
#include "core/backup/drive_sign_in.h"
#include "core/js/json.h"

#include <QTcpServer>

namespace vamlor::test::backup {
namespace {

using namespace Qt::StringLiterals;
using vamlor::backup::DriveClient;

class Drive : public BackupTest<>
{
protected:
    void SetUp() override
    {
        BackupTest<>::SetUp();
        DriveClient::Endpoints e;
        e.auth = e.api = google_.base();
        client_.setEndpoints(e);
        // The client's own time limits: an answer on loopback is never
        // waited for that long, however busy the machine. A case about a
        // wait that never ends shortens its limit (shortLimits).
        client_.setUrlOpener([this](const QUrl &url) { return browser_.open(url); });
        DriveClient::setInstance(&client_);
        settle(client_.setClientId(u"  my-client.apps  "_s));
    }
    void TearDown() override
    {
        DriveClient::setInstance(nullptr);
        BackupTest<>::TearDown();
    }
    // The browser comes back with a token for the state it was given.
    void agreeing(const QString &token = u"tok-1"_s)
    {
        browser_.fragment = [token](const QUrlQuery &q) -> QString {
            return u"access_token="_s + token + u"&token_type=Bearer&expires_in=3599&state="_s +
                   q.queryItemValue(u"state"_s);
        };
    }
    static QString folderId() { return settings::LocalPrefs::instance().readNow(DriveClient::folderIdPrefKey()).value_or(QString()); }
    // For an answer that never comes: the wait ends at its limit, whatever
    // the machine's speed.
    void shortLimits()
    {
        DriveClient::Timing t;
        t.signInMs = t.uploadMs = 100;
        client_.setTiming(t);
    }

    DriveStandIn google_;
    FakeBrowser browser_;
    DriveClient client_;
};

TEST_F(Drive, SignInOpensTheAuthorizationPageAndKeepsTheToken)
{
    agreeing();
    const auto done = settle(BackupCopies().connectGoogleDrive());
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    EXPECT_TRUE(BackupCopies::isDriveConnected());
    EXPECT_EQ(BackupStatus::stored().driveConnectedAt, acc::iso());
    ASSERT_EQ(browser_.opened.size(), 1);
    const QUrl url = browser_.opened.at(0);
    EXPECT_EQ(url.path(), u"/o/oauth2/v2/auth"_s);
    QStringList keys;
    for (const auto &[k, v] : QUrlQuery(url).queryItems())
        keys << k;
    EXPECT_EQ(keys, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"response_type"_s, u"scope"_s,
                                 u"include_granted_scopes"_s, u"state"_s}));
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue(u"client_id"_s, QUrl::FullyDecoded), u"my-client.apps"_s);
    EXPECT_EQ(q.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded), u"http://localhost:47816"_s);
    EXPECT_EQ(q.queryItemValue(u"response_type"_s), u"token"_s);
    EXPECT_EQ(q.queryItemValue(u"scope"_s, QUrl::FullyDecoded), u"https://www.googleapis.com/auth/drive.file"_s);
    bool isNumber = false;
    q.queryItemValue(u"state"_s).toUInt(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_TRUE(browser_.rootPage.contains("location.replace(\"/cb?\""));
    EXPECT_TRUE(spinUntil([this] { return !browser_.callbackPage.isEmpty(); }));
    EXPECT_TRUE(browser_.callbackPage.contains(vamlor::backup::DriveSignIn::successText().toUtf8()));
    EXPECT_TRUE(browser_.callbackPage.contains("dir=\"rtl\""));
}

// With no browser on the computer the sign-in page's address is handed out
// to be opened by hand, and the sign-in waits for it; with one, nothing is.
TEST_F(Drive, WithNoBrowserTheAddressIsGivenToOpenByHand)
{
    agreeing();
    client_.setUrlOpener([](const QUrl &) { return false; });
    QList<QUrl> byHand;
    auto openByHand = [this, &byHand](const QUrl &url) {
        byHand.append(url);
        browser_.open(url); // pasted into a browser
    };
    const auto done = settle(BackupCopies().connectGoogleDrive(openByHand));
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    ASSERT_EQ(byHand.size(), 1);
    EXPECT_EQ(byHand.at(0).path(), u"/o/oauth2/v2/auth"_s);
    EXPECT_TRUE(BackupCopies::isDriveConnected());

    client_.forget();
    client_.setUrlOpener([this](const QUrl &url) { return browser_.open(url); });
    ASSERT_TRUE(settle(BackupCopies().connectGoogleDrive(openByHand)).value->isOk());
    EXPECT_EQ(byHand.size(), 1);
}

struct SignInCase
{
    const char *name;
    QString (*fragment)(const QUrlQuery &); // nullptr: the browser never comes back
    const char *message;
};

class SignInRefused : public Drive, public ::testing::WithParamInterface<SignInCase>
{};

TEST_P(SignInRefused, EndsWithItsMessageAndNoToken)
{
    browser_.fragment = GetParam().fragment;
    if (!GetParam().fragment)
        shortLimits();
    const auto done = settle(BackupCopies().connectGoogleDrive());
    EXPECT_EQ(done.value->msg(), QString::fromUtf8(GetParam().message));
    EXPECT_FALSE(BackupCopies::isDriveConnected());
    EXPECT_TRUE(BackupStatus::stored().driveConnectedAt.isEmpty());
    if (GetParam().fragment) {
        // The page never says "connected" for a sign-in that failed.
        EXPECT_TRUE(spinUntil([this] { return !browser_.callbackPage.isEmpty(); }));
        EXPECT_TRUE(browser_.callbackPage.contains(vamlor::backup::DriveSignIn::failureText().toUtf8()));
    }
    // The listener is gone: the port is free for the next sign-in.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, 47816));
}

INSTANTIATE_TEST_SUITE_P(
    Browser, SignInRefused,
    ::testing::Values(
        SignInCase{"wrong_state",
                   [](const QUrlQuery &q) -> QString {
                       return u"access_token=tok-x&state="_s + QString::number(q.queryItemValue(u"state"_s).toUInt() ^ 1u);
                   },
                   "فشل تسجيل الدخول إلى جوجل: invalid_state"},
        SignInCase{"denied", [](const QUrlQuery &q) -> QString { return u"error=access_denied&state="_s + q.queryItemValue(u"state"_s); },
                   "فشل تسجيل الدخول إلى جوجل: access_denied"},
        SignInCase{"no_callback", nullptr, "فشل تسجيل الدخول إلى جوجل: popup_closed"}),
    [](const ::testing::TestParamInfo<SignInCase> &info) { return std::string(info.param.name); });

TEST_F(Drive, SignInNeedsAClientIdAndTheFreePort)
{
    agreeing();
    {
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 47816));
        EXPECT_EQ(settle(BackupCopies().connectGoogleDrive()).value->msg(),
                  u"فشل تسجيل الدخول إلى جوجل: المنفذ 47816 مستخدم"_s);
    }
    settle(client_.setClientId(u"   "_s));
    EXPECT_EQ(settle(BackupCopies().connectGoogleDrive()).value->msg(),
              u"أدخل أولًا معرّف عميل Google OAuth (Client ID) من إعدادات النسخ الاحتياطي"_s);
    EXPECT_TRUE(browser_.opened.isEmpty());
}

TEST(DriveBody, MultipartBytesAreExact)
{
    EXPECT_EQ(DriveClient::multipartBody(u"zr_backup_1700000000000"_s, R"({"name":"backup-x.json","parents":["f1"]})",
                                         R"({"app":"vamlor"})"),
              QByteArray("--zr_backup_1700000000000\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
                         "{\"name\":\"backup-x.json\",\"parents\":[\"f1\"]}\r\n--zr_backup_1700000000000\r\n"
                         "Content-Type: application/json\r\n\r\n{\"app\":\"vamlor\"}\r\n--zr_backup_1700000000000--"));
}

// The upload of the books: the folder found, the body exactly as built from
// the payload, and the status recorded.
TEST_F(Drive, UploadSendsTheFileIntoTheFoundFolder)
{
    seedBooks();
    agreeing();
    google_.script = [](const DriveRequest &r) {
        if (r.method == "GET")
            return DriveAnswer{200, R"({"files":[{"id":"f-1","name":"x"}]})"};
        return DriveAnswer{200, R"({"id":"up-1"})"};
    };
    const QByteArray payload = acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact);
    const auto done = settle(BackupCopies().runGoogleDriveBackup(true));
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    EXPECT_TRUE(**done.value);
    ASSERT_EQ(google_.requests.size(), 2);
    const DriveRequest &lookup = google_.requests.at(0);
    EXPECT_EQ(lookup.path, u"/drive/v3/files"_s);
    EXPECT_EQ(lookup.query.queryItemValue(u"q"_s, QUrl::FullyDecoded), DriveClient::folderQuery());
    EXPECT_EQ(lookup.headers.value("authorization"), QByteArray("Bearer tok-1"));
    const DriveRequest &up = google_.requests.at(1);
    EXPECT_EQ(up.path, u"/upload/drive/v3/files"_s);
    EXPECT_EQ(up.query.queryItemValue(u"uploadType"_s), u"multipart"_s);
    const QByteArray type = up.headers.value("content-type");
    ASSERT_TRUE(type.startsWith("multipart/related; boundary=zr_backup_"));
    const QString boundary = QString::fromUtf8(type.mid(type.indexOf('=') + 1));
    EXPECT_EQ(boundary, u"zr_backup_%1"_s.arg(clock_.nowMs()));
    const QByteArray metadata = u"{\"name\":\"backup-%1.json\",\"parents\":[\"f-1\"]}"_s.arg(BackupCopies::stamp()).toUtf8();
    EXPECT_EQ(up.body, DriveClient::multipartBody(boundary, metadata, payload));
    EXPECT_EQ(folderId(), u"f-1"_s);
    EXPECT_EQ(BackupStatus::stored().lastDriveBackupAt, acc::iso());
}

// The demo's Google (drive_sim): the consent page's first link brings the
// program's listener a token it handed out, the second a refusal; then the
// folder is made once and every upload is kept byte for byte. A token it did
// not hand out, or a consent asked for an address off this computer, gets
// nothing.
TEST_F(Drive, DemoGoogleConnectsAndKeepsEveryUpload)
{
    seedBooks();
    drivesim::GooglePlay play;
    google_.script = [&play](const DriveRequest &r) { return play.answer(r); };
    const auto consent = [&play](const QUrlQuery &q) {
        DriveRequest r;
        r.method = "GET";
        r.path = u"/o/oauth2/v2/auth"_s;
        r.query = q;
        return play.answer(r);
    };
    // The fragment of the page's n-th link, as the browser would follow it.
    const auto linkFragment = [](const QByteArray &page, int n) {
        const QString html = QString::fromUtf8(page);
        qsizetype at = -1;
        for (int i = 0; i <= n; ++i)
            at = html.indexOf(u"href=\""_s, at + 1);
        const qsizetype start = at + 6;
        const QString href = html.mid(start, html.indexOf(u'"', start) - start).replace(u"&amp;"_s, u"&"_s);
        return QUrl(href).fragment(QUrl::FullyEncoded);
    };
    QUrlQuery asked;
    browser_.fragment = [&](const QUrlQuery &q) {
        asked = q;
        return linkFragment(consent(q).body, 0);
    };
    ASSERT_TRUE(settle(BackupCopies().connectGoogleDrive()).value->isOk());
    EXPECT_TRUE(linkFragment(consent(asked).body, 1).startsWith(u"error=access_denied&state="_s));

    const QByteArray payload = acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact);
    for (int i = 0; i < 2; ++i) {
        const auto done = settle(BackupCopies().runGoogleDriveBackup(true));
        ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    }
    ASSERT_EQ(play.files().size(), 3);
    const drivesim::GooglePlay::File &folder = play.files().at(0);
    EXPECT_EQ(folder.name, DriveClient::folderName());
    EXPECT_EQ(folder.mimeType, DriveClient::folderMime());
    for (const drivesim::GooglePlay::File &f : play.files().mid(1)) {
        EXPECT_EQ(f.parent, folder.id);
        EXPECT_EQ(f.name, u"backup-%1.json"_s.arg(BackupCopies::stamp()));
        EXPECT_EQ(f.content, payload);
    }

    DriveRequest forged;
    forged.method = "GET";
    forged.path = u"/drive/v3/files"_s;
    forged.headers.insert("authorization", "Bearer demo-forged");
    EXPECT_EQ(play.answer(forged).status, 401);
    for (const QString &redirect : {u"http://evil.example:47816"_s, u"https://localhost:47816"_s}) {
        QUrlQuery elsewhere = asked;
        elsewhere.removeQueryItem(u"redirect_uri"_s);
        elsewhere.addQueryItem(u"redirect_uri"_s, redirect);
        const DriveAnswer page = consent(elsewhere);
        EXPECT_EQ(page.status, 400) << redirect.toStdString();
        EXPECT_FALSE(page.body.contains("access_token")) << redirect.toStdString();
    }
}

struct UploadCase
{
    const char *name;
    DriveAnswer lookup;   // the folder lookup's answer
    DriveAnswer create;   // the folder creation's answer
    QList<DriveAnswer> uploads;
    const char *message;  // "" for a copy that succeeds
    QStringList calls;    // method and path of each request
    bool tokenKept;
    const char *folderAfter;
};

class UploadAnswers : public Drive, public ::testing::WithParamInterface<UploadCase>
{};

TEST_P(UploadAnswers, AreTakenAsTheySay)
{
    seedBooks();
    agreeing();
    ASSERT_TRUE(settle(BackupCopies().connectGoogleDrive()).value->isOk());
    int uploads = 0;
    google_.script = [&](const DriveRequest &r) {
        if (r.path == u"/drive/v3/files")
            return r.method == "GET" ? GetParam().lookup : GetParam().create;
        return GetParam().uploads.value(uploads++, DriveAnswer{});
    };
    for (const DriveAnswer &a : GetParam().uploads)
        if (a.hang)
            shortLimits();
    const auto done = settle(BackupCopies().runGoogleDriveBackup(false));
    EXPECT_EQ(done.value->msg(), QString::fromUtf8(GetParam().message));
    QStringList calls;
    for (const DriveRequest &r : std::as_const(google_.requests))
        calls << QString::fromLatin1(r.method) + u' ' + r.path;
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(BackupCopies::isDriveConnected(), GetParam().tokenKept);
    EXPECT_EQ(folderId(), QString::fromUtf8(GetParam().folderAfter));
    EXPECT_EQ(BackupStatus::stored().lastDriveBackupAt.isEmpty(), done.value->msg().size() > 0);
}

const QString kGet = u"GET /drive/v3/files"_s;
const QString kCreate = u"POST /drive/v3/files"_s;
const QString kUpload = u"POST /upload/drive/v3/files"_s;
const DriveAnswer kFound{200, R"({"files":[{"id":"f-1"}]})"};
const DriveAnswer kNone{200, R"({"files":[]})"};
const DriveAnswer kMade{200, R"({"id":"f-new"})"};

INSTANTIATE_TEST_SUITE_P(
    Drive, UploadAnswers,
    ::testing::Values(
        UploadCase{"folder_created_when_none", kNone, kMade, {{200, "{}"}}, "", {kGet, kCreate, kUpload}, true, "f-new"},
        // A failed lookup is reported; it never makes a second folder.
        UploadCase{"lookup_fails", {500, "oops"}, kMade, {}, "تعذّر البحث عن مجلد النسخ الاحتياطي في Drive: HTTP 500",
                   {kGet}, true, ""},
        UploadCase{"lookup_without_files", {200, R"({"kind":"x"})"}, kMade, {},
                   "تعذّر البحث عن مجلد النسخ الاحتياطي في Drive: HTTP 200", {kGet}, true, ""},
        UploadCase{"lookup_expired_token", {401, R"({"error":{}})"}, kMade, {}, "انتهت صلاحية جلسة جوجل — أعد الربط",
                   {kGet}, false, ""},
        UploadCase{"creation_without_id", kNone, {200, "{}"}, {}, "تعذّر إنشاء مجلد النسخ الاحتياطي في Drive",
                   {kGet, kCreate}, true, ""},
        UploadCase{"upload_expired_token", kFound, kMade, {{401, "{}"}}, "انتهت صلاحية جلسة جوجل — أعد الربط",
                   {kGet, kUpload}, false, "f-1"},
        UploadCase{"upload_server_error", kFound, kMade, {{500, "{}"}}, "فشل الرفع إلى Drive: HTTP 500",
                   {kGet, kUpload}, true, "f-1"},
        // The folder was deleted on Drive: found (made) again, once.
        UploadCase{"folder_gone", kNone, kMade, {{404, "{}"}, {200, "{}"}}, "",
                   {kGet, kCreate, kUpload, kGet, kCreate, kUpload}, true, "f-new"},
        UploadCase{"folder_gone_twice", kFound, kMade, {{404, "{}"}, {404, "{}"}}, "فشل الرفع إلى Drive: HTTP 404",
                   {kGet, kUpload, kGet, kUpload}, true, "f-1"},
        UploadCase{"upload_hangs", kFound, kMade, {{200, "{}", true}},
                   "تعذّر الاتصال بـ Google Drive: Operation canceled", {kGet, kUpload}, true, "f-1"}),
    [](const ::testing::TestParamInfo<UploadCase> &info) { return std::string(info.param.name); });

TEST_F(Drive, AutomaticPassNeverSignsInAndSkipsWhileOneUploads)
{
    seedBooks();
    const auto idle = settle(BackupCopies().runGoogleDriveBackup(false));
    EXPECT_FALSE(**idle.value);
    EXPECT_TRUE(browser_.opened.isEmpty());

    agreeing();
    ASSERT_TRUE(settle(BackupCopies().connectGoogleDrive()).value->isOk());
    google_.script = [](const DriveRequest &r) {
        if (r.method == "GET")
            return DriveAnswer{200, R"({"files":[{"id":"f-1"}]})"};
        return DriveAnswer{200, "{}", true};
    };
    auto first = BackupCopies().runGoogleDriveBackup(false);
    EXPECT_TRUE(spinUntil([this] { return google_.requests.size() == 2; }));
    const auto second = settle(BackupCopies().runGoogleDriveBackup(false));
    EXPECT_FALSE(**second.value);
    EXPECT_EQ(google_.requests.size(), 2);
    // The held upload ends now: the connection closes and the request the
    // network sends again is answered.
    google_.script = [](const DriveRequest &) { return DriveAnswer{200, "{}"}; };
    google_.dropHanging();
    settle(std::move(first));
}

} // namespace
} // namespace vamlor::test::backup

namespace vamlor::test::backup {
namespace {

// The Google addresses are settings: stored ones are used, a blank one keeps
// Google's own, and a stored plain-http address off this computer is refused
// before any token could travel to it.
TEST_F(Drive, TheGoogleAddressesAreStoredSettings)
{
    DriveClient fresh;
    EXPECT_EQ(fresh.endpoints().auth, u"https://accounts.google.com"_s);
    EXPECT_EQ(fresh.endpoints().api, u"https://www.googleapis.com"_s);
    settle(settings::LocalPrefs::instance().write(DriveClient::authUrlPrefKey(), u" https://auth.example "_s));
    settle(settings::LocalPrefs::instance().write(DriveClient::apiUrlPrefKey(), u"  "_s));
    EXPECT_EQ(fresh.endpoints().auth, u"https://auth.example"_s);
    EXPECT_EQ(fresh.endpoints().api, u"https://www.googleapis.com"_s);
    EXPECT_EQ(fresh.authorizationUrl(u"id"_s, u"1"_s).host(), u"auth.example"_s);

    settle(settings::LocalPrefs::instance().write(DriveClient::authUrlPrefKey(), u"http://auth.example"_s));
    EXPECT_THROW(fresh.authorizationUrl(u"id"_s, u"1"_s), vamlor::backup::BackupError);
}

} // namespace
} // namespace vamlor::test::backup
