// The door poster and the story images: their pages, texts and QR codes,
// each code read back with ZBar to the full address.

#include "core/js/json.h"
#include "models/on_duty/on_duty_view.h"
#include "support/qr_reader.h"
#include "support/settle.h"
#include "ui/screens/on_duty/on_duty_print.h"
#include "widgets/print/recording_print_sink.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using js::Record;
using test::qrTexts;

namespace {

// Makes the poster and the story pictures from small made-up rosters and reads them back as a
// user's devices would: text out of the PDF, codes out of the rendered pixels. The helpers build
// the input, a fixed view, numbered entries and one address, while Pdf opens the result. Blanks
// are taken out of both the page's text and the expected words, so the two can be compared. The
// last test sends the poster to a recording sink instead of a printer.
QString ar(const char *text) { return QString::fromUtf8(text); }

// The document reads through the buffer for as long as it is open, so doc is declared last and
// destroyed first.
struct Pdf
{
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument doc;

    explicit Pdf(QByteArray b) : bytes(std::move(b))
    {
        buffer.setData(bytes);
        // The device has to be open for reading before the document loads from it.
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
    }
    // The words of a page without blanks: Qt's reader may split words.
    QString letters(int page) { return doc.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s"))); }
};

QString squeeze(const char *text) { return ar(text).remove(QLatin1Char(' ')); }

models::OnDutyView view()
{
    // The groups stay empty because the entries are given to the story separately; the view
    // supplies the city, the dates and the hours.
    return models::OnDutyView(js::parseJson(QByteArray(R"({"phase":"on","city":{"name":"دمشق"},"roster":{
        "starts_on":"2026-12-12","ends_on":"2026-12-18","start_time":"21:00","end_time":"01:30","groups":[]}})"))
                                  .value.toMap());
}

QList<Record> entries(int n)
{
    QList<Record> out;
    for (int i = 0; i < n; ++i) {
        Record e;
        e.insert(QStringLiteral("name"), QString(ar("صيدلية رقم ") + QString::number(i + 1)));
        e.insert(QStringLiteral("address"), ar("شارع بغداد"));
        // Every third entry is open round the clock: i = 0, 3, 6, which are the names numbered 1,
        // 4 and 7.
        e.insert(QStringLiteral("duty_type"), i % 3 == 0 ? QStringLiteral("h24") : QStringLiteral("until_end"));
        out << e;
    }
    return out;
}

// Kept percent-encoded, as the codes are compared with it character by character.
const QString kUrl = QStringLiteral("https://vamlor.app/on-duty/damascus?area=%D8%A7%D9%84%D9%85%D8%B2%D8%A9");

} // namespace

TEST(OnDutyPoster, OneA4PageWithItsTextsAndTheFullAddressInItsCode)
{
    // The second case leaves out both the area and the pharmacy: the heading names the city alone
    // and the name line disappears.
    const struct { const char *area, *name; bool nameLine; } cases[] = {
        {"المزة", "صيدلية الشفاء", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        Pdf pdf(onDutyPosterPdf(OnDutyPoster{ar(c.area), ar("دمشق"), ar(c.name), kUrl}));
        ASSERT_EQ(pdf.doc.pageCount(), 1) << c.area;
        // A4 in points: 210 mm / 25.4 * 72 = 595.28, and 297 mm gives 841.89.
        EXPECT_NEAR(pdf.doc.pagePointSize(0).width(), 595.28, 0.5);
        EXPECT_NEAR(pdf.doc.pagePointSize(0).height(), 841.89, 0.5);
        EXPECT_EQ(pdf.doc.metaData(QPdfDocument::MetaDataField::Title).toString(), ar("ملصق الصيدليات المناوبة"));
        const QString text = pdf.letters(0);
        QStringList expected{squeeze("الصيدليات المناوبة الآن"), squeeze("امسح الرمز بكاميرا هاتفك"),
                             QStringLiteral("vamlor.app/on-duty/damascus"), QStringLiteral("VAMLOR")};
        // *c.area looks at the first character, which is zero for an empty text.
        expected << (*c.area ? squeeze("في دمشق — المزة") : squeeze("في دمشق"));
        for (const QString &word : expected)
            EXPECT_TRUE(text.contains(word)) << word.toStdString() << " in " << text.toStdString();
        EXPECT_EQ(text.contains(squeeze("صيدلية الشفاء")), c.nameLine);
        // The printed address has no query; the code holds all of it.
        EXPECT_FALSE(text.contains(QStringLiteral("area=")));
        // About two pixels to a point, so the modules of the code are large enough to be read.
        const QImage page = pdf.doc.render(0, QSize(1190, 1684));
        EXPECT_EQ(qrTexts(page), QStringList({kUrl}));
    }
}

TEST(OnDutyStory, PicturesOfTwelveEntriesEachCarryTheCode)
{
    // Both sides of the limit: 12 entries fill one picture and a 13th starts another. An empty
    // list still gives one picture with its code.
    const struct { int entries, pages; } cases[] = {{0, 1}, {12, 1}, {13, 2}};
    for (const auto &c : cases) {
        const OnDutyStory story{entries(c.entries), ar("المزة"), kUrl, view()};
        const QList<QImage> images = onDutyStoryImages(story);
        ASSERT_EQ(images.size(), c.pages) << c.entries;
        for (const QImage &image : images) {
            EXPECT_EQ(image.size(), QSize(1080, 1920));
            EXPECT_EQ(qrTexts(image), QStringList({kUrl})) << c.entries;
        }
        const QList<QByteArray> pngs = onDutyStoryPngs(story);
        ASSERT_EQ(pngs.size(), c.pages);
        // Decodes the last PNG, the one a faulty split would spoil first, to see that it is a
        // whole picture.
        EXPECT_EQ(QImage::fromData(pngs.last(), "PNG").size(), QSize(1080, 1920));

        Pdf pdf(onDutyStoryPdf(story));
        ASSERT_EQ(pdf.doc.pageCount(), c.pages);
        // The PDF page takes one point for each pixel of the picture.
        EXPECT_NEAR(pdf.doc.pagePointSize(0).width(), 1080, 0.5);
        EXPECT_NEAR(pdf.doc.pagePointSize(0).height(), 1920, 0.5);
    }
}

TEST(OnDutyPoster, GoesToThePrintSinkUnderItsTitle)
{
    test::RecordingPrintSink sink;
    // Declared after the sink it points to, so it goes out of scope first.
    test::ScopedPrintSink installed(&sink);
    // Waits for the printing to finish, so the job is recorded before it is looked at.
    ASSERT_TRUE(test::settle(printOnDutyPoster(OnDutyPoster{ar("المزة"), ar("دمشق"), QString(), kUrl})).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs[0].title, ar("ملصق الصيدليات المناوبة"));
    ASSERT_TRUE(sink.jobs[0].pages);
    EXPECT_EQ(sink.jobs[0].pages->pageCount(), 1);
}
