/*
 * Runs PlanBuilder and FSProbe::live() against real files in temporary folders, covering what a
 * scripted disk cannot: letter case, dangling links, permissions and folders reached through
 * links. Each test lays out its files first, takes a live probe, then checks either the probe's
 * own answers or the draft that a builder makes from them. The drafts are only inspected, never
 * carried out, so the files stay where the test put them. Where items are indexed, an ASSERT on
 * their count comes first to stop the test before a read past the end.
 */
#include "tests/kit/planner/fake_disk.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include "kit/database/file_stat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::card;
using test::group;
using test::ref;
using Kind = PlanBuilder::Issue::Kind;

TEST(PlanBuilderLiveProbe, aCaseOnlyRenameBesideAnotherFileOfThatNameCollides)
{
    // This disk tells letter case apart: "A.txt" is another file, which the rename must not land on.
    test::TempDir temp;
    // Two separate files on a file system that tells case apart. On one that does not, the second
    // write would land on the first file and the expectations below would fail.
    const QString lower = temp.writeFile("a.txt", "a");
    const QString upper = temp.writeFile("A.txt", "b");
    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();
    EXPECT_TRUE(probe.sameFile(lower, lower));
    EXPECT_FALSE(probe.sameFile(lower, upper));
    EXPECT_FALSE(probe.sameFile(lower, temp.filePath("missing")));

    // The wanted name exists and sameFile says it is not the file being renamed, so the planner
    // takes the next free name, with the number placed before the extension: "A 2.txt".
    const PlanBuilder::Draft taken = PlanBuilder::buildRename({ref("R", lower)}, {{"R", "A.txt"}}, probe);
    ASSERT_EQ(taken.items.size(), 1u);
    EXPECT_EQ(taken.items[0].toPath, temp.filePath("A 2.txt"));
    EXPECT_TRUE(taken.items[0].has(Kind::RenamedToAvoidCollision));

    // The same probe is used again after the removal, so the second draft also shows that it asks
    // the disk afresh rather than keeping the earlier answer.
    ASSERT_TRUE(QFile::remove(upper));
    const PlanBuilder::Draft free = PlanBuilder::buildRename({ref("R", lower)}, {{"R", "A.txt"}}, probe);
    ASSERT_EQ(free.items.size(), 1u);
    EXPECT_EQ(free.items[0].toPath, upper);
    EXPECT_TRUE(free.items[0].issues.empty());
}

TEST(PlanBuilderLiveProbe, answersFromTheRealDisk)
{
    test::TemporaryHome home;
    test::TempDir temp;
    const QString file = temp.writeFile("src/a.txt", "a");
    const QString folder = temp.makeDir("dst");
    // The link's target is never created, which separates "the name is taken" from "the target
    // exists" in the checks below.
    const QString dangling = temp.filePath("dangling");
    ASSERT_TRUE(QFile::link(temp.filePath("nowhere"), dangling));
    const QString linkToFolder = temp.filePath("folder-link");
    ASSERT_TRUE(QFile::link(folder, linkToFolder));
    // The Trash is laid out under the temporary home's data folder, so isInTrash is tested without
    // touching the real one.
    const QString trashed = home.dataHome() + "/Trash/files/t.txt";
    ASSERT_TRUE(QDir().mkpath(home.dataHome() + "/Trash/files"));
    ASSERT_TRUE(QFile(trashed).open(QIODevice::WriteOnly));

    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();

    EXPECT_TRUE(probe.fileExists(file));
    EXPECT_TRUE(probe.fileExists(folder));
    EXPECT_TRUE(probe.fileExists(dangling)); // the name is occupied even though the link leads nowhere
    EXPECT_FALSE(probe.fileExists(temp.filePath("missing")));
    // Passed to the system as a C string, this path would end at the null character and name the
    // existing file. The probe has to answer no instead.
    EXPECT_FALSE(probe.fileExists(file + QChar(0) + "x"));

    EXPECT_TRUE(probe.isWritableDirectory(folder));
    // Unlike fileExists, this question follows the link and judges the folder behind it, which is
    // why the dangling link below is refused.
    EXPECT_TRUE(probe.isWritableDirectory(linkToFolder));
    EXPECT_FALSE(probe.isWritableDirectory(file));
    EXPECT_FALSE(probe.isWritableDirectory(dangling));
    EXPECT_FALSE(probe.isWritableDirectory(temp.filePath("missing")));
    // Root may write regardless of permission bits, so the check would fail there without saying
    // anything about the probe.
    if (::geteuid() != 0) {
        const QString locked = temp.makeDir("locked");
        // 0500 leaves reading and searching but takes away writing. The mode is put back to 0700
        // right after the check.
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_FALSE(probe.isWritableDirectory(locked));
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }

    // A missing path has to give no value rather than some default number, which could be mistaken
    // for a real device.
    EXPECT_EQ(probe.deviceID(folder), FileStat::at(folder).deviceID);
    EXPECT_EQ(probe.deviceID(temp.filePath("missing")), std::nullopt);

    EXPECT_TRUE(probe.isInTrash(trashed));
    EXPECT_FALSE(probe.isInTrash(file));

    EXPECT_EQ(probe.dataDirectory, home.dataHome() + "/ai.zelvo.app");
    EXPECT_FALSE(QFileInfo::exists(probe.dataDirectory)); // planning creates nothing
}

TEST(PlanBuilderLiveProbe, plansAgainstTheRealDisk)
{
    test::TemporaryHome home;
    test::TempDir temp;
    temp.writeFile("src/a.txt", "a");
    temp.writeFile("dst/a.txt", "taken");
    const std::vector<FileRefRecord> refs = {ref("R", temp.filePath("src/a.txt"))};
    const std::vector<CardRecord> cards = {card("C", "R", "G")};
    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();

    // Both "new" and "deeper" are missing, yet the whole list is compared: one WillCreateDirectory
    // issue covers the chain, and nothing else is reported.
    const PlanBuilder::Draft intoNew
        = PlanBuilder::build({group("G", temp.filePath("new/deeper"))}, cards, refs, probe, {}, {}, {});
    ASSERT_EQ(intoNew.items.size(), 1u);
    EXPECT_EQ(intoNew.items[0].issues,
              std::vector<PlanBuilder::Issue>{PlanBuilder::Issue::of(Kind::WillCreateDirectory)});

    // "dst/a.txt" is already taken by another file, so the plan goes to "a 2.txt" and leaves that
    // file alone.
    const PlanBuilder::Draft intoTaken
        = PlanBuilder::build({group("G", temp.filePath("dst"))}, cards, refs, probe, {}, {}, {});
    ASSERT_EQ(intoTaken.items.size(), 1u);
    EXPECT_EQ(intoTaken.items[0].toPath, temp.filePath("dst/a 2.txt"));

    // A model's folder in the data folder is refused even where no hidden folder leads to it.
    GroupRecord model = group("G", {});
    // Marks the destination as a model's suggestion; the groups above carry the factory's
    // Source::User.
    model.destSource = Source::Ai;
    {
        test::ScopedEnv env;
        const QString visibleData = temp.makeDir("visible-data");
        // Set before the next live() call, because dataDirectory is a plain value filled in when
        // the probe is made. The probe taken earlier still names the old data folder, hence the
        // separate visibleProbe.
        env.set("XDG_DATA_HOME", QFile::encodeName(visibleData));
        const PlanBuilder::FSProbe visibleProbe = PlanBuilder::FSProbe::live();
        model.suggestedDest = visibleData + "/ai.zelvo.app/exports";
        const PlanBuilder::Draft refused = PlanBuilder::build({model}, cards, refs, visibleProbe, {}, {}, {});
        ASSERT_EQ(refused.items.size(), 1u);
        // Both this folder and "elsewhere" below are absent from the disk, so the different
        // outcome comes from lying inside the app's data folder, not from being missing.
        EXPECT_TRUE(refused.items[0].has(Kind::TargetDirectoryMissing));

        // A sibling of the app's folder under the same data home is accepted, so the refusal does
        // not spread to the whole of XDG_DATA_HOME.
        model.suggestedDest = visibleData + "/elsewhere";
        const PlanBuilder::Draft accepted = PlanBuilder::build({model}, cards, refs, visibleProbe, {}, {}, {});
        ASSERT_EQ(accepted.items.size(), 1u);
        EXPECT_FALSE(accepted.items[0].blocked());
    }
}

// A destination given through a symbolic link (to the folder itself or to one of its ancestors) names the folder the
// file already lies in: nothing is planned, where a textual comparison would rename the file to "a 2.txt" in place.
TEST(PlanBuilderLiveProbe, fileAlreadyInADestinationReachedThroughALinkIsLeftAlone)
{
    test::TemporaryHome home;
    test::TempDir temp;
    const QString file = temp.writeFile("real/dest/a.txt", "a");
    temp.writeFile("real/other/b.txt", "b");
    ASSERT_TRUE(QFile::link(temp.filePath("real"), temp.filePath("to-real")));
    ASSERT_TRUE(QFile::link(temp.filePath("real/dest"), temp.filePath("to-dest")));
    // "B" lies in a different real folder, so it serves as the file that does have to move once
    // "R" has been shown to stay.
    const std::vector<FileRefRecord> refs = {ref("R", file), ref("B", temp.filePath("real/other/b.txt"))};
    const std::vector<CardRecord> cards = {card("C", "R", "G")};
    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();

    // Three spellings of "real/dest": a link to the folder itself, a link to its parent, and a
    // path with ".." and a trailing slash that has to be normalized as well.
    for (const QString destination : {temp.filePath("to-dest"), temp.filePath("to-real/dest"),
                                      temp.filePath("to-real/../to-real/dest/")}) {
        SCOPED_TRACE(destination.toStdString());
        const PlanBuilder::Draft grouped = PlanBuilder::build({group("G", destination)}, cards, refs, probe, {}, {}, {});
        // build() drops the card without a trace: it is neither planned nor listed as skipped.
        // buildMoveToDirectories below leaves it unplanned too, but reports it in
        // alreadyAtDestinationItems.
        EXPECT_TRUE(grouped.items.empty());
        EXPECT_TRUE(grouped.skippedItems.empty());

        const PlanBuilder::Draft moved = PlanBuilder::buildMoveToDirectories(cards, refs, probe, {{"C", destination}},
                                                                             {}, true);
        EXPECT_TRUE(moved.items.empty());
        ASSERT_EQ(moved.alreadyAtDestinationItems.size(), 1u);
        EXPECT_EQ(moved.alreadyAtDestinationItems[0].fromPath, file);
    }

    // Another file through the same link is planned into it, and a new folder below the link still counts as new.
    const std::vector<CardRecord> other = {card("D", "B", "G")};
    const PlanBuilder::Draft intoLink
        = PlanBuilder::build({group("G", temp.filePath("to-dest"))}, other, refs, probe, {}, {}, {});
    ASSERT_EQ(intoLink.items.size(), 1u);
    // The link is resolved for the comparison alone; the planned path keeps the spelling the
    // destination was given in.
    EXPECT_EQ(intoLink.items[0].toPath, temp.filePath("to-dest/b.txt"));
    EXPECT_TRUE(intoLink.items[0].issues.empty());
    // "to-dest/new" resolves to "real/dest/new", which is not the file's folder "real/dest", so
    // "a.txt" is planned although its destination lies right below it.
    const PlanBuilder::Draft belowLink
        = PlanBuilder::build({group("G", temp.filePath("to-dest/new"))}, cards, refs, probe, {}, {}, {});
    ASSERT_EQ(belowLink.items.size(), 1u);
    EXPECT_EQ(belowLink.items[0].toPath, temp.filePath("to-dest/new/a.txt"));
}

// Files of two folders, in turns, sent to one of them reached through a link: those already in it stay, each of
// the others is planned, however the answers for one folder are kept between files.
TEST(PlanBuilderLiveProbe, filesOfTwoFoldersInTurnsAreEachJudgedByTheirOwnFolder)
{
    test::TemporaryHome home;
    test::TempDir temp;
    ASSERT_TRUE(QFile::link(temp.makeDir("real/dest"), temp.filePath("to-dest")));
    temp.makeDir("other");
    std::vector<FileRefRecord> refs;
    std::vector<CardRecord> cards;
    // Keyed by card id, not by file-reference id. The cards have no group, so this map alone gives
    // their destination.
    QHash<QString, QString> directories;
    for (int i = 0; i < 6; ++i) {
        // Even numbers lie in the destination, odd ones elsewhere. Since the folder changes at
        // each step, an answer wrongly carried over from the previous file would put a file in the
        // wrong list.
        const QString folder = i % 2 == 0 ? "real/dest" : "other";
        const QString id = QString::number(i);
        refs.push_back(ref("R" + id, temp.writeFile(folder + "/f" + id + ".txt", "x")));
        cards.push_back(card("C" + id, "R" + id));
        directories.insert("C" + id, temp.filePath("to-dest"));
    }
    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();

    const PlanBuilder::Draft moved = PlanBuilder::buildMoveToDirectories(cards, refs, probe, directories, {}, true);
    ASSERT_EQ(moved.alreadyAtDestinationItems.size(), 3u);
    ASSERT_EQ(moved.items.size(), 3u);
    // Both lists keep the order of the cards: R0, R2 and R4 stay, while R1, R3 and R5 are planned
    // as "to-dest/f1.txt", "f3.txt" and "f5.txt".
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moved.alreadyAtDestinationItems[size_t(i)].fileRefId, QStringLiteral("R%1").arg(2 * i));
        EXPECT_EQ(moved.items[size_t(i)].fileRefId, QStringLiteral("R%1").arg(2 * i + 1));
        EXPECT_EQ(moved.items[size_t(i)].toPath, temp.filePath(QStringLiteral("to-dest/f%1.txt").arg(2 * i + 1)));
    }
    // The same through the one-folder builder, which reports nothing for the files already there.
    const PlanBuilder::Draft intoOne
        = PlanBuilder::buildMoveToDirectory(cards, refs, probe, temp.filePath("to-dest"), {});
    // R0 comes first among the cards but already lies in the folder, so the first planned item is
    // R1.
    ASSERT_EQ(intoOne.items.size(), 3u);
    EXPECT_EQ(intoOne.items[0].fileRefId, QStringLiteral("R1"));
}

} // namespace
} // namespace zelvo
