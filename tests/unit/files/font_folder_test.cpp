/*
 * Looks fonts up by name in real temporary directories. touch() lays out the files, createFixed()
 * or createSystem() makes the folder object, and filePath() gives the full path or an empty string
 * when nothing is found. The createSystem() tests, left out on Windows, steer the search through
 * environment variables, which ScopedEnv puts back afterwards.
 */
#include "core/platform/font_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vamlor::platform::FontFolder;

namespace {

// A failed assertion returns from this helper alone; the calling test still runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("font");
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    // The old value is read before the body overwrites it. had_ tells an unset variable from an
    // empty one. The name is kept as a bare pointer, so it must outlive the object.
    ScopedEnv(const char *name, const QString &value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};

TEST(FontFolder, FixedFolderFindsOnlyItsOwnFiles)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("seguisym.ttf")));
    touch(dir.filePath(QStringLiteral("sub/seguiemj.ttf")));
    const auto folder = FontFolder::createFixed(dir.path());
    EXPECT_EQ(folder->filePath(QStringLiteral("seguisym.ttf")), QDir(dir.path()).absoluteFilePath(QStringLiteral("seguisym.ttf")));
    EXPECT_TRUE(folder->filePath(QStringLiteral("seguiemj.ttf")).isEmpty()) << "not in subfolders";
    EXPECT_TRUE(folder->filePath(QStringLiteral("sub")).isEmpty()) << "a folder is not a font file";
}

#ifndef Q_OS_WIN
TEST(FontFolder, LinuxOverrideFolderComesFirst)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("seguisym.ttf")));
    // Declared after dir, so the variable is restored before the directory is deleted.
    const ScopedEnv env("VAMLOR_FONTS_DIR", dir.path());
    EXPECT_EQ(FontFolder::createSystem()->filePath(QStringLiteral("seguisym.ttf")),
              QDir(dir.path()).absoluteFilePath(QStringLiteral("seguisym.ttf")));
}

TEST(FontFolder, LinuxUserFontsAreSearchedInSubfoldersWhateverTheCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fonts/windows/SEGUISYM.TTF"));
    touch(path);
    const ScopedEnv noOverride("VAMLOR_FONTS_DIR", QString());
    const ScopedEnv home("XDG_DATA_HOME", dir.path());
    const auto folder = FontFolder::createSystem();
    // Canonical paths make the comparison independent of symbolic links in the temporary path.
    EXPECT_EQ(QFileInfo(folder->filePath(QStringLiteral("seguisym.ttf"))).canonicalFilePath(),
              QFileInfo(path).canonicalFilePath());
    EXPECT_TRUE(folder->filePath(QStringLiteral("no-such-font-anywhere.ttf")).isEmpty());
}
#endif

} // namespace
