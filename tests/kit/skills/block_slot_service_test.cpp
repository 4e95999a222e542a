/*
 * Checks how files are proposed for the stages of a block, by two roads that meet in one proposal.
 * A decision router is asked first, file by file; files it does not settle go in batches to a text
 * model, whose JSON reply is read strictly. The tests build a context with blockWith, change one
 * thing in it, and run propose, which waits for the task and lets its errors through. FakeRouter
 * and RecordingProvider keep the requests they receive, so a test can check what was asked as well
 * as what came out. The last test puts a real client and a local server in the provider's place.
 */
#include "kit/skills/block_slot_service.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/skills/block_slot_error.h"
#include "kit/skills/semantic_decision_router.h"
#include "tests/kit/skills/skills_test_support.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {
namespace {

using test::RecordingProvider;

/// A router that answers from a script and keeps the router's contract on the number of candidates.
class FakeRouter final : public SemanticDecisionRouter
{
public:
    using Script = std::function<std::optional<QString>(const SemanticChoiceRequest &)>;
    explicit FakeRouter(Script script) : m_script(std::move(script)) {}

    // Never suspends: it answers or throws within the call. A nullopt means that the router has no
    // decision, which is different from the choice "keep".
    QCoro::Task<std::optional<SemanticChoice>> choose(SemanticChoiceRequest request, std::stop_token stop) override
    {
        if (stop.stop_requested())
            throw ModelRequestCancelled();
        // Recorded before the candidate check, so a request that gets no answer because of its
        // size still counts.
        requests.append(request);
        if (onChoose)
            onChoose(requests.size());
        // Checked again because onChoose may have requested the stop; without this a cancellation
        // in the middle of a decision would still yield an answer.
        if (stop.stop_requested())
            throw ModelRequestCancelled();
        // The contract's bounds are inclusive: 2 and 255 candidates reach the script, 1 and 256
        // get no decision.
        if (request.candidates.size() < 2 || request.candidates.size() > 255)
            co_return std::nullopt;
        const std::optional<QString> choice = m_script(request);
        if (!choice)
            co_return std::nullopt;
        // The chosen key gets 1.0 and the others 0.0, while the confidence is a separate 0.9. The
        // two differ on purpose of the checks: an item showing 0.9 took the confidence, not the
        // probability.
        QMap<QString, double> probabilities;
        for (auto it = request.candidates.cbegin(); it != request.candidates.cend(); ++it)
            probabilities.insert(it.key(), it.key() == *choice ? 1.0 : 0.0);
        co_return SemanticChoice{*choice, 0.9, probabilities, QStringLiteral("decider-1")};
    }

    QList<SemanticChoiceRequest> requests;
    // Called with the number of requests so far, the current one included, so the first call gets
    // 1.
    std::function<void(qsizetype)> onChoose;

private:
    Script m_script;
};

// Tells the question about the column from the follow-up question by its opening words. If that
// wording changes, a script that branches on this answers the column question with an evidence
// field's name.
bool isFirstDecision(const SemanticChoiceRequest &request)
{
    return request.instructions.startsWith(QStringLiteral("Choose the best EXISTING column"));
}

// Gives a file both a purpose and a topic. Passing a null QString still sets the purpose, only to
// an empty text; a test that needs it unset must reset the optional.
FileFacts understood(const QString &id, const QString &purpose = QStringLiteral("报销"))
{
    FileFacts facts;
    facts.id = id;
    facts.name = id + QStringLiteral(".pdf");
    UnderstandingFacts understanding;
    understanding.purpose = purpose;
    understanding.topic = QStringLiteral("发票");
    facts.understanding = understanding;
    return facts;
}

// A file with no understanding at all, unlike one whose understanding has empty texts.
FileFacts bare(const QString &id)
{
    FileFacts facts;
    facts.id = id;
    facts.name = id;
    return facts;
}

// Ids and names differ, s1 against 阶段1, so a test can tell which of the two the service used. Ids
// run from s0 to s(count - 1).
QList<BlockConfig::Stage> stagesOf(int count)
{
    QList<BlockConfig::Stage> stages;
    for (int i = 0; i < count; ++i)
        stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("阶段%1").arg(i), std::nullopt, std::nullopt});
    return stages;
}

// A block "B" with stages s0, s1, s2 whose unsorted lane holds the given files.
BlockSlotContext blockWith(const QList<FileFacts> &files)
{
    BlockSlotContext context;
    context.blockStages.insert(QStringLiteral("B"), stagesOf(3));
    context.blockNames.insert(QStringLiteral("B"), QStringLiteral("报销流程"));
    for (const FileFacts &file : files)
        context.slots.insert(file.id, SlotFacts{QStringLiteral("B"), std::nullopt});
    context.facts = files;
    return context;
}

// Takes the context by value, so a test can pass the same one several times and change it between
// calls. An exception from the task comes out of this call, which the tests for errors and
// cancellation rely on.
BlockSlotProposal propose(BlockSlotContext context, BlockSlotInput input = BlockSlotInput::Unsorted,
                          std::stop_token stop = {})
{
    return test::waitForTask(
        BlockSlotService::propose(QStringLiteral("B"), input, std::nullopt, std::move(context), stop));
}

// A text model that places every file of a request into `column`.
QString placeAll(const ModelRequest &request, const QString &column, const QString &reason = QStringLiteral("因为"))
{
    // The ids come from the request itself, so the reply fits whatever batch was sent and passes
    // the check that each file is placed exactly once.
    const QJsonObject user = QJsonDocument::fromJson(request.user().toUtf8()).object();
    QJsonArray placements;
    for (const QJsonValue &file : user.value(QLatin1String("files")).toArray())
        placements.append(QJsonObject{{"id", file.toObject().value("id")}, {"column", column}, {"reason", reason}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"placements", placements}}).toJson(QJsonDocument::Compact));
}

// Keeps the order in which the request lists its files, so it can show batch order as well as
// batch size.
QStringList batchIds(const ModelRequest &request)
{
    QStringList ids;
    for (const QJsonValue &file :
         QJsonDocument::fromJson(request.user().toUtf8()).object().value(QLatin1String("files")).toArray())
        ids.append(file.toObject().value("id").toString());
    return ids;
}

// Catches only BlockSlotError and gives nullopt when the run completes. Another kind of exception
// passes through and fails the test, so nullopt in a table means a full run, not just the absence
// of this error.
template<typename F>
std::optional<BlockSlotError::Case> slotErrorOf(F &&run)
{
    try {
        run();
    } catch (const BlockSlotError &error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(BlockSlotService, RefusesWhatTheToolCannotAcceptByTheTable)
{
    struct Case
    {
        const char *name;
        // Applied to a valid context of two files and three stages, so each row fails, if it
        // fails, through its own change alone.
        std::function<void(BlockSlotContext &)> change;
        std::optional<BlockSlotError::Case> expected;
    };
    using E = BlockSlotError::Case;
    // The stage limit follows from the router's: "keep" is a candidate too, so 254 stages make 255
    // candidates, the most allowed, and 255 stages would make 256. For the same reason no stage
    // may have the id "keep". In the last two rows b still has a slot in the block but no facts;
    // this is refused for the whole space and accepted for a predicate scope.
    const QList<Case> cases = {
        {"an unknown or calendar block", [](BlockSlotContext &c) { c.blockStages.clear(); }, E::NotAFlowBlock},
        {"the lookup comes before the other checks",
         [](BlockSlotContext &c) {
             c.blockStages.clear();
             c.facts.clear();
         },
         E::NotAFlowBlock},
        {"no stages", [](BlockSlotContext &c) { c.blockStages["B"] = {}; }, E::InvalidParams},
        {"255 stages", [](BlockSlotContext &c) { c.blockStages["B"] = stagesOf(255); }, E::InvalidParams},
        {"254 stages", [](BlockSlotContext &c) { c.blockStages["B"] = stagesOf(254); }, std::nullopt},
        {"a stage called keep", [](BlockSlotContext &c) { c.blockStages["B"][1].id = "keep"; }, E::InvalidParams},
        {"two stages with one id", [](BlockSlotContext &c) { c.blockStages["B"][1].id = "s0"; }, E::InvalidParams},
        {"a card of the block outside the command's files",
         [](BlockSlotContext &c) {
             c.scopeOrigin = ToolScopeOrigin::WholeSpace;
             c.facts.removeLast();
         },
         E::InvalidParams},
        {"the same with a predicate scope",
         [](BlockSlotContext &c) {
             c.scopeOrigin = ToolScopeOrigin::Predicate;
             c.facts.removeLast();
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockSlotContext context = blockWith({understood("a"), understood("b")});
        // Keeping every file means that an accepted row finishes without a text model, as the
        // context has no provider.
        context.decisionRouter = std::make_shared<FakeRouter>([](const SemanticChoiceRequest &) { return "keep"; });
        c.change(context);
        EXPECT_EQ(slotErrorOf([&] { propose(context); }), c.expected);
    }
}

TEST(BlockSlotService, UnsortedInputTakesTheLaneAndAllTakesTheBlock)
{
    BlockSlotContext context = blockWith({understood("a"), understood("b")});
    // Moves b out of the unsorted lane but leaves it in the block. As the router keeps every file,
    // unchangedCount equals the number of files taken as input.
    context.slots["b"].stage = QStringLiteral("s1");
    context.decisionRouter = std::make_shared<FakeRouter>([](const SemanticChoiceRequest &) { return "keep"; });
    EXPECT_EQ(propose(context).unchangedCount, 1);
    EXPECT_EQ(propose(context, BlockSlotInput::All).unchangedCount, 2);
    // A predicate scope takes every fact, in the block or not.
    context.scopeOrigin = ToolScopeOrigin::Predicate;
    context.facts.append(understood("elsewhere"));
    // The input is still Unsorted, yet b in s1 counts, and so does a file without a slot: a, b and
    // elsewhere make 3.
    EXPECT_EQ(propose(context).unchangedCount, 3);
}

TEST(BlockSlotService, AReferenceWithoutUnderstandingStopsBeforeAnyQuestion)
{
    BlockSlotContext context = blockWith({understood("f2"), bare("f1")});
    FileFacts noPurpose = understood("r1");
    // The topic stays, so r1 shows that a reference without a purpose counts as not understood
    // even when other facts are there.
    noPurpose.understanding->purpose.reset();
    context.blockReferenceFacts = {bare("r2"), noPurpose, understood("r3")};
    auto router = std::make_shared<FakeRouter>([](const SemanticChoiceRequest &) { return "s0"; });
    context.decisionRouter = router;
    QList<SlotProposalProgress> progress;
    context.slotProgress = [&](const SlotProposalProgress &p) { progress.append(p); };
    const BlockSlotProposal proposal = propose(context);
    EXPECT_TRUE(proposal.items.isEmpty());
    // The list joins files and references in sorted order: f1 and r2 have no understanding, r1 has
    // no purpose. The understood f2 and r3 are left out, though the whole proposal stops.
    EXPECT_EQ(proposal.undetermined, (QStringList{"f1", "r1", "r2"}));
    EXPECT_EQ(proposal.referenceCount, 3);
    // The check comes before the first question, so neither a request nor a progress step may have
    // happened.
    EXPECT_TRUE(router->requests.isEmpty());
    EXPECT_TRUE(progress.isEmpty());

    // With no file to place the same references stop nothing.
    BlockSlotContext empty = blockWith({});
    // The references alone would be reported as undetermined above; here the empty input ends the
    // matter first.
    empty.blockReferenceFacts = context.blockReferenceFacts;
    EXPECT_TRUE(propose(empty).undetermined.isEmpty());
}

TEST(BlockSlotService, ProgressAndRoadsByTheTable)
{
    using P = SlotProposalProgress;
    struct Case
    {
        const char *name;
        bool router;
        QString firstChoice;
        QList<P> progress;
        int unchanged;
        int modelRequests;
    };
    // With files waiting for the text model, the third step is Generating and not Analyzing 3 of
    // 3. When each file is settled by the router, the count runs to 3 of 3 and Generating never
    // comes. The three files fit one batch, hence one model request.
    const QList<Case> cases = {
        {"no router: everything to the text model", false, {}, {{P::Analyzing{1, 3}}, {P::Analyzing{2, 3}}, {P::Generating{}}}, 0, 1},
        {"every first decision keeps", true, "keep", {{P::Analyzing{1, 3}}, {P::Analyzing{2, 3}}, {P::Analyzing{3, 3}}}, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockSlotContext context = blockWith({understood("a"), understood("b"), understood("c")});
        QList<P> progress;
        context.slotProgress = [&](const P &p) { progress.append(p); };
        if (c.router)
            context.decisionRouter = std::make_shared<FakeRouter>([&](const SemanticChoiceRequest &) { return c.firstChoice; });
        auto provider = std::make_shared<RecordingProvider>();
        provider->respond = [](const ModelRequest &request) { return placeAll(request, "s1"); };
        if (c.router)
            context.provider = nullptr; // not needed when nothing is pending
        else
            context.provider = provider;
        const BlockSlotProposal proposal = propose(context);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(proposal.unchangedCount, c.unchanged);
        EXPECT_EQ(provider->requests.size(), c.modelRequests);
    }
}

TEST(BlockSlotService, DecisionRoadMakesItemsWithEvidenceAndKeepsFileOrder)
{
    // Longer than both cuts that the text goes through: 2000 characters for the router and 240 for
    // the quotation in the reason.
    FileFacts longEvidence = understood("a", QString(2500, QLatin1Char('p')));
    // The purpose is set but empty, and the topic is emptied next, so b is not missing its
    // understanding but offers no text to decide on.
    FileFacts noEvidence = understood("b", QString());
    noEvidence.understanding->topic.clear();
    FileFacts there = understood("c");
    FileFacts lane = understood("d");
    BlockSlotContext context = blockWith({longEvidence, noEvidence, there, lane});
    context.slots["c"].stage = QStringLiteral("s2");
    // Gives d a group of its own. Files without an entry here report the block's id as their
    // source group, as a does below.
    context.cardGroups.insert(QStringLiteral("d"), QStringLiteral("G7"));
    // Answers two kinds of question: the column first, then which evidence field supports it. The
    // second answer, "purpose", selects the text that the reason quotes.
    auto router = std::make_shared<FakeRouter>([](const SemanticChoiceRequest &request) -> std::optional<QString> {
        if (isFirstDecision(request))
            return QStringLiteral("s2");
        return QStringLiteral("purpose");
    });
    context.decisionRouter = router;
    auto provider = std::make_shared<RecordingProvider>();
    provider->respond = [](const ModelRequest &request) { return placeAll(request, "s0"); };
    context.provider = provider;

    const BlockSlotProposal proposal = propose(context, BlockSlotInput::All);
    // a: decided; b: no evidence, so the text road; c: already in s2; d: decided, from its group.
    ASSERT_EQ(proposal.items.size(), 3);
    EXPECT_EQ(proposal.items[0].fileRefId, QStringLiteral("a"));
    EXPECT_EQ(proposal.items[0].model, QStringLiteral("decider-1"));
    EXPECT_EQ(proposal.items[0].confidence, 0.9);
    // The reason is put together from the first 240 characters of the chosen evidence and the
    // stage's name, not its id s2.
    EXPECT_EQ(proposal.items[0].reason,
              QStringLiteral("参考「") + QString(240, QLatin1Char('p')) + QStringLiteral("」，建议放入「阶段2」。"));
    EXPECT_EQ(proposal.items[0].sourceGroupId, QStringLiteral("B"));
    // b is answered by the text model after the router's files, yet it stands between a and d: the
    // items follow the order of the files, not that of the answers.
    EXPECT_EQ(proposal.items[1].fileRefId, QStringLiteral("b"));
    EXPECT_EQ(proposal.items[1].model, QStringLiteral("text-model"));
    EXPECT_EQ(proposal.items[1].confidence, std::nullopt);
    EXPECT_EQ(proposal.items[2].fileRefId, QStringLiteral("d"));
    EXPECT_EQ(proposal.items[2].sourceGroupId, QStringLiteral("G7"));
    // Only c counts, since the router chose s2, the stage it is already in.
    EXPECT_EQ(proposal.unchangedCount, 1);
    // The decision service saw the evidence cut to 2000 characters, in compact JSON with sorted keys.
    const QJsonObject state = QJsonDocument::fromJson(router->requests[0].state.toUtf8()).object();
    EXPECT_EQ(state.value("evidence").toObject().value("purpose").toString().size(), 2000);
    EXPECT_TRUE(router->requests[0].state.startsWith(QStringLiteral("{\"block\":\"报销流程\",\"block_note\":\"\",")));
    EXPECT_TRUE(router->requests[0].candidates.contains(QStringLiteral("keep")));
}

TEST(BlockSlotService, ACancellationDuringADecisionGivesNoProposal)
{
    BlockSlotContext context = blockWith({understood("a"), understood("b")});
    std::stop_source stop;
    auto router = std::make_shared<FakeRouter>([](const SemanticChoiceRequest &) { return "keep"; });
    router->onChoose = [&](qsizetype n) {
        // The first file has been decided by now. The stop arrives inside the second decision, and
        // the finished one must not come back as a partial proposal.
        if (n == 2)
            stop.request_stop();
    };
    context.decisionRouter = router;
    EXPECT_THROW(propose(context, BlockSlotInput::Unsorted, stop.get_token()), ModelRequestCancelled);
}

TEST(BlockSlotTextRoad, FortyFiveFilesGoInBatchesOfTwentyTwentyAndFive)
{
    // 45 leaves a remainder of 5 after two full batches; 20 fills one batch exactly and must not
    // be followed by an empty one.
    for (const int count : {45, 20}) {
        SCOPED_TRACE(count);
        QList<FileFacts> files;
        // Padded to two digits, f00 to f44, so that the order by text and the order by number are
        // the same.
        for (int i = 0; i < count; ++i)
            files.append(understood(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
        BlockSlotContext context = blockWith(files);
        auto provider = std::make_shared<RecordingProvider>();
        provider->respond = [](const ModelRequest &request) { return placeAll(request, "s1"); };
        context.provider = provider;
        const BlockSlotProposal proposal = propose(context);
        QList<qsizetype> sizes;
        for (const ModelRequest &request : provider->requests)
            sizes.append(batchIds(request).size());
        EXPECT_EQ(sizes, (count == 45 ? QList<qsizetype>{20, 20, 5} : QList<qsizetype>{20}));
        EXPECT_EQ(proposal.items.size(), count);
        // The last id of the last batch is the last file, so batches are cut from the list in
        // order.
        EXPECT_EQ(batchIds(provider->requests.last()).last(), files.last().id);
        const ModelRequest &request = provider->requests.first();
        EXPECT_EQ(request.temperature(), std::nullopt);
        EXPECT_EQ(request.featureTag(), ModelFeatureTag::Organize);
        EXPECT_TRUE(request.system().startsWith(BlockSlotService::textSystemPrompt() + QStringLiteral("\n\n")));
        // "columns" opens the message and "keep" opens the columns, offered beside the stages with
        // a text saying what it does.
        EXPECT_TRUE(request.user().startsWith(QStringLiteral("{\"columns\":{\"keep\":\"Keep the file in its original column.\",")));
    }
}

TEST(BlockSlotTextRoad, RepliesAreReadStrictlyByTheTable)
{
    // Builds replies by hand, because placeAll can only make correct ones.
    const auto wrap = [](const QString &placements) { return QStringLiteral("{\"placements\":[") + placements + "]}"; };
    const QString a = "{\"id\":\"a\",\"column\":\"s1\",\"reason\":\"r\"}";
    const QString b = "{\"id\":\"b\",\"column\":\"s1\",\"reason\":\"r\"}";
    struct Case
    {
        const char *name;
        QString reply;
        bool usable;
    };
    // Both files must be placed exactly once, in a column given by id, with a reason that is not
    // blank. One bad placement spoils the whole reply, even when the one for a is good. The blank
    // reason holds an escaped line break, so it is blank only after the JSON has been read. A
    // fence around correct JSON is not removed.
    const QList<Case> cases = {
        {"extra keys are fine", "{\"extra\":1,\"placements\":[{\"id\":\"a\",\"column\":\"s1\",\"reason\":\"r\",\"x\":2}," + b + "]}", true},
        {"a file left out", wrap(a), false},
        {"a file named twice", wrap(a + "," + a), false},
        {"a file of another batch", wrap(a + ",{\"id\":\"zz\",\"column\":\"s1\",\"reason\":\"r\"}"), false},
        {"a stage's name as column", wrap(a + ",{\"id\":\"b\",\"column\":\"阶段1\",\"reason\":\"r\"}"), false},
        {"a reason of blanks", wrap(a + ",{\"id\":\"b\",\"column\":\"s1\",\"reason\":\" \\n \"}"), false},
        {"a code fence", "```json\n" + wrap(a + "," + b) + "\n```", false},
        {"not JSON", "I put them all in s1.", false},
        {"a missing reason", wrap(a + ",{\"id\":\"b\",\"column\":\"s1\"}"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockSlotContext context = blockWith({understood("a"), understood("b")});
        context.provider = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{c.reply});
        try {
            // Both ways out check the flag, so a row cannot pass by being accepted when it should
            // be refused, or the other way round.
            EXPECT_EQ(propose(context).items.size(), 2);
            EXPECT_TRUE(c.usable);
        } catch (const ModelProviderError &error) {
            EXPECT_FALSE(c.usable);
            EXPECT_EQ(error.errorCase(), ModelProviderError::Case::Unavailable);
        }
    }
}

TEST(BlockSlotTextRoad, KeepAndTheCurrentStageCountAsUnchangedAndReasonsAreCut)
{
    BlockSlotContext context = blockWith({understood("a"), understood("b"), understood("c")});
    // Puts b in s2, the column the reply names for it, so the move would change nothing. It also
    // takes b out of the lane, which is why the input below is All.
    context.slots["b"] = SlotFacts{QStringLiteral("B"), QStringLiteral("s2")};
    context.provider = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{QStringLiteral(
        "{\"placements\":[{\"id\":\"a\",\"column\":\"keep\",\"reason\":\"r\"},{\"id\":\"b\",\"column\":\"s2\",\"reason\":\"r\"},"
        "{\"id\":\"c\",\"column\":\"s0\",\"reason\":\"  ")
        + QString(600, QLatin1Char('x')) + QStringLiteral("\"}]}")});
    const BlockSlotProposal proposal = propose(context, BlockSlotInput::All);
    // a was answered with "keep" and b with its own stage: 1 + 1 = 2.
    EXPECT_EQ(proposal.unchangedCount, 2);
    ASSERT_EQ(proposal.items.size(), 1);
    // The cut is at 500 characters and the leading blanks count: 2 blanks and 498 of the 600
    // letters remain.
    EXPECT_EQ(proposal.items[0].reason, QStringLiteral("  ") + QString(498, QLatin1Char('x')));
}

TEST(BlockSlotTextRoad, ProviderFailuresEndTheWholeProposal)
{
    QList<FileFacts> files;
    // 25 files make two batches, 20 and 5, so a second request exists that can fail.
    for (int i = 0; i < 25; ++i)
        files.append(understood(QStringLiteral("f%1").arg(i)));
    {
        SCOPED_TRACE("an unavailable provider while files are pending");
        BlockSlotContext context = blockWith(files);
        context.provider = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{QStringLiteral("{}")}, false);
        try {
            propose(context);
            ADD_FAILURE() << "no error";
        } catch (const ModelProviderError &error) {
            // Not Unavailable, the error for a reply that cannot be used: the scripted "{}" plays
            // no part once the provider says it is not available.
            EXPECT_EQ(error.errorCase(), ModelProviderError::Case::NotConfigured);
        }
    }
    {
        SCOPED_TRACE("the second request fails");
        BlockSlotContext context = blockWith(files);
        auto provider = std::make_shared<RecordingProvider>();
        // Captured by reference, since a copy of the shared pointer inside the provider's own
        // callback would keep the provider alive for ever.
        provider->respond = [&](const ModelRequest &request) -> QString {
            // The current request is already in the list, so size 2 means the second batch. The 20
            // placements of the first are lost with it, and the error's case arrives unchanged.
            if (provider->requests.size() == 2)
                throw ModelProviderError::of(ModelProviderError::Case::RateLimited);
            return placeAll(request, "s1");
        };
        context.provider = provider;
        try {
            propose(context);
            ADD_FAILURE() << "no error";
        } catch (const ModelProviderError &error) {
            EXPECT_EQ(error.errorCase(), ModelProviderError::Case::RateLimited);
        }
    }
}

TEST(BlockSlotTextRoad, BadEndpointsEndTheProposalWithTheClientsError)
{
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    test::ScopedEnv env;
    // Unset so that a value from the machine's environment cannot influence the client.
    env.unset("ZELVO_RELAY_BASE_URL");
    using Reply = test::FakeChatServer::Reply;
    Reply hang;
    hang.hang = true;
    struct Case
    {
        const char *name;
        Reply reply;
        ModelProviderError::Case expected;
    };
    // The first two rows fail in the client. In the third the client delivers the text, and it is
    // the strict reading of the reply that refuses it, with the same error as in the table of
    // replies.
    const QList<Case> cases = {
        {"a 10 MB body", Reply::content(QString(10 * 1024 * 1024, QLatin1Char('x'))), ModelProviderError::Case::InvalidResponse},
        {"an endpoint that never answers", hang, ModelProviderError::Case::Network},
        {"a fenced reply", Reply::content(QStringLiteral("```json\n{\"placements\":[]}\n```")), ModelProviderError::Case::Unavailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        OpenAICompatibleProvider::Options options;
        // Short, so that the endpoint that never answers ends in a network error after 400 ms and
        // does not hold up the test.
        options.transferTimeout = std::chrono::milliseconds(400);
        BlockSlotContext context = blockWith({understood("a")});
        context.provider = std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"),
                                                                      QStringLiteral("m"),
                                                                      ModelReasoningProfile::Balanced, options);
        try {
            propose(context);
            ADD_FAILURE() << "no error";
        } catch (const ModelProviderError &error) {
            EXPECT_EQ(error.errorCase(), c.expected);
        }
    }
}

} // namespace
} // namespace zelvo
