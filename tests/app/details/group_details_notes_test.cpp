// The summary, note, colour and members of a group's details on a real coordinator with a manual clock: a note
// written once after the pause, a switch of group writing to the group the text was typed for, the colour row, the
// summary badge, an archived space disabling the blocks with its reason, and the members list's headings, show-all
// button and card clicks.

#include "app/details/detail_small_views.h"
#include "app/details/group_details_members.h"
#include "app/details/group_details_view.h"
#include "app/workspace/color_palette_row.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/database/block_config.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

// Runs a shown GroupDetailsView on a real SessionCoordinator and compares its widgets with the
// published snapshot. A test seeds its rows, calls openView, which creates the coordinator and
// then the view, and after that acts on the editors. Edited text is held back until the manual
// clock has moved 450 ms or the group is switched, and the write then finishes on a worker, so a
// test advances the clock first and polls afterwards. A raw UPDATE made once the coordinator is
// open needs a publisher rebuild before the view can follow it.
class GroupDetailsNotesTest : public CoordinatorFixture
{
protected:
    void TearDown() override
    {
        // The view goes first because it was built on the coordinator. settle() then runs what
        // both left in the event queue before the base fixture takes down its own state.
        view.reset();
        coordinator.reset();
        settle();
        CoordinatorFixture::TearDown();
    }

    static void settle()
    {
        // Several rounds, because handling one event can post another. Deferred deletes are sent
        // by hand since processEvents() does not deliver them.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void openView(const QString &groupId)
    {
        coordinator = open();
        settle();
        view = std::make_unique<GroupDetailsView>(coordinator);
        view->setGroupId(groupId);
        view->resize(320, 700);
        view->show();
        settle();
    }

    std::optional<GroupRecord> shown(const QString &groupId) const
    {
        // Searches the published snapshot, not the database, so a write counts only once it has
        // been published. Tests that use the result with -> rely on the group being there.
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == groupId)
                return group;
        }
        return std::nullopt;
    }

    /// Waits until the space shows the group's stored field as `expected` (writes go through a worker).
    bool waitForNote(const QString &groupId, const std::optional<QString> &expected)
    {
        // The 5000 ms are real time and do not move the manual clock. A missing group never
        // matches, even when `expected` is nullopt: the group must be present and have no note.
        return QTest::qWaitFor([&] {
            settle();
            const std::optional<GroupRecord> group = shown(groupId);
            return group && group->note == expected;
        }, 5000);
    }

    void type(QPlainTextEdit *editor, const QString &text)
    {
        editor->setFocus();
        // Keys are sent one by one, so the editor sees the edits of a typing user and not a
        // replaced text.
        QTest::keyClicks(editor, text);
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<GroupDetailsView> view;
};

TEST_F(GroupDetailsNotesTest, TheNoteIsWrittenOnceAfterThePause)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    openView(group);
    EXPECT_EQ(view->noteEditor()->placeholderText(), QString("说说这组是什么，AI 整理时会参考"));
    type(view->noteEditor(), "abc");
    // 449 ms is one short of the pause, so the draft must still be pending and nothing stored. The
    // 1 ms below completes the 450.
    clock->advance(449ms);
    settle();
    EXPECT_TRUE(view->drafts()->isPending(GroupDetailsDrafts::Kind::Note, group));
    EXPECT_EQ(shown(group)->note, std::nullopt);
    clock->advance(1ms);
    ASSERT_TRUE(waitForNote(group, QString("abc")));
    EXPECT_FALSE(view->drafts()->isPending(GroupDetailsDrafts::Kind::Note, group));
    // The stored note coming back through the snapshot must leave the typed text as it is.
    EXPECT_EQ(view->noteEditor()->toPlainText(), QString("abc"));

    // Cleared completely: no note, not an empty one.
    view->noteEditor()->selectAll();
    QTest::keyClick(view->noteEditor(), Qt::Key_Delete);
    clock->advance(450ms);
    EXPECT_TRUE(waitForNote(group, std::nullopt));
}

TEST_F(GroupDetailsNotesTest, SwitchingGroupWithinThePauseWritesToTheGroupTypedFor)
{
    const QString a = addGroup();
    addCard(addRef("/w/a.txt"), a);
    const QString b = addGroup("plain", std::nullopt, QRectF(200, 0, 100, 100));
    addCard(addRef("/w/b.txt"), b);
    // B has a note of its own, so a draft written to the wrong group would show up as a changed
    // text at the end.
    execute("UPDATE groups SET note = 'note of B' WHERE id = ?", {b});
    openView(a);
    type(view->noteEditor(), "for A");
    // 200 of the 450 ms have passed, so the pause cannot have caused the write that the switch is
    // expected to make.
    clock->advance(200ms);
    view->setGroupId(b);
    EXPECT_EQ(view->noteEditor()->toPlainText(), QString("note of B"));
    ASSERT_TRUE(waitForNote(a, QString("for A"))) << "written at the switch, not after the pause";
    // Well past the 250 ms that were left of the pause: a timer still running for the old draft
    // would have fired by now, and B's note must be untouched.
    clock->advance(1s);
    settle();
    EXPECT_EQ(shown(b)->note, QString("note of B"));
}

TEST_F(GroupDetailsNotesTest, ANoteRefusedByTheSpaceStaysOnScreenAndPending)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    openView(group);
    type(view->noteEditor(), "kept");
    // The space turns read-only while the write waits: the write is refused, the draft stays and waits.
    coordinator->editGate().markArchived();
    clock->advance(450ms);
    // A refused write leaves the snapshot as it was, so the draft's failed state is the only sign
    // that the write was tried.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return view->drafts()->hasFailed(GroupDetailsDrafts::Kind::Note, group);
    }, 5000));
    EXPECT_EQ(view->noteEditor()->toPlainText(), QString("kept"));
    EXPECT_EQ(shown(group)->note, std::nullopt);
    EXPECT_FALSE(view->noteEditor()->parentWidget()->isEnabled());
    EXPECT_EQ(view->noteEditor()->parentWidget()->toolTip(), QString("已归档空间是只读的，不能改动"));
    EXPECT_FALSE(view->palette()->isEnabled());
}

TEST_F(GroupDetailsNotesTest, SummaryBadgeAndTheStoredSummaryReachingAnIdleEditor)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    execute("UPDATE groups SET summary = 'first', summary_source = 'ai' WHERE id = ?", {group});
    openView(group);
    EXPECT_EQ(view->summaryEditor()->toPlainText(), QString("first"));
    EXPECT_FALSE(view->summaryBadge()->isHidden());

    // A summary that arrives (a generation, an undo) while the user is in the editor waits until they leave it.
    view->activateWindow();
    // A widget has focus only inside the active window, so the focus steps below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->summaryEditor()->setFocus();
    ASSERT_TRUE(view->summaryEditor()->hasFocus());
    execute("UPDATE groups SET summary = 'second' WHERE id = ?", {group});
    // The UPDATE went round the coordinator; without a rebuild the snapshot, and so the view,
    // would keep the old summary.
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    settle();
    EXPECT_EQ(view->summaryEditor()->toPlainText(), QString("first"));
    view->noteEditor()->setFocus();
    settle();
    EXPECT_EQ(view->summaryEditor()->toPlainText(), QString("second")) << "taken once the user left the editor";
    // While the editor is idle it follows at once.
    view->noteEditor()->setFocus();
    settle();
    execute("UPDATE groups SET summary = 'third' WHERE id = ?", {group});
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    settle();
    EXPECT_EQ(view->summaryEditor()->toPlainText(), QString("third"));

    // Written from the editor: the user's now, and the badge goes.
    view->summaryEditor()->setFocus();
    // Puts the cursor behind the loaded text, so the "!" makes "third!" and does not land in
    // front.
    view->summaryEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view->summaryEditor(), "!");
    clock->advance(450ms);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return shown(group)->summary == QString("third!");
    }, 5000));
    EXPECT_EQ(shown(group)->summarySource, Source::User);
    EXPECT_TRUE(view->summaryBadge()->isHidden());
}

TEST_F(GroupDetailsNotesTest, TheColourRowShowsAndWritesTheGroupColour)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    execute("UPDATE groups SET color = 'blue' WHERE id = ?", {group});
    openView(group);
    // 'blue' is stored but is no colour the row can read. The loop starts at 0, so the swatch that
    // stands for no colour must not be ringed either.
    for (int i = 0; i < ColorPaletteRow::palette().size(); ++i)
        EXPECT_FALSE(view->palette()->swatch(i)->property("selected").toBool()) << "an unreadable colour rings no swatch";
    view->palette()->swatch(5)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return shown(group)->color == QString("#5B7FB5");
    }, 5000));
    EXPECT_EQ(view->palette()->selected(), QString("#5B7FB5"));
    // Swatch 0 clears the colour: the stored value becomes nullopt, not an empty string.
    view->palette()->swatch(0)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return shown(group)->color == std::nullopt;
    }, 5000));
}

TEST_F(GroupDetailsNotesTest, MembersListsHeadingsShowAllAndRevealsCards)
{
    // s2 has no cards and an unreadable colour, and must still get its heading.
    QList<BlockConfig::Stage> stages{{"s1", "Doing", QString("#5B7FB5"), std::nullopt},
                                     {"s2", "Done", QString("nope"), std::nullopt}};
    const QString block = addGroup("flow", std::nullopt, QRectF(0, 0, 600, 300), BlockConfig(stages).toStoredJson());
    QStringList cards;
    for (int i = 0; i < 23; ++i) {
        cards.append(addCard(addRef(QStringLiteral("/w/f%1.txt").arg(i, 2, 10, QChar('0'))), block, 10, i * 10));
        // slot_order follows the order of creation, so cards.at(0) is the first card under the s1
        // heading.
        execute("UPDATE cards SET slot = 's1', slot_order = ? WHERE id = ?", {i, cards.last()});
    }
    const QString empty = addGroup("plain", std::nullopt, QRectF(800, 0, 100, 100));
    openView(block);
    GroupMembersSection *members = view->members();
    EXPECT_EQ(members->countLabel()->text(), QString("23"));
    QStringList rows = members->rowIdentities();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.at(0), QString("unsorted"));
    EXPECT_EQ(rows.at(1), QString("stage:s1"));
    // Rows 0 and 1 are headings, rows 2 to 21 hold the first 20 of the 23 cards, and row 22 is the
    // show-all button.
    EXPECT_EQ(rows.at(22), QString("more:stage:s1"));
    EXPECT_EQ(rows.last(), QString("stage:s2"));
    const QModelIndex more = members->list()->model()->index(22, 0);
    EXPECT_EQ(more.data().toString(), QString("显示全部 23 项")) << "the section's items, not the hidden ones";

    members->activateRow(22);
    rows = members->rowIdentities();
    // The unsorted heading, the s1 heading, all 23 cards and the s2 heading: 26 rows, with the
    // button gone.
    EXPECT_EQ(rows.size(), 1 + 1 + 23 + 1);
    EXPECT_FALSE(rows.contains("more:stage:s1"));

    // Row 2 is the first card after the two headings; activating it selects that card in the
    // coordinator's selection.
    members->activateRow(2);
    settle();
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{cards.at(0)});

    // Another group: its sections start collapsed; an empty group shows the placeholder and 0.
    view->setGroupId(empty);
    EXPECT_TRUE(members->expandedSectionIds().isEmpty());
    EXPECT_EQ(members->rowIdentities(), QStringList{"placeholder"});
    EXPECT_EQ(members->countLabel()->text(), QString("0"));
    EXPECT_EQ(members->list()->model()->index(0, 0).data().toString(), QString("还没有文件。把卡片拖进来即可。"));
    view->setGroupId(block);
    // Coming back does not restore the expansion: the section is cut short again and has its
    // button.
    EXPECT_TRUE(members->rowIdentities().contains("more:stage:s1"));
}

} // namespace
} // namespace zelvo::test
