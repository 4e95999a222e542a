// Rule partitions as organize tasks: the proposal their buckets make, the task they hold while they work, what they
// say, the faults of the space's data on their way, and a partition of real files accepted, undone and redone.

#include "editing_fixture.h"

#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_organize.h"

#include "tests/support/pool_drain.h"
#include "tests/support/temp_dir.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <qcoro/qcorotask.h>

namespace zelvo::test {
namespace {

const QString partitionUnwritable = QStringLiteral("空间数据暂时无法写入，命令已取消，请稍后重试");

class OrganizePartitionTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }
    QString pathCard(const QString &path, const std::optional<QString> &groupId = {}, double x = 0, double y = 0)
    {
        return addCard(addRef(path), groupId, x, y);
    }
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    QString groupName(const QString &cardId) const
    {
        const std::optional<QString> group = groupOf(cardId);
        return group ? groupRow(*group)->name : QString();
    }
    /// Serves events until the organize task has ended (a bounded wait: a partition asks no model).
    void settle()
    {
        const QFuture<void> finished = FlowSlot::finishedOf(o().smartOrganizeTask());
        for (int i = 0; i < 5000 && !finished.isFinished(); ++i) {
            drainPoolsServingEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(finished.isFinished());
        drainPoolsServingEvents();
        QCoreApplication::processEvents();
    }
    void partition(PartitionDimension dimension, const PartitionRequest &request)
    {
        c().runPartition(dimension, request);
        settle();
    }
};

TEST_F(OrganizePartitionTest, BucketsBecomeOneProposedGroupEachInBucketOrder)
{
    const OrganizeProposal proposal = Organize::proposalFromPartition(
        {{"PDF", {"r1", "r3"}}, {"TXT", {"r2"}}}, {"r4"});
    ASSERT_EQ(proposal.groups.size(), 2);
    EXPECT_EQ(proposal.groups[0], (OrganizeProposal::Group{"partition-PDF", "PDF", {"r1", "r3"}, {}, {}}));
    EXPECT_EQ(proposal.groups[1], (OrganizeProposal::Group{"partition-TXT", "TXT", {"r2"}, {}, {}}));
    EXPECT_EQ(proposal.unsorted, QStringList{"r4"});
    EXPECT_FALSE(proposal.isFallback());
    EXPECT_EQ(proposal.fallbackError, std::nullopt);

    const OrganizeProposal empty = Organize::proposalFromPartition({}, {"r1"});
    EXPECT_TRUE(empty.groups.isEmpty());
    EXPECT_EQ(empty.unsorted, QStringList{"r1"});
}

// Each dimension names its step and its hint; the hint gives the groups the files that move make.
TEST_F(OrganizePartitionTest, EachDimensionLabelsTheStepAndTheHint)
{
    const struct
    {
        PartitionDimension dimension;
        bool chosen;
        QString label;
        QString hint;
    } cases[] = {
        {PartitionDimension::Ext, false, "按扩展名整理（2 组）", "已整理（按扩展名，2 组）——Ctrl+Z 撤销"},
        {PartitionDimension::Type, false, "按类型整理（2 组）", "已整理（按类型，2 组）——Ctrl+Z 撤销"},
        {PartitionDimension::Mtime, false, "按修改日期整理（1 组）", "已整理（按修改日期，1 组）——Ctrl+Z 撤销"},
        {PartitionDimension::Ext, true, "按扩展名分组（2 组）", "已分组（按扩展名，2 组）——Ctrl+Z 撤销"},
    };
    const QString a = pathCard("/f/a.pdf", {}, 0, 0), b = pathCard("/f/b.png", {}, 300, 0);
    const QString c2 = pathCard("/f/c.png", {}, 600, 0);
    const Rows before = settledRows();
    for (const auto &item : cases) {
        SCOPED_TRACE(item.label.toStdString());
        partition(item.dimension, item.chosen ? PartitionRequest::cards({a, b, c2}) : PartitionRequest::wholeSpace());
        EXPECT_EQ(labels(), QStringList{item.label});
        EXPECT_EQ(c().canvasUndoHint(), item.hint);
        ASSERT_TRUE(groupOf(b));
        EXPECT_EQ(groupOf(b), groupOf(c2));
        EXPECT_EQ(o().smartOrganizeRunning(), false) << "the finished task leaves the field";
        ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(OrganizePartitionTest, NothingToSortChangesNothingAndSaysNothing)
{
    const QString a = pathCard("/f/a.txt");
    const Rows before = settledRows();
    const struct
    {
        const char *name;
        PartitionRequest request;
    } cases[] = {
        {"no chosen card", PartitionRequest::cards({})},
        {"chosen cards no longer on the canvas", PartitionRequest::cards({"NO-SUCH-CARD"})},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        partition(PartitionDimension::Ext, item.request);
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(labels().isEmpty());
        EXPECT_EQ(c().canvasUndoHint(), std::nullopt);
        EXPECT_EQ(c().lastCommandMessage(), std::nullopt);
    }
    Q_UNUSED(a);
}

// The partition holds the organize task while its buckets are made: a second one, or an organize run, waits for it;
// a cancel of organizing drops the buckets when they come.
TEST_F(OrganizePartitionTest, APartitionHoldsTheOrganizeTaskUntilItLandsAndACancelDropsIt)
{
    const QString a = pathCard("/f/a.txt", {}, 0, 0), b = pathCard("/f/b.pdf", {}, 300, 0);
    const Rows before = settledRows();
    const qint64 generation = o().organizeGeneration();

    o().runPartition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    EXPECT_TRUE(o().smartOrganizeRunning());
    EXPECT_EQ(o().organizeGeneration(), generation + 1);
    o().runPartition(PartitionDimension::Type, PartitionRequest::wholeSpace());
    EXPECT_EQ(o().organizeGeneration(), generation + 1) << "refused while the first one works";
    EXPECT_EQ(o().startSmartOrganize({}, std::nullopt, std::nullopt, std::nullopt), "整理正在进行中");
    EXPECT_FALSE(c().canBeginSmartOrganize()) << "the model's tools wait too";
    o().pauseOrganize();
    EXPECT_FALSE(o().organizePaused()) << "a partition has no progress to pause at";
    settle();
    EXPECT_EQ(labels(), QStringList{"按扩展名整理（2 组）"});
    EXPECT_FALSE(o().smartOrganizeRunning());

    ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
    const qint64 cursor = c().history().canvasTimelineCursor();
    o().runPartition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    o().cancelOrganize();
    settle();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(c().history().canvasTimelineCursor(), cursor);
    EXPECT_FALSE(o().smartOrganizeRunning());
    Q_UNUSED(a);
    Q_UNUSED(b);
}

TEST_F(OrganizePartitionTest, FaultsOfTheSpacesDataAreSaidAndAStepStoppedHalfWayCanBeUndone)
{
    const QString a = pathCard("/f/a.txt", {}, 0, 0), b = pathCard("/f/b.pdf", {}, 300, 0);
    const Rows before = settledRows();

    // The card rows cannot be read: nothing changes, and the user hears that the data could not be written.
    // The table goes before the write that says the rows changed: no read of the rows in between can find them.
    execute("ALTER TABLE cards RENAME TO cards_away");
    execute("UPDATE cards_away SET x = x WHERE id = ?", {a});
    partition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    execute("ALTER TABLE cards_away RENAME TO cards");
    EXPECT_EQ(c().canvasUndoHint(), partitionUnwritable);
    EXPECT_EQ(c().lastCommandMessage(), partitionUnwritable);
    EXPECT_TRUE(labels().isEmpty());
    EXPECT_EQ(rows(), before);

    // A store error while the groups are made: what was written is one step, and the hint says it can be undone.
    failWritesWhere("groups", "INSERT", "NEW.name = 'TXT'");
    partition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    stopFailingWrites();
    EXPECT_EQ(groupName(b), "PDF");
    EXPECT_EQ(groupOf(a), std::nullopt);
    EXPECT_EQ(labels(), QStringList{"按扩展名整理（2 组）"});
    EXPECT_EQ(c().canvasUndoHint(), "整理中途失败，可 Ctrl+Z 撤销");
    ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
    EXPECT_EQ(rows(), before);

    // The language the buckets are named in cannot be read: nothing changes, and the user hears the same.
    const qint64 cursor = c().history().canvasTimelineCursor();
    execute("UPDATE app_meta SET value = 'xx' WHERE key = 'language_anchor'");
    partition(PartitionDimension::Type, PartitionRequest::wholeSpace());
    EXPECT_EQ(c().canvasUndoHint(), partitionUnwritable);
    EXPECT_EQ(c().history().canvasTimelineCursor(), cursor);
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizePartitionTest, ASubdivisionByRuleNamesTheFilesItLeftInTheGroupAndAFailureHalfWay)
{
    const QString docs = namedGroup("Docs", {}, QRectF(0, 0, 900, 500));
    const QString a = pathCard("/f/a.txt", docs, 10, 50), b = pathCard("/f/b.pdf", docs, 200, 50);
    const QString twice = addRef("/f/twice.png");
    const QString t1 = addCard(twice, docs, 400, 50), t2 = addCard(twice, docs, 600, 50);
    const Rows before = settledRows();

    c().runSubdividePartition(docs, PartitionDimension::Ext);
    settle();
    EXPECT_EQ(groupName(a), "TXT");
    EXPECT_EQ(groupName(b), "PDF");
    EXPECT_EQ(groupOf(t1), docs);
    EXPECT_EQ(groupOf(t2), docs);
    EXPECT_EQ(c().canvasUndoHint(), "已拆分『Docs』（2 子组）——Ctrl+Z 撤销");
    EXPECT_EQ(c().canvasUndoHintDetail(), "1 个文件有多张卡片，未参与本轮，仍留在父组");
    ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
    EXPECT_EQ(rows(), before);

    failWritesWhere("groups", "INSERT", "NEW.name = 'TXT'");
    c().runSubdividePartition(docs, PartitionDimension::Ext);
    settle();
    stopFailingWrites();
    EXPECT_EQ(c().canvasUndoHint(), "拆分中途失败，可 Ctrl+Z 恢复到拆分前");
    EXPECT_EQ(labels(), QStringList{"拆分『Docs』（失败）"}) << "the step stays to be undone";
    undoLast();
    EXPECT_EQ(rows(), before);
}

// Real files below a temporary folder, sorted by extension: the groups land as one step, undo and redo bring the
// canvas back and forth, and the folder tree stays byte for byte as it was.
TEST_F(OrganizePartitionTest, RealFilesPartitionedByExtensionLandAndUndoAndRedoAsOneStep)
{
    TempDir work;
    QString a, b, n, bare;
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 600, 400));
    fileCard(work, "photos/a.txt", old, nullptr, &a);
    fileCard(work, "photos/b.TXT", {}, nullptr, &b);
    fileCard(work, "notes/n.md", old, nullptr, &n);
    fileCard(work, "notes/README", {}, nullptr, &bare);
    const auto tree = [&work] {
        QMap<QString, QByteArray> result;
        QDirIterator it(work.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            result.insert(path, file.open(QIODevice::ReadOnly)
                                    ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                    : QByteArray("dir"));
        }
        return result;
    };
    const auto folder = tree();
    const Rows before = settledRows();

    partition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    EXPECT_EQ(groupName(a), "TXT");
    EXPECT_EQ(groupOf(a), groupOf(b));
    EXPECT_EQ(groupName(n), "MD");
    EXPECT_EQ(groupOf(bare), std::nullopt);
    EXPECT_FALSE(groupRow(old)) << "the emptied group goes";
    EXPECT_EQ(labels(), QStringList{"按扩展名整理（2 组）"});
    EXPECT_EQ(c().canvasUndoHint(), "已整理（按扩展名，2 组）——Ctrl+Z 撤销，解散 1 个既有组");
    const Rows applied = rows();

    ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
    EXPECT_EQ(rows(), before);
    ASSERT_TRUE(QCoro::waitFor(c().history().redoCanvasMutation()));
    EXPECT_EQ(rows().cards, applied.cards);
    EXPECT_EQ(groupName(a), "TXT");
    EXPECT_EQ(tree(), folder);
}

} // namespace
} // namespace zelvo::test
