// Aligning cards through the registry: the view's targets and group changes arrive as arguments and land as one
// undoable step named after the action.

#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "kit/database/database.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using nlohmann::json;

class AlignCardsCommandTest : public CoordinatorFixture
{
protected:
    json align(SessionCoordinator &coordinator, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QStringLiteral("alignCards"));
        EXPECT_NE(command, nullptr);
        CommandSpace space(coordinator);
        return CommandRegistry::run(*command, space, arguments);
    }

    // Reads the stored row and not the coordinator's model, so it shows what was really written. A
    // missing card and a card without a group both come back as nullopt.
    std::optional<QString> groupOf(const QString &cardId)
    {
        return queue->read([&](Database &db) -> std::optional<QString> {
            const std::optional<SqlValue> group =
                db.fetchScalar(QStringLiteral("SELECT group_id FROM cards WHERE id = ?"), {cardId});
            if (!group || group->isNull())
                return std::nullopt;
            return group->toText();
        });
    }

    // Needs the id of an existing card, because the fetched value is dereferenced without a check.
    double xOf(const QString &cardId)
    {
        return queue->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT x FROM cards WHERE id = ?"), {cardId})->toDouble();
        });
    }
};

TEST_F(AlignCardsCommandTest, TheMovesAndGroupChangesLandAsOneStepNamedAfterTheAction)
{
    const QString g = addGroup();
    const QString a = addCard(addRef("/tmp/a.txt"), std::nullopt, 300, 40);
    // Its x of 20 is the left edge that the first card is moved to. This card already sits there,
    // so it gets no move of its own.
    const QString b = addCard(addRef("/tmp/b.txt"), std::nullopt, 20, 200);
    const auto coordinator = open();
    processEvents();

    // The command does not compute the alignment: the target 20 and 40 is passed in, with y
    // unchanged. The triple braces build an array that holds one object.
    const json result = align(*coordinator, {{"action", "alignLeft"},
                                             {"moves", {{{"cardId", a.toStdString()}, {"x", 20}, {"y", 40}}}},
                                             {"groupChanges", {{{"cardId", a.toStdString()},
                                                                {"group", g.toStdString()}}}}});
    processEvents();
    EXPECT_TRUE(result["recorded"]) << result.dump();
    // The count in the label is that of the moved cards, so it says 1 although two cards share the
    // edge.
    EXPECT_EQ(result["label"], "左对齐 1 张卡片");
    EXPECT_EQ(xOf(a), 20);
    EXPECT_EQ(groupOf(a), g);
    EXPECT_EQ(xOf(b), 20);
    // The move and the group change must share one entry. The test stops here on another size,
    // since the undo below depends on it.
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);

    // A single undo has to take back both parts: x returns from 20 to 300 and the card leaves the
    // group again.
    EXPECT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    processEvents();
    EXPECT_EQ(xOf(a), 300);
    EXPECT_EQ(groupOf(a), std::nullopt);
}

TEST_F(AlignCardsCommandTest, AnActionOutsideTheListRunsNothing)
{
    const QString a = addCard(addRef("/tmp/a.txt"), std::nullopt, 300, 40);
    const auto coordinator = open();
    processEvents();
    // The move itself is well formed and would take x from 300 to 0, so a move applied before the
    // action is checked would show below.
    EXPECT_THROW(align(*coordinator, {{"action", "tilt"}, {"moves", {{{"cardId", a.toStdString()}, {"x", 0}, {"y", 0}}}}}),
                 CommandArgumentError);
    // Lets pending events run first, so a write that arrived late would still be caught by the two
    // checks.
    processEvents();
    EXPECT_EQ(xOf(a), 300);
    EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
}

} // namespace
} // namespace zelvo::test
