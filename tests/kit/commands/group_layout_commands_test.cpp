// Laying a group out through the registry: a caller that showed no change of its own may ask to leave a group that
// cannot be laid out as it is, where a refused change otherwise publishes the canvas again.

#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "kit/database/database.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using nlohmann::json;

// Drives one registry command and checks it from two sides: the stored auto_arrange flag tells
// whether the layout ran, and the publisher's signal tells whether the canvas was shown again.
class GroupLayoutCommandsTest : public CoordinatorFixture
{
protected:
    json layout(SessionCoordinator &coordinator, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QStringLiteral("performGroupLayout"));
        EXPECT_NE(command, nullptr);
        CommandSpace space(coordinator);
        return CommandRegistry::run(*command, space, arguments);
    }

    // Reads the stored row, not the published snapshot. The group must exist, since the value is
    // dereferenced unchecked.
    bool autoArranges(const QString &groupId)
    {
        return queue->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT auto_arrange FROM groups WHERE id = ?"), {groupId})->toInt64();
        }) == 1;
    }
};

TEST_F(GroupLayoutCommandsTest, OnlyWhenEditableLeavesARefusedGroupWithoutPublishingAgain)
{
    const QString plain = addGroup();
    const QString folded = addGroup();
    execute(QStringLiteral("UPDATE groups SET collapsed = 1 WHERE id = ?"), {folded});
    const auto coordinator = open();
    processEvents();
    int published = 0;
    // Connected after the opening's events were served, so what the space publishes while it opens
    // is not counted.
    QObject::connect(&coordinator->publisher(), &SnapshotPublisher::fieldChanged, coordinator.get(),
                     [&published](SnapshotPublisher::Field field) {
                         if (field == SnapshotPublisher::Field::snapshot)
                             ++published;
                     });
    const struct
    {
        const char *name;
        const QString &group;
        bool onlyWhenEditable;
        bool laidOut;
        bool publishes;
    } cases[] = {
        {"refused, asked to leave it", folded, true, false, false},
        {"refused", folded, false, false, true},
        {"editable, asked to leave it when not", plain, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one space and one counter, so each starts again from zero.
        published = 0;
        json arguments{{"group", c.group.toStdString()}, {"action", "toggleAutomatic"}};
        if (c.onlyWhenEditable)
            arguments["ifEditable"] = true;
        // The action is a toggle, so the expected value depends on the one before: a layout that
        // ran flips it, a refused one leaves it.
        const bool before = autoArranges(c.group);
        const json result = layout(*coordinator, arguments);
        processEvents();
        EXPECT_EQ(autoArranges(c.group), c.laidOut ? !before : before);
        EXPECT_EQ(published > 0, c.publishes);
        // Only the first case gives false: it asked to leave the group, and nothing was laid out.
        // The second gives true although it was refused, since an answer without "ran" also counts
        // as true here.
        EXPECT_EQ(result.value("ran", true), !c.onlyWhenEditable || c.laidOut);
    }
}

} // namespace
} // namespace zelvo::test
