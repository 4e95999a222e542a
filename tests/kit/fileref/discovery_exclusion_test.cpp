/*
 * Checks which paths below a root DiscoveryExclusion refuses. One table drives excludes with the
 * hidden flag off and no folder predicate, so names alone decide there; a second drives
 * excludesDirectory, which applies fewer rules. The other tests bring in the hidden flag and the
 * predicate, recording the folders it is asked about to pin down order, early stop and path
 * spelling. Paths are plain strings and nothing is created on disk, so the expected answers rest
 * on the text, the flag and the predicate.
 */
#include "kit/fileref/discovery_exclusion.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Has no trailing slash: the tests add the separator themselves and append "/" where they want the
// other spelling of the root.
const QString kRoot = QStringLiteral("/Users/a/Projects");

// One row of a name table. The expected answer belongs to the function the table is run through:
// "cache.TMP" is true for excludes but false for excludesDirectory.
struct LeafCase
{
    // UTF-8 text below the root with no leading slash, since the loops put one in front.
    const char *relative;
    bool excluded;
};

TEST(DiscoveryExclusionTest, NameRulesBelowTheRoot)
{
    const LeafCase cases[] = {
        // Incomplete downloads and temporary files, extension matched without regard to case.
        {"photo.JPG.crdownload", true},
        {"setup.PART", true},
        {"data.Partial", true},
        {"x.!qb", true},
        {"y.!ut", true},
        {"z.bc!", true},
        {"cache.TMP", true},
        {"a.temp", true},
        {"m.opdownload", true},
        {"budget.numbers.sb-1f2e-X", true},
        // Lock and backup names.
        {"~$Budget.xlsx", true},
        {"notes.txt~", true},
        {"#notes#", true},
        {"~", false},
        {"#", false},
        {"##", false},
        // The folder icon file needs its carriage return.
        {"Icon\r", true},
        {"Icon", false},
        // Hidden names and ".download" folders, at any depth.
        {".DS_Store", true},
        {".tmp", true},
        {".hidden/readme.txt", true},
        {"a/.cache/b", true},
        {"Movie.download/part1.mp4", true},
        {"Site.download/report.pdf", true},
        {"clip.DOWNLOAD", true},
        // No extension when the last dot ends the name: no fallback to an earlier dot.
        {"file.", false},
        {"x.tmp.", false},
        {"report.pdf", false},
        {"Archive.TAR.GZ", false},
        {"deep/nested/folder/photo.jpg", false},
        {"part", false},
        {"download/report.pdf", false},
    };
    for (const LeafCase &c : cases) {
        const QString path = kRoot + u'/' + QString::fromUtf8(c.relative);
        // The row's text is the failure message, because every row fails on the same source line.
        EXPECT_EQ(DiscoveryExclusion::excludes(path, kRoot, false), c.excluded) << c.relative;
        // A trailing "/" on the root changes nothing.
        EXPECT_EQ(DiscoveryExclusion::excludes(path, kRoot + u'/', false), c.excluded) << c.relative;
    }
}

TEST(DiscoveryExclusionTest, LengthRulesCountCharactersNotCodeUnits)
{
    // "#" with a combining accent and "#" are two characters, too short for the "#…#" rule.
    EXPECT_FALSE(DiscoveryExclusion::excludesAsLeaf(QString::fromUtf8("#\xCC\x81#")));
    // The accented letter here is one precomposed code point, so the name has three characters and
    // something stands between the two marks.
    EXPECT_TRUE(DiscoveryExclusion::excludesAsLeaf(QString::fromUtf8("#\xC3\xA9#")));
    // The emoji takes two UTF-16 units but is one character. With "~" that makes two characters,
    // enough for the backup rule, which a lone "~" does not meet.
    EXPECT_TRUE(DiscoveryExclusion::excludesAsLeaf(QString::fromUtf8("\xF0\x9F\x98\x80~")));
}

// The paths outside the root end in ".tmp" and pass the hidden flag as true. Either would exclude
// them below the root, so a false answer can only come from their position.
TEST(DiscoveryExclusionTest, PathsOutsideOrAtTheRootAreNeverExcluded)
{
    // The root is matched as a whole component: Projects2 is a sibling, not a child.
    EXPECT_FALSE(DiscoveryExclusion::excludes(QStringLiteral("/Users/a/Projects2/x.tmp"), kRoot, true));
    EXPECT_FALSE(DiscoveryExclusion::excludes(QStringLiteral("/Users/a/.x/y.tmp"), kRoot, true));
    // Both spellings of the root meet both spellings of the path, so a trailing slash on either
    // side must not make the root look like its own child.
    for (const QString &root : {kRoot, kRoot + u'/'}) {
        EXPECT_FALSE(DiscoveryExclusion::excludes(kRoot, root, true));
        EXPECT_FALSE(DiscoveryExclusion::excludes(kRoot + u'/', root, true));
        EXPECT_FALSE(DiscoveryExclusion::excludesDirectory(kRoot, root));
        EXPECT_FALSE(DiscoveryExclusion::excludesDirectory(kRoot + u'/', root));
    }
    // Below a hidden root, only the components below it count.
    EXPECT_FALSE(DiscoveryExclusion::excludes(QStringLiteral("/h/.config/app/a.txt"), QStringLiteral("/h/.config/app"),
                                              false));
}

TEST(DiscoveryExclusionTest, HiddenLeafIsExcludedBelowTheRoot)
{
    // "photo.jpg" breaks no name rule, so the flag alone decides here.
    EXPECT_TRUE(DiscoveryExclusion::excludes(kRoot + QStringLiteral("/photo.jpg"), kRoot, true));
}

TEST(DiscoveryExclusionTest, DoubledSlashesMakeNoEmptyComponents)
{
    QStringList asked;
    const auto predicate = [&](const QString &folder) {
        asked.append(folder);
        return false;
    };
    EXPECT_FALSE(DiscoveryExclusion::excludes(kRoot + QStringLiteral("//a//b/c.txt"), kRoot, false, predicate));
    // The folders reach the predicate with single slashes: "//a//b/c.txt" yields "/a" and "/a/b"
    // under the root. A predicate that compares or caches paths can rely on that one spelling.
    EXPECT_EQ(asked, (QStringList{kRoot + QStringLiteral("/a"), kRoot + QStringLiteral("/a/b")}));
}

TEST(DiscoveryExclusionTest, FolderPredicateAskedOutermostFirstAndStopsAtFirstHidden)
{
    const QString file = kRoot + QStringLiteral("/a/b/c.txt");
    struct Case
    {
        // The one path the predicate calls hidden. The row naming the file itself shows that the
        // predicate has no say over the leaf.
        QString hidden;
        bool excluded;
        QStringList expectedAsked;
    };
    const Case cases[] = {
        {kRoot + QStringLiteral("/a"), true, {kRoot + QStringLiteral("/a")}},
        {kRoot + QStringLiteral("/a/b"), true, {kRoot + QStringLiteral("/a"), kRoot + QStringLiteral("/a/b")}},
        // The leaf itself is never asked about.
        {file, false, {kRoot + QStringLiteral("/a"), kRoot + QStringLiteral("/a/b")}},
    };
    for (const Case &c : cases) {
        QStringList asked;
        const auto predicate = [&](const QString &folder) {
            asked.append(folder);
            return folder == c.hidden;
        };
        EXPECT_EQ(DiscoveryExclusion::excludes(file, kRoot + u'/', false, predicate), c.excluded)
            << c.hidden.toStdString();
        // The list is compared whole, so it checks order and early stop together: with "/a"
        // hidden, "/a/b" must not appear.
        EXPECT_EQ(asked, c.expectedAsked) << c.hidden.toStdString();
    }
}

// The predicate would answer true, so the result alone cannot show whether it ran; the call count
// does. Both the name rule and the hidden flag must settle the matter before any folder is asked
// about.
TEST(DiscoveryExclusionTest, FolderPredicateIsNotAskedWhenANameRuleDecides)
{
    int calls = 0;
    const auto predicate = [&](const QString &) {
        ++calls;
        return true;
    };
    EXPECT_TRUE(DiscoveryExclusion::excludes(kRoot + QStringLiteral("/a/b/c.tmp"), kRoot, false, predicate));
    EXPECT_TRUE(DiscoveryExclusion::excludes(kRoot + QStringLiteral("/a/b/c.txt"), kRoot, true, predicate));
    EXPECT_EQ(calls, 0);
}

// Here the root is itself the separator. Adding another one when building folder paths would give
// "//a" rather than "/a".
TEST(DiscoveryExclusionTest, RootSlashGivesAbsoluteFolderPaths)
{
    QStringList asked;
    const auto predicate = [&](const QString &folder) {
        asked.append(folder);
        return false;
    };
    EXPECT_FALSE(DiscoveryExclusion::excludes(QStringLiteral("/a/b/c.txt"), QStringLiteral("/"), false, predicate));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/a"), QStringLiteral("/a/b")}));
}

// Several names here are refused as leaves in the first table but accepted as folders.
// "a/Site.Download/b" and "a/.cache/b" are refused for a folder above the last component, so the
// whole path below the root counts.
TEST(DiscoveryExclusionTest, FoldersAreRefusedOnlyForDotNamesAndDownloadExtension)
{
    const LeafCase cases[] = {
        {"Site.download", true},
        {"a/Site.Download/b", true},
        {".git", true},
        {"a/.cache/b", true},
        {"cache.TMP", false},
        {"setup.PART", false},
        {"#notes#", false},
        {"backup~", false},
        {"Icon\r", false},
        {"plain/folder", false},
    };
    for (const LeafCase &c : cases) {
        const QString path = kRoot + u'/' + QString::fromUtf8(c.relative);
        EXPECT_EQ(DiscoveryExclusion::excludesDirectory(path, kRoot), c.excluded) << c.relative;
    }
}

} // namespace
} // namespace zelvo
