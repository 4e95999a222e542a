#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "tests/support/expect_error.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/card_editing.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <limits>
#include <memory>

namespace zelvo::test {
namespace {

using nlohmann::json;

/// Checks the example of a schema and those of the objects it holds.
void expectExamplesFit(const ArgumentSchema &schema, const std::string &where)
{
    const json example = json::parse(schema.example().toStdString(), nullptr, false);
    ASSERT_FALSE(example.is_discarded()) << where << ": the example is not JSON";
    try {
        schema.validate(example);
    } catch (const CommandArgumentError &error) {
        ADD_FAILURE() << where << ": " << error.what();
    }
    for (const ArgumentSpec &argument : schema.arguments()) {
        if (argument.fields)
            expectExamplesFit(*argument.fields, where + "." + argument.name.toStdString());
    }
}

TEST(CommandRegistryTest, IdsAreUniqueAndEverySchemaDecodesItsOwnExample)
{
    const CommandRegistry &registry = spaceCommandRegistry();
    ASSERT_FALSE(registry.commands().empty());
    QSet<QString> ids;
    for (const CommandSpec &command : registry.commands()) {
        EXPECT_FALSE(ids.contains(command.id)) << command.id.toStdString();
        ids.insert(command.id);
        EXPECT_EQ(registry.find(command.id), &command);
        EXPECT_TRUE(command.run || command.runTask) << command.id.toStdString();
        expectExamplesFit(command.arguments, command.id.toStdString());
    }
    EXPECT_EQ(registry.find(u"noSuchCommand"), nullptr);
}

TEST(CommandRegistryTest, StepPoliciesComeFromTheStepTable)
{
    for (const CommandSpec &command : spaceCommandRegistry().commands()) {
        const std::string id = command.id.toStdString();
        const CanvasStepRow *row = command.step ? &stepRow(*command.step) : nullptr;
        EXPECT_EQ(command.stepPolicy.recorded, row && row->records) << id;
        EXPECT_EQ(command.stepPolicy.label, row && row->records ? row->label : QString()) << id;
    }
    // The commands that move cards, group them and link them record their steps.
    for (const char *id : {"applyCardMoves", "moveCards", "moveCardsToNewGroup", "createAssociation", "removeCards"})
        EXPECT_TRUE(spaceCommandRegistry().find(QString::fromLatin1(id))->stepPolicy.recorded) << id;
}

TEST(CommandRegistryDeathTest, AnIdIsRegisteredOnce)
{
    const auto registerTwice = [] {
        CommandRegistry registry;
        const CommandSpec command{.id = "twice", .run = [](CommandSpace &, const CommandArguments &) {
                                      return json::object();
                                  }};
        registry.add(command);
        registry.add(command);
    };
    EXPECT_DEATH(registerTwice(), "twice");
}

class CommandRegistrySpaceTest : public CoordinatorFixture
{
protected:
    json run(CommandSpace &space, const char *id, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        return CommandRegistry::run(*command, space, arguments);
    }
    /// Whether the space's first group is stored collapsed.
    bool firstGroupCollapsed() const { return SessionStore(queue).groups(sessionId).front().collapsed; }
    /// The stored face of a card; a card not found shows its normal face.
    CardRecord::DisplayMode storedDisplayMode(const QString &card) const
    {
        for (const CardRecord &record : SessionStore(queue).cards(sessionId))
            if (record.id == card)
                return record.displayMode;
        return CardRecord::DisplayMode::Normal;
    }
};

TEST_F(CommandRegistrySpaceTest, ArgumentsThatDoNotFitRunNothing)
{
    const QString first = addCard(addRef("/f/a.txt"));
    const QString second = addCard(addRef("/f/b.txt"));
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    const qint64 nextStep = coordinator->history().nextCanvasUndoStepId();
    const qsizetype groups = coordinator->publisher().snapshot().groups.size();
    const json bad[] = {
        {{"cards", {first.toStdString(), second.toStdString()}}},                      // no name
        {{"cards", {first.toStdString()}}, {"name", "G"}, {"collapse", true}},         // unknown argument
        {{"cards", first.toStdString()}, {"name", "G"}},                                // not a list
    };
    for (const json &arguments : bad)
        EXPECT_THROW(run(space, "moveCardsToNewGroup", arguments), CommandArgumentError) << arguments.dump();
    EXPECT_EQ(coordinator->history().nextCanvasUndoStepId(), nextStep);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), groups);

    // A command's own refusal of a well-formed value comes before it changes anything too.
    EXPECT_THROW(run(space, "newEmptyFile", {{"path", "relative.txt"}}), CommandArgumentError);

    const json made = run(space, "moveCardsToNewGroup",
                          {{"cards", {first.toStdString(), second.toStdString()}}, {"name", "G"}});
    EXPECT_EQ(made["recorded"], true) << made.dump();
    EXPECT_TRUE(made["label"].is_string());
    EXPECT_TRUE(made["result"].is_string());
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), groups + 1);
}

TEST_F(CommandRegistrySpaceTest, NoIntegerArgumentTakesAValueBeyondSixtyFourBits)
{
    // Every command's integer arguments, each given a value past qint64 in its otherwise fitting example.
    const json beyond[] = {quint64(std::numeric_limits<qint64>::max()) + 1, 1e30, -1e30};
    qsizetype checked = 0;
    for (const CommandSpec &command : spaceCommandRegistry().commands()) {
        for (const ArgumentSpec &argument : command.arguments.arguments()) {
            if (argument.type != ArgumentType::Integer)
                continue;
            ++checked;
            for (const json &value : beyond) {
                json arguments = json::parse(command.arguments.example().toStdString());
                arguments[argument.name.toStdString()] = value;
                SCOPED_TRACE(command.id.toStdString() + " " + arguments.dump());
                try {
                    command.arguments.validate(arguments);
                    ADD_FAILURE() << "accepted";
                } catch (const CommandArgumentError &error) {
                    EXPECT_EQ(error.errorCase(), CommandArgumentError::Case::OutOfRange) << error.what();
                    EXPECT_EQ(error.argument(), argument.name);
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    // The calendar's steps are read as an int.
    json steps = json::parse(spaceCommandRegistry().find(u"navigateCalendar")->arguments.example().toStdString());
    steps["steps"] = qint64(std::numeric_limits<int>::max()) + 1;
    EXPECT_THROW(spaceCommandRegistry().find(u"navigateCalendar")->arguments.validate(steps), CommandArgumentError);

    // Through a space: the history's jump refuses the position, and nothing is queued.
    addCard(addRef("/f/a.txt"));
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    const qint64 cursor = coordinator->history().requestedHistoryCursor();
    EXPECT_THROW(run(space, "jump", json::parse(R"({"position": 9223372036854775808})")), CommandArgumentError);
    EXPECT_EQ(coordinator->history().requestedHistoryCursor(), cursor);
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_EQ(run(space, "jump", {{"position", std::numeric_limits<qint64>::max()}})["accepted"], false);
}

TEST_F(CommandRegistrySpaceTest, MovingToAFolderRecordsTheRequestAndReviewsItsPresentFiles)
{
    const QString group = addGroup();
    const QString present = addCard(addRef("/f/a.txt"), group);
    const QString gone = addCard(addRef("/f/b.txt", "missing"), group);
    const QString loose = addCard(addRef("/f/c.txt"));
    const QString emptied = addGroup();
    addCard(addRef("/f/d.txt", "trashed"), emptied);
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    const auto pending = [&] { return coordinator->audit().pendingDirectoryMove(); };

    // Refused without a trace: a relative folder, no cards, a group with no file left in place.
    run(space, "requestMoveToDirectory", {{"cards", {loose.toStdString()}}, {"directory", "out"}});
    run(space, "requestMoveToDirectory", {{"cards", json::array()}, {"directory", "/out"}});
    run(space, "requestMoveGroupMembers", {{"group", emptied.toStdString()}, {"directory", "/out"}});
    run(space, "requestMoveGroupMembers", {{"group", "no-such-group"}, {"directory", "/out"}});
    EXPECT_FALSE(pending().has_value());
    EXPECT_FALSE(coordinator->audit().auditSessionActive());

    const json cards = run(space, "requestMoveToDirectory", {{"cards", {loose.toStdString()}}, {"directory", "/out"}});
    ASSERT_TRUE(pending().has_value()) << cards.dump();
    EXPECT_EQ(*pending(), (DirectoryMoveRequest{{loose}, "/out", std::nullopt}));
    EXPECT_EQ(cards["pendingDirectoryMove"]["directory"], "/out");
    EXPECT_TRUE(coordinator->audit().auditSessionActive()) << "the move is reviewed before anything moves";

    // While that review is shown no other move starts; closed, the request goes.
    run(space, "requestMoveGroupMembers", {{"group", group.toStdString()}, {"directory", "/elsewhere"}});
    EXPECT_EQ(pending()->directory, "/out");
    run(space, "closeAuditDock", json::object());
    processEvents();
    EXPECT_FALSE(pending().has_value());

    // A group's members: the missing file stays out.
    run(space, "requestMoveGroupMembers", {{"group", group.toStdString()}, {"directory", "/elsewhere"}});
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(*pending(), (DirectoryMoveRequest{{present}, "/elsewhere", group}));
    EXPECT_FALSE(pending()->cardIds.contains(gone));
}

TEST_F(CommandRegistrySpaceTest, AnArchivedSpaceRefusesEveryRecordedCommandWithItsReason)
{
    const auto coordinator = open();
    for (const CommandSpec &command : spaceCommandRegistry().commands())
        EXPECT_TRUE(CommandRegistry::availability(command, *coordinator).isAvailable()) << command.id.toStdString();

    coordinator->watching().archiveCurrentSession();
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    // The typed requests to open, close and stow groups run, and answer the archive in their own words.
    const QSet<QString> answerThemselves{"materializeGroupVisibility", "materializeGroupStow"};
    QSet<QString> refused;
    for (const CommandSpec &command : spaceCommandRegistry().commands()) {
        const ActionAvailability availability = CommandRegistry::availability(command, *coordinator);
        if (command.stepPolicy.recorded && !answerThemselves.contains(command.id))
            EXPECT_EQ(availability.reason(), reason) << command.id.toStdString();
        if (!availability.isAvailable())
            refused.insert(command.id);
    }
    // Reading the space, and taking it out of the archive, stay available.
    for (const char *id : {"selectionKind", "history", "reactivate", "undoApply", "pending"})
        EXPECT_FALSE(refused.contains(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(refused.contains("watch"));
    EXPECT_TRUE(refused.contains("merge"));

    // Run anyway, a refused command is refused by the registry with the same reason, and records nothing.
    CommandSpace space(*coordinator);
    const qint64 nextStep = coordinator->history().nextCanvasUndoStepId();
    expectThrowsExactly([&] { run(space, "stowAllGroups", json::object()); },
                        CommandUnavailableError(QStringLiteral("stowAllGroups"), *reason));
    EXPECT_EQ(coordinator->history().nextCanvasUndoStepId(), nextStep);
}

// Opening and closing groups and switching card previews are not held back while new files are placed on the
// canvas; in an archived space the toggles are refused, and the typed requests answer why in their own words (the
// command's answer and the space's last command message).
TEST_F(CommandRegistrySpaceTest, GroupsOpenAndCloseWhileFilesArePlacedAndAnArchiveAnswersInItsOwnWords)
{
    const QString group = addGroup();
    const QString card = addCard(addRef("/f/a.txt"), group);
    addCard(addRef("/f/b.txt"));
    const auto coordinator = open();
    processEvents();
    CommandSpace space(*coordinator);
    const auto collapsed = [&] { return firstGroupCollapsed(); };
    const auto previewed = [&] { return storedDisplayMode(card) == CardRecord::DisplayMode::Preview; };
    const json groups{{"groups", {group.toStdString()}}};

    coordinator->editGate().beginIngestPlacement();
    run(space, "toggleGroupCollapsed", {{"group", group.toStdString()}});
    EXPECT_TRUE(collapsed());
    EXPECT_TRUE(run(space, "materializeGroupVisibility", {{"groups", {group.toStdString()}}, {"collapsed", false}})
                    .at("result")
                    .is_null());
    EXPECT_FALSE(collapsed());
    run(space, "toggleCardPreview", {{"cards", {card.toStdString()}}});
    processEvents();
    EXPECT_TRUE(previewed());
    // Stowing moves groups about, and waits like any other edit; the request says it did not happen.
    EXPECT_EQ(run(space, "materializeGroupStow", {{"direction", "stowAll"}}).at("result"),
              "收起组未能完成，画布未变化；请稍后再试。");
    coordinator->editGate().endIngestPlacement();

    coordinator->watching().archiveCurrentSession();
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    expectThrowsExactly([&] { run(space, "toggleGroupCollapsed", {{"group", group.toStdString()}}); },
                        CommandUnavailableError(QStringLiteral("toggleGroupCollapsed"), *reason));
    expectThrowsExactly([&] { run(space, "toggleCardPreview", {{"cards", {card.toStdString()}}}); },
                        CommandUnavailableError(QStringLiteral("toggleCardPreview"), *reason));
    const struct
    {
        const char *id;
        json arguments;
        const char *answer;
    } requests[] = {
        {"materializeGroupVisibility", {{"groups", {group.toStdString()}}, {"collapsed", true}},
         "已归档空间是只读的，不能折叠组"},
        {"materializeGroupVisibility", {{"groups", {group.toStdString()}}, {"collapsed", false}},
         "已归档空间是只读的，不能展开组"},
        {"materializeGroupStow", {{"direction", "stowAll"}}, "已归档空间是只读的，不能收起组"},
        {"materializeGroupStow", {{"direction", "restorePositions"}}, "已归档空间是只读的，不能恢复组位置"},
    };
    for (const auto &request : requests) {
        SCOPED_TRACE(std::string(request.id) + " " + request.arguments.dump());
        EXPECT_EQ(run(space, request.id, request.arguments).at("result"), request.answer);
        EXPECT_EQ(coordinator->lastCommandMessage(), QString::fromUtf8(request.answer));
    }
    EXPECT_FALSE(collapsed());
    EXPECT_TRUE(previewed());
}

// An edit whose writes run on a worker (a merge of new files, an organize, a relocation) holds the toggles back too:
// the rows a toggle would record as its state before may predate that edit's commit, and its undo would put them
// back over the edit's rows.
TEST_F(CommandRegistrySpaceTest, GroupsAndPreviewsWaitWhileAnEditWritesOnAWorker)
{
    const QString group = addGroup();
    const QString card = addCard(addRef("/f/a.txt"), group);
    const auto coordinator = open();
    processEvents();
    CommandSpace space(*coordinator);
    const auto collapsed = [&] { return firstGroupCollapsed(); };
    const auto displayMode = [&] { return storedDisplayMode(card); };
    const qint64 nextStep = coordinator->history().nextCanvasUndoStepId();

    coordinator->editGate().beginBackgroundEdit();
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(coordinator->editGate().openCloseAvailability().reason(), reason);
    EXPECT_FALSE(coordinator->cardEditing().canToggleGroupCollapsed(group));
    expectThrowsExactly([&] { run(space, "toggleGroupCollapsed", {{"group", group.toStdString()}}); },
                        CommandUnavailableError(QStringLiteral("toggleGroupCollapsed"), *reason));
    expectThrowsExactly([&] { run(space, "toggleCardPreview", {{"cards", {card.toStdString()}}}); },
                        CommandUnavailableError(QStringLiteral("toggleCardPreview"), *reason));
    EXPECT_EQ(run(space, "materializeGroupVisibility", {{"groups", {group.toStdString()}}, {"collapsed", true}})
                  .at("result"),
              reason->toStdString());
    // Asked directly, as the view's gestures and the navigation do, the edits do nothing either.
    coordinator->cardEditing().toggleGroupCollapsed(group);
    coordinator->cardEditing().toggleCardPreview({card});
    processEvents();
    EXPECT_FALSE(collapsed());
    EXPECT_EQ(displayMode(), CardRecord::DisplayMode::Normal);
    EXPECT_EQ(coordinator->history().nextCanvasUndoStepId(), nextStep);

    // Once the edit is recorded, they run again.
    coordinator->editGate().endBackgroundEdit();
    run(space, "toggleGroupCollapsed", {{"group", group.toStdString()}});
    EXPECT_TRUE(collapsed());
    run(space, "toggleCardPreview", {{"cards", {card.toStdString()}}});
    processEvents();
    EXPECT_EQ(displayMode(), CardRecord::DisplayMode::Preview);
}

// Menus ask `availability` before they offer a command; scripts, islands and a menu built a moment before the space
// changed may not. Whichever way a refused command is asked to run, the registry refuses it with its reason before
// any of it runs, arguments that do not fit included.
TEST_F(CommandRegistrySpaceTest, ARefusedCommandRunsNothingWhicheverWayItIsCalled)
{
    const QString group = addGroup();
    const QString card = addCard(addRef("/f/a.txt"), group);
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    const auto spaceName = [&] { return SessionStore(queue).session(sessionId).name; };

    // While new files are placed on the canvas, the space's records stay as they are.
    coordinator->editGate().beginIngestPlacement();
    const std::optional<QString> placing = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(placing);
    const json rename{{"space", sessionId.toStdString()}, {"name", "Renamed"}};
    const CommandSpec &renaming = *spaceCommandRegistry().find(u"workspace.rename");
    expectThrowsExactly([&] { CommandRegistry::run(renaming, space, rename); },
                        CommandUnavailableError(QStringLiteral("workspace.rename"), *placing));
    expectThrowsExactly([&] { QCoro::waitFor(CommandRegistry::start(renaming, space, rename)); },
                        CommandUnavailableError(QStringLiteral("workspace.rename"), *placing));
    EXPECT_EQ(spaceName(), QStringLiteral("Space"));
    coordinator->editGate().endIngestPlacement();

    coordinator->watching().archiveCurrentSession();
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);

    const json cards{{"cards", {card.toStdString()}}};
    const std::vector<std::pair<const char *, json>> commands{
        {"moveCardsToNewGroup", {{"cards", {card.toStdString()}}, {"name", "G"}}},  // records a step
        {"stowAllGroups", json::object()},                                          // records a step
        {"requestTrashCards", cards},                                               // its own availability
        {"trashFiles", cards},                                                      // a task
        {"exportSelection", {{"cards", {card.toStdString()}}, {"root", "/tmp/out"}}},
        {"requestMoveToDirectory", {{"cards", {card.toStdString()}}, {"directory", "/out"}}},
        {"requestMoveGroupMembers", {{"group", group.toStdString()}, {"directory", "/out"}}},
        {"moveCardsToNewGroup", {{"name", "G"}, {"stray", 1}}},                     // arguments that do not fit
    };
    using Call = std::function<void(const CommandSpec &, const json &)>;
    const std::vector<std::pair<const char *, Call>> callers{
        {"run",
         [&](const CommandSpec &command, const json &arguments) { CommandRegistry::run(command, space, arguments); }},
        {"start",
         [&](const CommandSpec &command, const json &arguments) {
             QCoro::Task<json> started = CommandRegistry::start(command, space, arguments);
             QCoro::waitFor(std::move(started));
         }},
    };
    const auto planCount = [&] {
        return coordinator->context().db()->read(
            [](Database &db) { return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM plans"))->toInt64(); });
    };
    const qint64 nextStep = coordinator->history().nextCanvasUndoStepId();
    const qsizetype groups = coordinator->publisher().snapshot().groups.size();
    for (const auto &[idBound, argumentsBound] : commands) {
        const auto &id = idBound;
        const auto &arguments = argumentsBound;
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        ASSERT_NE(command, nullptr) << id;
        for (const auto &[callerBound, callBound] : callers) {
            const auto &caller = callerBound;
            const auto &call = callBound;
            SCOPED_TRACE(std::string(id) + " through " + caller + " " + arguments.dump());
            expectThrowsExactly([&] { call(*command, arguments); },
                                CommandUnavailableError(QString::fromLatin1(id), *reason));
            processEvents();
        }
    }
    EXPECT_EQ(coordinator->history().nextCanvasUndoStepId(), nextStep);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), groups);
    EXPECT_FALSE(coordinator->transfers().pendingTrashRequest().has_value());
    EXPECT_FALSE(coordinator->audit().pendingDirectoryMove().has_value());
    EXPECT_FALSE(coordinator->audit().auditSessionActive());
    EXPECT_EQ(planCount(), 0);

    // What the archive leaves allowed still runs through the same check.
    EXPECT_NO_THROW(run(space, "selectionKind", json::object()));
}


/// A command whose work ends when the test says so, reading its argument after it resumed.
CommandSpec releasedCommand(QFuture<void> released)
{
    return {
        .id = "released",
        .arguments = ArgumentSchema({requiredArgument("name", ArgumentType::Text)}, R"({"name": "n"})"),
        .runTask = [released](CommandSpace &, const CommandArguments &arguments) -> QCoro::Task<json> {
            co_await released;
            co_return json{{"name", arguments.text("name").toStdString()}};
        },
    };
}

TEST_F(CommandRegistrySpaceTest, ATaskCommandIsStartedForTheWindowAndWaitedForByScripts)
{
    const auto coordinator = open();
    CommandSpace space(*coordinator);

    QPromise<void> release;
    release.start();
    CommandRegistry registry;
    registry.add(releasedCommand(release.future()));
    const CommandSpec &command = *registry.find(u"released");

    // Bad arguments are refused before anything starts.
    EXPECT_THROW(CommandRegistry::start(command, space, json::object()), CommandArgumentError);

    QCoro::Task<json> started = [&] {
        // The caller's arguments are gone before the command reads them.
        const json arguments{{"name", "first"}};
        return CommandRegistry::start(command, space, arguments);
    }();
    processEvents();
    EXPECT_FALSE(started.isReady());
    release.finish();
    EXPECT_EQ(QCoro::waitFor(std::move(started))["name"], "first");

    // A script's run waits for the same work.
    QPromise<void> later;
    later.start();
    CommandRegistry waiting;
    waiting.add(releasedCommand(later.future()));
    QTimer::singleShot(0, [&later] { later.finish(); });
    EXPECT_EQ(CommandRegistry::run(*waiting.find(u"released"), space, json{{"name", "second"}})["name"], "second");
}

TEST_F(CommandRegistrySpaceTest, WhatATaskCommandThrowsReachesTheScriptThatWaits)
{
    // Before the fix the wait ran for ever: the nested loop only ended when the task returned.
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    for (const bool afterResuming : {false, true}) {
        SCOPED_TRACE(afterResuming ? "thrown after resuming" : "thrown at once");
        // Shared with the timer, which may fire after this round when the task never waited for it.
        const auto release = std::make_shared<QPromise<void>>();
        release->start();
        CommandRegistry registry;
        registry.add({
            .id = "failing",
            .runTask = [afterResuming, released = release->future()](CommandSpace &,
                                                                      const CommandArguments &) -> QCoro::Task<json> {
                if (afterResuming)
                    co_await released;
                throw CommandUnavailableError(QStringLiteral("failing"), QStringLiteral("refused"));
            },
        });
        QTimer::singleShot(0, [release] { release->finish(); });
        try {
            CommandRegistry::run(*registry.find(u"failing"), space, json::object());
            ADD_FAILURE() << "nothing thrown";
        } catch (const CommandUnavailableError &error) {
            EXPECT_EQ(error.reason(), QStringLiteral("refused"));
        }
    }
}

TEST_F(CommandRegistrySpaceTest, UndoingAnApplyRunsAsATask)
{
    const auto coordinator = open();
    CommandSpace space(*coordinator);
    for (const char *id : {"undoApply", "retry", "rollback"}) {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        ASSERT_NE(command, nullptr) << id;
        EXPECT_TRUE(command->runTask) << id;
        // Nothing applied: each answers that nothing ran, in both forms.
        EXPECT_EQ(QCoro::waitFor(CommandRegistry::start(*command, space, json::object())),
                  CommandRegistry::run(*command, space, json::object()))
            << id;
    }
}

} // namespace
} // namespace zelvo::test
