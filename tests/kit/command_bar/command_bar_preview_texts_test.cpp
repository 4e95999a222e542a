// The sentences the bar shows before and while a command runs, in Chinese and English, and which files' opening
// runs code.

#include "kit/command_bar/command_bar_model.h"
#include "kit/command_bar/runnable_file.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/imperative_action.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo::test {
namespace {

// Builds parameters that hold a single string entry. The key is read as Latin-1 and the value as
// UTF-8, because callers pass Chinese values such as 发票 that would be garbled if read as Latin-1.
ToolParams previewParams(const char *key, const char *value)
{
    return ToolParams{JSONValue::fromObject({{QString::fromLatin1(key), JSONValue::fromString(QString::fromUtf8(value))}})};
}

// Renders one sentence for an invoke decision over the whole space. The same scope and parameters
// go into the decision and into the separate arguments, so the two cannot disagree. Rows that
// leave hits and undetermined at their defaults get 命中 3 张 with no note about undetermined files,
// so changing a default changes many expected strings.
QString previewOf(const QString &toolId, const ToolParams &params, std::optional<SkillResult> result,
                  qint64 hits = 3, qint64 undetermined = 0)
{
    const ScopeSpec scope = ScopeSpec::wholeSpace();
    return CommandBarModel::previewText(
        RouterDecision::invoke(toolId, scope, params), scope, params, hits, undetermined, std::move(result),
        [](const QString &id) -> std::optional<QString> {
            // The name lookup covers three outcomes: a real name for "named", a present but empty
            // name for "empty", and no value for any other id. An empty name must read like a
            // missing one, which is why the "empty" row expects the generic 目标组 and not 『』.
            if (id == QLatin1String("named"))
                return QStringLiteral("项目");
            if (id == QLatin1String("empty"))
                return QString();
            return std::nullopt;
        },
        [](const QString &, const QString &stage) -> std::optional<QString> {
            // Only "s1" has a title. Every other stage id gets no value, which forces the fallback
            // to the id itself or to a date.
            if (stage == QLatin1String("s1"))
                return QStringLiteral("待办");
            return std::nullopt;
        });
}

// Makes a proposal for the block 流程 with generated ids f0, f1 and so on. The unchanged and
// reference totals are plain numbers with no files behind them, so a row can set 5 unchanged files
// without listing any.
BlockSlotProposal previewProposal(int items, int unchanged, int references, int undetermined = 0)
{
    BlockSlotProposal proposal;
    proposal.blockName = QStringLiteral("流程");
    for (int i = 0; i < items; ++i) {
        BlockSlotProposal::Item item;
        item.fileRefId = QStringLiteral("f%1").arg(i);
        proposal.items.append(item);
    }
    for (int i = 0; i < undetermined; ++i)
        proposal.undetermined.append(QStringLiteral("u%1").arg(i));
    proposal.unchangedCount = unchanged;
    proposal.referenceCount = references;
    return proposal;
}

struct PreviewCase
{
    const char *name;
    // Kept as a function because the sentence has to be built while the wanted language is active,
    // and a row with English text builds it twice.
    std::function<QString()> make;
    // When null, only the opening up to 执行「 is checked, so the tool's display name is not pinned
    // by the test.
    const char *chinese;
    const char *english; // null: only the Chinese is checked
};

TEST(CommandBarPreviewTexts, EachResultHasItsSentenceInChineseAndEnglish)
{
    // Wraps a proposal as a canvas result. The rows copy this lambda into their own captures, so
    // each stored function stands alone.
    const auto review = [](int items, int unchanged, int references) {
        return SkillResult::canvas(CanvasMutation::reviewSlots(previewProposal(items, unchanged, references)));
    };
    const PreviewCase cases[] = {
        {"group into", [] { return previewOf("group-into", previewParams("groupName", "发票"), std::nullopt); },
         "把〔全部文件〕的文件（命中 3 张）拢成组『发票』", "Files of [all files] (3 matched): gather into the group “发票”"},
        {"group into with undetermined",
         [] { return previewOf("group-into", previewParams("groupName", "发票"), std::nullopt, 3, 2); },
         "把〔全部文件〕的文件（命中 3 张，另 2 张尚未解读）拢成组『发票』", nullptr},
        {"group into without a name falls back to the tool",
         [] { return previewOf("group-into", ToolParams::empty(), std::nullopt); }, nullptr, nullptr},
        {"an unknown tool is shown by its id", [] { return previewOf("no-such-tool", ToolParams::empty(), std::nullopt); },
         "把〔全部文件〕的文件（命中 3 张）执行「no-such-tool」", nullptr},
        {"slot review with items and references", [review] { return previewOf("x", {}, review(2, 0, 4)); },
         "建议将 2 个文件分配到「流程」的已有列。 0 个文件保持原位。\n将参考「流程」中已归列的 4 个示例文件；示例保持原位。",
         "Suggests placing 2 files in the existing stages of “流程”. 0 files stay where they are.\n4 files already placed in "
         "“流程” serve as examples; the examples stay where they are."},
        {"slot review with nothing at all", [review] { return previewOf("x", {}, review(0, 0, 0)); },
         "建议将 0 个文件分配到「流程」的已有列。 0 个文件保持原位。", nullptr},
        {"slot review keeping everything", [review] { return previewOf("x", {}, review(0, 5, 0)); },
         "「流程」中的 5 个文件都建议保持原位。", nullptr},
        {"stow", [] { return previewOf("x", {}, SkillResult::canvas(CanvasMutation::setGroupStow(GroupStowDirection::StowAll))); },
         "收起全部组", "Stow All Groups"},
        {"collapse all",
         [] { return previewOf("x", {}, SkillResult::canvas(CanvasMutation::setGroupsCollapsed({"a", "b"}, true, true))); },
         "折叠全部组（将更改 2 个组）", nullptr},
        {"subdivide counts distinct files",
         [] {
             // The buckets hold 1, 2 and 2, 3 and the remainder lists 4 twice. Counting distinct
             // ids gives 4 files in the group and 1 staying behind, where plain addition would
             // give 6 and 2.
             return previewOf("partition", previewParams("dimension", "ext"),
                              SkillResult::canvas(CanvasMutation::subdivide(
                                  "named", {PartitionBucket{"a", {"1", "2"}}, PartitionBucket{"b", {"2", "3"}}}, {"4", "4"})),
                              3, 2);
         },
         "将组『项目』（4 个文件）按扩展名拆分；计划子组数：2，留在原组的文件数：1。（另 2 张尚未解读，均在该组之外，不影响本次拆分）",
         nullptr},
        {"subdivide of an empty-named group",
         [] {
             // Two fallbacks meet here: the empty name becomes 目标组, and the missing dimension
             // parameter becomes 指定维度.
             return previewOf("partition", ToolParams::empty(),
                              SkillResult::canvas(CanvasMutation::subdivide("empty", {PartitionBucket{"a", {"1"}}}, {})));
         },
         "将目标组（1 个文件）按指定维度拆分；计划子组数：1，留在原组的文件数：0。", nullptr},
        {"slot partition without dedup, unnamed block",
         [] {
             // File 2 is in both stages and counts twice, so 2 + 1 gives 3, unlike the subdivide
             // sentence, which counts distinct files. The single undetermined file comes from the
             // mutation's own list {"u"}, since the undetermined argument is left at 0.
             return previewOf("slot-partition", {},
                              SkillResult::canvas(CanvasMutation::assignSlots(
                                  "unknown", {SlotAssignment{"s1", {"1", "2"}}, SlotAssignment{"s2", {"2"}}}, {"u"}, 4)));
         },
         "按规则把「目标框架」的 3 张分到 2 个阶段，4 张未匹配留在原处（另 1 张尚未解读）", nullptr},
        {"move to a stage the resolver knows",
         [] {
             return previewOf("move-to-slot", {},
                              SkillResult::canvas(CanvasMutation::assignSlots("b", {SlotAssignment{"s1", {"1"}}}, {}, 0)));
         },
         "把〔全部文件〕的文件（命中 3 张）移入「待办」阶段", nullptr},
        {"move to an unknown stage shows its id",
         [] {
             return previewOf("move-to-slot", {},
                              SkillResult::canvas(CanvasMutation::assignSlots("b", {SlotAssignment{"s9", {"1"}}}, {}, 0)));
         },
         "把〔全部文件〕的文件（命中 3 张）移入「s9」阶段", nullptr},
        {"move back when the first stage is none",
         [] {
             // The first assignment picks the wording: its stage is empty, so the sentence says
             // the files move back, even though the second one targets s1.
             return previewOf("move-to-slot", {},
                              SkillResult::canvas(CanvasMutation::assignSlots(
                                  "b", {SlotAssignment{std::nullopt, {"1"}}, SlotAssignment{"s1", {"2"}}}, {}, 0)));
         },
         "把〔全部文件〕的文件（命中 3 张）移回未分阶段", nullptr},
        {"partition with unsorted",
         [] {
             return previewOf("partition", previewParams("dimension", "type"),
                              SkillResult::canvas(CanvasMutation::partition({PartitionBucket{"a", {"1"}}}, {"2", "3"})));
         },
         "把〔全部文件〕的文件（命中 3 张）按类型重新分组为 1 组（另 2 张未分组）", nullptr},
        {"template rename without a readable template uses the smart phrase",
         [] { return previewOf("template-rename", ToolParams::empty(), std::nullopt); },
         "把〔全部文件〕的文件（命中 3 张）让 AI 建议新名字", nullptr},
        {"an unsupported decision ends after the parenthesis",
         [] {
             // Calls the model directly because previewOf can only build an invoke decision over
             // the whole space. Both lookups are empty functions here, and the sentence simply
             // stops after the hit count.
             return CommandBarModel::previewText(RouterDecision::unsupported("no"), ScopeSpec::currentSelection(), {},
                                                 1, 0, std::nullopt, {}, {});
         },
         "把〔选中的文件〕的文件（命中 1 张）", nullptr},
    };
    for (const PreviewCase &row : cases) {
        SCOPED_TRACE(row.name);
        {
            // Must exist before make() runs. The enclosing block ends its lifetime before the
            // English texts are set up below.
            const ScopedKitTexts chinese = ScopedKitTexts::chinese();
            const QString text = row.make();
            if (row.chinese)
                EXPECT_EQ(text, QString::fromUtf8(row.chinese));
            else
                EXPECT_TRUE(text.startsWith(QStringLiteral("把〔全部文件〕的文件（命中 3 张）执行「"))) << text.toStdString();
        }
        if (row.english) {
            const ScopedKitTexts english = ScopedKitTexts::english();
            EXPECT_EQ(row.make(), QString::fromUtf8(row.english));
        }
    }
}

// The stage id here is a day the stage lookup does not know. Unlike s9, it is not shown raw:
// 2025-03-07 becomes 2025年3月7日, with the leading zeros dropped.
TEST(CommandBarPreviewTexts, AScheduledDayIsShownAsADate)
{
    const ScopedKitTexts chinese = ScopedKitTexts::chinese();
    const QString text = previewOf(
        "move-to-slot", {}, SkillResult::canvas(CanvasMutation::assignSlots("b", {SlotAssignment{"2025-03-07", {"1"}}}, {}, 0)));
    EXPECT_TRUE(text.contains(QStringLiteral("安排到 2025年3月7日"))) << text.toStdString();
}

TEST(CommandBarPreviewTexts, ProgressAndSuffixLinesInBothLanguages)
{
    AgentStep step;
    step.index = 2;
    step.displayName = QStringLiteral("读取解读");
    // The copy keeps index 2, so the trace summaries below show that steps are counted from the
    // list and not from the index: {step} alone reads as 1 步.
    AgentStep other = step;
    other.displayName = QStringLiteral("查找");
    {
        const ScopedKitTexts chinese = ScopedKitTexts::chinese();
        // With 0 files read, the note about summaries sent to the AI is left out entirely; with 7
        // it joins the step count inside the same parentheses.
        EXPECT_EQ(CommandBarModel::stepProgressLine(step, 0), "正在读取解读…（2/4）");
        EXPECT_EQ(CommandBarModel::stepProgressLine(step, 7), "正在读取解读…（2/4｜已读取 7 个文件的解读摘要并发送给 AI）");
        EXPECT_EQ(CommandBarModel::slotProgressLine({SlotProposalProgress::Analyzing{3, 10}}, "A"), "正在分析 3/10 个文件…");
        EXPECT_EQ(CommandBarModel::slotProgressLine({SlotProposalProgress::Generating{}}, "A"), "正在为「A」生成分槽建议…");
        EXPECT_EQ(CommandBarModel::traceSummaryLine({step}), "（查证 1 步：读取解读）");
        EXPECT_EQ(CommandBarModel::traceSummaryLine({step, other}), "（查证 2 步：读取解读 → 查找）");
        // An empty trace yields no value rather than a line claiming 0 steps.
        EXPECT_FALSE(CommandBarModel::traceSummaryLine({}).has_value());
        EXPECT_EQ(CommandBarModel::appendingUndetermined("完成", 0), "完成");
        EXPECT_EQ(CommandBarModel::appendingUndetermined("完成", 2), "完成（另 2 张尚未解读）");
        EXPECT_EQ(CommandBarModel::slotReferenceDisclosure(SkillResult::message("x")), QString());
    }
    {
        const ScopedKitTexts english = ScopedKitTexts::english();
        EXPECT_EQ(CommandBarModel::slotProgressLine({SlotProposalProgress::Analyzing{3, 10}}, "A"), "Analyzing 3/10 files…");
        EXPECT_EQ(CommandBarModel::slotProgressLine({SlotProposalProgress::Generating{}}, "A"),
                  "Generating stage suggestions for “A”…");
        EXPECT_EQ(CommandBarModel::appendingUndetermined("Done", 2), "Done (2 more not yet understood)");
        // The English suffix starts with a space because it follows other text directly, while the
        // full-width Chinese parenthesis needs none. Step names are data and stay as given in
        // either language.
        EXPECT_EQ(CommandBarModel::traceSummaryLine({step, other}), " (checked in 2 steps: 读取解读 → 查找)");
        EXPECT_FALSE(CommandBarModel::disclosureLine(2).contains(QStringLiteral("已读取")));
    }
}

TEST(CommandBarPreviewTexts, TheOpenQuestionNamesScopeHitsFilesAndUndetermined)
{
    const ScopedKitTexts chinese = ScopedKitTexts::chinese();
    Produced open;
    open.scope = {"a", "b"};
    open.undetermined = {"u"};
    open.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Open, {"a", "b"}));
    // Without a predicate to pick out files, opening two files raises no question.
    EXPECT_FALSE(CommandBarModel::bulkOpenConfirmation(open, ScopeSpec::wholeSpace()).has_value());
    // One matching file, b, is enough to ask, yet the question still counts both files as about to
    // open.
    const std::optional<QString> asked = CommandBarModel::bulkOpenConfirmation(
        open, ScopeSpec::wholeSpace(), [](const QString &id) { return id == QLatin1String("b"); });
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(*asked, "范围：〔全部文件〕；命中：2；将打开：2；尚未解读：1。将用每个文件的系统默认应用打开吗？Zelvo "
                      "Rozidedor 无法撤销；取消则不会打开任何文件。");
    // The predicate now accepts every file, so the missing question can only be due to the verb:
    // revealing does not ask.
    open.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Reveal, {"a", "b"}));
    EXPECT_FALSE(CommandBarModel::bulkOpenConfirmation(open, ScopeSpec::wholeSpace(), [](const QString &) { return true; })
                     .has_value());
}

struct RunnableCase
{
    const char *name;
    QFileDevice::Permissions permissions;
    bool runsCode;
};

TEST(CommandBarRunnableFiles, ExecutablesScriptsAndDesktopEntriesRunCode)
{
    TempDir dir;
    // No execute bit, so the rows below that use this and still expect true must be recognised by
    // file name; the content is identical for all of them.
    const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const RunnableCase cases[] = {
        {"notes.txt", plain, false},
        {"report.pdf", plain, false},
        {"tool", plain | QFileDevice::ExeOwner, true},
        {"launcher.desktop", plain, true},
        {"setup.sh", plain, true},
        {"App.AppImage", plain, true},
        {"installer.exe", plain, true},
    };
    for (const RunnableCase &row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = dir.path() + QLatin1Char('/') + QString::fromUtf8(row.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content\n");
        file.close();
        // Set explicitly after closing, because the mode a new file starts with depends on the
        // environment. A failure stops the test, as the row would otherwise check the wrong
        // permissions.
        ASSERT_TRUE(file.setPermissions(row.permissions));
        EXPECT_EQ(fileOpenRunsCode(path), row.runsCode);
    }
    // Folders normally carry execute bits that mean permission to enter, so the bit alone must not
    // count as running code.
    EXPECT_FALSE(fileOpenRunsCode(dir.path())); // a folder opens in the file manager
}

} // namespace
} // namespace zelvo::test
