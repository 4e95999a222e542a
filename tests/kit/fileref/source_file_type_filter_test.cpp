/*
 * Checks the decision whether a file path may enter through one of the source folders. The filter
 * is built from an ordered list of sources and a map from source to allowed types; allows then
 * finds the innermost source containing the path, applies the general exclusions and tests the
 * file's type against that source's set. Apart from two tests that need real folders to normalize,
 * the paths are plain strings and nothing has to exist on disk.
 */
#include "kit/fileref/source_file_type_filter.h"

#include "kit/base/path_normalization.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using TypeSet = QSet<FileType>;

TEST(SourceFileTypeFilterTest, NoSourcesRefuseEverything)
{
    const SourceFileTypeFilter filter({}, {});
    // A path that lies in no source is refused whatever its type, and with an empty list that is
    // every path.
    EXPECT_FALSE(filter.allows(QStringLiteral("/Users/a/Photos/x.jpg"), false));
}

TEST(SourceFileTypeFilterTest, InnermostSourceDecidesWithItsOwnTypes)
{
    const QString photos = QStringLiteral("/Users/a/Photos");
    const QString scans = QStringLiteral("/Users/a/Photos/Scans");
    const QString inbox = QStringLiteral("/Users/a/Inbox");
    // The outer folder is listed first: order in the list must not matter, only nesting.
    const SourceFileTypeFilter filter({photos, scans, inbox},
                                      {{photos, TypeSet{FileType::Image}}, {scans, TypeSet{FileType::Doc}}});
    // Scans/page.jpg shows that there is no fallback: Photos would take an image, but Scans is the
    // inner source and takes only documents. The root's own path is refused too, since only items
    // below a source qualify.
    const struct
    {
        const char *path;
        bool allowed;
    } cases[] = {
        {"/Users/a/Photos/Scans/page.pdf", true},
        {"/Users/a/Photos/Scans/page.jpg", false},
        {"/Users/a/Photos/Scans/deeper/page.pdf", true},
        {"/Users/a/Photos/beach.jpg", true},
        {"/Users/a/Photos/notes.txt", false},
        // A sibling whose name merely starts with the root's name is outside.
        {"/Users/a/Photos2/x.jpg", false},
        {"/Users/a/Photos", false},
        // No entry: every type, subject to the exclusions.
        {"/Users/a/Inbox/setup.dmg", true},
        {"/Users/a/Inbox/anything", true},
        {"/Users/a/Inbox/cache.tmp", false},
        {"/Users/a/Inbox/.hidden", false},
        {"/Users/b/x.jpg", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filter.allows(QString::fromUtf8(c.path), false), c.allowed) << c.path;
}

TEST(SourceFileTypeFilterTest, ExclusionsRunBeforeTheTypeTest)
{
    const QString root = QStringLiteral("/data/in");
    const SourceFileTypeFilter filter({root}, {});
    // The same path passes on the next line, so the second argument alone causes this refusal.
    EXPECT_FALSE(filter.allows(root + QStringLiteral("/photo.jpg"), true));
    EXPECT_TRUE(filter.allows(root + QStringLiteral("/photo.jpg"), false));
    int asked = 0;
    EXPECT_FALSE(filter.allows(root + QStringLiteral("/a/photo.jpg"), false, [&](const QString &folder) {
        ++asked;
        return folder == root + QStringLiteral("/a");
    }));
    // A single question, about the folder a, settles it. Had the root been asked about as well,
    // the count would be 2.
    EXPECT_EQ(asked, 1);
}

TEST(SourceFileTypeFilterTest, EqualRootsFirstListedWins)
{
    test::TempDir dir;
    const QString folder = dir.makeDir(QStringLiteral("media"));
    // Two spellings of one folder: the first listed decides with its own set.
    const QString spelled = folder + QStringLiteral("/../media/");
    const SourceFileTypeFilter imagesFirst({folder, spelled},
                                           {{folder, TypeSet{FileType::Image}}, {spelled, TypeSet{FileType::Audio}}});
    EXPECT_TRUE(imagesFirst.allows(folder + QStringLiteral("/a.png"), false));
    EXPECT_FALSE(imagesFirst.allows(folder + QStringLiteral("/a.mp3"), false));
    // The map is the same as before and only the list order is swapped, so the position in the
    // list decides between equal folders.
    const SourceFileTypeFilter audioFirst({spelled, folder},
                                          {{folder, TypeSet{FileType::Image}}, {spelled, TypeSet{FileType::Audio}}});
    EXPECT_FALSE(audioFirst.allows(folder + QStringLiteral("/a.png"), false));
    EXPECT_TRUE(audioFirst.allows(folder + QStringLiteral("/a.mp3"), false));
}

TEST(SourceFileTypeFilterTest, EmptyStoredSetAdmitsNothing)
{
    const QString root = QStringLiteral("/data/in");
    // An empty set is not the same as a missing entry: without an entry the source takes every
    // type, with an empty set none, not even a file without an extension.
    const SourceFileTypeFilter filter({root}, {{root, TypeSet{}}});
    EXPECT_FALSE(filter.allows(root + QStringLiteral("/photo.jpg"), false));
    EXPECT_FALSE(filter.allows(root + QStringLiteral("/readme"), false));
}

TEST(SourceFileTypeFilterTest, TildeSourceMatchesExpandedPathAndKeepsItsKey)
{
    test::TemporaryHome home;
    QDir().mkpath(home.home() + QStringLiteral("/Desktop"));
    const QString desktop = QStringLiteral("~/Desktop");
    const QString expanded = home.home() + QStringLiteral("/Desktop");
    // The set is found under the key as listed, not under the expanded path.
    const SourceFileTypeFilter filter({desktop},
                                      {{desktop, TypeSet{FileType::Image}}, {expanded, TypeSet{FileType::Doc}}});
    // Paths are compared in normalized form, so the expanded folder is normalized before the file
    // name is added. The image passes and the document does not, which shows that the set stored
    // under ~/Desktop was used.
    EXPECT_TRUE(filter.allows(normalizePath(expanded) + QStringLiteral("/a.jpg"), false));
    EXPECT_FALSE(filter.allows(normalizePath(expanded) + QStringLiteral("/a.pdf"), false));
}

} // namespace
} // namespace zelvo
