// The canvas requests of renaming files, of rule partitions and of the model's tools, on a real space.

#include "editing_fixture.h"

#include "kit/base/preferences.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/fileops/trash_locations.h"
#include "tests/support/pool_drain.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace zelvo::test {
namespace {

// Adds card and group lookups to the editing fixture, and a bounded wait for the organize task.
// The partition tests call settleTask() after each request and before they read rows, because the
// request hands its work to a task that ends later.
class CanvasRequestsTest : public EditingFixture
{
protected:
    // Each call adds a new file reference and one card on it. A test that needs two cards of one
    // file therefore calls addRef() once and addCard() twice, as with twice.png below. Without a
    // groupId the card lies outside every group.
    QString fileCard(const QString &path, const std::optional<QString> &groupId = {}, double x = 0, double y = 0,
                     const QString &status = "ok")
    {
        return addCard(addRef(path, status), groupId, x, y);
    }
    // The card must exist, since the row is dereferenced unchecked. An empty result means that the
    // card is in no group.
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    // A card without a group gives a null string, which equals none of the expected names, so a
    // check on it fails instead of reading a row that is not there. An id that is set must still
    // have its row.
    QString groupName(const std::optional<QString> &groupId) const
    {
        return groupId ? groupRow(*groupId)->name : QString();
    }
    /// Serves events until the organize task a partition started has ended (a bounded wait).
    void settleTask()
    {
        // Without an Organize object there is no task to wait for, so the helper can also follow a
        // request that was refused.
        const Organize *part = existingOrganize(c());
        if (!part)
            return;
        // The future is taken once, so the loop follows the task known at this moment and not one
        // started later.
        const QFuture<void> finished = FlowSlot::finishedOf(part->smartOrganizeTask());
        // Each round drains the pools and then serves events for at most about 5 ms. The bound is
        // on rounds: 5000 of them give up to roughly 25 s of event time, and fewer if the task
        // ends early or the queue runs dry.
        for (int i = 0; i < 5000 && !finished.isFinished(); ++i) {
            drainPoolsServingEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // An ASSERT leaves only this helper, not the test that called it. After a timeout the
        // caller goes on, so its own checks may fail as well.
        ASSERT_TRUE(finished.isFinished());
        // One more drain and event pass delivers what the finished task left queued, before the
        // caller reads rows.
        drainPoolsServingEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(CanvasRequestsTest, AWholeSpacePartitionByExtensionMakesOneGroupPerExtensionAsOneUndoableStep)
{
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 400, 400));
    const QString a = fileCard("/f/a.txt", old, 10, 50);
    const QString b = fileCard("/f/b.pdf", {}, 500, 0);
    // The suffix is in upper case on purpose: d.TXT has to join a.txt, so the four files give two
    // groups, TXT and PDF, and not three.
    const QString d = fileCard("/f/d.TXT", {}, 700, 0);
    const QString bare = fileCard("/f/README", old, 200, 50);
    // The whole set of rows is kept and compared after the undo, so a leftover group, a lost
    // membership or a moved card would all show.
    const Rows before = settledRows();

    c().runPartition(PartitionDimension::Ext, PartitionRequest::wholeSpace());
    settleTask();

    EXPECT_EQ(groupName(groupOf(b)), "PDF");
    EXPECT_EQ(groupName(groupOf(a)), "TXT");
    EXPECT_EQ(groupOf(a), groupOf(d));
    // A file without an extension leaves its group where it lies; the emptied group goes.
    EXPECT_EQ(groupOf(bare), std::nullopt);
    EXPECT_EQ(cardRow(bare)->x, 200);
    EXPECT_FALSE(groupRow(old));
    // The new groups do not overlap each other.
    const GroupRecord pdf = *groupRow(*groupOf(b));
    const GroupRecord txt = *groupRow(*groupOf(a));
    EXPECT_FALSE(QRectF(pdf.x, pdf.y, pdf.w, pdf.h).intersects(QRectF(txt.x, txt.y, txt.w, txt.h)));
    // Making two groups, moving the cards and dissolving the old group share a single history
    // entry. The 2 in the label counts the new groups.
    EXPECT_EQ(labels(), QStringList{"按扩展名整理（2 组）"});
    // The hint also counts what was dissolved: the 1 is Old, which lost both a.txt and README.
    EXPECT_EQ(c().canvasUndoHint(), "已整理（按扩展名，2 组）——Ctrl+Z 撤销，解散 1 个既有组");

    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(CanvasRequestsTest, APartitionOfChosenCardsLeavesFilesWithSeveralChosenCardsAlone)
{
    // One file reference with two cards. Both are chosen below, so the file has no single card
    // that could stand for it, and the partition passes it over.
    const QString ref = addRef("/f/twice.png");
    const QString first = addCard(ref, {}, 0, 0);
    const QString second = addCard(ref, {}, 300, 0);
    const QString single = fileCard("/f/one.png", {}, 600, 0);
    const QString other = fileCard("/f/other.png", {}, 900, 0);

    c().runPartition(PartitionDimension::Type, PartitionRequest::cards({first, second, single}));
    settleTask();
    // The Type dimension names the group after the kind of file and not after its extension.
    EXPECT_EQ(groupName(groupOf(single)), "图片");
    EXPECT_EQ(groupOf(first), std::nullopt);
    EXPECT_EQ(groupOf(second), std::nullopt);
    EXPECT_EQ(groupOf(other), std::nullopt) << "cards not chosen stay where they are";
    // The detail counts files, not cards: first and second are two cards of one file, hence 1.
    EXPECT_EQ(c().canvasUndoHintDetail(), "1 个文件有多张卡片，未参与本轮，保持不动");

    // Only files with several chosen cards: nothing moves, and the hint says why.
    const qsizetype steps = c().history().canvasUndoStack().size();
    c().runPartition(PartitionDimension::Type, PartitionRequest::cards({first, second}));
    settleTask();
    // The first partition already left a step on the stack, so the check is that the count does
    // not grow, not that the stack is empty.
    EXPECT_EQ(c().history().canvasUndoStack().size(), steps);
    EXPECT_EQ(c().canvasUndoHint(), "选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试");
}

TEST_F(CanvasRequestsTest, APartitionIsRefusedSilentlyWhileTheSpaceIsBusyOrForNoCards)
{
    const QString a = fileCard("/f/a.txt");
    // The cases share one space and run in order, so what an earlier arrange set up is still there
    // unless something later changes it.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        PartitionRequest request;
    } cases[] = {
        {"no chosen card", [] {}, PartitionRequest::cards({})},
        {"a rename input is open", [&] { c().renaming().beginManualRename(a); }, PartitionRequest::wholeSpace()},
        {"the space is archived", [&] { c().watching().archiveCurrentSession(); }, PartitionRequest::wholeSpace()},
    };
    for (const auto &c0 : cases) {
        SCOPED_TRACE(c0.name);
        c0.arrange();
        c().runPartition(PartitionDimension::Ext, c0.request);
        settleTask();
        EXPECT_EQ(groupOf(a), std::nullopt);
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
        // No hint at all is expected here, unlike a subdivision that cannot split its group, which
        // gives a reason.
        EXPECT_EQ(c().canvasUndoHint(), std::nullopt);
    }
}

// A group split by extension: its cards, its former child's included, go into one child group per extension laid
// out inside it; a file without an extension stays in the group below them; one undo brings everything back.
TEST_F(CanvasRequestsTest, SubdividingAGroupByRuleMakesChildGroupsInsideItAsOneUndoableStep)
{
    const QString docs = namedGroup("Docs", {}, QRectF(100, 100, 900, 500));
    // This child starts with c.TXT and d.pdf. The split moves both into the new extension groups,
    // which leaves it empty, so it is dissolved.
    const QString former = namedGroup("Old", docs, QRectF(120, 150, 300, 300));
    const QString a = fileCard("/f/a.txt", docs, 500, 150);
    const QString b = fileCard("/f/b.pdf", docs, 700, 150);
    const QString c2 = fileCard("/f/c.TXT", former, 130, 200);
    const QString d = fileCard("/f/d.pdf", former, 300, 200);
    const QString bare = fileCard("/f/README", docs, 500, 400);
    const QString outside = fileCard("/f/e.txt", {}, 2000, 0);
    const Rows before = settledRows();

    c().runSubdividePartition(docs, PartitionDimension::Ext);
    settleTask();

    EXPECT_EQ(groupName(groupOf(a)), "TXT");
    EXPECT_EQ(groupOf(a), groupOf(c2));
    EXPECT_EQ(groupName(groupOf(b)), "PDF");
    EXPECT_EQ(groupOf(b), groupOf(d));
    EXPECT_EQ(groupOf(bare), docs);
    EXPECT_EQ(groupOf(outside), std::nullopt) << "cards outside the group stay where they are";
    EXPECT_FALSE(groupRow(former));
    const GroupRecord parent = *groupRow(docs);
    // The frame is read after the split, so the children are compared with the parent as it is
    // now. The test does not require the parent to keep its first size of 900 by 500.
    const QRectF parentFrame(parent.x, parent.y, parent.w, parent.h);
    QList<QRectF> childFrames;
    // One card stands for each new group: a for TXT and b for PDF, since c2 and d were just shown
    // to share those groups. childFrames therefore holds two frames, in that order.
    for (const QString &card : {a, b}) {
        const GroupRecord child = *groupRow(*groupOf(card));
        EXPECT_EQ(child.parentId, docs);
        const QRectF frame(child.x, child.y, child.w, child.h);
        EXPECT_TRUE(parentFrame.contains(frame)) << child.name.toStdString();
        childFrames.append(frame);
    }
    EXPECT_FALSE(childFrames[0].intersects(childFrames[1]));
    for (const QString &card : {a, b, c2, d}) {
        const CardRecord row = *cardRow(card);
        const GroupRecord child = *groupRow(*groupOf(card));
        // This checks the stored x and y of the card, not the whole area it covers.
        EXPECT_TRUE(QRectF(child.x, child.y, child.w, child.h).contains(QPointF(row.x, row.y)));
    }
    // The card left in the group lies below the children, inside the group.
    const CardRecord left = *cardRow(bare);
    // Taking the larger bottom puts README below both children, whether they lie side by side or
    // one under the other.
    EXPECT_GE(left.y, std::max(childFrames[0].bottom(), childFrames[1].bottom()));
    EXPECT_TRUE(parentFrame.contains(QPointF(left.x, left.y)));
    EXPECT_EQ(labels(), QStringList{"拆分『Docs』（2 子组）"});
    // The 2 counts the new child groups and the 1 counts Old, the former child that was dissolved.
    EXPECT_EQ(c().canvasUndoHint(), "已拆分『Docs』（2 子组）——Ctrl+Z 撤销，解散 1 个既有子组");

    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(CanvasRequestsTest, ASubdivisionThatWouldNotSplitTheGroupChangesNothingAndSaysWhy)
{
    const QString parent = namedGroup("P", {}, QRectF(0, 0, 800, 600));
    // C lies inside P, and that alone refuses the split. The hint is the one an unknown group id
    // gets.
    const QString child = namedGroup("C", parent, QRectF(20, 60, 300, 300));
    fileCard("/f/in-child.txt", child, 30, 100);
    // Both files end in .txt, so a split by extension would put everything into one child group
    // and separate nothing.
    const QString same = namedGroup("Same", {}, QRectF(1000, 0, 800, 600));
    fileCard("/f/one.txt", same, 1010, 60);
    fileCard("/f/two.txt", same, 1200, 60);
    const QString empty = namedGroup("Empty", {}, QRectF(2000, 0, 400, 400));
    // Both cards in Shared belong to this one file. With that file passed over, no card is left to
    // split, which has its own hint, different from that of an empty group.
    const QString twice = addRef("/f/twice.png");
    const QString shared = namedGroup("Shared", {}, QRectF(3000, 0, 800, 600));
    addCard(twice, shared, 3010, 60);
    addCard(twice, shared, 3200, 60);
    const struct
    {
        const char *name;
        QString group;
        QString hint;
    } cases[] = {
        {"a child group", child, "组的结构已变化，没有拆分"},
        {"one extension only", same, "拆分未产生有效分法（文件太相似或太少），画布未变化"},
        {"no cards", empty, "组是空的，没有拆分"},
        {"an unknown group", "nope", "组的结构已变化，没有拆分"},
        {"only files with several cards", shared, "组里的文件都有多张卡片，没有拆分"},
    };
    // One baseline serves all cases, because none of them may write a row.
    const Rows before = settledRows();
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        c().runSubdividePartition(item.group, PartitionDimension::Ext);
        settleTask();
        // Neighbouring cases expect different hints, so a text left over from the case before
        // cannot pass. The two cases that share a hint have others between them.
        EXPECT_EQ(c().canvasUndoHint(), item.hint);
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
        EXPECT_EQ(rows(), before);
    }
    // In an archived space nothing happens and nothing new is said.
    QCoro::waitFor(c().watching().archiveCurrentSession());
    const std::optional<QString> hint = c().canvasUndoHint();
    // The hint was read after archiving and not before, so a text that archiving itself may show
    // does not count against this request.
    c().runSubdividePartition(child, PartitionDimension::Ext);
    settleTask();
    EXPECT_EQ(c().canvasUndoHint(), hint);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(CanvasRequestsTest, RenameRequestsOpenTheInputOnlyForFilesThatCanBeRenamed)
{
    const QString present = fileCard("/f/a.txt");
    const QString missing = fileCard("/f/gone.txt", {}, 0, 0, "missing");
    // The user's Trash where the code looks for it: below XDG_DATA_HOME when that is set.
    const QString trashed = fileCard(TrashLocations::homeTrash() + "/files/x.txt");
    const QString g = namedGroup("G");
    // The inspector is closed first, so that finding it open further down shows that the accepted
    // rename request opened it.
    c().docks().closeInspector();

    // The two files are refused for different reasons: the first by its status "missing", the
    // second by its path alone, as its status is "ok". One check after both is enough, because
    // either request would have opened the input.
    c().renaming().requestManualRename(missing);
    c().renaming().requestManualRename(trashed);
    EXPECT_EQ(c().renaming().renameInput(), std::nullopt);

    // Renaming is not offered while a group is selected.
    c().selection().selectGroup(g);
    c().renaming().requestManualRename(present);
    EXPECT_EQ(c().renaming().renameInput(), std::nullopt);
    // With the group no longer selected, the same request for the same card succeeds, so the
    // selection was what held it back.
    c().selection().selectGroup(std::nullopt);

    c().renaming().requestManualRename(present);
    EXPECT_EQ(c().renaming().renameInput(), RenameInput::manual(present));
    EXPECT_TRUE(c().docks().inspectorOpen());
    // While the input is open the space is busy with it.
    EXPECT_EQ(c().canvasActionBusyReason(), "有动作正在进行：先完成或撤销它");
    // The menu follows the same busy state, so it does not offer a partition that runPartition()
    // would refuse.
    EXPECT_FALSE(CanvasActions::menuContext(c()).canPartition);

    // The input is closed before each further request, since an open one keeps the space busy.
    c().renaming().cancelRenameInput();
    c().renaming().requestTemplateRename({});
    EXPECT_EQ(c().renaming().renameInput(), RenameInput::byTemplate(std::nullopt)) << "no cards: the whole space";
    c().renaming().cancelRenameInput();
    c().renaming().requestTemplateRename({present});
    // Chosen cards arrive as a set, while an empty list turns into no set at all, meaning the
    // whole space. An empty set would be a different value.
    EXPECT_EQ(c().renaming().renameInput(), RenameInput::byTemplate(QSet<QString>{present}));
}

TEST_F(CanvasRequestsTest, TheModelsToolsSayWhyNothingStartsAndStaySilentWhileRefused)
{
    const QString a = fileCard("/f/a.txt");
    const QString noModel = "还没有可用的文本模型：到「设置 › AI」里配一个";
    // Organizing starts a run (by file type without a model) and naming asks for names (its error tells a missing
    // model), rather than saying on the canvas what is missing.
    const struct
    {
        const char *name;
        std::function<void()> run;
        // Entries that leave this out are expected to name the missing model. The tools set to
        // false start something even without a model, so the first loop skips them.
        bool saysNoModel = true;
    } tools[] = {
        {"organize", [&] { c().runSmartOrganizeTool(); }, false},
        {"relocate", [&] { c().runRelocateTool(); }},
        {"relocate cards", [&] { c().runRelocateOnCards({a}); }},
        {"suggested groups", [&] { c().runSmartPartitionOnCards({a}); }, false},
        {"suggested names", [&] { c().requestSmartRename({a}); }, false},
    };
    for (const auto &tool : tools) {
        if (!tool.saysNoModel)
            continue;
        SCOPED_TRACE(tool.name);
        // The marker replaces the previous hint before each run, so the check proves that this
        // tool wrote its own message.
        c().showCanvasUndoHint("cleared");
        tool.run();
        EXPECT_EQ(c().canvasUndoHint(), noModel);
    }
    QCoro::waitFor(c().watching().archiveCurrentSession());
    // In the archived space all five tools run, and the marker has to survive each of them.
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.name);
        c().showCanvasUndoHint("cleared");
        tool.run();
        EXPECT_EQ(c().canvasUndoHint(), "cleared");
    }
}

TEST_F(CanvasRequestsTest, TheModelsToolsNameTheMissingRelayWhenTheBuiltInServiceIsChosen)
{
    const QString noModel = "还没有可用的文本模型：到「设置 › AI」里配一个";
    const QString noRelay = "此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥";
    TempDir dir;
    // The preferences live in a temporary file, so the test neither reads nor changes the settings
    // of the user who runs it.
    const auto preferences = std::make_shared<Preferences>(dir.filePath("prefs.conf"));
    Preferences::setStandardForTesting(preferences);
    // Only the built-in mode together with an empty relay address should name the relay. The other
    // cases change one or both of these conditions and get the general hint. An empty mode means
    // that the key is removed.
    const struct
    {
        const char *name;
        std::optional<QString> mode;
        QByteArray relay;
        QString hint;
    } cases[] = {
        {"built-in without a relay", QStringLiteral("zelvo"), "", noRelay},
        {"built-in with a relay", QStringLiteral("zelvo"), "http://127.0.0.1:9/v1", noModel},
        {"own key without a relay", QStringLiteral("byok"), "", noModel},
        {"nothing chosen without a relay", std::nullopt, "", noModel},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // Declared inside the loop, so each case has its own environment object and the last one
        // is gone before the next case starts.
        ScopedEnv env;
        env.set("ZELVO_RELAY_BASE_URL", item.relay);
        if (item.mode)
            preferences->setValue("ai.service.mode", *item.mode);
        else
            preferences->remove("ai.service.mode");
        c().showCanvasUndoHint("cleared");
        c().runRelocateTool();
        EXPECT_EQ(c().canvasUndoHint(), item.hint);
    }
    // The preferences object was set for the whole process, so it is taken out again before the
    // test ends and its temporary file goes.
    Preferences::setStandardForTesting(nullptr);
}

TEST_F(CanvasRequestsTest, TheMenusListTheOtherActiveSpacesAsDestinations)
{
    const QString a = fileCard("/f/a.txt");
    auto space = [](const QString &id, const QString &name, SessionRecord::Status status) {
        SessionRecord record;
        record.id = id;
        record.name = name;
        record.status = status;
        return record;
    };
    // Of these three spaces only s2 qualifies: the first is the current space, and s3 is archived.
    c().setSpaceList({space(sessionId, "Here", SessionRecord::Status::Active),
                      space("s2", "Photos", SessionRecord::Status::Active),
                      space("s3", "Old", SessionRecord::Status::Archived)});
    c().selection().selectCards({a});
    const CanvasMenuContext context = CanvasActions::menuContext(c());
    ASSERT_EQ(context.transferDestinations.size(), 1);
    EXPECT_EQ(context.transferDestinations.first().id, "s2");
    EXPECT_EQ(context.transferDestinations.first().name, "Photos");
    // Copying and moving are offered and enabled while no other flow holds the space.
    EXPECT_TRUE(context.canTransferToSpace);
    // Without this count, a list that lacked both actions would pass the loop with nothing
    // checked.
    int offered = 0;
    for (const CanvasActionDescriptor &action : CanvasActions::descriptors(c())) {
        if (action.kind == CanvasActionKind::CopyToSpace || action.kind == CanvasActionKind::MoveToSpace) {
            EXPECT_TRUE(action.enabled);
            ++offered;
        }
    }
    EXPECT_EQ(offered, 2);
}

} // namespace
} // namespace zelvo::test
