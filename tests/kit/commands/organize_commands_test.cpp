// AI organize through the registry: a run without a model leaves a proposal grouped by file type, which is renamed
// and accepted as one step; the state reads back as JSON.

#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/store/session_store.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/pool_drain.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using nlohmann::json;

class OrganizeCommandsTest : public CoordinatorFixture
{
protected:
    static json run(SessionCoordinator &coordinator, const char *id, const json &arguments = json::object())
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        SettlingSpace space(coordinator);
        return CommandRegistry::run(*command, space, arguments);
    }

private:
    /// Settles as a script's space does: the work an operation started lands before its state is printed.
    class SettlingSpace final : public CommandSpace
    {
    public:
        using CommandSpace::CommandSpace;
        void settle() override
        {
            drainPoolsServingEvents();
            serveEventsUntil([this] { return !editGate().isBackgroundEditInFlight(); });
        }
    };
};

TEST_F(OrganizeCommandsTest, ARunWithoutAModelIsProposedRenamedAndAcceptedThroughTheRegistry)
{
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    addCard(addRef("/f/a.png", "ok", "image"), {}, 0, 0);
    addCard(addRef("/f/b.png", "ok", "image"), {}, 200, 0);
    const auto coordinator = open();
    processEvents();

    const json started = run(*coordinator, "startSmartOrganize");
    EXPECT_EQ(started["feedback"], "正在整理，方案就绪后到审阅栏查看");
    json state = started;
    for (int i = 0; i < 2000 && !state.contains("proposal"); ++i) {
        drainPoolsServingEvents();
        processEvents();
        state = run(*coordinator, "organize");
    }
    ASSERT_TRUE(state.contains("proposal")) << state.dump();
    EXPECT_EQ(state["proposal"]["fallback"], "providerNotConfigured");
    const std::string group = state["proposal"]["groups"][0]["id"];

    state = run(*coordinator, "renameProposalGroup", {{"group", group}, {"name", "图"}});
    EXPECT_EQ(state["proposal"]["groups"][0]["name"], "图");
    state = run(*coordinator, "acceptProposal");
    EXPECT_FALSE(state.contains("proposal")) << state.dump();
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1);
}

} // namespace
} // namespace zelvo::test
