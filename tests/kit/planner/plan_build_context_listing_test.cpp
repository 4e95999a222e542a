/*
 * Checks how a plan finds taken names in a destination folder without asking the disk about each
 * one. A fake disk replaces two callbacks of the probe for "/dst" and counts their use, and
 * buildMoveToDirectory then plans many files into that folder. The first names are asked singly,
 * after which one listing is tried and settles the plain names that follow. The counters show
 * which way was taken, while the planned paths show that the answer stayed right. The last test
 * runs the live probe on a real temporary folder instead.
 */
#include "tests/kit/planner/fake_disk.h"
#include "tests/support/temp_dir.h"

#include "kit/planner/plan_build_context.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = PlanBuilder::Issue::Kind;

/// A destination folder on a disk that ignores letter case: "/dst" holds `entries`; a name is taken when an entry
/// equals it ignoring case. Every name asked one by one is counted.
struct ListedFolderDisk
{
    QStringList entries;
    // Makes listFolder return no value for /dst while single names can still be asked, so the
    // planner has to fall back to fileExists.
    bool listingFails = false;
    test::FakeDisk disk;
    // Mutable because probe() is const and its callbacks count through the captured this pointer.
    mutable int namesAsked = 0;
    mutable int listings = 0;

    PlanBuilder::FSProbe probe() const
    {
        // The callbacks below keep a pointer to this struct, so it must outlive the probe and must
        // not be moved while the probe is in use.
        PlanBuilder::FSProbe probe = disk.probe();
        // Copied before the member is replaced, so that paths outside /dst, such as the sources,
        // still reach the plain fake disk.
        const auto base = probe.fileExists;
        probe.fileExists = [this, base](const QString &path) {
            if (!path.startsWith(QLatin1String("/dst/")))
                return base(path);
            ++namesAsked;
            // Drops the five characters of "/dst/", leaving the part that is compared with the
            // entries.
            const QString name = path.mid(5);
            return std::any_of(entries.begin(), entries.end(),
                               [&](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
        };
        probe.listFolder = [this](const QString &folder) -> std::optional<QStringList> {
            ++listings;
            if (folder != QLatin1String("/dst") || listingFails)
                return std::nullopt;
            return entries;
        };
        return probe;
    }
};

struct MoveInput
{
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
};

MoveInput listingMoveInput(int count)
{
    MoveInput input;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        // Padding to three digits turns 7 into file-007.txt, which is the form that the entries
        // and the expected paths use.
        input.refs.push_back(test::ref("r" + id, QStringLiteral("/src/file-%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
        input.cards.push_back(test::card("c" + id, "r" + id));
    }
    return input;
}

TEST(PlanBuildContextListing, AFolderAskedAboutManyNamesIsListedOnceAndFindsEveryTakenName)
{
    struct Case
    {
        const char *name;
        bool listingFails;
        int expectedNamesAsked;
        int expectedListings;
    };
    // Large enough that 150 and 180 come after the limit for single questions; a smaller count
    // could leave the listing untested.
    const int count = 200;
    // Taken: one by exact name, one only ignoring case, both past the names asked before listing; and one among them.
    const QStringList entries{QStringLiteral("file-150.txt"), QStringLiteral("FILE-180.TXT"),
                              QStringLiteral("file-003.txt"), QStringLiteral("unrelated.bin")};
    const int listed = PlanBuildContext::namesAskedBeforeListing;
    // Listed, only the names the listing holds are asked past the first ones (free names are searched the same way);
    // unlisted, every name and the free name of each taken one.
    for (const Case &c : {Case{"listed", false, listed + 2, 1}, Case{"listing fails", true, count + 3, 1}}) {
        SCOPED_TRACE(c.name);
        ListedFolderDisk disk;
        disk.disk.dir(QStringLiteral("/src")).dir(QStringLiteral("/dst"));
        disk.entries = entries;
        disk.listingFails = c.listingFails;
        const MoveInput input = listingMoveInput(count);
        const PlanBuilder::FSProbe probe = disk.probe();
        const PlanBuilder::Draft draft
            = PlanBuilder::buildMoveToDirectory(input.cards, input.refs, probe, QStringLiteral("/dst"), {});

        ASSERT_EQ(draft.items.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            const PlanBuilder::DraftItem &item = draft.items[size_t(i)];
            const QString wanted = QStringLiteral("/dst/file-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            // The number starts at 2 and goes before the extension: file-150.txt becomes file-150
            // 2.txt. For 180 the issue holds the wanted lower-case path, not the spelling of the
            // entry that took it.
            if (i == 3 || i == 150 || i == 180) {
                EXPECT_EQ(item.toPath, QStringLiteral("/dst/file-%1 2.txt").arg(i, 3, 10, QLatin1Char('0'))) << i;
                EXPECT_EQ(item.issues, std::vector{PlanBuilder::Issue::renamedToAvoidCollision(wanted)}) << i;
            } else {
                EXPECT_EQ(item.toPath, wanted) << i;
                EXPECT_TRUE(item.issues.empty()) << i;
            }
        }
        // With a failed listing this is 200 wanted names plus 3 free ones, 203. With a listing,
        // file-003 falls within the first names, so only 150 and 180 add to the limit.
        EXPECT_EQ(disk.namesAsked, c.expectedNamesAsked);
        // One in the failing case too: a listing that gave nothing is not tried again for the
        // names that follow.
        EXPECT_EQ(disk.listings, c.expectedListings);
    }
}

TEST(PlanBuildContextListing, NamesAListingCannotSettleAreAskedOfTheDisk)
{
    struct Case
    {
        const char *name;
        QStringList entries;
        QStringList extraNames;
        int expectedExtraAsked;
        int expectedPlainAsked;
    };
    const int plain = 100;
    const QString composed = QStringLiteral("caf") + QChar(0x00E9) + QStringLiteral(".txt");
    // Three of these are ASCII as well: a tilde with a digit, a trailing dot and a trailing space
    // also make a name one that the listing cannot settle.
    const QStringList odd{composed, QStringLiteral("report~1.txt"), QStringLiteral("trailing."),
                          QStringLiteral("trailing ")};
    const QStringList asciiEntries{QStringLiteral("unrelated.bin")};
    // A single entry with U+00DF is enough: the listing is still read once, but all 100 plain
    // names are then asked singly.
    const QStringList otherEntries{QStringLiteral("STRASSE.txt") + QChar(0x00DF)};
    for (const Case &c : {
             // Names other than plain ASCII ones go to the disk, wherever they come in the folder's names.
             Case{"odd names", asciiEntries, odd, int(odd.size()), PlanBuildContext::namesAskedBeforeListing},
             // A folder holding a name of other characters is not judged from its listing.
             Case{"folder of other names", otherEntries, {}, 0, plain},
         }) {
        SCOPED_TRACE(c.name);
        ListedFolderDisk disk;
        disk.disk.dir(QStringLiteral("/src")).dir(QStringLiteral("/dst"));
        disk.entries = c.entries;
        MoveInput input = listingMoveInput(plain);
        // Appended after the 100 plain names, so the folder has been listed by the time they come
        // up and they still have to be asked.
        for (const QString &name : c.extraNames) {
            input.refs.push_back(test::ref("r" + name, QStringLiteral("/src/") + name));
            input.cards.push_back(test::card("c" + name, "r" + name));
        }
        const PlanBuilder::FSProbe probe = disk.probe();

        const PlanBuilder::Draft draft
            = PlanBuilder::buildMoveToDirectory(input.cards, input.refs, probe, QStringLiteral("/dst"), {});

        ASSERT_EQ(draft.items.size(), size_t(plain + c.extraNames.size()));
        EXPECT_EQ(disk.listings, 1);
        EXPECT_EQ(disk.namesAsked, c.expectedPlainAsked + c.expectedExtraAsked);
        for (const PlanBuilder::DraftItem &item : draft.items)
            EXPECT_TRUE(item.issues.empty()) << item.toPath.toStdString();
    }
}

TEST(PlanBuildContextListing, TheLiveProbeListsAFolderWithItsHiddenNamesAndNothingForAMissingOne)
{
    test::TempDir temp;
    temp.writeFile("dst/a.txt", "a");
    temp.writeFile("dst/.hidden", "h");
    temp.makeDir("dst/sub");
    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();
    ASSERT_TRUE(probe.listFolder);

    std::optional<QStringList> names = probe.listFolder(temp.filePath("dst"));
    ASSERT_TRUE(names);
    // Sorted because the test does not depend on the order in which the folder is read.
    names->sort();
    EXPECT_EQ(*names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("sub")}));
    // Having no value differs from an empty list, which would say that the folder exists and holds
    // nothing.
    EXPECT_FALSE(probe.listFolder(temp.filePath("missing")));
    EXPECT_FALSE(probe.listFolder(temp.filePath("dst/a.txt")));
}

} // namespace
} // namespace zelvo
