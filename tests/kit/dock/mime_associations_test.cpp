/*
 * Checks how desktop entries and association lists together decide which applications open a MIME
 * type. The fixture points the XDG variables at folders inside a temporary directory, the tests
 * fill these with entries and lists, and MimeAssociations then reads the environment and the
 * files. The variables and files must be in place before load is called. The last test covers the
 * list and escape syntax without any files.
 */
#include "kit/dock/mime_associations.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Surrounds the useful keys with things a reader has to skip: a comment, a translated name, and an
// action group whose MimeType must not count. `extra` goes before the action group, so that it
// still belongs to the entry itself.
QByteArray entry(const QByteArray &name, const QByteArray &mimeTypes, const QByteArray &extra = {})
{
    return "# comment\n[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Anders\nExec=" + name.toLower()
        + " %F\nMimeType=" + mimeTypes + "\n" + extra + "[Desktop Action new]\nMimeType=text/x-never;\n";
}

/// A user data folder and two system data folders, as `XDG_DATA_DIRS` lists them.
class MimeAssociationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.set("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        env.set("XDG_CONFIG_DIRS", dir.filePath("etc").toUtf8());
        env.set("XDG_DATA_HOME", dir.filePath("home").toUtf8());
        // The relative folder in the middle must be dropped, which leaves two data folders.
        env.set("XDG_DATA_DIRS", (dir.filePath("local") + ":relative/ignored:" + dir.filePath("usr")).toUtf8());
        env.set("XDG_CURRENT_DESKTOP", "X-Test:GNOME");
    }

    TempDir dir;
    ScopedEnv env;
};

TEST_F(MimeAssociationsTest, EnvironmentGivesTheFoldersInPrecedenceOrder)
{
    const MimeAssociations::Paths paths = MimeAssociations::Paths::fromEnvironment();
    EXPECT_EQ(paths.dataDirs, (QStringList{dir.filePath("local"), dir.filePath("usr")}));
    EXPECT_EQ(paths.currentDesktops, (QStringList{"x-test", "gnome"}));

    // An unset variable and an empty one both have to lead to the standard folders.
    env.unset("XDG_DATA_DIRS");
    env.set("XDG_CONFIG_DIRS", "");
    const MimeAssociations::Paths defaults = MimeAssociations::Paths::fromEnvironment();
    EXPECT_EQ(defaults.dataDirs, (QStringList{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(defaults.configDirs, QStringList{"/etc/xdg"});
}

TEST_F(MimeAssociationsTest, EntriesAndListsDecideWhichApplicationsOpenAType)
{
    dir.writeFile("usr/applications/viewer.desktop", entry("Viewer", "image/png;image/jpeg;"));
    dir.writeFile("usr/applications/editor.desktop", entry("Editor", "image/png;text/plain"));
    dir.writeFile("usr/applications/kde/paint.desktop", entry("Paint", "image/png;"));
    dir.writeFile("usr/applications/hidden.desktop", entry("Hidden", "image/png;", "Hidden=true\n"));
    dir.writeFile("usr/applications/link.desktop", "[Desktop Entry]\nType=Link\nMimeType=image/png;\n");
    // The user's own entry of the same id hides the system one.
    dir.writeFile("home/applications/editor.desktop", entry("My\\sEditor", "text/plain;"));
    dir.writeFile("local/applications/tool.desktop", entry("Tool", "image/jpeg;"));
    // Belongs to the desktop "GNOME" and outranks the plain list. "missing.desktop" has no entry,
    // so the next name, the viewer, becomes the default.
    dir.writeFile("config/gnome-mimeapps.list", "[Default Applications]\nimage/png=missing.desktop;viewer.desktop\n");
    dir.writeFile("config/mimeapps.list", "[Default Applications]\nimage/png=editor.desktop\n"
                                          "[Added Associations]\nimage/png=tool.desktop;\n"
                                          "[Removed Associations]\nimage/png=kde-paint.desktop;\n");
    // Adds the application that the user's list removes; the user's list wins. The id
    // "kde-paint.desktop" comes from the subfolder, joined with a hyphen.
    dir.writeFile("usr/applications/mimeapps.list", "[Added Associations]\nimage/png=kde-paint.desktop;\n");

    const MimeAssociations associations = MimeAssociations::load();
    struct Case
    {
        QString mimeType;
        QStringList expected;
        std::optional<QString> preferred;
    };
    // For image/png the default leads and the added tool follows. The editor is absent because the
    // user's entry, which hides the system one, declares only text/plain. For image/jpeg the entry
    // from "local" comes before the one from "usr".
    const QList<Case> cases = {
        {"image/png", {"viewer.desktop", "tool.desktop"}, QString("viewer.desktop")},
        {"image/jpeg", {"tool.desktop", "viewer.desktop"}, std::nullopt},
        {"text/plain", {"editor.desktop"}, std::nullopt},
        {"text/x-never", {}, std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.mimeType.toStdString());
        EXPECT_EQ(associations.applicationsFor(testCase.mimeType), testCase.expected);
        EXPECT_EQ(associations.defaultApplicationFor(testCase.mimeType), testCase.preferred);
    }
    // Both types list the same two applications in opposite orders; the order of the first type is
    // kept.
    EXPECT_EQ(associations.applicationsForAll({"image/png", "image/jpeg"}),
              (QStringList{"viewer.desktop", "tool.desktop"}));

    const std::optional<MimeAssociations::Application> editor = associations.application("editor.desktop");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "My Editor");
    EXPECT_EQ(editor->filePath, dir.filePath("home/applications/editor.desktop"));
    EXPECT_FALSE(associations.application("hidden.desktop"));
    EXPECT_FALSE(associations.application("link.desktop"));
}

TEST(MimeAssociationsValues, ListsAndEscapes)
{
    // An escaped semicolon stays in its item, spaces around an item are trimmed, and empty items
    // vanish.
    EXPECT_EQ(MimeAssociations::splitList("a;b\\;c; d ;;"), (QStringList{"a", "b;c", "d"}));
    EXPECT_EQ(MimeAssociations::splitList(""), QStringList{});
    // Read from left to right, a double backslash followed by "n" is a backslash and a letter, not
    // a line feed. The unknown escape at the end stays as written.
    EXPECT_EQ(MimeAssociations::unescape("a\\sb\\\\n\\tc\\x"), "a b\\n\tc\\x");
}

} // namespace
} // namespace zelvo::test
