/*
 * Checks what changes how much of a group or card is shown: collapsing groups and switching cards
 * to preview. Toggles flip the current state, while the command form asks for a given state and
 * answers with a message when nothing needs to change. The tests follow both through the stored
 * rows, the undo labels and the refusals for blocks, archived spaces and an open compare overlay.
 */
#include "editing_fixture.h"
#include "tests/kit/coordinator/view_requests_testing.h"

#include "kit/coordinator/editing/card_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

class EditingVisibilityTest : public EditingFixture
{
};

TEST_F(EditingVisibilityTest, TogglingAGroupRecordsItsDirectionAndWorksWhileFilesArePlaced)
{
    const QString groupId = namedGroup("Photos");
    card(groupId, 20, 60);
    const Rows before = settledRows();
    c().editGate().beginIngestPlacement(); // most edits are refused now, collapsing is not

    c().cardEditing().toggleGroupCollapsed(groupId);
    EXPECT_TRUE(groupRow(groupId)->collapsed);
    c().cardEditing().toggleGroupCollapsed(groupId);
    EXPECT_FALSE(groupRow(groupId)->collapsed);

    EXPECT_EQ(labels(), (QStringList{"折叠组『Photos』", "展开组『Photos』"}));
    EXPECT_EQ(c().history().canvasUndoStack().first().kind, CanvasOperationKind::ToggleCollapse);
    // The first entry must hold the group as it was before the first toggle, since that snapshot
    // is what an undo restores.
    EXPECT_EQ(c().history().canvasUndoStack().first().snapshot.groups.front().collapsed,
              before.groups.front().collapsed);
}

TEST_F(EditingVisibilityTest, ACollapsedGroupInsideABlockAndAnArchivedSpaceRefuse)
{
    const QString block = namedGroup("Flow", {}, QRectF(0, 0, 600, 400), "flow", R"({"stages":[]})");
    const QString child = namedGroup("Child", block);
    // The collapsed flag is written directly, which creates a collapsed child inside a block
    // without going through a command.
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {child});
    const QString plain = namedGroup("Plain", {}, QRectF(900, 0, 300, 300));
    EXPECT_FALSE(c().cardEditing().canToggleGroupCollapsed(child));
    EXPECT_TRUE(c().cardEditing().canToggleGroupCollapsed(plain));
    c().cardEditing().toggleGroupCollapsed(child);

    SessionStore(queue).archive(sessionId, at(1));
    // A new coordinator is needed to see the archived state, because the store was changed without
    // going through the old one.
    coordinator.reset();
    EXPECT_FALSE(c().cardEditing().canToggleGroupCollapsed(plain));
    c().cardEditing().toggleGroupCollapsed(plain);
    EXPECT_FALSE(groupRow(plain)->collapsed);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    EXPECT_EQ(c().cardEditing().materializeGroupVisibility({plain}, true, false), "已归档空间是只读的，不能折叠组");
}

TEST_F(EditingVisibilityTest, CommandsReportGroupsAlreadyInTheRequestedState)
{
    const QString a = namedGroup("A"), b = namedGroup("B", {}, QRectF(600, 0, 300, 300));
    struct Case
    {
        QSet<QString> ids;
        bool collapsed;
        bool all;
        std::optional<QString> message;
        std::optional<QString> label;
    };
    // The cases run in order and build on each other. Both groups start expanded, the third case
    // collapses A, and the fourth then finds only B left to collapse, so its label counts 1. That
    // leaves both collapsed for the fifth, which counts 2. The flag for all groups changes the
    // wording of messages and labels.
    const QList<Case> cases{
        {{a, b}, false, true, "所有组都已展开，无需更改", std::nullopt},
        {{a}, false, false, "指定组都已展开，无需更改", std::nullopt},
        {{a}, true, false, std::nullopt, "折叠组『A』"},
        {{a, b}, true, true, std::nullopt, "折叠全部组（1 个）"},
        {{a, b}, false, false, std::nullopt, "展开 2 个组"},
        {{"missing"}, true, false, "组结构已变化，这条命令未执行；请重新确认后再试。", std::nullopt},
    };
    for (const Case &test : cases) {
        const qsizetype entries = c().history().canvasUndoStack().size();
        EXPECT_EQ(c().cardEditing().materializeGroupVisibility(test.ids, test.collapsed, test.all), test.message);
        // A case without a label expects no new entry, so the stack must keep the size taken
        // before the call.
        if (test.label)
            EXPECT_EQ(c().history().canvasUndoStack().last().label, *test.label);
        else
            EXPECT_EQ(c().history().canvasUndoStack().size(), entries);
    }
}

TEST_F(EditingVisibilityTest, PreviewExpandsMixedSetsAndLiftsGroupedCardsAboveTheirIsland)
{
    const QString groupId = namedGroup("G");
    const QString z3 = card(groupId), z7 = card(groupId), a = card(groupId), b = card(groupId);
    execute("UPDATE cards SET z_order = 3 WHERE id = ?", {z3});
    execute("UPDATE cards SET z_order = 7 WHERE id = ?", {z7});
    execute("UPDATE cards SET z_order = 1 WHERE id IN (?, ?)", {a, b});
    execute("UPDATE cards SET display_mode = 'preview' WHERE id = ?", {b});

    // One card is normal and the other already in preview. A mixed set goes to preview as a whole,
    // and only a set that is entirely in preview is switched back, as the second toggle shows.
    c().cardEditing().toggleCardPreview({a, b});

    EXPECT_EQ(cardRow(a)->displayMode, CardRecord::DisplayMode::Preview);
    EXPECT_EQ(cardRow(b)->displayMode, CardRecord::DisplayMode::Preview);
    // The highest z value in the group is 7, so the two cards get 8 and 9, handed out in the order
    // of their ids. The pair is sorted here because the test does not choose which id is smaller.
    const auto [first, second] = a < b ? std::pair(a, b) : std::pair(b, a);
    EXPECT_EQ(cardRow(first)->zOrder, 8);
    EXPECT_EQ(cardRow(second)->zOrder, 9);
    EXPECT_EQ(labels(), QStringList{"展开 2 张卡片预览"});

    c().cardEditing().toggleCardPreview({a, b});
    EXPECT_EQ(cardRow(a)->displayMode, CardRecord::DisplayMode::Normal);
    EXPECT_EQ(labels().last(), "收起 2 张卡片预览");
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::TogglePreview);
}

TEST_F(EditingVisibilityTest, CardsInBlocksAreLeftOutOfPreviewAndOneCardIsNamed)
{
    const QString block = namedGroup("Flow", {}, QRectF(0, 0, 600, 400), "flow", R"({"stages":[]})");
    const QString child = namedGroup("Child", block);
    const QString inBlock = card(block), inChild = card(child);
    // One card sits directly in the block and the other in a child group of it. Both are left out,
    // so nothing remains to toggle and no entry is made.
    c().cardEditing().toggleCardPreview({inBlock, inChild});
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    const QString loose = card({}, 900, 0);
    coordinator.reset();
    // A single empty record is enough to make the compare overlay count as open.
    ViewRequestsTesting::setCompareRefs(c().viewRequests(), {FileRefRecord{}});
    c().viewRequests().requestTogglePreview({loose});
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty()) << "a compare overlay holds the request back";
    ViewRequestsTesting::setCompareRefs(c().viewRequests(), {});
    // The card in the block is dropped from the request and only the loose one is toggled. The
    // label therefore takes the form that names a single card instead of giving a count.
    c().viewRequests().requestTogglePreview({loose, inBlock});
    ASSERT_EQ(labels().size(), 1);
    EXPECT_TRUE(labels().first().startsWith("展开『")) << labels().first().toStdString();
}

} // namespace
} // namespace zelvo::test
