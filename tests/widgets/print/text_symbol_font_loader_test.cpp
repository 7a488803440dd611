/*
 * Builds small symbol and emoji fonts in memory, writes them into a temporary folder and checks
 * what registerTextSymbolFont makes of them. The base fixture points FontFolder at that folder, so
 * a test first puts its files there and then calls load, which remembers the id for removal. The
 * first tests give it a missing or broken source. The next compare the registered font's
 * characters and GSUB table with the glyphs SymbolSource picked. SelectorFallback then lays out
 * text with both families and looks at which one draws each glyph run.
 */
#include "ui/fonts/emoji_sequences.h"
#include "ui/fonts/text_symbol_font_loader.h"

#include "core/fonts/text_symbol_font.h"
#include "core/platform/font_folder.h"

#include "font_fixture.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor::test::fonts;
using vamlor::platform::FontFolder;

namespace {

constexpr char32_t kStaff = 0x2695;
constexpr char32_t kWatch = 0x231A;

// A stand-in for the Windows symbol font: Vazirmatn plus the staff of
// Aesculapius (drawn with the glyph of "ب") and the watch, which is emoji by
// default and the only user of a glyph of its own.
struct SymbolSource
{
    // The members are initialised in the order they are declared, so base must stay ahead of the
    // glyph numbers, and both ahead of font.
    QByteArray base = vazirmatn();
    quint32 staffGlyph = glyphOf(base, U'ب');
    quint32 watchGlyph = unmappedGlyph(base);
    QByteArray font = withCharacters(base, {{kStaff, staffGlyph}, {kWatch, watchGlyph}}, QStringLiteral("Test Symbol"));
};

// A stand-in for the emoji font: a blank, digits for keycaps, the staff (as
// "ج") and the selector; nothing else.
QByteArray emojiStandIn(const QString &family)
{
    const QByteArray base = vazirmatn();
    const quint32 blank = glyphOf(base, U' ');
    return withCmap(base,
                    {{U' ', blank}, {U'1', glyphOf(base, U'1')}, {kStaff, glyphOf(base, U'ج')}, {0xFE0F, blank}},
                    family);
}

// The font folder instance and the application fonts are shared by the whole process, so whatever
// a test sets here is undone in TearDown.
class TextSymbolFontLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = FontFolder::createFixed(dir_.path());
        // folder_ keeps the ownership; the instance is only a raw pointer to it.
        FontFolder::setInstance(folder_.get());
    }
    void TearDown() override
    {
        // Runs while folder_ still exists, so the instance never points at a destroyed folder.
        FontFolder::setInstance(nullptr);
        // A font left registered would still be found by its family name in a later test.
        for (const int id : std::as_const(registered_))
            QFontDatabase::removeApplicationFont(id);
    }
    void put(const QString &name, const QByteArray &bytes)
    {
        // The file closes when it goes out of scope, so the bytes are written before load reads
        // them.
        QFile file(QDir(dir_.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int load()
    {
        // A negative id means nothing was registered and leaves nothing to remove.
        const int id = vamlor::ui::registerTextSymbolFont();
        if (id >= 0)
            registered_.append(id);
        return id;
    }
    static QRawFont registeredFont()
    {
        QFont font(QString::fromLatin1(vamlor::fonts::kTextSymbolFamily));
        // Keeps Qt from filling in characters from other fonts, so the checks see only what this
        // font holds.
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setPixelSize(20);
        return QRawFont::fromFont(font);
    }

    // Declared before folder_ and so destroyed after it: the directory outlasts the object that
    // was given its path.
    QTemporaryDir dir_;
    std::unique_ptr<FontFolder> folder_;
    QList<int> registered_;
};

// An emoji font alone is no source: the folder holds one, and the loader still returns -1.
TEST_F(TextSymbolFontLoader, WithoutTheSymbolFontNothingIsRegistered)
{
    put(QStringLiteral("seguiemj.ttf"), emojiStandIn(QStringLiteral("Test Emoji")));
    EXPECT_EQ(load(), -1);
}

// The functions are called in the test body, so the parameter list holds only their addresses and
// no font is built while tests are being registered.
struct BrokenCase
{
    const char *name;
    QByteArray (*symbol)();
    QByteArray (*emoji)(); // nullptr: no emoji font
};

// WithParamInterface adds the parameter to a fixture that already derives from ::testing::Test.
class TextSymbolFontLoaderBroken : public TextSymbolFontLoader, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(TextSymbolFontLoaderBroken, FailsQuietly)
{
    put(QStringLiteral("seguisym.ttf"), GetParam().symbol());
    if (GetParam().emoji)
        put(QStringLiteral("seguiemj.ttf"), GetParam().emoji());
    EXPECT_EQ(load(), -1);
}

QByteArray garbage()
{
    return QByteArray(100, '\xFF');
}
QByteArray empty()
{
    // The file exists with no bytes in it, unlike the test above where it is absent.
    return {};
}
QByteArray truncatedSymbolFont()
{
    // The table directory stands at the start of a font file, so it survives the cut while tables
    // it lists lie past byte 4000.
    return SymbolSource().font.left(4000);
}
QByteArray goodSymbolFont()
{
    return SymbolSource().font;
}

// In the last case the symbol font is good and only the emoji font is broken: that too gives -1,
// although a missing emoji font does not stop the registration.
INSTANTIATE_TEST_SUITE_P(Fonts, TextSymbolFontLoaderBroken,
                         ::testing::Values(BrokenCase{"garbage", garbage, nullptr},
                                           BrokenCase{"empty_file", empty, nullptr},
                                           BrokenCase{"tables_beyond_the_end", truncatedSymbolFont, nullptr},
                                           BrokenCase{"malformed_emoji_font", goodSymbolFont, garbage}),
                         vamlor::test::CaseName());

TEST_F(TextSymbolFontLoader, RegistersTheBuiltFontUnderItsOwnFamily)
{
    const SymbolSource source;
    put(QStringLiteral("seguisym.ttf"), source.font);
    ASSERT_GE(load(), 0);
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(vamlor::fonts::kTextSymbolFamily)));
    const QRawFont raw = registeredFont();
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QString::fromLatin1(vamlor::fonts::kTextSymbolFamily));
    // U+2695 fits in one UTF-16 unit, so a single QChar holds it.
    EXPECT_EQ(raw.glyphIndexesForString(QString(QChar(char16_t(kStaff)))), QList<quint32>{source.staffGlyph});
    EXPECT_FALSE(raw.supportsCharacter(uint(kWatch))) << "emoji by default: left to the emoji font";
    // With the watch left out, its glyph has no other user and serves as the selector's glyph.
    EXPECT_EQ(raw.glyphIndexesForString(QString(QChar(0xFE0F))), QList<quint32>{source.watchGlyph});
    EXPECT_FALSE(raw.fontTable("GSUB").isEmpty());
}

// The whole table is compared with one built for the staff's glyph alone, so one more symbol
// taking the ligature would fail the test.
TEST_F(TextSymbolFontLoader, EmojiFontChoosesTheSymbolsThatGetTheLigature)
{
    const SymbolSource source;
    put(QStringLiteral("seguisym.ttf"), source.font);
    put(QStringLiteral("seguiemj.ttf"), emojiStandIn(QStringLiteral("Test Emoji")));
    ASSERT_GE(load(), 0);
    // Besides the staff the stand-in covers only ASCII and the selector, which
    // never take the ligature.
    EXPECT_EQ(registeredFont().fontTable("GSUB"), vamlor::fonts::buildVs16Gsub({source.staffGlyph}, source.watchGlyph));
}

// What the platform does with the built font: the reason the interface
// draws symbol + U+FE0F through EmojiSequences.
class SelectorFallback : public TextSymbolFontLoader
{
protected:
    void SetUp() override
    {
        TextSymbolFontLoader::SetUp();
        put(QStringLiteral("seguisym.ttf"), source_.font);
        ASSERT_GE(load(), 0);
        // Goes straight to the font database and not into the folder: the loader has already built
        // its font without an emoji font, and the layout can still find this one by its family.
        emojiId_ = QFontDatabase::addApplicationFontFromData(emojiStandIn(QStringLiteral("Test Emoji")));
        ASSERT_GE(emojiId_, 0);
        // The base TearDown removes it together with the loader's font.
        registered_.append(emojiId_);
    }

    // A glyph run has a single font, so the runs tell which family drew which part. The symbol
    // family is listed first and is preferred for the characters it has.
    static QList<QGlyphRun> runs(const QString &text, bool withEmojiFormats)
    {
        QFont font;
        font.setFamilies({QString::fromLatin1(vamlor::fonts::kTextSymbolFamily), QStringLiteral("Test Emoji")});
        font.setPixelSize(20);
        QTextLayout layout(text, font);
        if (withEmojiFormats)
            layout.setFormats(vamlor::ui::EmojiSequences::formats(text, font, QStringLiteral("Test Emoji")));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return layout.glyphRuns();
    }

    SymbolSource source_;
    int emojiId_ = -1;
};

TEST_F(SelectorFallback, QtKeepsSymbolAndSelectorInTheSymbolFont)
{
    const QList<QGlyphRun> plain = runs(QStringLiteral("\u2695"), false);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].rawFont().familyName(), QString::fromLatin1(vamlor::fonts::kTextSymbolFamily));

    // The ligature to glyph 0 never fires: the pair is drawn as the text
    // symbol, not handed on to the next family.
    const QList<QGlyphRun> pair = runs(QStringLiteral("\u2695\uFE0F"), false);
    // One run with one glyph: the selector leaves no glyph of its own.
    ASSERT_EQ(pair.size(), 1);
    EXPECT_EQ(pair[0].rawFont().familyName(), QString::fromLatin1(vamlor::fonts::kTextSymbolFamily));
    EXPECT_EQ(pair[0].glyphIndexes(), QList<quint32>{source_.staffGlyph});
}

TEST_F(SelectorFallback, EmojiFormatsDrawTheSequenceFromTheEmojiFamily)
{
    // The bare symbol and the pair stand in one text, so the formats have to tell them apart.
    const QString text = QStringLiteral("\u2695 \u2695\uFE0F");
    const QList<QGlyphRun> withFormats = runs(text, true);
    bool symbolRun = false;
    bool emojiRun = false;
    for (const QGlyphRun &run : withFormats) {
        if (run.rawFont().familyName() == QString::fromLatin1(vamlor::fonts::kTextSymbolFamily))
            symbolRun = true;
        if (run.rawFont().familyName() == QStringLiteral("Test Emoji"))
            emojiRun = true;
    }
    EXPECT_TRUE(symbolRun) << "the bare symbol stays text";
    EXPECT_TRUE(emojiRun) << "the symbol asking for emoji presentation";
}

} // namespace
