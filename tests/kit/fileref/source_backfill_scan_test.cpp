/*
 * Runs the scan that collects files already lying in source folders, against real folder trees in
 * a temporary directory. A scan takes the sources, the known and ignored files, the ignored
 * folders, the types allowed per source and an entry cap. Its result pairs the admitted paths with
 * a flag that is true when the cap cut a source short. Most tests go through scanAll, which leaves
 * the known and ignored sets empty; the others call scan directly.
 */
#include "kit/fileref/source_backfill_scan.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zelvo {
namespace {

using Result = SourceBackfillScan::Result;
using Types = QMap<QString, QSet<FileType>>;

// The default cap is far above what these tests create, so the flag stays false unless a test
// passes a small cap.
Result scanAll(const QStringList &sources, int cap = 10000, const Types &types = {})
{
    return SourceBackfillScan::scan(sources, {}, {}, {}, types, cap);
}

TEST(SourceBackfillScanTest, EntryCapCountsEveryItemPerSource)
{
    test::TempDir dir;
    // Items in walk order: a.tmp, b.txt, d, d/x.txt. The skipped a.tmp and the folder d count too.
    const QString big = dir.makeDir(QStringLiteral("big"));
    dir.writeFile(QStringLiteral("big/a.tmp"));
    const QString b = dir.writeFile(QStringLiteral("big/b.txt"));
    // This is the fourth entry. With a cap of 3, a.tmp, b.txt and d use it up and x.txt is lost;
    // with a cap of 4 it is still reached.
    const QString x = dir.writeFile(QStringLiteral("big/d/x.txt"));
    const QString small = dir.makeDir(QStringLiteral("small"));
    // The only entry of its folder, so a cap of 1 is enough here. In "big" the same cap is spent
    // on a.tmp, and that source adds no path at all.
    const QString s = dir.writeFile(QStringLiteral("small/s.txt"));

    // One entry over the cap: the rest of that source is left out, the next source is still walked.
    EXPECT_EQ(scanAll({big, small}, 3), (Result{{b, s}, true}));
    // Exactly as many entries as the cap: walked completely.
    EXPECT_EQ(scanAll({big, small}, 4), (Result{{b, x, s}, false}));
    // The cap is per source: "small" fits in a cap of one entry, "big" does not.
    EXPECT_EQ(scanAll({small, big}, 1), (Result{{s}, true}));
}

TEST(SourceBackfillScanTest, NestedSourcesReportOnceAndInnerTypesDecide)
{
    test::TempDir dir;
    const QString outer = dir.makeDir(QStringLiteral("outer"));
    const QString inner = dir.makeDir(QStringLiteral("outer/inner"));
    const QString photo = dir.writeFile(QStringLiteral("outer/inner/photo.jpg"));
    dir.writeFile(QStringLiteral("outer/inner/notes.txt"));
    const QString top = dir.writeFile(QStringLiteral("outer/notes.txt"));

    // Only the inner folder has a type set. Its notes.txt is refused although the outer source
    // takes every type, and photo.jpg, which lies under both sources, appears once.
    const Result result = scanAll({outer, inner}, 10000, {{inner, {FileType::Image}}});
    // Without a type set the inner notes.txt is admitted as well, so the next result holds both
    // inner files.
    EXPECT_EQ(result, (Result{{photo, top}, false}));
    // Two spellings of one folder: each file once.
    EXPECT_EQ(scanAll({inner, inner + QStringLiteral("/../inner/")}),
              (Result{{inner + QStringLiteral("/notes.txt"), photo}, false}));
}

TEST(SourceBackfillScanTest, KnownIgnoredAndIgnoredFoldersAreLeftOut)
{
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    const QString known = dir.writeFile(QStringLiteral("src/known.txt"));
    const QString ignored = dir.writeFile(QStringLiteral("src/ignored.txt"));
    const QString fresh = dir.writeFile(QStringLiteral("src/new.txt"));
    const QString skippedFolder = dir.makeDir(QStringLiteral("src/skip"));
    // Five files would exceed the cap of 4 by themselves, so entering this folder would turn the
    // flag true.
    for (int i = 0; i < 5; ++i)
        dir.writeFile(QStringLiteral("src/skip/f%1.txt").arg(i));

    // Four entries reach the cap only because the ignored folder's contents are never visited.
    const Result result = SourceBackfillScan::scan({root}, {known}, {ignored}, {skippedFolder}, {}, 4);
    // The four entries are known.txt, ignored.txt, new.txt and the folder skip. Being left out of
    // the result does not exempt an item from the count.
    EXPECT_EQ(result, (Result{{fresh}, false}));
}

TEST(SourceBackfillScanTest, IgnoredRootsAreSkipped)
{
    test::TempDir dir;
    const QString parent = dir.makeDir(QStringLiteral("parent"));
    const QString root = dir.makeDir(QStringLiteral("parent/src"));
    dir.writeFile(QStringLiteral("parent/src/a.txt"));
    // A source that is itself an ignored folder gives an empty result with the flag false. The
    // next check shows that an ignored folder above the source has the same effect.
    EXPECT_EQ(SourceBackfillScan::scan({root}, {}, {}, {root}, {}, 10), Result{});
    EXPECT_EQ(SourceBackfillScan::scan({root}, {}, {}, {parent}, {}, 10), Result{});
}

TEST(SourceBackfillScanTest, MissingAndNonFolderSourcesYieldNothing)
{
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("plain.txt"));
    EXPECT_EQ(scanAll({}), Result{});
    // A plain file listed as a source is not reported as its own content, and a path that does not
    // exist is no error.
    EXPECT_EQ(scanAll({dir.filePath(QStringLiteral("gone")), file}), Result{});
}

TEST(SourceBackfillScanTest, ExclusionsPackagesHiddenItemsAndLinks)
{
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    // None of the files from here to ~$Budget.xlsx may be reported, some because of their own name
    // and some because of the folder they lie in.
    dir.writeFile(QStringLiteral("src/Site.download/report.pdf"));
    dir.writeFile(QStringLiteral("src/.git/config"));
    dir.writeFile(QStringLiteral("src/.hidden.txt"));
    dir.writeFile(QStringLiteral("src/Photos Library.photoslibrary/originals/x.jpg"));
    dir.writeFile(QStringLiteral("src/report.pdf.crdownload"));
    dir.writeFile(QStringLiteral("src/~$Budget.xlsx"));
    // Unlike the .download and .photoslibrary folders above, an .app folder is entered like an
    // ordinary one, so this file is expected in the result.
    const QString app = dir.writeFile(QStringLiteral("src/Tool.app/Contents/info.txt"));
    const QString outside = dir.writeFile(QStringLiteral("outside/o.txt"));
    // Links are neither files nor folders to the scan.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/linkdir")));
    const QString kept = dir.writeFile(QStringLiteral("src/keep.txt"));

    EXPECT_EQ(scanAll({root}), (Result{{app, kept}, false}));
}

TEST(SourceBackfillScanTest, HiddenItemsDoNotCountTowardTheCap)
{
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    // With a cap of 1, counting even one of these would set the flag. An excluded but visible name
    // such as a.tmp does count.
    for (int i = 0; i < 3; ++i)
        dir.writeFile(QStringLiteral("src/.h%1").arg(i));
    const QString a = dir.writeFile(QStringLiteral("src/a.txt"));
    EXPECT_EQ(scanAll({root}, 1), (Result{{a}, false}));
}

TEST(SourceBackfillScanTest, TypeSetLimitsASource)
{
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    dir.writeFile(QStringLiteral("src/notes.txt"));
    // The source's type set also applies in subfolders, and the upper-case extension still makes
    // this an image.
    const QString photo = dir.writeFile(QStringLiteral("src/sub/photo.PNG"));
    EXPECT_EQ(scanAll({root}, 100, {{root, {FileType::Image}}}), (Result{{photo}, false}));
}

TEST(SourceBackfillScanTest, TildeSourceIsExpandedAndLinksResolved)
{
    test::TemporaryHome home;
    const QString real = home.dir().makeDir(QStringLiteral("real"));
    const QString file = home.dir().writeFile(QStringLiteral("real/a.txt"));
    ASSERT_TRUE(QDir().mkpath(home.home()));
    // The source needs two steps: ~ becomes the home folder, then Inbox resolves to the real
    // folder. A link given as a source is followed, while one found inside a source is not.
    ASSERT_TRUE(QFile::link(real, home.home() + QStringLiteral("/Inbox")));
    // Paths come back under the physical folder, so they compare with other normalized paths.
    EXPECT_EQ(scanAll({QStringLiteral("~/Inbox")}), (Result{{file}, false}));
}

TEST(SourceBackfillScanTest, UnreadableFolderIsPassedOver)
{
    // The superuser can list a folder whatever its permission bits say, so x.txt would be found
    // and the expectation would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    const QString locked = dir.makeDir(QStringLiteral("src/locked"));
    dir.writeFile(QStringLiteral("src/locked/x.txt"));
    const QString z = dir.writeFile(QStringLiteral("src/z.txt"));
    // Without read permission the folder cannot be listed. This comes after x.txt is written,
    // because without search permission no file could be created in it. The scan goes on to z.txt
    // and does not report the gap through the flag.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_EQ(scanAll({root}), (Result{{z}, false}));
}

TEST(SourceBackfillScanTest, CancelledScanStopsBeforeTheFirstEntry)
{
    test::TempDir dir;
    const QString root = dir.makeDir(QStringLiteral("src"));
    dir.writeFile(QStringLiteral("src/a.txt"));
    dir.writeFile(QStringLiteral("src/b.txt"));
    std::stop_source stop;
    stop.request_stop();
    // Two files against a cap of 1 would normally give one path and a true flag. The empty result
    // shows that the stop request is seen before anything is collected or counted.
    EXPECT_EQ(SourceBackfillScan::scan({root}, {}, {}, {}, {}, 1, stop.get_token()), Result{});
}

} // namespace
} // namespace zelvo
