// What the preflight tells of the relations among the files it is about to move: real files, the space's own
// relation pass over them, and the plan the audit dock reviews.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/related_files/related_files.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

namespace zelvo::test {
namespace {

class AuditRelationNoticesTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"), {});
        CoordinatorFixture::SetUp();
        SessionStore(queue).setBaseDir(sessionId, work.filePath("out"));
    }
    void TearDown() override
    {
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    /// A file of these bytes below the work folder with a reference and a card of the space; answers the card.
    QString file(const QString &name, const QByteArray &bytes, const std::optional<QString> &groupId = {})
    {
        const QString path = work.writeFile("in/" + name, bytes);
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        const QString ref =
            store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
        return addCard(ref, groupId);
    }

    /// Opens the space and lets its relation pass run over the files, as opening it in the window does.
    void openAndScan()
    {
        coordinator = open();
        coordinator->related().scheduleRelationScan();
        settleUntil([&] {
            return coordinator->related().relationScanGeneration() >= 1
                && !coordinator->related().relationScanFlow().task();
        });
    }

    template<typename Predicate>
    void settleUntil(Predicate done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(done());
    }

    void build()
    {
        coordinator->audit().buildPreflight(PlanBuilder::FSProbe::live());
        settleUntil([&] { return !coordinator->audit().preflightLoading(); });
        ASSERT_TRUE(coordinator->audit().preflightDraft());
        ASSERT_TRUE(coordinator->audit().preflightRelationNotices());
    }
    int duplicateGroups() const { return coordinator->audit().preflightRelationNotices()->duplicateGroupsInScope; }

    TempDir dbDir;
    TempDir work;
    std::shared_ptr<SessionCoordinator> coordinator;
};

/// One arrangement of a group plan: how many of the group's four files are copies of one another (0: none, 2: a
/// pair), whether two copies of another file lie loose on the canvas, and the count the review must give.
struct GroupPlanCase
{
    const char *name;
    int copiesInGroup;
    bool looseCopies;
    int expected;
};

class AuditRelationNoticesGroupPlanTest : public AuditRelationNoticesTest,
                                          public ::testing::WithParamInterface<GroupPlanCase>
{
};

// Four files move to their group's folder; loose copies elsewhere on the canvas stay where they are, so the review
// of this move tells only of the duplicates among the files it moves.
TEST_P(AuditRelationNoticesGroupPlanTest, CountsOnlyTheDuplicatesAmongTheFilesItMoves)
{
    const GroupPlanCase &c = GetParam();
    const QString notes = group("Notes");
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes = i < c.copiesInGroup ? QByteArray("the same words in each copy\n")
                                                     : "note " + QByteArray::number(i) + ", words of its own\n";
        file(QStringLiteral("note%1.txt").arg(i), bytes, notes);
    }
    if (c.looseCopies) {
        file("photo.txt", "a loose file and its copy\n");
        file("photo copy.txt", "a loose file and its copy\n");
    }
    openAndScan();
    build();
    EXPECT_EQ(coordinator->audit().preflightDraft()->items.size(), 4u);
    EXPECT_EQ(duplicateGroups(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, AuditRelationNoticesGroupPlanTest,
                         ::testing::Values(GroupPlanCase{"UnrelatedBesideLooseCopies", 0, true, 0},
                                           GroupPlanCase{"UnrelatedAlone", 0, false, 0},
                                           GroupPlanCase{"APairBesideLooseCopies", 2, true, 1},
                                           GroupPlanCase{"APair", 2, false, 1}),
                         [](const ::testing::TestParamInfo<GroupPlanCase> &info) { return info.param.name; });

// The note under the plan counts the files for which a folder is made: all four go to one new folder.
TEST_F(AuditRelationNoticesTest, TheNewFolderNoteCountsTheFilesThatNeedIt)
{
    const QString notes = group("Notes");
    for (int i = 0; i < 4; ++i)
        file(QStringLiteral("note%1.txt").arg(i), QByteArray("note ") + QByteArray::number(i), notes);
    openAndScan();
    build();
    const PlanBuilder::Draft &draft = *coordinator->audit().preflightDraft();
    ASSERT_EQ(draft.items.size(), 4u);
    QSet<QString> folders;
    for (const PlanBuilder::DraftItem &item : draft.items)
        folders.insert(QFileInfo(item.toPath).path());
    EXPECT_EQ(folders.size(), 1);
    EXPECT_EQ(draft.willCreateDirectoryCount(), 4);
}

// A move of chosen cards to a folder counts the duplicates among them, and only those.
TEST_F(AuditRelationNoticesTest, ADirectoryMoveCountsTheDuplicatesAmongTheMovedCards)
{
    const QString first = file("a.txt", "the same words in each copy\n");
    const QString second = file("a copy.txt", "the same words in each copy\n");
    const QString other = file("b.txt", "words of its own\n");
    file("loose.txt", "a loose file and its copy\n");
    file("loose copy.txt", "a loose file and its copy\n");
    openAndScan();

    coordinator->audit().requestMoveToDirectory({other}, work.filePath("out/Elsewhere"),
                                                PlanBuilder::FSProbe::live());
    settleUntil([&] { return !coordinator->audit().preflightLoading(); });
    ASSERT_TRUE(coordinator->audit().preflightRelationNotices());
    EXPECT_EQ(duplicateGroups(), 0);

    coordinator->audit().closeAuditDock();
    coordinator->audit().requestMoveToDirectory({first, second, other}, work.filePath("out/Elsewhere"),
                                                PlanBuilder::FSProbe::live());
    settleUntil([&] { return !coordinator->audit().preflightLoading(); });
    ASSERT_TRUE(coordinator->audit().preflightRelationNotices());
    EXPECT_EQ(duplicateGroups(), 1);
}

} // namespace
} // namespace zelvo::test
