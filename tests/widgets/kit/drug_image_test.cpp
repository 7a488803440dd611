/*
 * Drives the picture widget through real HTTP requests to a server inside the test process, so
 * loading, refusal, abort and caching run without an outside network. The fixture serves a good
 * picture and several bad ones, and lends the widget class a network manager that it takes back at
 * the end. Manager and cache are shared by the whole class, which is why each test sets and clears
 * them. Most tests set an address, wait for loadFinished and then check the state or the painted
 * pixels.
 */
#include "ui/kit/drug_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vamlor::ui;

namespace {

// A small HTTP server on loopback: answers each path from a table, or holds
// the answer of a held path until released (a slow picture).
class PictureServer : public QObject
{
public:
    PictureServer()
    {
        // Port 0 lets the system pick a free port, so test runs side by side do not collide; url()
        // reads the chosen one back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
    }

    void serve(const QString &path, int status, const QByteArray &body) { answers_[path] = {status, body}; }
    void hold(const QString &path) { held_.insert(path); }
    int requests() const { return requests_; }

private:
    // For "GET /pill.png HTTP/1.1" the second word is "/pill.png", and dropping the slash gives
    // the table key "pill.png". Input with fewer than two words is neither counted nor answered.
    void onRequest(QTcpSocket *socket)
    {
        const QByteArray head = socket->readAll();
        const QList<QByteArray> words = head.split(' ');
        if (words.size() < 2)
            return;
        // Counted before the held check, so a test can see that a held request has arrived
        // although no reply follows.
        ++requests_;
        const QString path = QString::fromLatin1(words.at(1)).mid(1);
        if (held_.contains(path))
            return;
        // A path that was never served gets a 404, which the "gone.png" cases rely on.
        const auto answer = answers_.value(path, {404, QByteArray("missing")});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.first) +
                           " X\r\nContent-Length: " + QByteArray::number(answer.second.size()) +
                           "\r\nConnection: close\r\n\r\n" + answer.second;
        socket->write(reply);
        // The socket closes after the written bytes have gone out, so the reply is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, QPair<int, QByteArray>> answers_;
    QSet<QString> held_;
    int requests_ = 0;
};

class DrugImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One flat colour in a lossless format lets tests compare pixels exactly, and the 2:1
        // shape leaves free bands in a square box.
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(QColor(0xFF43A047));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&png, "PNG"));
        server_.serve(QStringLiteral("pill.png"), 200, png.data());
        server_.serve(QStringLiteral("junk.png"), 200, QByteArray("not a picture"));
        server_.hold(QStringLiteral("slow.png"));
        // Past the download cap: refused however well it would decode.
        server_.serve(QStringLiteral("huge.png"), 200, png.data() + QByteArray(9 << 20, '\0'));
        // A small file whose header claims sides of 30,000 pixels.
        QBuffer bmp;
        bmp.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(&bmp, "BMP"));
        QByteArray claims = bmp.data();
        // In a BMP file the width and height are 32-bit fields at offsets 18 and 22. At 4 bytes a
        // pixel, 30,000 by 30,000 would need about 3.6 GB once decoded, though the file itself
        // holds 2 by 2 pixels.
        for (const int offset : {18, 22}) {
            const qint32 side = 30000;
            std::memcpy(claims.data() + offset, &side, sizeof side);
        }
        server_.serve(QStringLiteral("bomb.bmp"), 200, claims);
        DrugImage::setNetworkAccessManager(&manager_);
        DrugImage::clearCache();
    }

    void TearDown() override
    {
        // Let aborted replies finish before the manager goes.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return manager_.findChildren<QNetworkReply *>().isEmpty(); }, 2000));
        // The class must let go of the manager before the fixture's member is destroyed, or it
        // would keep a dangling pointer.
        DrugImage::setNetworkAccessManager(nullptr);
        DrugImage::clearCache();
    }

    QString urlOf(const char *name) const { return server_.url(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the manager goes first, while the server is still
    // there.
    PictureServer server_;
    QNetworkAccessManager manager_;
};

struct LoadCase
{
    const char *name;
    const char *file;
    DrugImage::State state;
    bool errorShown;
};

class DrugImageLoads : public DrugImageTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(DrugImageLoads, ShowsThePictureOrThePagesErrorElement)
{
    const LoadCase &c = GetParam();
    DrugImage image;
    image.setBoxSize(QSizeF(240, 240));
    auto *error = new QLabel(QStringLiteral("💊"));
    image.setErrorWidget(error);
    image.show();
    // The spy is attached before the address is set, so that no signal can be missed.
    QSignalSpy finished(&image, &DrugImage::loadFinished);
    image.setImageUrl(urlOf(c.file));
    EXPECT_EQ(image.state(), DrugImage::State::loading);
    EXPECT_FALSE(error->isVisible()) << "nothing shows while loading";
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(image.state(), c.state);
    EXPECT_EQ(error->isVisible(), c.errorShown);
}

INSTANTIATE_TEST_SUITE_P(Kit, DrugImageLoads,
                         ::testing::Values(LoadCase{"picture", "pill.png", DrugImage::State::shown, false},
                                           LoadCase{"not_found", "gone.png", DrugImage::State::failed, true},
                                           LoadCase{"not_a_picture", "junk.png", DrugImage::State::failed,
                                                    true},
                                           LoadCase{"past_the_size_cap", "huge.png", DrugImage::State::failed,
                                                    true},
                                           LoadCase{"claims_huge_sides", "bomb.bmp", DrugImage::State::failed,
                                                    true}),
                         vamlor::test::CaseName());

// Refusal happens inside setImageUrl(): the state is failed at once, with no event loop run. The
// last address has an accepted scheme but no host.
TEST_F(DrugImageTest, OnlyWebAddressesAreFetched)
{
    for (const QString &address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://host/p.png"),
                                   QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("/tmp/p.png"),
                                   QStringLiteral("http:///p.png")}) {
        DrugImage image;
        image.setImageUrl(address);
        EXPECT_EQ(image.state(), DrugImage::State::failed) << address.toStdString();
    }
    EXPECT_TRUE(manager_.findChildren<QNetworkReply *>().isEmpty());
    EXPECT_EQ(server_.requests(), 0);
}

TEST_F(DrugImageTest, WidgetClosedWhileLoadingIsLeftAlone)
{
    auto image = std::make_unique<DrugImage>();
    image->setImageUrl(urlOf("slow.png"));
    ASSERT_EQ(image->state(), DrugImage::State::loading);
    // Waiting for the server to see the request makes sure the widget is destroyed with its
    // download truly under way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server_.requests() == 1; }, 5000));
    image.reset();
    // The server never answers this path, so the reply can finish in time just by being aborted.
    EXPECT_TRUE(QTest::qWaitFor([this] { return manager_.findChildren<QNetworkReply *>().isEmpty(); }, 5000));
}

TEST_F(DrugImageTest, ACoveringPictureFillsTheCornersOfItsBox)
{
    // The picture is 2:1: lying inside a square box it leaves the corners
    // empty; covering the box it reaches them.
    for (const bool cover : {false, true}) {
        DrugImage image;
        image.setBoxSize(QSizeF(240, 240));
        image.setCover(cover);
        QSignalSpy finished(&image, &DrugImage::loadFinished);
        image.setImageUrl(urlOf("pill.png"));
        // A cached picture may finish inside setImageUrl(). wait() looks for a further signal, so
        // the spy is checked first.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000)); // the second time from the cache
        const QImage shot = image.grab().toImage();
        // Fitted inside the 240 box the picture is 240 by 120 and covers rows 60 to 179, so the
        // corner stays empty. Covering, it grows to 480 by 240 and is cropped, so the corner is
        // green.
        EXPECT_EQ(shot.pixelColor(2, 2) == QColor(0xFF43A047), cover);
        EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3) == QColor(0xFF43A047), cover);
    }
}

TEST_F(DrugImageTest, WatermarkOnlyOverAShownPicture)
{
    DrugImage image;
    image.setBoxSize(QSizeF(240, 240));
    QSignalSpy finished(&image, &DrugImage::loadFinished);
    image.setImageUrl(urlOf("pill.png"));
    ASSERT_TRUE(finished.wait(5000));
    // The picture is 2:1 and fills the middle band of the box green; the
    // word crosses that band.
    const QImage shot = image.grab().toImage();
    // For a height of 240 this scans rows 62 to 177, two pixels inside the band, so that blended
    // edge rows are not counted as watermark.
    const int top = shot.height() / 4 + 2;
    const int bottom = shot.height() * 3 / 4 - 2;
    int marked = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < shot.width(); ++x)
            marked += shot.pixelColor(x, y) != QColor(0xFF43A047) ? 1 : 0;
    EXPECT_GT(marked, 100);

    DrugImage failed;
    failed.setBoxSize(QSizeF(240, 240));
    QSignalSpy failedDone(&failed, &DrugImage::loadFinished);
    failed.setImageUrl(urlOf("gone.png"));
    ASSERT_TRUE(failedDone.wait(5000));
    QImage blank(failed.size(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QPainter painter(&blank);
    // Empty flags leave out the window background that render() draws by default, so a pixel that
    // is no longer transparent was painted by the widget itself.
    failed.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    painter.end();
    int painted = 0;
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            painted += qAlpha(blank.pixel(x, y)) != 0 ? 1 : 0;
    EXPECT_EQ(painted, 0) << "no watermark over a failed load";
}

TEST(WatermarkPainting, NothingOnABoxWithoutHeight)
{
    // The canvas is taller than the empty box, so strokes that spill outside it would show up too.
    QImage canvas(100, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    DrugImage::paintWatermark(p, QSizeF(100, 0));
    p.end();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            ASSERT_EQ(canvas.pixel(x, y), QColor(Qt::white).rgb());
}

} // namespace
