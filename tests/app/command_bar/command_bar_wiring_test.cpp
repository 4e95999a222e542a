// The bar model's operations wired to a real space: the names of groups and stages from the snapshot, the files a
// batch would understand and how many are images, opens that would run code, the selection, the lift-off's search
// flight and the log.

#include "app/command_bar/command_bar_space_operations.h"
#include "app/command_bar/command_bar_wiring.h"
#include "kit/command_bar/unsupported_event_log.h"
#include "kit/coordinator/command/command_controller.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tests/app/command_bar/command_bar_fixture.h"
#include "tests/support/fakes/mock_provider.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/space_builder.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Opens a real coordinator over a temporary database and hands the bar's operations a fake space
// to act on, so each test can compare an operation's answer with the coordinator's own state or
// with what the fake recorded. The constructor fills the database before it opens the space: a
// photo, an executable, a text file, one group with stages and one without. Tests that need other
// services replace the coordinator, and must then build their operations from the new one.
class CommandBarWiringTest : public ::testing::Test
{
protected:
    CommandBarWiringTest() : m_db(DatabaseManager::makeQueue(m_dir.filePath(QStringLiteral("db.sqlite"))))
    {
        SpaceBuilder build(m_db);
        m_spaceId = build.createSpace(QStringLiteral("Space"), {m_dir.makeDir(QStringLiteral("space"))});
        m_photo = addFile(build, QStringLiteral("space/photo.jpg"));
        m_script = addFile(build, QStringLiteral("space/tool.bin"));
        // The owner's execute bit sets this file apart from notes.txt, which is written the same
        // way but never given it.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("space/tool.bin")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_notes = addFile(build, QStringLiteral("space/notes.txt"));
        GroupRow block;
        block.id = QStringLiteral("block");
        block.space = m_spaceId;
        block.name = QStringLiteral("流程");
        block.kind = GroupRecord::Kind::Flow;
        block.blockConfig = BlockConfig({{QStringLiteral("s1"), QStringLiteral("待审"), {}, {}},
                                         {QStringLiteral("s2"), QStringLiteral("已签"), {}, {}}});
        build.group(block);
        GroupRow plain;
        plain.id = QStringLiteral("plain");
        plain.space = m_spaceId;
        plain.name = QStringLiteral("报告");
        build.group(plain);
        // The groups and files have to be in the database by now. The empty services name no
        // models, so a test that needs a vision model reopens the space.
        m_coordinator = SessionCoordinator::create(m_db, m_spaceId, CommandBarViewFixture::now(), {});
        settle();
        m_space = std::make_shared<FakeCommandBarSpace>();
    }
    ~CommandBarWiringTest() override
    {
        // Members are destroyed only after this body ends, so the coordinator goes while the
        // database queue and its directory still exist.
        m_coordinator.reset();
        settle();
    }

    /// Opens the space again with settings that choose a vision model while `vision` holds, recording whether they
    /// were ever asked on the GUI thread.
    void reopenChoosingVision(std::shared_ptr<std::atomic_bool> vision, std::shared_ptr<std::atomic_bool> onGui)
    {
        // The old coordinator is let go and settled before a second one opens the same space.
        // Operations a test wants on the new one must be made after this call.
        m_coordinator.reset();
        settle();
        SessionCoordinator::Services services;
        auto provider = std::make_shared<MockProvider>(true, QStringLiteral("{}"));
        // Taken out here, on the thread that runs the test. Inside the lambda the current thread
        // is whichever one calls it.
        QThread *gui = QThread::currentThread();
        // The flags are shared pointers captured by value, so they live as long as the lambda
        // does. `vision` is read on each call, which lets a test change the answer after the space
        // is open.
        services.chooseModels = [vision, onGui, provider, gui] {
            if (QThread::currentThread() == gui)
                onGui->store(true);
            return SpaceModels{provider, vision->load() ? provider : nullptr};
        };
        m_coordinator = SessionCoordinator::create(m_db, m_spaceId, CommandBarViewFixture::now(), std::move(services));
        settle();
    }

    // Writes a one-byte file, records it as a card of the space and returns the file's reference
    // id, which the builder hands back through the out-parameter. `relative` starts at the
    // temporary directory, so it needs the "space/" prefix to land in the space's folder.
    QString addFile(SpaceBuilder &build, const QString &relative)
    {
        QString refId;
        build.fileCard(m_spaceId, m_dir.writeFile(relative, "x"), 0, 0, &refId);
        return refId;
    }

    // Fixes the interface language, since the offer test looks for a Chinese sentence in the text
    // the model builds.
    ScopedKitTexts m_texts{QStringList{QStringLiteral("zh-Hans-CN")}};
    // Has to stay above `m_db`: members are initialised in the order they are declared, and the
    // queue's path comes from this directory.
    TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    QString m_spaceId;
    QString m_photo;
    QString m_script;
    QString m_notes;
    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<FakeCommandBarSpace> m_space;
};

TEST_F(CommandBarWiringTest, GroupAndStageNamesComeFromTheSnapshot)
{
    const CommandBarModel::Operations ops = makeCommandBarOperations(m_coordinator, m_space);
    // A name is expected only where both the group and the stage exist. Each other row breaks one
    // link of that lookup and expects an empty optional, not an empty string.
    const struct
    {
        const char *block;
        const char *stage;
        std::optional<QString> name;
    } stages[] = {
        {"block", "s2", QStringLiteral("已签")},
        {"block", "s9", std::nullopt},   // no such stage
        {"plain", "s1", std::nullopt},   // a group without a block configuration
        {"missing", "s1", std::nullopt}, // no such group
    };
    for (const auto &c : stages) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(ops.stageName(QString::fromLatin1(c.block), QString::fromLatin1(c.stage)), c.name);
    }
    EXPECT_EQ(ops.groupName(QStringLiteral("plain")), std::optional<QString>(QStringLiteral("报告")));
    EXPECT_EQ(ops.groupName(QStringLiteral("block")), std::optional<QString>(QStringLiteral("流程")));
    EXPECT_EQ(ops.groupName(QStringLiteral("missing")), std::nullopt);
}

TEST_F(CommandBarWiringTest, ABatchCountsItsImagesAndAsksTheVisionModelOffTheGuiThread)
{
    const std::shared_ptr<std::atomic_bool> vision = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> choseOnGui = std::make_shared<std::atomic_bool>(false);
    reopenChoosingVision(vision, choseOnGui);
    const CommandBarModel::Operations ops = makeCommandBarOperations(m_coordinator, m_space);
    // One image, one text file and one id the space doesn't hold, so the image count below is 1.
    const QStringList batch{m_photo, m_notes, QStringLiteral("unknown")};
    EXPECT_EQ(waitForTask(ops.understandingBatchCapability(batch)),
              (CommandBarModel::UnderstandingBatchCapability{1, false}));
    vision->store(true);
    // The same operations object is asked again after the flag flips. An answer remembered from
    // the first call would still say false.
    EXPECT_EQ(waitForTask(ops.understandingBatchCapability(batch)),
              (CommandBarModel::UnderstandingBatchCapability{1, true}));
    // Covers the reopening as well as both questions, because the flag is set by any call of the
    // chooser on the test's thread and never cleared.
    EXPECT_FALSE(choseOnGui->load());
    // A space whose settings choose nothing has no vision model.
    m_coordinator.reset();
    settle();
    m_coordinator = SessionCoordinator::create(m_db, m_spaceId, CommandBarViewFixture::now(), {});
    settle();
    // Builds new operations, so the question goes to the coordinator just opened without a
    // chooser.
    EXPECT_EQ(waitForTask(makeCommandBarOperations(m_coordinator, m_space).understandingBatchCapability(batch)),
              (CommandBarModel::UnderstandingBatchCapability{1, false}));
    // Only files of the space, each once.
    const QStringList understandable =
        ops.understandables({m_photo, m_notes, QStringLiteral("unknown")});
    // Compared as sets, which leaves the order of the answer open.
    EXPECT_EQ(QSet<QString>(understandable.begin(), understandable.end()), (QSet<QString>{m_photo, m_notes}));
}

TEST_F(CommandBarWiringTest, AnOfferOverImagesNotesTheMissingVisionModelOnlyWhenNoneIsConfigured)
{
    // The 1 is the photo: of the two files the agent leaves undetermined below, only that one is
    // an image.
    const QString note = QStringLiteral("这批含 1 张图片");
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "a vision model" : "no vision model");
        const std::shared_ptr<std::atomic_bool> vision = std::make_shared<std::atomic_bool>(configured);
        reopenChoosingVision(vision, std::make_shared<std::atomic_bool>(false));
        // A new fake for each round, so that index 0 in `finishAgent` is this round's run and not
        // the one before.
        auto space = std::make_shared<FakeCommandBarSpace>();
        CommandBarModel model(makeCommandBarOperations(m_coordinator, space), std::make_shared<ManualClock>());
        model.expand();
        model.setInput(QStringLiteral("哪些是猫？"));
        model.submitNow();
        // The run is awaited first because `finishAgent(0, …)` needs a run at index 0.
        ASSERT_TRUE(settleUntil([&space] { return !space->agents.empty(); }));
        AgentStep step;
        step.index = 1;
        step.toolId = QStringLiteral("read");
        step.displayName = QStringLiteral("读取");
        // These files, left undecided by a step of an otherwise answered run, are what the model
        // makes its offer about.
        step.undeterminedRefIds = {m_photo, m_notes};
        space->finishAgent(0, AgentResult{AgentOutcome::answered(QStringLiteral("不确定")), {step}});
        // The offer depends on the vision question, which is answered off this thread, so the
        // state is polled rather than read straight after the run ends.
        ASSERT_TRUE(settleUntil([&model] {
            return model.state().stateCase() == CommandBarModel::State::Case::UnderstandOffer;
        }));
        const CommandBarModel::UnderstandOffer *offer = model.state().offer();
        ASSERT_NE(offer, nullptr);
        // The expectation flips with the setting: with `configured` false the note must be there,
        // with true it must be missing.
        EXPECT_EQ(offer->text.contains(note), !configured) << offer->text.toStdString();
        space->abandonOpenCalls();
        settle();
    }
}

TEST_F(CommandBarWiringTest, AnOpenThatRunsCodeIsTold)
{
    const CommandBarModel::Operations ops = makeCommandBarOperations(m_coordinator, m_space);
    // Checked before use, so an operation left unset ends the test here instead of at the first
    // call.
    ASSERT_TRUE(ops.opensRunnableFile);
    EXPECT_TRUE(ops.opensRunnableFile(m_script));
    EXPECT_FALSE(ops.opensRunnableFile(m_notes));
    EXPECT_FALSE(ops.opensRunnableFile(QStringLiteral("unknown")));
}

TEST_F(CommandBarWiringTest, TheSelectionStampsAndMenuCancelsReachTheSpace)
{
    const CommandBarModel::Operations ops = makeCommandBarOperations(m_coordinator, m_space);
    QSet<QString> cards;
    // Selects every card of the snapshot, so the set compared below holds real ids and is the same
    // one the coordinator was given.
    for (const CardRecord &card : m_coordinator->publisher().snapshot().cards)
        cards.insert(card.id);
    m_coordinator->selection().selectCards(cards);
    EXPECT_EQ(ops.snapshotSelection(), cards);
    ops.stampIntent();
    EXPECT_EQ(m_space->stamps, 1);
    ops.cancelMenuCommand(42);
    // The 42 is arbitrary. What counts is that the same number arrives at the space, and just
    // once.
    EXPECT_EQ(m_space->cancelledMenuCommands, std::vector<quint64>{42});
    // Both sides are read live, so this holds the operation to the coordinator's value whatever
    // that is.
    EXPECT_EQ(ops.applyDetail(), m_coordinator->lastCommandFeedbackDetail());
}

TEST_F(CommandBarWiringTest, TheLiftOffOpensTheSpacesSearchFlightOnTheSelectedBlock)
{
    // The selection has to be made before the stamp, because the flight takes the block selected
    // at that moment as its target.
    m_coordinator->selection().selectGroup(QStringLiteral("block"));
    m_coordinator->navigation().updateSearch(QStringLiteral("报告")); // moves the search input on
    // Uses the operations of the real space, not the fake, since the result is read from the
    // coordinator's own controller and selection.
    makeSpaceCommandBarOperations(m_coordinator)->stampNLSearchIntent();
    const CommandController *commands = existingCommandController(*m_coordinator);
    ASSERT_NE(commands, nullptr);
    // The sequence number is read from the navigation after the stamp, so another search in
    // between would make the two differ.
    EXPECT_EQ(commands->nlSearchFlight(),
              (NLSearchFlight{m_coordinator->navigation().searchIntentSeq(), std::nullopt, std::nullopt}));
    EXPECT_EQ(m_coordinator->selection().nlBlockTargetFlight(),
              (NLBlockTargetFlight{std::nullopt, QStringLiteral("block")}));
    m_coordinator->navigation().clearSearch();
}

TEST_F(CommandBarWiringTest, AnUnsupportedInstructionIsLoggedWithoutWaiting)
{
    const QString logPath = m_dir.filePath(QStringLiteral("unsupported-events.jsonl"));
    auto log = std::make_shared<const UnsupportedEventLog>(
        UnsupportedEventLog::FileLocation{[logPath] { return logPath; }}, std::make_shared<ManualClock>());
    CommandBarWiringServices services;
    services.unsupportedLog = log;
    const CommandBarModel::Operations ops = makeCommandBarOperations(m_coordinator, m_space, services);
    ops.recordUnsupported(QStringLiteral("订机票"), QStringLiteral("订票"));
    // Recording returns nothing to wait on, so the file itself is watched. `QFile::size` gives 0
    // while the file doesn't exist, which keeps the wait going until something is written.
    ASSERT_TRUE(settleUntil([&logPath] { return QFile(logPath).size() > 0; }));
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searching the raw bytes as UTF-8 also requires the log to keep the characters readable
    // instead of writing them as escapes.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("订机票")));
}

} // namespace
} // namespace zelvo::test
