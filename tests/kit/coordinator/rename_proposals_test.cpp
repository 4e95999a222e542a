// Rename proposals of a space on real files: the items of the cards, template and AI renames (the AI one against a
// fake chat server on 127.0.0.1), editing an entry, and accepting the proposal as one plan on the apply runner, with
// failed renames kept for a retry.

#include "editing_fixture.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/database/row.h"
#include "kit/fileops/safe_file_operations.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvo::test {
namespace {

using Report = ApplyEngine::ExecutionReport;

// Drives the rename proposals of one space over real files in a temporary folder. A test gives
// files their cards, gets a proposal from a template, from a model behind the fake server or by
// assigning one, and then accepts or cancels it. The outcome is read back from four places that
// have to agree: the proposal state, the names on disk, the plan and audit rows, and the session's
// status. Rename work finishes while the event loop runs, so the helpers turn the loop until a
// condition holds instead of blocking on a result.
class RenameProposalsTest : public EditingFixture
{
protected:
    // Points the inherited `sessionId` at a space over the `work` folder. That has to happen
    // before a test opens its coordinator, because the coordinator, the row counts and the files
    // on disk must all mean the same space.
    void SetUp() override
    {
        EditingFixture::SetUp();
        sessionId = spaces().createSpace("Work", {work.path()}, at(0));
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    }

    // Looked up anew on each call, since some tests replace `coordinator` midway. A reference kept
    // across such a replacement would belong to the old coordinator.
    Renaming &r() { return c().renaming(); }

    /// Opens the coordinator over a file system that can fail chosen calls.
    void openWithFaults()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        // The file operations share `files` with the fixture, so a fault set after the coordinator
        // was opened still reaches its renames.
        services.fileOperations = std::make_shared<SafeFileOperations>(files);
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    }

    /// A real file of the work folder with its card; answers the reference.
    QString realRef(const QString &relative, QString *cardId = nullptr)
    {
        QString ref;
        fileCard(work, relative, std::nullopt, &ref, cardId);
        return ref;
    }

    // Takes the new names exactly as typed and leaves the skipped list empty. An extension may be
    // missing: "ay" for a.txt ends as ay.txt on disk.
    static RenameProposal proposal(const QList<std::pair<QString, QString>> &entries)
    {
        RenameProposal result;
        for (const auto &[ref, name] : entries)
            result.entries.append({.fileRefId = ref, .newName = name});
        return result;
    }

    // Gives the entries in their own order as plain pairs, so that one comparison covers ids,
    // names and order. No proposal and a proposal without entries both give an empty list; a test
    // that cares about the difference compares with `std::nullopt` itself.
    static QList<std::pair<QString, QString>> proposedNames(const std::optional<RenameProposal> &proposal)
    {
        QList<std::pair<QString, QString>> names;
        if (proposal)
            for (const RenameProposal::RenameEntry &entry : proposal->entries)
                names.append({entry.fileRefId, entry.newName});
        return names;
    }

    /// Runs the event loop until `done` holds (30 s at most; the machine may be busy).
    template<typename Done>
    static bool waitUntil(Done done)
    {
        QDeadlineTimer deadline(30000);
        // The condition is tested before the deadline, so one that already holds needs no turn of
        // the loop, and one fulfilled by the last turn still counts.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Runs a coroutine to its end from a test that is not one itself. An empty answer means that
    // it did not finish in time; when T is an optional too, the outer level tells that case from a
    // task that finished with nothing.
    template<typename T>
    static std::optional<T> await(QCoro::Task<T> task)
    {
        std::optional<T> result;
        bool done = false;
        // The lambda has a name because its coroutine reaches the captures through the lambda
        // object after a suspension. Calling a temporary lambda would leave the resumed body with
        // a destroyed closure.
        const auto runner = [&]() -> QCoro::Task<> {
            result.emplace(co_await std::move(task));
            done = true;
        };
        QCoro::Task<> running = runner();
        if (!waitUntil([&] { return done; }))
            return std::nullopt;
        return result;
    }

    // Flattens the two levels of optional: an accept that ended without a report and one that
    // never ended both answer `std::nullopt`. The expectation fails the test in the second case,
    // so comparing the answer with `std::nullopt` cannot pass because of a timeout.
    std::optional<Report> accept()
    {
        const std::optional<std::optional<Report>> report = await(r().acceptRenameProposal());
        EXPECT_TRUE(report.has_value()) << "the accept never ended";
        return report.value_or(std::nullopt);
    }

    // The query needs one placeholder, which gets the session id, and has to yield a value, as the
    // result is dereferenced unchecked. COUNT(*) fits: it gives 0 rather than no row when nothing
    // matches.
    qint64 count(const QString &sql)
    {
        return queue->read([&](Database &db) { return db.fetchScalar(sql, {sessionId})->toInt64(); });
    }
    qint64 plans() { return count("SELECT COUNT(*) FROM plans WHERE session_id = ?"); }
    qint64 auditRows() { return count("SELECT COUNT(*) FROM audit_log WHERE session_id = ?"); }

    QStringList filesOnDisk() const
    {
        // Lists the files directly in the folder, without directories, sorted by name. The order
        // matters to the expected lists: "taken 2.txt" comes before "taken.txt" because a space
        // sorts before a dot.
        QStringList names = QDir(work.path()).entryList(QDir::Files, QDir::Name);
        return names;
    }

    // Reads the server's address when called, so the tests that use it start the server first. The
    // transfer timeout of 20 s is shorter than the 30 s that `waitUntil` allows.
    std::shared_ptr<ModelProvider> provider()
    {
        OpenAICompatibleProvider::Options options;
        options.transferTimeout = std::chrono::milliseconds(20000);
        return std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"), QStringLiteral("m"),
                                                          ModelReasoningProfile::Balanced, options);
    }

    // Builds the JSON answer of the model, such as
    // {"items":[{"fileRefId":"…","suggestedName":"…"}]}. The ids are not checked against any
    // request, which lets a test answer for a file that was not asked about.
    static QString modelReply(const QList<std::pair<QString, QString>> &names)
    {
        QJsonArray items;
        for (const auto &[id, name] : names)
            items.append(QJsonObject{{"fileRefId", id}, {"suggestedName", name}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
    }

    /// Starts an AI rename of the whole space and waits until it published or failed.
    bool smartRename()
    {
        r().runSmartRename(std::nullopt, provider());
        // True says only that the task is gone within the time limit. A failed rename ends the
        // task as well, so callers go on to check the error and the proposal.
        return waitUntil([&] { return !r().renameTask(); });
    }

    TempDir work;
    // Takes part only after `openWithFaults`; a coordinator opened in another way does not get
    // this file system from the fixture.
    std::shared_ptr<FaultInjectingFileSystem> files = std::make_shared<FaultInjectingFileSystem>();
    FakeChatServer server;
    ScopedEnv env;
};

// Rename items ------------------------------------------------------------------------------------------------------

TEST_F(RenameProposalsTest, RenameItemsFollowTheCardsOneItemPerFile)
{
    QString firstCard;
    const QString report = realRef("report.txt", &firstCard);
    const QString readme = realRef("README");
    // A second card for the same file: three cards now stand for two files, so a list built per
    // card would have one item too many.
    const QString copyCard = addCard(report);
    // Only this file gets an understanding row. README stays without one and shows that the topic
    // is then absent rather than an empty text.
    execute("INSERT INTO understanding (file_ref_id, pipeline_stage, topic, purpose, ai_summary) "
            "VALUES (?, 'done', '季度', '汇报', '一季度的数字')",
            {report});
    const CanvasSnapshot &snapshot = c().publisher().snapshot();

    const std::optional<RenameItemList> all = await(r().buildRenameItems(std::nullopt));
    ASSERT_TRUE(all);
    // One item per file, in card order, the first card of a file counting.
    QStringList expectedOrder;
    // The expected order comes from the snapshot itself and not from the order of creation. A file
    // whose reference is already in the list is passed over, so its first card sets its place.
    for (const CardRecord &card : snapshot.cards)
        if (!expectedOrder.contains(card.fileRefId))
            expectedOrder.append(card.fileRefId);
    QStringList order;
    for (const RenameItem &item : *all)
        order.append(item.fileRefId);
    EXPECT_EQ(order, expectedOrder);
    ASSERT_EQ(all->size(), 2);
    // Ask only for a reference that is in the list: the search result is dereferenced without a
    // check for the end.
    const auto itemOf = [&](const QString &ref) {
        return *std::find_if(all->cbegin(), all->cend(), [&](const RenameItem &item) { return item.fileRefId == ref; });
    };
    const RenameItem understood = itemOf(report);
    EXPECT_EQ(understood.currentName, "report.txt");
    EXPECT_EQ(understood.baseName, "report");
    EXPECT_EQ(understood.ext, "txt");
    EXPECT_EQ(understood.topic, "季度");
    EXPECT_EQ(understood.purpose, "汇报");
    EXPECT_EQ(understood.summary, "一季度的数字");
    const RenameItem bare = itemOf(readme);
    EXPECT_EQ(bare.ext, std::nullopt) << "a file without extension";
    EXPECT_EQ(bare.baseName, "README");
    EXPECT_EQ(bare.topic, std::nullopt);

    // An empty set and `std::nullopt` are opposites here: the set chooses no card, while
    // `std::nullopt` stands for the whole space.
    EXPECT_TRUE(await(r().buildRenameItems(QSet<QString>{}))->isEmpty()) << "an empty set gives no items";
    const std::optional<RenameItemList> copy = await(r().buildRenameItems(QSet<QString>{copyCard}));
    ASSERT_EQ(copy->size(), 1);
    EXPECT_EQ(copy->at(0).fileRefId, report) << "the second card of a file gives its item when chosen alone";
    Q_UNUSED(firstCard);
}

// Template renames ---------------------------------------------------------------------------------------------------

TEST_F(RenameProposalsTest, ATemplateRenameTurnsTheInputIntoItsProposalAndTheInputPreviewsItsFiles)
{
    QString aCard;
    const QString a = realRef("a.txt", &aCard);
    const QString b = realRef("b.md");
    r().beginTemplateRename(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return r().renameInputItems().size() == 2; }));
    // A card added while the input is open shows in its preview.
    realRef("c.txt");
    // Publishes a snapshot with the new card. The preview follows some time later, hence the wait
    // for a third item.
    c().editingCore().rebuildSnapshot(RebuildReason::SearchSetMayChange);
    ASSERT_TRUE(waitUntil([&] { return r().renameInputItems().size() == 3; }));

    // The input was opened for the whole space, but the run names one card, so the proposal holds
    // one file. {name} becomes "a", {n:02} counts from 1 with two digits, and the extension is
    // kept: "a_01.txt".
    r().runTemplateRename("{name}_{n:02}", QSet<QString>{aCard});
    // The task is there as soon as the call returns, before the event loop turns. Otherwise the
    // wait for it to be gone could succeed before the rename had begun.
    ASSERT_TRUE(r().renameTask());
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{a, "a_01.txt"}}));
    EXPECT_EQ(r().renameInput(), std::nullopt);
    EXPECT_TRUE(r().renameInputItems().isEmpty()) << "no input, no preview";
    EXPECT_EQ(filesOnDisk(), (QStringList{"a.txt", "b.md", "c.txt"})) << "nothing on disk changes before acceptance";

    // Editing an entry keeps the typed text; the resolution cleans it.
    r().updateRenameEntry(a, "  new name ");
    // A reference without an entry is ignored: the check below finds the one old entry and no new
    // one.
    r().updateRenameEntry("not-in-the-proposal", "x");
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{a, "  new name "}}));
    // Resolving waits for the debounce on the injected clock, so the test moves that clock instead
    // of sleeping. The typed "  new name " then resolves to "new name.txt": spaces trimmed,
    // extension added.
    clock->advance(Renaming::resolveDebounce);
    ASSERT_TRUE(waitUntil([&] { return r().renameResolved().contains(a); }));
    EXPECT_EQ(r().renameResolved().value(a),
              (RenameResolver::Resolved{RenameResolver::WillLand{"new name.txt", false}}));
    Q_UNUSED(b);
}

TEST_F(RenameProposalsTest, ATemplateAnswerAfterTheInputClosedIsDropped)
{
    realRef("a.txt");
    r().beginTemplateRename(std::nullopt);
    r().runTemplateRename("{name}_x", std::nullopt);
    // The handle is kept because the end of the task has to be observed after the input was
    // cancelled.
    const TaskHandle task = r().renameTask();
    ASSERT_TRUE(task);
    r().cancelRenameInput();
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }));
    // One more turn of the loop delivers whatever the finished task still had queued. Without it
    // the proposal could be missing merely because its answer had not arrived yet.
    processEvents();
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(r().renameInput(), std::nullopt);
}

// Accepting -----------------------------------------------------------------------------------------------------------

TEST_F(RenameProposalsTest, AcceptingRenamesOntoATakenNameAsOnePlanWithItsAuditRows)
{
    const QString a = realRef("a.txt");
    const QString b = realRef("b.txt");
    realRef("taken.txt");
    // "taken" becomes taken.txt, which exists, so the file lands as "taken 2.txt" and the existing
    // file keeps its name.
    r().assignRenameProposal(proposal({{a, "taken"}, {b, "bee"}}));
    const qint64 auditBefore = auditRows();

    const std::optional<Report> report = accept();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->done, 2);
    EXPECT_EQ(report->failed, 0);
    EXPECT_EQ(report->finalStatus, PlanRecord::Status::Applied);
    EXPECT_EQ(filesOnDisk(), (QStringList{"bee.txt", "taken 2.txt", "taken.txt"}));
    EXPECT_EQ(plans(), 1);
    EXPECT_GT(auditRows(), auditBefore);
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(r().renameApplyFailedCount(), 0);
    EXPECT_FALSE(r().renameApplyInFlight());
    EXPECT_EQ(c().publisher().snapshot().refsById.value(a).currentPath, work.filePath("taken 2.txt"))
        << "the canvas shows the new names";
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);
}

TEST_F(RenameProposalsTest, AProposalThatChangesNothingExecutesNothing)
{
    const QString a = realRef("a.txt");
    // The new name equals the current one, which leaves nothing to rename. The accept gives no
    // report, yet the proposal goes away; after an error there is no report either, but the
    // proposal stays.
    r().assignRenameProposal(proposal({{a, "a.txt"}}));
    EXPECT_EQ(accept(), std::nullopt);
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(plans(), 0);
    EXPECT_EQ(filesOnDisk(), QStringList{"a.txt"});
}

TEST_F(RenameProposalsTest, OneFailingRenameLeavesAProposalOfItThatASecondAcceptRetries)
{
    const QString a = realRef("a.txt");
    const QString b = realRef("b.txt");
    const QString d = realRef("d.txt");
    openWithFaults();
    // The filter matches the target name, so the rename of b.txt fails with EACCES while that of
    // a.txt before it goes through.
    files->failCall(FileSystem::Call::RenameNoReplace, EACCES, 0,
                    [](const QString &path) { return path.endsWith("/bee.txt"); });
    r().assignRenameProposal(proposal({{a, "ay"}, {b, "bee"}, {d, "dee"}}));

    std::optional<Report> report = accept();
    ASSERT_TRUE(report);
    // The run stops at the failure: the file after it is left pending.
    EXPECT_EQ(report->done, 1);
    EXPECT_EQ(report->failed, 1);
    EXPECT_EQ(report->pending, 1);
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{b, "bee"}, {d, "dee"}}));
    // Counts the failure alone. The file left pending is in the proposal too, but it was never
    // tried.
    EXPECT_EQ(r().renameApplyFailedCount(), 1);
    EXPECT_EQ(filesOnDisk(), (QStringList{"ay.txt", "b.txt", "d.txt"}));

    files->clearFaults();
    report = accept();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->done, 2) << "only the files left are renamed again";
    EXPECT_EQ(report->finalStatus, PlanRecord::Status::Applied);
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(r().renameApplyFailedCount(), 0);
    EXPECT_EQ(filesOnDisk(), (QStringList{"ay.txt", "bee.txt", "dee.txt"}));
    // Each of the two accepts made its own plan; the retry does not continue the first one.
    EXPECT_EQ(plans(), 2);
}

TEST_F(RenameProposalsTest, AStoreErrorKeepsTheProposalCountsItsFilesAndSaysSo)
{
    const QString a = realRef("a.txt");
    const QString b = realRef("b.txt");
    // Called for its effect alone: the coordinator is open before the space's status changes
    // beneath it.
    c();
    // Another run holds the space applying: this one cannot begin.
    SessionStore(queue).beginApplying(sessionId);
    r().assignRenameProposal(proposal({{a, "ay"}, {b, "bee"}}));

    EXPECT_EQ(accept(), std::nullopt);
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{a, "ay"}, {b, "bee"}}))
        << "renames that did not happen must not look done";
    EXPECT_EQ(r().renameApplyFailedCount(), 2);
    EXPECT_EQ(c().canvasUndoHint(), "重命名没有完成，未改名的文件留在提案里，可重试或取消");
    EXPECT_EQ(filesOnDisk(), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Applying)
        << "the other run's hold is left to it";

    // Ends the other run's hold. The same proposal is then accepted without being assigned again,
    // which shows that the failed attempt left it usable.
    SessionStore(queue).endApplying(sessionId);
    const std::optional<Report> report = accept();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->done, 2);
    EXPECT_EQ(r().renameProposal(), std::nullopt);
}

TEST_F(RenameProposalsTest, AnEngineErrorPartWayKeepsTheEntriesItsPlanDidNotRecordAsRenamed)
{
    const QString a = realRef("a.txt");
    const QString b = realRef("b.txt");
    openWithFaults();
    // The run stops after the first rename: the engine throws out of its execution before the second.
    files->beforeCall = [](FileSystem::Call call, const QString &path) {
        // Throwing differs from a failed call: a failure is recorded in the report and the run
        // ends in order, while the exception leaves the run without a report.
        if (call == FileSystem::Call::RenameNoReplace && path.endsWith("/bee.txt"))
            throw std::runtime_error("the disk went away");
    };
    r().assignRenameProposal(proposal({{a, "ay"}, {b, "bee"}}));

    EXPECT_EQ(accept(), std::nullopt);
    files->beforeCall = nullptr;
    EXPECT_EQ(filesOnDisk(), (QStringList{"ay.txt", "b.txt"}));
    // The stopped run's rows were not written: the plan (left for recovery to judge by identity) records neither
    // file as renamed, and the proposal keeps both.
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{a, "ay"}, {b, "bee"}}));
    // Counted by what the plan recorded, not by what the disk shows: a.txt is included although it
    // already carries its new name.
    EXPECT_EQ(r().renameApplyFailedCount(), 2);
    EXPECT_EQ(c().canvasUndoHint(), "重命名没有完成，未改名的文件留在提案里，可重试或取消");
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active)
        << "the space never stays applying";
}

TEST_F(RenameProposalsTest, CancellingAbandonsTheProposalAndResetsTheState)
{
    const QString a = realRef("a.txt");
    r().assignRenameProposal(proposal({{a, "ay"}}));
    // Read after the assignment, so the comparison below measures the cancel alone.
    const qint64 generation = r().renameGeneration();
    r().cancelRenameProposal();
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_TRUE(r().renameResolved().isEmpty());
    EXPECT_EQ(r().renameGeneration(), generation + 1);
    EXPECT_FALSE(r().renameProgress());
    EXPECT_EQ(r().renameError(), std::nullopt);
}

TEST_F(RenameProposalsTest, ClosingTheInspectorClosesTheInputAndAbandonsTheProposal)
{
    const QString a = realRef("a.txt");
    r().beginTemplateRename(std::nullopt);
    c().docks().closeInspector();
    EXPECT_EQ(r().renameInput(), std::nullopt);
    r().assignRenameProposal(proposal({{a, "ay"}}));
    // Opened again because the inspector was closed above; the second close needs an open one to
    // act on.
    c().docks().openInspector();
    c().docks().closeInspector();
    EXPECT_EQ(r().renameProposal(), std::nullopt);
}

// AI renames -----------------------------------------------------------------------------------------------------------

TEST_F(RenameProposalsTest, TheAIRenameIsOfferedWhileATextModelIsAvailable)
{
    realRef("a.txt");
    EXPECT_FALSE(CanvasActions::menuContextBase(c()).isSmartRenameAvailable) << "no model status wired in";
    bool available = false;
    SessionCoordinator::Services services;
    services.clock = clock;
    // The callback is asked each time the menu context is built. Flipping the flag therefore
    // changes the answer without opening a new coordinator.
    services.textModelAvailable = [&available] { return available; };
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    EXPECT_FALSE(CanvasActions::menuContextBase(c()).isSmartRenameAvailable);
    available = true;
    EXPECT_TRUE(CanvasActions::menuContextBase(c()).isSmartRenameAvailable);
}

TEST_F(RenameProposalsTest, AnAIRenameKeepsNamesInTheFilesOwnFolderAndSkipsWhatWasNotAsked)
{
    ASSERT_TRUE(server.start());
    env.unset("ZELVO_RELAY_BASE_URL");
    const QString a = realRef("a.txt");
    const QString b = realRef("b.txt");
    // One reply covers three cases: a name with folder parts for a file that was asked about, a
    // name for an unknown reference, and no name for b.txt. They end as an entry, as nothing, and
    // as a skipped file with its reason.
    server.enqueue(FakeChatServer::Reply::content(modelReply({{a, "../../x"}, {"not-asked", "evil"}})));

    ASSERT_TRUE(smartRename());
    EXPECT_FALSE(r().renameProgress());
    EXPECT_EQ(r().renameError(), std::nullopt);
    ASSERT_TRUE(r().renameProposal());
    ASSERT_EQ(r().renameProposal()->entries.size(), 1);
    EXPECT_EQ(r().renameProposal()->entries.at(0).fileRefId, a);
    EXPECT_EQ(r().renameProposal()->skipped,
              (QList<RenameProposal::SkippedEntry>{{b, SkippedReason::NotSuggested}}));
    clock->advance(Renaming::resolveDebounce);
    ASSERT_TRUE(waitUntil([&] { return r().renameResolved().contains(a); }));
    // Kept in a local variable because `std::get_if` answers a pointer into it; `value` returns a
    // copy that would be gone after the statement.
    const RenameResolver::Resolved resolvedA = r().renameResolved().value(a);
    const auto *lands = std::get_if<RenameResolver::WillLand>(&resolvedA);
    ASSERT_TRUE(lands) << "a name the model proposed for the file lands";
    const QString finalName = lands->finalName;
    EXPECT_FALSE(finalName.contains(u'/')) << finalName.toStdString();
    EXPECT_EQ(filesOnDisk(), (QStringList{"a.txt", "b.txt"})) << "nothing on disk changes before acceptance";

    ASSERT_TRUE(accept());
    EXPECT_TRUE(QFile::exists(work.filePath(finalName))) << "the name lands in the file's own folder";
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(RenameProposalsTest, TheMenusAIRenameAsksTheModelTheSettingsChoose)
{
    ASSERT_TRUE(server.start());
    env.unset("ZELVO_RELAY_BASE_URL");
    QString card;
    const QString a = realRef("a.txt", &card);
    SessionCoordinator::Services services;
    services.clock = clock;
    // The model comes from this callback and not from the caller, which is what sets the menu's
    // path apart from a direct `runSmartRename`.
    services.chooseModels = [this] { return SpaceModels{provider(), nullptr}; };
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    server.enqueue(FakeChatServer::Reply::content(modelReply({{a, "季度报告"}})));

    c().requestSmartRename({card});
    // Waits for an outcome and not for the task to be gone, because a task that has not started
    // yet also reads as gone.
    ASSERT_TRUE(waitUntil([&] { return r().renameProposal().has_value() || r().renameError().has_value(); }));
    EXPECT_EQ(r().renameError(), std::nullopt);
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{a, "季度报告.txt"}}));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(RenameProposalsTest, AMalformedAIReplyBecomesTheRenameError)
{
    ASSERT_TRUE(server.start());
    env.unset("ZELVO_RELAY_BASE_URL");
    realRef("a.txt");
    // Prose instead of JSON: the reply arrives in full, so the error comes from reading it and not
    // from the connection.
    server.enqueue(FakeChatServer::Reply::content("Sure! Here are some names: report, notes."));

    ASSERT_TRUE(smartRename());
    EXPECT_EQ(r().renameError(), "AI 返回无法解析：重命名建议 JSON 解析失败");
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_FALSE(r().renameProgress());

    // Without a model the rename says so.
    r().dismissRenameError();
    // A null provider is allowed. The run ends through the same task and error state as one whose
    // reply cannot be read.
    r().runSmartRename(std::nullopt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    EXPECT_EQ(r().renameError(), "AI 重命名未配置（请在设置中选择模型）");
}

TEST_F(RenameProposalsTest, AnAIRenameCancelledWhileTheModelNeverAnswersLeavesNothing)
{
    ASSERT_TRUE(server.start());
    env.unset("ZELVO_RELAY_BASE_URL");
    const QString a = realRef("a.txt");
    FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);

    r().runSmartRename(std::nullopt, provider());
    EXPECT_TRUE(r().renameProgress());
    const TaskHandle task = r().renameTask();
    // Cancelling only once the request has reached the server makes sure that a call in flight is
    // stopped, not one that was yet to be sent.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    // Another rename waits for this one.
    r().runTemplateRename("{name}_x", std::nullopt);
    // The same handle as before: the template rename neither replaced the running task nor started
    // one beside it as the current task.
    EXPECT_EQ(r().renameTask(), task);

    r().cancelRenameProposal();
    // The visible state is cleared at once, before the event loop turns, while the model call
    // itself ends later. That is why the kept handle is waited for separately.
    EXPECT_FALSE(r().renameProgress());
    EXPECT_FALSE(r().renameTask());
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); })) << "the model call stops with the cancel";
    processEvents();
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(r().renameError(), std::nullopt);
    EXPECT_EQ(filesOnDisk(), QStringList{"a.txt"});
    Q_UNUSED(a);
}

} // namespace
} // namespace zelvo::test
