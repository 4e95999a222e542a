// The command pipeline: the refusals in their order and the texts they are shown as, scope resolution, the facts
// and context a tool gets, block targets and references, how results are packed, and a run of every built-in tool.

#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/task_wait.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_pipeline.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/tool.h"
#include "kit/tools/tool_registry.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace zelvo::test {
namespace {

/// A tool whose flags and outcome a test sets; it keeps what its last run was given.
class PipelineFakeTool final : public Tool
{
public:
    // Held through a shared pointer, so `run`, which is const, can still write to it, and a test
    // can read it after the registry and pipeline that held the tool are gone.
    struct Seen
    {
        // Counts each run, while the other fields are overwritten and show the last one only. A
        // count of 0 proves that the pipeline refused before it reached the tool.
        int runs = 0;
        QSet<QString> ids;
        ToolParams params;
        ToolContext context;
    };

    // The outcome is a function rather than a stored result, so a test can also have the tool
    // throw from within its run.
    PipelineFakeTool(ToolMetadata metadata, std::function<SkillResult()> outcome)
        : m_metadata(std::move(metadata)), m_outcome(std::move(outcome)), m_seen(std::make_shared<Seen>())
    {
    }

    const ToolMetadata &metadata() const override { return m_metadata; }
    // A coroutine that takes its arguments by value: they live in its frame and can be moved into
    // the record. An exception from the outcome is kept by the task and comes out where the task
    // is awaited, as it would from a real tool.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override
    {
        // The record is written before the outcome is called, so a run that throws still counts
        // and shows what it was given.
        ++m_seen->runs;
        m_seen->ids = std::move(fileRefIds);
        m_seen->params = std::move(params);
        m_seen->context = std::move(context);
        co_return m_outcome();
    }

    std::shared_ptr<Seen> seen() const { return m_seen; }

private:
    ToolMetadata m_metadata;
    std::function<SkillResult()> m_outcome;
    std::shared_ptr<Seen> m_seen;
};

// Sets the id, the name and the effect only. The scope flags keep their defaults; a test that
// needs `wholeSpaceOnly` or `requiresCurrentSelectionWhenAvailable` sets them on the copy it gets.
ToolMetadata pipelineMetadata(const char *id, Effect effect = Effect::Message)
{
    ToolMetadata metadata;
    metadata.id = QString::fromLatin1(id);
    metadata.displayName = metadata.id;
    metadata.effect = effect;
    return metadata;
}

// Every record is a Doc whatever its extension, so f3 is one too although its path ends in
// "cat.png". The name, folder and extension a tool sees can come only from the path given here.
FileRefRecord pipelineRecord(const char *id, const char *path)
{
    FileRefRecord record;
    record.id = QString::fromLatin1(id);
    record.currentPath = QString::fromUtf8(path);
    record.originalPath = record.currentPath;
    record.fileType = FileType::Doc;
    return record;
}

// The id serves as the stage's second text too, and both optional parts stay empty.
BlockConfig::Stage pipelineStage(const char *id)
{
    return BlockConfig::Stage{QString::fromLatin1(id), QString::fromLatin1(id), std::nullopt, std::nullopt};
}

/// Three visible files, the first understood as a report of "Alpha"; two flow blocks.
ResolveContext pipelineSpace()
{
    // Selection, selected block, utterance and slots are left empty for each test to fill. An
    // empty utterance matters: it turns the block target check off, so a test of that check must
    // set one.
    ResolveContext context;
    // The order counts, since the facts a tool gets are expected in the order of the records. The
    // second path has no extension.
    context.records = {pipelineRecord("f1", "/s/Docs/report.pdf"), pipelineRecord("f2", "/s/Docs/notes"),
                       pipelineRecord("f3", "/s/Pics/cat.png")};
    // Only f1 has an understanding, so a condition on the purpose can be decided for f1 alone and
    // leaves f2 and f3 undetermined.
    context.understandings.insert(QStringLiteral("f1"), UnderstandingFacts{.purpose = QStringLiteral("Alpha report")});
    context.now = 1'700'000'000'000'000'000;
    context.spaceName = QStringLiteral("Space");
    // With two named blocks and none selected there is no obvious target. Tests of the
    // single-block rule remove one of the two.
    context.blockNames = {{QStringLiteral("b1"), QStringLiteral("Beta")}, {QStringLiteral("g1"), QStringLiteral("Gamma")}};
    context.blockStages = {{QStringLiteral("b1"), {pipelineStage("todo"), pipelineStage("done")}},
                           {QStringLiteral("g1"), {pipelineStage("todo")}}};
    // "grp" is a group with members but has no entry in `blockNames`, so a "groupId" of "grp"
    // names no block.
    context.groupMembers.insert(QStringLiteral("grp"), {QStringLiteral("f1")});
    context.blockNotes.insert(QStringLiteral("b1"), QStringLiteral("note"));
    return context;
}

// The match ignores case: both "Alpha" and "alpha" find f1 by its purpose "Alpha report".
ScopeSpec pipelinePurposeScope(const char *text)
{
    return ScopeSpec::predicate(
        FilePredicate::leaf(Criterion::contains(Criterion::Field::Purpose, QString::fromUtf8(text))));
}

// Every value becomes a JSON string. A test that needs another type, such as a number for
// "groupId", has to build its `ToolParams` by hand.
ToolParams pipelineParams(std::initializer_list<std::pair<const char *, const char *>> members)
{
    JSONValue::Object object;
    for (const auto &[key, value] : members)
        object.emplace(QString::fromLatin1(key), JSONValue::fromString(QString::fromUtf8(value)));
    return ToolParams{JSONValue::fromObject(std::move(object))};
}

/// The refusal `produce` raised, or none when it produced.
std::optional<CommandError> pipelineRefusal(const CommandPipeline &pipeline, const RouterDecision &decision,
                                            const ResolveContext &context)
{
    // Only a `CommandError` counts as a refusal. Anything else thrown by the tool leaves this
    // helper and fails the test that called it.
    try {
        waitForTask(pipeline.produce(decision, context));
    } catch (const CommandError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(CommandPipelineTest, AnUnsupportedDecisionIsItsReasonAndRunsNothing)
{
    // The tool would answer with an empty message, so the text expected below can come only from
    // the decision.
    auto tool = std::make_shared<PipelineFakeTool>(pipelineMetadata("fake"), [] { return SkillResult::message({}); });
    const ToolRegistry registry({tool});
    const RouterDecision decision = RouterDecision::unsupported(QStringLiteral("不会做"));
    const Produced produced = waitForTask(CommandPipeline(registry).produce(decision, pipelineSpace()));
    EXPECT_EQ(produced.result, SkillResult::message(QStringLiteral("不会做")));
    EXPECT_EQ(produced.effect, Effect::Message);
    EXPECT_TRUE(produced.scope.isEmpty());
    EXPECT_TRUE(produced.undetermined.isEmpty());
    EXPECT_EQ(produced.decision, decision);
    EXPECT_EQ(tool->seen()->runs, 0);
}

// One decision and what becomes of it. An empty `expected` means that the scope rules let the
// decision through; a null `text` means the shared sentence that belongs to the expected case.
struct RefusalCase
{
    const char *name;
    const char *toolId;
    ScopeSpec scope;
    bool withSelection;
    std::optional<CommandError::Case> expected;
    const char *text;
};

TEST(CommandPipelineTest, RefusalsOfTheBuiltinToolsComeInOrderWithTheirTexts)
{
    const QString whole = QString::fromUtf8("这个操作只支持整个空间，不能只对选中或筛选出的文件做。");
    const QString selection = QString::fromUtf8(
        "提交这条命令时有选中的文件，这个操作会优先作用于选区；若要按描述找其他文件，请先清除选区再试。");
    // The last three rows belong together: the same kind of predicate scope is refused while a
    // file is selected and passes once nothing is, so it is the selection and not the predicate
    // that decides.
    const RefusalCase cases[] = {
        {"unknown tool", "no-such-tool", ScopeSpec::wholeSpace(), false, CommandError::Case::UnknownTool,
         "这个操作暂时做不了。"},
        {"stow on the selection", "group-stow", ScopeSpec::currentSelection(), true,
         CommandError::Case::ScopeUnsupported, nullptr},
        {"visibility on a predicate", "group-visibility", pipelinePurposeScope("x"), false,
         CommandError::Case::ScopeUnsupported, nullptr},
        {"open by predicate over a selection", "file-action", pipelinePurposeScope("Alpha"), true,
         CommandError::Case::CurrentSelectionRequired, nullptr},
        {"slot by predicate over a selection", "move-to-slot", pipelinePurposeScope("Alpha"), true,
         CommandError::Case::CurrentSelectionRequired, nullptr},
        // Without a selection any scope passes the selection rule (the tool itself may still refuse).
        {"open by predicate without a selection", "file-action", pipelinePurposeScope("Alpha"), false, std::nullopt,
         nullptr},
    };
    // Has to stay alive until the last `humanize` call below, because the expected sentences are
    // the Chinese ones.
    const ScopedKitTexts chinese = ScopedKitTexts::chinese();
    // No registry is given, so the tool ids in the table are looked up among the built-in tools.
    const CommandPipeline pipeline;
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that a selection set for one row does not reach the next.
        ResolveContext context = pipelineSpace();
        if (c.withSelection)
            context.selection = {QStringLiteral("f2")};
        // Unlike `pipelineRefusal`, this also swallows other exceptions, since a built-in tool
        // called without parameters may fail in its own way. The `CommandError` handler has to
        // come first, because C++ takes the first handler that matches.
        const std::optional<CommandError> refusal = [&]() -> std::optional<CommandError> {
            try {
                waitForTask(pipeline.produce(RouterDecision::invoke(QString::fromLatin1(c.toolId), c.scope), context));
            } catch (const CommandError &error) {
                return error;
            } catch (const std::exception &) {
                return std::nullopt; // the tool's own refusal: the pipeline let it run
            }
            return std::nullopt;
        }();
        // The decision carries no parameters, so the tool may still answer InvalidParams, and that
        // is accepted here. A refusal such as CurrentSelectionRequired makes the whole condition
        // true and fails the case.
        if (!c.expected) {
            EXPECT_FALSE(refusal.has_value() && refusal->errorCase() != CommandError::Case::InvalidParams);
            continue;
        }
        // An assertion that ends the test, because the lines below read the optional.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->errorCase(), *c.expected);
        EXPECT_EQ(refusal->toolId(), QString::fromLatin1(c.toolId));
        // A row's own text wins. Without one, ScopeUnsupported takes the whole-space sentence and
        // what remains, CurrentSelectionRequired, takes the selection sentence. A row expecting a
        // third case must bring its own text.
        const QString expectedText = c.text ? QString::fromUtf8(c.text)
                                     : *c.expected == CommandError::Case::ScopeUnsupported ? whole
                                                                                            : selection;
        EXPECT_EQ(CommandAgentLocalization::humanize(*refusal), expectedText);
    }
}

TEST(CommandPipelineTest, ARefusedDecisionNeverRunsItsTool)
{
    ToolMetadata metadata = pipelineMetadata("fake");
    metadata.wholeSpaceOnly = true;
    metadata.requiresCurrentSelectionWhenAvailable = true;
    auto tool = std::make_shared<PipelineFakeTool>(metadata, [] { return SkillResult::message({}); });
    const ToolRegistry registry({tool});
    ResolveContext context = pipelineSpace();
    // The selection rule applies only while something is selected. Without this line just the
    // whole-space rule would be broken and the order of the two would not be tested.
    context.selection = {QStringLiteral("f1")};
    // Both rules are broken; the whole-space rule is checked first.
    const std::optional<CommandError> refusal =
        pipelineRefusal(CommandPipeline(registry), RouterDecision::invoke(QStringLiteral("fake"),
                                                                         pipelinePurposeScope("a")),
                        context);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorCase(), CommandError::Case::ScopeUnsupported);
    EXPECT_EQ(tool->seen()->runs, 0);
}

TEST(CommandPipelineTest, TheToolGetsTheScopeFactsOfVisibleFilesAndTheFrozenContext)
{
    auto tool = std::make_shared<PipelineFakeTool>(pipelineMetadata("fake", Effect::Canvas),
                                                   [] { return SkillResult::message(QStringLiteral("ok")); });
    const ToolRegistry registry({tool});
    ResolveContext context = pipelineSpace();
    // f9 is selected but its card is not visible.
    context.selection = {QStringLiteral("f3"), QStringLiteral("f1"), QStringLiteral("f9")};
    // Only f3 gets a slot and only f1 has an understanding, so facts mixed up between the two
    // files would show below.
    context.slots.insert(QStringLiteral("f3"), SlotFacts{QStringLiteral("b1"), QStringLiteral("todo")});
    // The fake tool does not decode its parameters, so any key will do; what counts is that they
    // arrive unchanged.
    const ToolParams params = pipelineParams({{"x", "y"}});
    const Produced produced = waitForTask(CommandPipeline(registry).produce(
        RouterDecision::invoke(QStringLiteral("fake"), ScopeSpec::currentSelection(), params), context));

    const auto seen = tool->seen();
    ASSERT_EQ(seen->runs, 1);
    // The ids are the selection as it stands, f9 included, while the facts below cover only the
    // two files that have a record. A tool can therefore get more ids than facts.
    EXPECT_EQ(seen->ids, context.selection);
    EXPECT_EQ(seen->params, params);
    // Ends the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(seen->context.facts.size(), 2);
    // In the records' order, not the selection's.
    EXPECT_EQ(seen->context.facts[0].id, QStringLiteral("f1"));
    EXPECT_EQ(seen->context.facts[0].name, QStringLiteral("report.pdf"));
    EXPECT_EQ(seen->context.facts[0].dirName, QStringLiteral("Docs"));
    EXPECT_EQ(seen->context.facts[0].ext, QStringLiteral("pdf"));
    EXPECT_TRUE(seen->context.facts[0].understanding.has_value());
    EXPECT_FALSE(seen->context.facts[0].slot.has_value());
    EXPECT_EQ(seen->context.facts[1].id, QStringLiteral("f3"));
    EXPECT_EQ(seen->context.facts[1].slot, (SlotFacts{QStringLiteral("b1"), QStringLiteral("todo")}));
    EXPECT_FALSE(seen->context.facts[1].understanding.has_value());
    EXPECT_EQ(seen->context.scopeOrigin, ToolScopeOrigin::CurrentSelection);
    EXPECT_EQ(seen->context.spaceName, QStringLiteral("Space"));
    EXPECT_EQ(seen->context.now, context.now);
    EXPECT_EQ(seen->context.blockNames, context.blockNames);
    EXPECT_EQ(seen->context.blockNotes, context.blockNotes);
    EXPECT_EQ(seen->context.groupMembers, context.groupMembers);
    EXPECT_EQ(seen->context.slots, context.slots);
    // Reference files are gathered for smart organize aimed at a flow block; this tool is neither
    // called so nor given a "groupId".
    EXPECT_TRUE(seen->context.blockReferenceFacts.isEmpty());

    EXPECT_EQ(produced.scope, context.selection);
    // The result is a message, yet the effect is Canvas: it comes from the tool's metadata and not
    // from the kind of result.
    EXPECT_EQ(produced.effect, Effect::Canvas);
    // A message counts the files of its scope: f1, f3 and f9 make 3, although f9 has no record.
    EXPECT_EQ(produced.effectiveHitCount(), 3);
}

TEST(CommandPipelineTest, ScopesResolveToFilesAndPredicatesLeaveUnderstoodlessFilesUndetermined)
{
    ResolveContext context = pipelineSpace();
    // "gone" has no record in the space. A selection scope is taken over without a look at the
    // records, so the id must still be in the result below.
    context.selection = {QStringLiteral("f2"), QStringLiteral("gone")};
    const QSet<QString> all = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")};
    // The whole space is the set of all records, and nothing is left undetermined because nothing
    // has to be judged.
    EXPECT_EQ(CommandPipeline::resolve(ScopeSpec::wholeSpace(), context), (CommandPipeline::ResolvedScope{all, {}}));
    EXPECT_EQ(CommandPipeline::resolve(ScopeSpec::currentSelection(), context),
              (CommandPipeline::ResolvedScope{context.selection, {}}));
    // f1 is understood and hits; f2 and f3 have no understanding and cannot be judged.
    EXPECT_EQ(CommandPipeline::resolve(pipelinePurposeScope("alpha"), context),
              (CommandPipeline::ResolvedScope{{QStringLiteral("f1")}, {QStringLiteral("f2"), QStringLiteral("f3")}}));
    // A criterion on the name is decided for every file.
    EXPECT_EQ(CommandPipeline::resolve(ScopeSpec::predicate(FilePredicate::leaf(
                                           Criterion::contains(Criterion::Field::Name, QStringLiteral("cat")))),
                                       context),
              (CommandPipeline::ResolvedScope{{QStringLiteral("f3")}, {}}));
}

// One call and its verdict: `groupId` is the block the command aims at, `selectedBlock` the one
// the user has selected, if any. An empty `expected` means that the target is accepted.
struct BlockTargetCase
{
    const char *name;
    const char *groupId;
    const char *utterance;
    std::optional<const char *> selectedBlock;
    // Adds a block named "A" to the two of the space, a name that occurs by chance in words such
    // as "stage".
    bool threeBlocks;
    std::optional<CommandError::Case> expected;
    // Filled only for a mismatch, the one refusal that tells the user which block is selected; it
    // is empty for an ambiguous target and not read when the target is accepted.
    const char *selectedName;
};

TEST(CommandPipelineTest, BlockTargetsFollowTheNamedTheSelectedOrTheOnlyBlock)
{
    const BlockTargetCase cases[] = {
        {"selected block is the target", "b1", "把这些移到完成", "b1", false, std::nullopt, ""},
        {"another block than the selected", "g1", "把这些移到完成", "b1", false,
         CommandError::Case::BlockTargetMismatch, "Beta"},
        {"the target named, any case", "g1", "move these into gamma", "b1", false, std::nullopt, ""},
        {"no selection, several blocks", "g1", "把这些移到完成", std::nullopt, false,
         CommandError::Case::BlockTargetAmbiguous, ""},
        {"no selection, the target named", "g1", "放进 Gamma 的待办", std::nullopt, false, std::nullopt, ""},
        {"an empty utterance skips the check", "g1", "", "b1", false, std::nullopt, ""},
        // A block named "A" sits inside most instructions: naming it does not waive the check for another block.
        {"a short name of another block inside the words", "g1", "stage these as done", "b1", true,
         CommandError::Case::BlockTargetMismatch, "Beta"},
        {"a short name of another block, nothing selected", "g1", "stage these as done", std::nullopt, true,
         CommandError::Case::BlockTargetAmbiguous, ""},
        {"the selected block's name does not move the target", "g1", "move to Beta's todo", "b1", false,
         CommandError::Case::BlockTargetMismatch, "Beta"},
        {"a selected block without a name shows its id", "g1", "把这些移到完成", "nameless", false,
         CommandError::Case::BlockTargetMismatch, "nameless"},
    };
    for (const BlockTargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResolveContext context = pipelineSpace();
        if (c.threeBlocks)
            context.blockNames.insert(QStringLiteral("a1"), QStringLiteral("A"));
        if (c.selectedBlock)
            context.selectedBlockId = QString::fromLatin1(*c.selectedBlock);
        context.utterance = QString::fromUtf8(c.utterance);
        // Calls the rule directly, so no tool runs. No metadata is passed either, so the rule has
        // only the tool's id to know it by.
        const std::optional<CommandError> violation = CommandPipeline::blockTargetViolation(
            QStringLiteral("move-to-slot"), pipelineParams({{"groupId", c.groupId}, {"slot", "todo"}}), context);
        ASSERT_EQ(violation.has_value(), c.expected.has_value());
        if (!violation)
            continue;
        EXPECT_EQ(violation->errorCase(), *c.expected);
        // The block with the id "nameless" has no entry in `blockNames`, so its id stands in for
        // the name.
        EXPECT_EQ(violation->selectedBlockName(), QString::fromUtf8(c.selectedName));
    }
}

TEST(CommandPipelineTest, BlockTargetsCoverSmartOrganizeOnlyWhenItAimsAtABlock)
{
    // Smart organize is no block-targeted tool; the rule reaches it only through a "groupId" that names a block.
    const ToolMetadata organize = pipelineMetadata("smart-organize", Effect::Imperative);
    ResolveContext context = pipelineSpace();
    // Not empty, or the check would be skipped, and naming neither Beta nor Gamma, or naming the
    // target would settle it.
    context.utterance = QStringLiteral("整理一下");
    EXPECT_FALSE(CommandPipeline::blockTargetViolation(QStringLiteral("smart-organize"),
                                                       pipelineParams({{"groupId", "grp"}}), context, &organize));
    // Nothing is selected, two blocks exist and the words name neither, so the target g1 is a
    // guess and is refused as ambiguous.
    const std::optional<CommandError> violation = CommandPipeline::blockTargetViolation(
        QStringLiteral("smart-organize"), pipelineParams({{"groupId", "g1"}}), context, &organize);
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->errorCase(), CommandError::Case::BlockTargetAmbiguous);
    // The same call for another tool without the flag has no rule.
    const ToolMetadata plain = pipelineMetadata("partition", Effect::Canvas);
    EXPECT_FALSE(CommandPipeline::blockTargetViolation(QStringLiteral("partition"),
                                                       pipelineParams({{"groupId", "g1"}}), context, &plain));
    // One block alone is the target; an unknown tool and a groupId that is no string have no rule.
    context.blockNames.remove(QStringLiteral("b1"));
    EXPECT_FALSE(CommandPipeline::blockTargetViolation(QStringLiteral("move-to-slot"),
                                                       pipelineParams({{"groupId", "g1"}}), context));
    EXPECT_FALSE(CommandPipeline::blockTargetViolation(QStringLiteral("nope"), pipelineParams({{"groupId", "g1"}}),
                                                       pipelineSpace()));
    ToolParams numeric{JSONValue::fromObject({{QStringLiteral("groupId"), JSONValue::fromInt(3)}})};
    // A fresh space, because `context` has just lost b1. With one block left the target would be
    // accepted anyway, and the case would say nothing about the number.
    ResolveContext several = pipelineSpace();
    several.utterance = QStringLiteral("x");
    EXPECT_FALSE(CommandPipeline::blockTargetViolation(QStringLiteral("move-to-slot"), numeric, several));
}

TEST(CommandPipelineTest, ABlockTargetRefusalIsShownWithTheSelectedBlocksName)
{
    ResolveContext context = pipelineSpace();
    context.selectedBlockId = QStringLiteral("b1");
    // Names neither block, so the selected b1 stands against the target g1 and the refusal is a
    // mismatch.
    context.utterance = QStringLiteral("把这些移到待办");
    const std::optional<CommandError> refusal =
        pipelineRefusal(CommandPipeline(),
                        RouterDecision::invoke(QStringLiteral("move-to-slot"), ScopeSpec::wholeSpace(),
                                               pipelineParams({{"groupId", "g1"}, {"slot", "todo"}})),
                        context);
    ASSERT_TRUE(refusal);
    {
        // The inner block ends the Chinese texts before the English ones are set, so the two
        // scoped settings do not overlap.
        const ScopedKitTexts chinese = ScopedKitTexts::chinese();
        EXPECT_EQ(CommandAgentLocalization::humanize(*refusal),
                  QString::fromUtf8("已选中框架「Beta」，这条命令却落到了别的框架；要处理别的框架请说出它的名字，或先取消选中。"));
    }
    const ScopedKitTexts english = ScopedKitTexts::english();
    // Checks only that the quoted block name is in the sentence, which leaves the rest of the
    // English wording free to change.
    EXPECT_TRUE(CommandAgentLocalization::humanize(*refusal).contains(QStringLiteral("\"Beta\"")))
        << CommandAgentLocalization::humanize(*refusal).toStdString();
}

TEST(CommandPipelineTest, AFlowBlockOrganizeGetsTheSmallestThreeFilesOfEachStage)
{
    ResolveContext context = pipelineSpace();
    // The files of the shared space are dropped, so that only the ids listed below can turn up.
    context.records.clear();
    // Deliberately out of order, and all files share one path, so the sorted result can come only
    // from comparing ids.
    const char *ids[] = {"k5", "k2", "k4", "k1", "k3", "d2", "d1", "x1"};
    for (const char *id : ids)
        context.records.append(pipelineRecord(id, "/s/a/x.txt"));
    for (const char *id : {"k5", "k2", "k4", "k1", "k3"})
        context.slots.insert(QString::fromLatin1(id), SlotFacts{QStringLiteral("b1"), QStringLiteral("todo")});
    for (const char *id : {"d2", "d1"})
        context.slots.insert(QString::fromLatin1(id), SlotFacts{QStringLiteral("b1"), QStringLiteral("done")});
    context.slots.insert(QStringLiteral("x1"), SlotFacts{QStringLiteral("g1"), QStringLiteral("todo")});

    QStringList got;
    for (const FileFacts &facts : CommandPipeline::blockReferences(QStringLiteral("smart-organize"),
                                                                   pipelineParams({{"groupId", "b1"}}), context))
        got << facts.id;
    EXPECT_EQ(got, (QStringList{"k1", "k2", "k3", "d1", "d2"}));
    EXPECT_TRUE(CommandPipeline::blockReferences(QStringLiteral("smart-organize"),
                                                 pipelineParams({{"groupId", "grp"}}), context)
                    .isEmpty());
    EXPECT_TRUE(CommandPipeline::blockReferences(QStringLiteral("partition"), pipelineParams({{"groupId", "b1"}}),
                                                 context)
                    .isEmpty());
}

BlockSlotProposal pipelineProposal()
{
    BlockSlotProposal proposal;
    proposal.blockId = QStringLiteral("b1");
    proposal.blockName = QStringLiteral("Beta");
    BlockSlotProposal::Item item;
    item.fileRefId = QStringLiteral("f1");
    item.targetStage = QStringLiteral("done");
    proposal.items = {item};
    // "u0" is no file of the space, so it shows below whether the proposal's own undecided files
    // were kept, replaced or merged.
    proposal.undetermined = {QStringLiteral("u0")};
    return proposal;
}

// A tool's result with the scope, undecided files and hit count it should be packed with. The
// count is given apart because it need not equal the size of the scope.
struct PackCase
{
    const char *name;
    const char *toolId;
    ScopeSpec scope;
    std::function<SkillResult()> result;
    QSet<QString> scopeIds;
    QSet<QString> undetermined;
    qint64 hitCount;
};

TEST(CommandPipelineTest, ResultsArePackedWithTheirOwnScopeAndUndecidedFiles)
{
    const QSet<QString> understood = {QStringLiteral("f1")};
    const QSet<QString> undecided = {QStringLiteral("f2"), QStringLiteral("f3")};
    const auto assign = [] {
        return SkillResult::canvas(CanvasMutation::assignSlots(
            QStringLiteral("b1"),
            {SlotAssignment{QStringLiteral("todo"), {QStringLiteral("f1"), QStringLiteral("f2")}},
             SlotAssignment{std::nullopt, {QStringLiteral("f3")}}},
            {QStringLiteral("own")}, 0));
    };
    const auto review = [] { return SkillResult::canvas(CanvasMutation::reviewSlots(pipelineProposal())); };
    // Rows two and three return the same assignment and differ only in the tool id, which alone
    // decides whose undecided files are reported. In the last row the scope is f1 and not the
    // whole space: it comes from the proposal's single item.
    const PackCase cases[] = {
        {"a message keeps the predicate's undecided files", "fake", pipelinePurposeScope("alpha"),
         [] { return SkillResult::message(QStringLiteral("m")); }, understood, undecided, 1},
        {"slot-partition reports its own undecided files", "slot-partition", pipelinePurposeScope("alpha"), assign,
         understood, {QStringLiteral("own")}, 3},
        {"another tool's assignment keeps the predicate's", "fake", pipelinePurposeScope("alpha"), assign, understood,
         undecided, 3},
        {"suggestions under a predicate take its undecided files in", "fake", pipelinePurposeScope("alpha"), review,
         {QStringLiteral("f1")}, {QStringLiteral("u0"), QStringLiteral("f2"), QStringLiteral("f3")}, 1},
        {"suggestions on the whole space stay as they are", "fake", ScopeSpec::wholeSpace(), review,
         {QStringLiteral("f1")}, {QStringLiteral("u0")}, 1},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Imperative differs from what the results themselves suggest, so the change to Canvas for
        // suggestions is visible below.
        ToolMetadata metadata = pipelineMetadata(c.toolId, Effect::Imperative);
        auto tool = std::make_shared<PipelineFakeTool>(metadata, c.result);
        const ToolRegistry registry({tool});
        const RouterDecision decision = RouterDecision::invoke(QString::fromLatin1(c.toolId), c.scope);
        const Produced produced = waitForTask(CommandPipeline(registry).produce(decision, pipelineSpace()));
        EXPECT_EQ(produced.scope, c.scopeIds);
        EXPECT_EQ(produced.undetermined, c.undetermined);
        EXPECT_EQ(produced.effectiveHitCount(), c.hitCount);
        EXPECT_EQ(produced.decision, decision);
        // The expectation hangs on the row's name: a new row that returns a slot proposal must
        // have a name starting with "suggestions".
        const bool isReview = std::string_view(c.name).starts_with("suggestions");
        EXPECT_EQ(produced.effect, isReview ? Effect::Canvas : Effect::Imperative);
        // Tells just two origins apart, which covers this table. A row with a selection scope
        // would be expected as a predicate here.
        EXPECT_EQ(tool->seen()->context.scopeOrigin, std::holds_alternative<ScopeSpec::WholeSpace>(c.scope.value)
                                                         ? ToolScopeOrigin::WholeSpace
                                                         : ToolScopeOrigin::Predicate);
    }
}

TEST(CommandPipelineTest, ADecodingFailureBecomesInvalidParamsAndOtherErrorsPassUnchanged)
{
    // The registry is local, so the task is waited for to its end inside the lambda; an exception
    // then leaves through the lambda to the caller's `try`.
    const auto produceWith = [](std::function<SkillResult()> outcome) {
        auto tool = std::make_shared<PipelineFakeTool>(pipelineMetadata("fake"), std::move(outcome));
        const ToolRegistry registry({tool});
        waitForTask(CommandPipeline(registry).produce(
            RouterDecision::invoke(QStringLiteral("fake"), ScopeSpec::wholeSpace()), pipelineSpace()));
    };
    // Each block reports a failure when nothing is thrown, as the checks sit in the handler and
    // would otherwise be skipped in silence. The failure does not end the test, so the later
    // blocks still run.
    try {
        produceWith([]() -> SkillResult {
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QStringLiteral("slot"), QStringLiteral("bad"));
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const CommandError &error) {
        // Only the tool's id is left: the key and text of the decoding error are not carried over,
        // and no reason is given.
        EXPECT_EQ(error, CommandError::invalidParams(QStringLiteral("fake")));
    }
    try {
        produceWith([]() -> SkillResult {
            throw CommandError::invalidParams(QStringLiteral("fake"), InvalidParamsReason::UnavailableGroup);
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const CommandError &error) {
        // The tool raised this error itself. Were it wrapped again like the decoding failure, its
        // reason would be lost, and with it the sentence about the missing group checked below.
        EXPECT_EQ(error, CommandError::invalidParams(QStringLiteral("fake"), InvalidParamsReason::UnavailableGroup));
        const ScopedKitTexts chinese = ScopedKitTexts::chinese();
        EXPECT_EQ(CommandAgentLocalization::humanize(error),
                  QString::fromUtf8("指定的组不存在或已解散，请重新选择后再试。"));
    }
    try {
        produceWith([]() -> SkillResult { throw ModelProviderError::of(ModelProviderError::Case::RateLimited); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error.errorCase(), ModelProviderError::Case::RateLimited);
    }
}

/// The scope a built-in tool accepts: the whole space where it must, the selection where it asks for one.
ScopeSpec pipelineScopeFor(const ToolMetadata &metadata)
{
    // Asked first, so a tool with both flags gets the whole space; this is also the order in which
    // the pipeline checks the two rules.
    if (metadata.wholeSpaceOnly)
        return ScopeSpec::wholeSpace();
    // Works only with a context that has a selection, which the test below provides.
    if (metadata.requiresCurrentSelectionWhenAvailable)
        return ScopeSpec::currentSelection();
    return ScopeSpec::wholeSpace();
}

TEST(CommandPipelineTest, EveryBuiltinToolRunsOrRefusesCleanlyThroughThePipeline)
{
    const CommandPipeline pipeline;
    ResolveContext context = pipelineSpace();
    context.selection = {QStringLiteral("f1"), QStringLiteral("f3")};
    context.selectedBlockId = QStringLiteral("b1");
    // Not empty, so the block target check is in force. Parameters that name b1 agree with the
    // selected block.
    context.utterance = QStringLiteral("do it");
    // Walks the registry instead of a list of ids, so a tool added to the built-ins is covered
    // without a change here.
    for (const std::shared_ptr<const Tool> &tool : ToolRegistry::builtins().tools()) {
        const ToolMetadata &metadata = tool->metadata();
        SCOPED_TRACE(metadata.id.toStdString());
        // Three kinds of input: nothing at all, a plausible block and stage, and a key no tool is
        // expected to know. Each has its own `try`, so a refusal of one does not skip the others.
        for (const ToolParams &params : {ToolParams::empty(), pipelineParams({{"groupId", "b1"}, {"slot", "todo"}}),
                                         pipelineParams({{"unknownKey", "1"}})}) {
            const RouterDecision decision = RouterDecision::invoke(metadata.id, pipelineScopeFor(metadata), params);
            try {
                const Produced produced = waitForTask(pipeline.produce(decision, context));
                EXPECT_EQ(produced.decision, decision);
                // The kind of the result is tested first because `std::get` throws when the result
                // holds something other than a canvas mutation.
                const bool review = produced.result.resultCase() == SkillResult::Case::Canvas
                                    && std::get<CanvasMutation>(produced.result.value).mutationCase()
                                           == CanvasMutation::Case::ReviewSlots;
                // A slot proposal is only a suggestion on the canvas, so it counts as Canvas
                // whatever the tool's metadata says.
                EXPECT_EQ(produced.effect, review ? Effect::Canvas : metadata.effect);
            } catch (const CommandError &error) {
                EXPECT_EQ(error.toolId(), metadata.id);
                // Parameter problems and block targets are the only refusals left for these scopes.
                EXPECT_TRUE(error.errorCase() == CommandError::Case::InvalidParams
                            || error.errorCase() == CommandError::Case::BlockTargetMismatch)
                    << error.what();
                // Every refusal the user can meet here must have a sentence to be shown as.
                EXPECT_FALSE(CommandAgentLocalization::humanize(error).isEmpty());
            } catch (const ModelProviderError &error) {
                // No model in this space: the tools that need one say so.
                EXPECT_TRUE(metadata.sendsContentToProvider) << error.what();
            }
        }
    }
}

} // namespace
} // namespace zelvo::test
