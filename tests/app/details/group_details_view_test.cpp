// The details of a selected flow block on a real coordinator: the stage rows' controls and their enabled states,
// names written on Return (trimmed by the space), a name changed elsewhere reaching an idle field, the colour menu,
// moves that renumber the rows, and an archived space that disables the block with its reason.

#include "app/details/details_panel.h"
#include "app/details/group_details_calendar.h"
#include "app/details/group_details_stages.h"
#include "app/details/group_details_view.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace zelvo::test {
namespace {

// Operates the controls of a flow block's stages and a calendar block's view settings, then reads
// the block's configuration back from the published snapshot. Both fixtures work alike: a helper
// stores a block with a JSON configuration and one card, opens the coordinator and shows the
// details view on that block. Input is followed by a round of event handling before the stored
// value is read. The calendar tests also count the entries of the canvas timeline, to tell a
// recorded change from one that changed nothing.
class GroupDetailsViewTest : public CoordinatorFixture
{
public:
    // settle() is protected; this public wrapper lets the calendar fixture below, which does not
    // derive from this class, use the same event handling.
    static void settleEvents() { settle(); }

protected:
    void TearDown() override
    {
        // The view is destroyed before the coordinator it was built on, and the queue is emptied
        // before the base fixture goes.
        view.reset();
        coordinator.reset();
        settle();
        CoordinatorFixture::TearDown();
    }

    static void settle()
    {
        // One round may post events for the next, and processEvents() leaves deferred deletes
        // alone, so these are sent explicitly.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    /// A flow block with these stage names (ids "s0", "s1", …) and one card, shown in a details view.
    void openFlow(const QStringList &names)
    {
        // The ids record the position at creation and stay with the stage. After s2 moves up, the
        // order is s0, s2, s1, so an id is no longer a position.
        QList<BlockConfig::Stage> stages;
        for (qsizetype i = 0; i < names.size(); ++i)
            stages.push_back({QStringLiteral("s%1").arg(i), names[i], std::nullopt, std::nullopt});
        block = addGroup("flow", std::nullopt, QRectF(0, 0, 600, 300), BlockConfig(stages).toStoredJson());
        addCard(addRef("/w/a.txt"), block);
        coordinator = open();
        settle();
        view = std::make_unique<GroupDetailsView>(coordinator);
        view->setGroupId(block);
        view->resize(300, 500);
        view->show();
        settle();
    }

    template <typename T = QAbstractButton>
    T *control(int index, const char *name) const
    {
        // The object name holds the row's current position, not the stage id: after a move, the
        // same index finds another stage's control. The result is null when no child has both this
        // name and type T.
        return view->findChild<T *>(QStringLiteral("inspector.flow.stage.%1.%2").arg(index).arg(QLatin1String(name)));
    }

    QList<BlockConfig::Stage> storedStages() const
    {
        // Reads the published snapshot. A block that is missing or has no configuration gives an
        // empty list, so callers that index into it rely on the block being there.
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == block && group.blockConfig)
                return group.blockConfig->stages;
        }
        return {};
    }

    QString block;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<GroupDetailsView> view;
};

TEST_F(GroupDetailsViewTest, MoveAndRemoveButtonsFollowThePosition)
{
    struct Case
    {
        QStringList stages;
        // Per stage: up, down, remove enabled.
        std::vector<std::array<bool, 3>> enabled;
    };
    const std::vector<Case> table = {
        {{"Only"}, {{false, false, false}}},
        {{"A", "B", "C"}, {{false, true, true}, {true, true, true}, {true, false, true}}},
    };
    for (const Case &row : table) {
        // The second case runs in the same test, so the previous view and coordinator are taken
        // down by hand before openFlow builds new ones.
        view.reset();
        coordinator.reset();
        settle();
        openFlow(row.stages);
        // openFlow puts one card in the block, and that is the count in the header.
        EXPECT_EQ(view->header()->text(), QStringLiteral("1 个文件"));
        for (int i = 0; i < int(row.stages.size()); ++i) {
            ASSERT_NE(control(i, "up"), nullptr) << i;
            // The first stage cannot go up, the last cannot go down, and the only one cannot be
            // removed. "Only" is all three at once, hence three times false; in A, B, C just A's
            // up and C's down are off.
            EXPECT_EQ(control(i, "up")->isEnabled(), row.enabled[size_t(i)][0]) << row.stages.join(',').toStdString() << i;
            EXPECT_EQ(control(i, "down")->isEnabled(), row.enabled[size_t(i)][1]) << i;
            EXPECT_EQ(control(i, "remove")->isEnabled(), row.enabled[size_t(i)][2]) << i;
            EXPECT_EQ(control<QLineEdit>(i, "name")->text(), row.stages[i]);
            EXPECT_NE(control<QToolButton>(i, "color"), nullptr);
        }
    }
    EXPECT_NE(view->findChild<QAbstractButton *>("inspector.flow.addStage"), nullptr);
}

TEST_F(GroupDetailsViewTest, ReturnWritesTheTrimmedNameAndTheFieldKeepsWhatWasTyped)
{
    openFlow({"Todo", "Done"});
    QLineEdit *field = control<QLineEdit>(0, "name");
    field->setText(QStringLiteral("  Inbox  "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // The space trims the name while the field keeps its blanks: the snapshot that comes back must
    // not rewrite what the user typed.
    EXPECT_EQ(storedStages().at(0).name, QStringLiteral("Inbox"));
    EXPECT_EQ(field->text(), QStringLiteral("  Inbox  "));

    // Three blanks trim to nothing, which is refused as a name, so "Inbox" stays stored.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(storedStages().at(0).name, QStringLiteral("Inbox")) << "a blank name changes nothing";
    EXPECT_EQ(field->text(), QStringLiteral("   "));
}

TEST_F(GroupDetailsViewTest, ANameChangedElsewhereReachesTheIdleFieldSoReturnCannotWriteItBack)
{
    openFlow({"Todo", "Done"});
    QLineEdit *field = control<QLineEdit>(1, "name");
    // The new name is expected to reach a field without focus, so this precondition is checked
    // before the rename.
    ASSERT_FALSE(field->hasFocus());
    // An undo, or another view, renames the stage while its row stays on screen.
    coordinator->blockEditing().renameStage(block, "s1", "Finished");
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("Finished"));
    // Return submits whatever the field holds. Had it still shown "Done", this key would undo the
    // rename.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(storedStages().at(1).name, QStringLiteral("Finished")) << "the old name must not come back";
}

TEST_F(GroupDetailsViewTest, TheColourMenuSetsAndClearsTheStageColour)
{
    openFlow({"Todo", "Done"});
    QMenu *menu = control<QToolButton>(0, "color")->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 8);
    // Entry 5 sets #5B7FB5 and entry 0, used below, clears the colour, so both positions depend on
    // the order of the menu.
    menu->actions().at(5)->trigger();
    settle();
    EXPECT_EQ(storedStages().at(0).color, std::optional<QString>("#5B7FB5"));
    // Looked up again, so the test does not depend on the old menu outliving the update.
    menu = control<QToolButton>(0, "color")->menu();
    menu->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(storedStages().at(0).color, std::nullopt);

    // A filled swatch for a readable colour, an outlined one for none or an unreadable text.
    const auto centre = [](const QIcon &icon) {
        // The pixmap can be larger than 14 by 14 on a scaled screen, so the centre is taken from
        // the image's own size. Its alpha tells the kinds apart: opaque when filled, transparent
        // when only outlined.
        const QImage image = icon.pixmap(14, 14).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_GT(centre(FlowStageRow::swatchIcon(QStringLiteral("#E5736A"))).alpha(), 200);
    EXPECT_EQ(centre(FlowStageRow::swatchIcon(std::nullopt)).alpha(), 0);
    // Five hex digits are not a colour, so the swatch is drawn like the one for no colour.
    EXPECT_EQ(centre(FlowStageRow::swatchIcon(QStringLiteral("#E5736"))).alpha(), 0);
}

TEST_F(GroupDetailsViewTest, MovingUpRenumbersTheRowAndAddingAppendsAStage)
{
    openFlow({"A", "B", "C", "D"});
    // Found by stage id and kept, so the same widget can be recognised after the move.
    FlowStageRow *third = view->stages()->row("s2");
    ASSERT_NE(third, nullptr);
    // Moves s2 from position 2 to 1, giving s0, s2, s1, s3. The row widget moves along and is
    // renamed from stage.2 to stage.1.
    QTest::mouseClick(control(2, "up"), Qt::LeftButton);
    settle();
    EXPECT_EQ(storedStages().at(1).id, QStringLiteral("s2"));
    EXPECT_EQ(view->stages()->row("s2"), third) << "a row follows its stage";
    EXPECT_EQ(third->nameField()->objectName(), QStringLiteral("inspector.flow.stage.1.name"));

    QTest::mouseClick(view->stages()->addButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(storedStages().size(), 5);
    // The new stage comes last, at index 4 after the four existing ones, and starts with a default
    // name.
    EXPECT_EQ(control<QLineEdit>(4, "name")->text(), QStringLiteral("新阶段"));

    // Index 4 is the stage just added; removing it brings the count back from 5 to 4.
    QTest::mouseClick(control(4, "remove"), Qt::LeftButton);
    settle();
    EXPECT_EQ(storedStages().size(), 4);
}

TEST_F(GroupDetailsViewTest, AnArchivedSpaceDisablesTheStagesWithTheReason)
{
    openFlow({"A", "B"});
    coordinator->editGate().markArchived();
    settle();
    EXPECT_FALSE(view->stages()->isEnabled());
    EXPECT_EQ(view->stages()->toolTip(), QStringLiteral("已归档空间是只读的，不能改动"));
    // The add button carries the reason itself, in addition to the block around it.
    EXPECT_EQ(view->stages()->addButton()->toolTip(), QStringLiteral("已归档空间是只读的，不能改动"));
}

TEST_F(GroupDetailsViewTest, TheInspectorShowsTheGroupDetailsForASelectedGroup)
{
    openFlow({"A"});
    // A second, separate user of the same coordinator. It is local to the test, so it is gone
    // before TearDown releases the coordinator.
    InspectorPanel panel(coordinator, InspectorServices{});
    panel.resize(300, 600);
    panel.show();
    // The group reaches the panel through the selection alone; setGroupId is not called on its
    // details view here.
    coordinator->selection().canvasViewDidSelectGroup(block);
    settle();
    panel.refresh();
    // The search covers the panel's children only, so it cannot return the fixture's own view,
    // which shows the same block.
    auto *details = panel.findChild<GroupDetailsView *>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->groupId(), block);
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

// The calendar block's view settings: one step per change, none when nothing changes, today from the space's clock.
class CalendarConfigurationEditorTest : public CoordinatorFixture
{
protected:
    void TearDown() override
    {
        view.reset();
        coordinator.reset();
        GroupDetailsViewTest::settleEvents();
        CoordinatorFixture::TearDown();
    }

    void openCalendar(const QString &mode, const QString &weekStart, const std::optional<QString> &focus = {})
    {
        nlohmann::json calendar = {{"mode", mode.toStdString()}, {"weekStart", weekStart.toStdString()}};
        // The key is written only when a focus is given, so without one the stored configuration
        // has no focusedSlot at all.
        if (focus)
            calendar["focusedSlot"] = focus->toStdString();
        const nlohmann::json config = {{"calendar", calendar}, {"stages", nlohmann::json::array()}};
        block = addGroup("calendar", std::nullopt, QRectF(0, 0, 800, 500), QString::fromStdString(config.dump()));
        addCard(addRef("/w/a.txt"), block);
        coordinator = open();
        GroupDetailsViewTest::settleEvents();
        view = std::make_unique<GroupDetailsView>(coordinator);
        view->setGroupId(block);
        view->show();
        GroupDetailsViewTest::settleEvents();
        ASSERT_TRUE(view->calendar()->isVisible());
    }

    CalendarBlockConfiguration stored() const
    {
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == block && group.blockConfig && group.blockConfig->calendar)
                return *group.blockConfig->calendar;
        }
        // Reports the failure and returns a stand-by value, so that the caller's comparison can
        // still run instead of reading an empty optional.
        ADD_FAILURE() << "no calendar configuration";
        return {CalendarBlockConfiguration::Mode::Week, *CalendarDay::fromRawValue(u"2000-01-01")};
    }

    void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        GroupDetailsViewTest::settleEvents();
    }

    // Counts the recorded canvas steps. Tests compare it with an earlier count, so whatever was
    // recorded on opening does not matter.
    qsizetype steps() const { return coordinator->history().canvasTimeline().size(); }

    QString block;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<GroupDetailsView> view;
};

TEST_F(CalendarConfigurationEditorTest, EachChangeIsOneStepAndAnEqualOneNone)
{
    openCalendar("week", "2024-05-15", QString("2024-05-16"));
    EXPECT_TRUE(view->calendar()->weekButton()->isChecked());
    const qsizetype before = steps();

    // In week mode this goes back seven days, from 2024-05-15 to 2024-05-08, and drops the focused
    // slot.
    click(view->calendar()->previousButton());
    EXPECT_EQ(stored().weekStart.rawValue(), QStringLiteral("2024-05-08")) << "a Wednesday stays a Wednesday";
    EXPECT_FALSE(stored().focusedSlot);
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(coordinator->history().canvasTimeline().last().label, QStringLiteral("调整日历视图"));

    // Picking the shown mode writes an equal configuration: no step.
    click(view->calendar()->weekButton());
    EXPECT_EQ(steps(), before + 1);

    click(view->calendar()->monthButton());
    EXPECT_EQ(stored().mode, CalendarBlockConfiguration::Mode::Month);
    EXPECT_EQ(stored().weekStart.rawValue(), QStringLiteral("2024-05-08")) << "a mode change keeps the anchor";
    click(view->calendar()->nextButton());
    // In month mode the step goes to the first day of the next month: 2024-05-08 becomes
    // 2024-06-01, not 2024-06-08.
    EXPECT_EQ(stored().weekStart.rawValue(), QStringLiteral("2024-06-01"));
    // Previous, month and next make three steps; the click on the week button that was already
    // picked added none.
    EXPECT_EQ(steps(), before + 3);
}

TEST_F(CalendarConfigurationEditorTest, TodayComesFromTheSpacesClock)
{
    openCalendar("month", "2024-01-31");
    click(view->calendar()->todayButton());
    // The expected day comes from the fixture's manual clock, so the result does not depend on the
    // date of the run.
    EXPECT_EQ(stored().weekStart, CalendarDay::today(*clock)) << "today's date, not the first of its month";
    const qsizetype after = steps();
    // The clock has not moved, so the second click produces the same configuration and must leave
    // the timeline alone.
    click(view->calendar()->todayButton());
    EXPECT_EQ(steps(), after) << "already there: nothing recorded";
}

// The view buttons are as wide as their words in the current language, the picked one with its wider padding too:
// "Month" and "Today" are not cut.
TEST_F(CalendarConfigurationEditorTest, TheViewButtonsHoldTheirWholeWordsInEveryLanguage)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        // Set before the view is created, so that its buttons are made and measured in this
        // language. It stays in force until the end of the round.
        const test::ScopedKitTexts texts = english ? test::ScopedKitTexts::english() : test::ScopedKitTexts::chinese();
        openCalendar("month", "2024-05-15");
        for (QAbstractButton *button :
             {view->calendar()->weekButton(), view->calendar()->monthButton(), view->calendar()->todayButton()}) {
            SCOPED_TRACE(button->text().toStdString());
            QStyleOptionButton option;
            option.initFrom(button);
            option.rect = button->rect();
            option.text = button->text();
            // initFrom does not know about the checked state, which is added here because the
            // picked button has wider padding and so less room for its text.
            option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
            // The part of the button left for its contents once the style has taken its padding;
            // the full text must fit in that width.
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            EXPECT_GE(room.width(), button->fontMetrics().horizontalAdvance(button->text()));
        }
        if (english)
            EXPECT_EQ(view->calendar()->monthButton()->text(), QStringLiteral("Month"));
        // openCalendar runs once per language, so everything is taken down here, while this
        // round's texts are still in force.
        view.reset();
        coordinator.reset();
        GroupDetailsViewTest::settleEvents();
    }
}

TEST_F(CalendarConfigurationEditorTest, AnArchivedSpaceGreysTheEditorOut)
{
    openCalendar("week", "2024-05-15");
    coordinator->editGate().markArchived();
    GroupDetailsViewTest::settleEvents();
    EXPECT_FALSE(view->calendar()->isEnabled());
    EXPECT_EQ(view->calendar()->toolTip(), QStringLiteral("已归档空间是只读的，不能改动"));
    // click() does nothing on a disabled button, so the week start must stay at 2024-05-15 and not
    // move on to 2024-05-22.
    view->calendar()->nextButton()->click();
    GroupDetailsViewTest::settleEvents();
    EXPECT_EQ(stored().weekStart.rawValue(), QStringLiteral("2024-05-15"));
}

} // namespace
} // namespace zelvo::test
