/*
 * Checks how source folders and referenced files are turned into the list of folders to watch. The
 * plan tests pass path lists to WatchScope and compare the returned WatchPlan, whose first list
 * holds the folders to watch and whose second holds those left out as too broad. Two other tests
 * ask single yes-or-no questions about one path. The link test builds real folders under a
 * temporary home, while the tables use paths that need not exist.
 */
#include "kit/fileref/watch_scope.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace zelvo {
namespace {

using WatchScope::WatchPlan;

QStringList paths(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *p : list)
        result.append(QString::fromUtf8(p));
    return result;
}

TEST(WatchScopeTest, PlansFromSourcesAndReferencedFiles)
{
    // None of these folders exist, so resolution leaves them as written.
    struct Case
    {
        const char *name;
        QStringList sources;
        QStringList refs;
        WatchPlan expected;
    };
    // The order given in a case is not the order expected: "/ab" and "/a" come back as "/a",
    // "/ab", and both stay because "/ab" shares letters with "/a" but is not below it. A file
    // contributes its parent folder, so "/other/y/f.txt" gives "/other/y". A parent that is too
    // broad goes to the skipped list, while one inside a package appears in neither list.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"nested sources collapse", paths({"/a", "/a/b"}), {}, {paths({"/a"}), {}}},
        {"sibling with common prefix stays", paths({"/ab", "/a"}), {}, {paths({"/a", "/ab"}), {}}},
        {"trailing slashes do not duplicate", paths({"/data/x//", "/data/x"}), {}, {paths({"/data/x"}), {}}},
        {"ref inside a source adds nothing", paths({"/data/x"}), paths({"/data/x/sub/f.txt"}),
         {paths({"/data/x"}), {}}},
        {"ref outside adds its parent", paths({"/data/x"}), paths({"/other/y/f.txt"}),
         {paths({"/data/x", "/other/y"}), {}}},
        {"home folder parent is skipped", {}, paths({"/Users/alice/notes.txt"}), {{}, paths({"/Users/alice"})}},
        {"source home folder is still watched", paths({"/Users/alice"}), paths({"/Users/alice/notes.txt"}),
         {paths({"/Users/alice"}), paths({"/Users/alice"})}},
        {"folder on a volume", {}, paths({"/Volumes/Card/DCIM/x.jpg"}), {paths({"/Volumes/Card/DCIM"}), {}}},
        {"file directly on a volume", {}, paths({"/Volumes/Card/x.jpg"}), {{}, paths({"/Volumes/Card"})}},
        {"same broad folder once", {}, paths({"/Volumes/Card/x.jpg", "/Volumes/Card/y.jpg"}),
         {{}, paths({"/Volumes/Card"})}},
        {"top-level and root folders", {}, paths({"/tmp/a.txt", "/b.txt", "/private/tmp/c.txt"}),
         {{}, paths({"/", "/private/tmp", "/tmp"})}},
        {"two pieces elsewhere are fine", {}, paths({"/Applications/Tools/t"}), {paths({"/Applications/Tools"}), {}}},
        {"inside a media library package", {}, paths({"/Users/a/Pictures/Photos Library.photoslibrary/originals/x.jpg",
                                                      "/Users/a/Music/Old.MusicLibrary"}),
         {}},
        {"a folder merely named like a package", {}, paths({"/data/photoslibrary/x.jpg"}),
         {paths({"/data/photoslibrary"}), {}}},
        {"Linux home and volume folders", {},
         paths({"/home/bob/x.txt", "/media/usb/x.jpg", "/mnt/disk/x.jpg", "/run/media/bob/Card/x.jpg",
                "/run/media/bob/Card/DCIM/x.jpg", "/mnt/disk/photos/y.jpg"}),
         {paths({"/mnt/disk/photos", "/run/media/bob/Card/DCIM"}),
          paths({"/home/bob", "/media/usb", "/mnt/disk", "/run/media/bob/Card"})}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WatchScope::computeWatchPaths(c.sources, c.refs), c.expected) << c.name;
}

// Unlike computeWatchPaths, this function does not fold a folder into a watched ancestor, so
// "/data/x" and "/data/x/sub" are both returned.
TEST(WatchScopeTest, FolderWatchPathsKeepNestedFoldersAndFilterLikeThePlan)
{
    struct Case
    {
        const char *name;
        QStringList refs;
        WatchPlan expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"nested folders both kept", paths({"/data/x/sub/f.txt", "/data/x/g.txt"}),
         {paths({"/data/x", "/data/x/sub"}), {}}},
        {"one folder for two files", paths({"/data/x/a.txt", "/data/x/b.txt"}), {paths({"/data/x"}), {}}},
        {"broad and package folders still left out",
         paths({"/home/bob/x.txt", "/data/Old.photoslibrary/x.jpg", "/mnt/disk/photos/y.jpg"}),
         {paths({"/mnt/disk/photos"}), paths({"/home/bob"})}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WatchScope::computeFolderWatchPaths(c.refs), c.expected) << c.name;
}

TEST(WatchScopeTest, RemovableMediaOfTheCurrentUserIsTooBroad)
{
    // Below /media, a folder named after the current user holds the volumes one level further
    // down, so the path needs the real account name. getpwuid returns null when it finds no entry,
    // hence the assertion before pw_name is read.
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const QString user = QString::fromLocal8Bit(entry->pw_name);
    EXPECT_TRUE(WatchScope::isWatchTooBroad(QStringLiteral("/media/") + user + QStringLiteral("/Card")));
    EXPECT_FALSE(WatchScope::isWatchTooBroad(QStringLiteral("/media/") + user + QStringLiteral("/Card/DCIM")));
}

TEST(WatchScopeTest, ResolvesLinksAndTildes)
{
    test::TemporaryHome home;
    const QString real = home.dir().makeDir(QStringLiteral("Projects/real"));
    const QString link = home.home() + QStringLiteral("/Projects/link");
    // The first argument is the target and the second is the name of the link itself.
    ASSERT_TRUE(QFile::link(real, link));
    const QString elsewhere = home.dir().makeDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, home.home() + QStringLiteral("/Projects/toElsewhere")));

    // Both sources mean the same folder, once through a tilde with a trailing slash and once
    // through the link, and must end up as the single entry real. The parent of a.txt is a link
    // too and resolves to elsewhere.
    const WatchPlan plan = WatchScope::computeWatchPaths(
        {QStringLiteral("~/Projects/link/"), link},
        {home.home() + QStringLiteral("/Projects/toElsewhere/a.txt"), home.home() + QStringLiteral("/notes.txt")});
    QStringList expected{elsewhere, real};
    expected.sort();
    EXPECT_EQ(plan.watchPaths, expected);
    // The home folder itself is too broad for a referenced file's parent.
    EXPECT_EQ(plan.skipped, QStringList{home.home()});
}

TEST(WatchScopeTest, PackageNamesNeedAnExtension)
{
    // The package ending must be the last extension and must follow a non-empty name, so
    // ".photoslibrary" alone and "b.photoslibrary.bak" do not count. Letter case is ignored, and
    // the package folder itself counts as inside.
    const struct
    {
        const char *path;
        bool inside;
    } cases[] = {
        {"/Users/a/Pictures/Photos Library.photoslibrary/x.jpg", true},
        {"/Users/a/Old.PhotosLibrary", true},
        {"/a/b.migratedphotolibrary/c", true},
        {"/a/Library.aplibrary", true},
        {"/a/photoslibrary/x.jpg", false},
        {"/a/.photoslibrary/x.jpg", false},
        {"/a/b.photoslibrary.bak/x", false},
        {"/a/b.app/Contents", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WatchScope::isInSystemPackage(QString::fromUtf8(c.path)), c.inside) << c.path;
}

TEST(WatchScopeTest, WatchPathsUseCodePointOrder)
{
    // U+FB01 comes before U+1F600 by code point, though its UTF-16 unit is larger than the surrogate's.
    const QString ligature = QStringLiteral("/data/\ufb01");
    // In UTF-16 this character starts with the unit D83D, which is below FB01, so a plain QString
    // comparison would put the emoji ahead of the ligature.
    const QString emoji = QString::fromUtf8("/data/\xF0\x9F\x98\x80");
    // The input runs in the reverse of the expected order, so a plan that returned it unchanged
    // would fail.
    const WatchPlan plan = WatchScope::computeWatchPaths({emoji, ligature, QStringLiteral("/data/z")}, {});
    EXPECT_EQ(plan.watchPaths, (QStringList{QStringLiteral("/data/z"), ligature, emoji}));
}

} // namespace
} // namespace zelvo
