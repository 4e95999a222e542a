// The relocate and rename tools through the tool interface: their descriptors and exact texts, parameter decoding,
// the rename items made from file facts, and smart-rename through the skill against a loopback chat server.

#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/relocate_tool.h"
#include "kit/tools/rename_tool_support.h"
#include "kit/tools/smart_group_rename_tool.h"
#include "kit/tools/smart_rename_tool.h"
#include "kit/tools/template_rename_tool.h"
#include "kit/tools/tool_registry.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"

#include <QJsonArray>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace zelvo::test {
namespace {

using Entry = RenameProposal::RenameEntry;
using Skip = RenameProposal::SkippedEntry;

// The text need not be a JSON object: the tests also pass arrays, null and bare strings through
// here to see how each tool decodes them.
ToolParams renameToolParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

// The stored type is given apart from the path, so a test can make the two disagree, as with
// PHOTO.JPG stored as Doc. `mtime` counts nanoseconds since the Unix epoch.
FileFacts renameToolFacts(const char *id, const char *path, FileType storedType = FileType::Other,
                          std::optional<qint64> mtime = std::nullopt)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QString::fromUtf8(path));
    facts.type = storedType;
    facts.mtime = mtime;
    return facts;
}

// The topic is set on every call, so a test that wants an understanding without a topic passes an
// empty string; purpose and summary can be truly absent.
UnderstandingFacts renameToolUnderstanding(const char *topic, std::optional<QString> purpose,
                                           std::optional<QString> summary)
{
    UnderstandingFacts understanding;
    understanding.topic = QString::fromUtf8(topic);
    understanding.purpose = std::move(purpose);
    understanding.summary = std::move(summary);
    return understanding;
}

// Parsing the schema lets tests compare it by content: key order and white space do not count,
// while the order inside arrays such as `required` does.
nlohmann::json renameToolSchema(const ToolMetadata &metadata)
{
    return nlohmann::json::parse(metadata.paramSchema.text().toStdString());
}

// Ties three things together for each tool: its identity, its parameter schema, and the copy of
// its metadata that the built-in registry serves. A tool whose descriptor is right but which is
// not registered under the same id fails here.
TEST(RenameRelocateToolsTest, DescriptorsAndSchemas)
{
    const struct
    {
        const ToolMetadata &metadata;
        const char *id;
        const char *displayName;
        const char *schema;
    } cases[] = {
        {RelocateTool::descriptor(), "relocate", "归位", R"({"type":"object","properties":{},"required":[]})"},
        {TemplateRenameTool::descriptor(), "template-rename", "按模板批量重命名",
         R"({"type":"object","required":["template"],"properties":{"template":{"type":"string",
             "description":"文件名模板（不含扩展名，自动补回），如 {date}-{topic} 或 报告_{n:02}"}}})"},
        {SmartRenameTool::descriptor(), "smart-rename", "智能重命名",
         R"({"type":"object","properties":{},"required":[]})"},
        {SmartGroupRenameTool::descriptor(), "smart-group-rename", "智能重命名组",
         R"({"type":"object","required":["groupId"],"properties":{"groupId":{"type":"string",
             "description":"目标组 id（list_groups 披露）"}}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.metadata.id, QString::fromUtf8(c.id));
        EXPECT_EQ(c.metadata.displayName, QString::fromUtf8(c.displayName));
        EXPECT_EQ(renameToolSchema(c.metadata), nlohmann::json::parse(c.schema));
        // This has to stop the test, because the next line dereferences what the lookup returned.
        ASSERT_TRUE(ToolRegistry::builtins().tool(c.metadata.id));
        EXPECT_EQ(ToolRegistry::builtins().tool(c.metadata.id)->metadata(), c.metadata);
    }
    // The whole summary is pinned for this tool, so a change of one character shows; the two
    // checks below pin only a fragment each, and the rest of those texts can change without
    // failing here.
    EXPECT_EQ(RelocateTool::descriptor().summary,
              "把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；「归位/放进组里/收拾散卡」"
              "走这里，推倒重建式整理不走这里");
    EXPECT_TRUE(TemplateRenameTool::descriptor().summary.contains("template=\"{date}-{topic}\"。用户没给模板"));
    EXPECT_TRUE(SmartGroupRenameTool::descriptor().summary.contains("某个**组**起更贴切的名字"));
}

// The parameters have no say in the result, not even when they are no object at all: an array,
// null or a string gives the same action as {} and raises no decoding error.
TEST(RenameRelocateToolsTest, RelocateNamesExactlyTheScopeWhateverTheParameters)
{
    const RelocateTool tool;
    for (const char *params : {R"({})", R"({"groupId":"g","mode":null})", R"([1,2])", R"(null)", R"("x")"}) {
        SCOPED_TRACE(params);
        // The scope goes in as a, b and is expected as b, a, since the order in which ids are
        // written must not matter.
        EXPECT_EQ(waitForTask(tool.run({"a", "b"}, renameToolParams(params), ToolContext())),
                  SkillResult::imperative(ImperativeAction::relocate({"b", "a"})));
    }
    // An empty scope is not refused; it gives a relocate action that names no ids.
    EXPECT_EQ(waitForTask(tool.run({}, ToolParams::empty(), ToolContext())),
              SkillResult::imperative(ImperativeAction::relocate({})));
}

// A string under the exact key `groupId` is the one thing the tool needs. Other keys are ignored,
// while a missing, null, non-string or differently capitalised key, or a value that is no object,
// is refused.
TEST(RenameRelocateToolsTest, SmartGroupRenameDecodesOnlyItsGroupId)
{
    const struct
    {
        const char *params;
        // Without a value, the run has to throw `StrictJsonError`. An empty string is a value: ""
        // and " g " are passed on as they are, neither trimmed nor refused.
        std::optional<QString> groupId;
    } cases[] = {
        {R"({"groupId":"g-1"})", "g-1"},
        {R"({"groupId":""})", ""},
        {R"({"groupId":" g ","name":"x","other":null})", " g "},
        {R"({})", std::nullopt},
        {R"({"groupId":null})", std::nullopt},
        {R"({"groupId":7})", std::nullopt},
        {R"({"groupId":["g"]})", std::nullopt},
        {R"({"GroupId":"g"})", std::nullopt},
        {R"(["g"])", std::nullopt},
        {R"("g")", std::nullopt},
    };
    const SmartGroupRenameTool tool;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        // The context is empty, so no group g-1 exists in it. The tool still returns the id, which
        // shows that it does not look the group up itself, and the scope "a" leaves no trace in
        // the result.
        if (c.groupId)
            EXPECT_EQ(waitForTask(tool.run({"a"}, renameToolParams(c.params), ToolContext())),
                      SkillResult::imperative(ImperativeAction::smartRenameGroup(*c.groupId)));
        else
            EXPECT_THROW(waitForTask(tool.run({"a"}, renameToolParams(c.params), ToolContext())), StrictJsonError);
    }
}

// Builds items from seven facts and checks them by position, so the order of `facts` below and the
// indexes used later must change together.
TEST(RenameToolSupportTest, ItemsFollowTheFactsNameAndUnderstanding)
{
    // Stored as Image but named .XLSX, so the expected type Doc can come from the name alone. The
    // time is one day after the epoch: 86,400 seconds in nanoseconds.
    FileFacts understood = renameToolFacts("u", "/d/Budget.Final.XLSX", FileType::Image, 86'400'000'000'000);
    understood.understanding = renameToolUnderstanding("预算", "汇报", "三季度预算");
    // An understanding that has a summary but an empty topic; item 6 checks that the topic becomes
    // absent while the summary stays.
    FileFacts topicless = renameToolFacts("t", "/d/notes.md");
    topicless.understanding = renameToolUnderstanding("", std::nullopt, "只有摘要");
    const QList<FileFacts> facts = {
        understood,
        renameToolFacts("p", "/d/PHOTO.JPG", FileType::Doc),
        renameToolFacts("m", "/d/Makefile", FileType::Doc),
        renameToolFacts("dot", "/d/.bashrc"),
        renameToolFacts("end", "/d/name."),
        renameToolFacts("gz", "/d/archive.tar.gz"),
        topicless,
    };
    const QList<RenameItem> items = RenameToolSupport::items(facts);
    // The checks below index into `items`, so a wrong count has to end the test here.
    ASSERT_EQ(items.size(), facts.size());

    // `named` receives only the full name, so the expected item owes its split into base name and
    // extension to that function. That is why both parts are also checked against literals further
    // down.
    RenameItem expected = RenameItem::named("u", "Budget.Final.XLSX", FileType::Doc);
    expected.mtime = 86'400'000'000'000;
    expected.topic = "预算";
    expected.purpose = "汇报";
    expected.summary = "三季度预算";
    EXPECT_EQ(items[0], expected) << "the type comes from the name, not from the stored type";
    EXPECT_EQ(items[0].baseName, "Budget.Final");
    EXPECT_EQ(items[0].ext, "XLSX");

    // Row i describes item i + 1, because item 0 is checked above. The split is at the last dot,
    // so archive.tar.gz gives "archive.tar" and "gz". The extension keeps its case, yet JPG is
    // still recognised as an image, and Makefile is Other although it was stored as Doc.
    const struct
    {
        const char *baseName;
        std::optional<QString> ext;
        FileType type;
    } names[] = {
        {"PHOTO", "JPG", FileType::Image},
        {"Makefile", std::nullopt, FileType::Other},
        // A dot-name and a name ending in a dot have no extension, so the base name is the whole name.
        {".bashrc", std::nullopt, FileType::Other},
        {"name.", std::nullopt, FileType::Other},
        {"archive.tar", "gz", FileType::Archive},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(names)); ++i) {
        SCOPED_TRACE(items[i + 1].currentName.toStdString());
        EXPECT_EQ(items[i + 1].baseName, QString::fromUtf8(names[i].baseName));
        EXPECT_EQ(items[i + 1].ext, names[i].ext);
        EXPECT_EQ(items[i + 1].type, names[i].type);
        EXPECT_EQ(items[i + 1].topic, std::nullopt);
        EXPECT_EQ(items[i + 1].purpose, std::nullopt);
        EXPECT_EQ(items[i + 1].summary, std::nullopt);
    }
    // Item 6 is the topicless file, which the table above does not reach.
    EXPECT_EQ(items[6].topic, std::nullopt) << "an understanding without a topic holds none";
    EXPECT_EQ(items[6].summary, "只有摘要");
    EXPECT_TRUE(RenameToolSupport::items({}).isEmpty());
}

// Covers the numbering, the type and date placeholders, skipped files, and which parameters are
// refused. The files come from the context's facts, and the proposal keeps their order.
TEST(RenameRelocateToolsTest, TemplateRenameProposesOverTheFactsInOrder)
{
    ToolContext context;
    // 1,700,000,000 seconds after the epoch is 2023-11-14 22:13:20 in UTC, and the {date} expected
    // below is that day.
    FileFacts report = renameToolFacts("r", "/d/report.PDF", FileType::Doc, 1'700'000'000'000'000'000);
    report.understanding = renameToolUnderstanding("季度总结", "汇报", std::nullopt);
    context.facts = {report, renameToolFacts("x", "/d/.bashrc"), renameToolFacts("p", "/d/a.png")};
    context.languageAnchor = CanonicalLanguage::English;
    const TemplateRenameTool tool;

    // The scope holds an id that no fact has, and all three files are still renamed. The unknown
    // key "extra" is tolerated too.
    const SkillResult typed =
        waitForTask(tool.run({"ignored"}, renameToolParams(R"({"template":"{type}_{n:02}","extra":1})"), context));
    // For the first file {type} gives "Document", the English word chosen by the language anchor,
    // and {n:02} gives "01"; the extension .PDF is put back unchanged. The png was stored with the
    // default type Other and still becomes "Image", and .bashrc gets no extension added.
    EXPECT_EQ(typed, SkillResult::plan(PlanProposal::rename(
                         {{{"r", "report.PDF", "Document_01.PDF"}, {"x", ".bashrc", "Other_02"},
                           {"p", "a.png", "Image_03.png"}},
                          {}})));

    // Files without understanding are skipped where the template needs it, and keep their number.
    const SkillResult topical = waitForTask(tool.run({}, renameToolParams(R"({"template":"{date}-{topic}"})"), context));
    // The first file has both a time and a topic. The other two have neither, and each is reported
    // with a reason instead of getting a name with a gap in it.
    EXPECT_EQ(topical, SkillResult::plan(PlanProposal::rename(
                           {{{"r", "report.PDF", "2023-11-14-季度总结.PDF"}},
                            {{"x", SkippedReason::MissingPlaceholder}, {"p", SkippedReason::MissingPlaceholder}}})));

    // The scope names "r", but the context holds no facts, so there is nothing to rename; this is
    // an empty proposal and not an error.
    EXPECT_EQ(waitForTask(tool.run({"r"}, renameToolParams(R"({"template":"{name}"})"), ToolContext())),
              SkillResult::plan(PlanProposal::rename({})))
        << "an empty scope gives an empty proposal";

    // Unlike an extra key, a template that is missing, null, not a string, or under a key with
    // other capitals is refused, and so are parameters that are no object.
    for (const char *params : {R"({})", R"({"template":null})", R"({"template":3})", R"({"Template":"{n}"})",
                               R"(["{n}"])", R"("{n}")"}) {
        SCOPED_TRACE(params);
        EXPECT_THROW(waitForTask(tool.run({}, renameToolParams(params), context)), StrictJsonError);
    }
}

// The order of the checks matters here: no files means an empty proposal before a provider is
// needed, and only with a file does the absent provider become an error.
TEST(RenameRelocateToolsTest, SmartRenameWithoutProviderOrFilesAsksNoModel)
{
    const SmartRenameTool tool;
    ToolContext empty;
    EXPECT_EQ(waitForTask(tool.run({}, ToolParams::empty(), empty)), SkillResult::plan(PlanProposal::rename({})));

    ToolContext withFiles;
    withFiles.facts = {renameToolFacts("a", "/d/a.txt")};
    try {
        // The odd parameter must not raise a decoding error: what comes out has to be the
        // provider's `NotConfigured`, and an exception of another type would escape the handler
        // and fail the test.
        waitForTask(tool.run({"a"}, renameToolParams(R"({"anything":null})"), withFiles));
        ADD_FAILURE() << "no error";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error.errorCase(), ModelProviderError::Case::NotConfigured);
    }
}

// smart-rename through the skill and the one client, against a scripted server on 127.0.0.1.
class SmartRenameToolOverTheWire : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider made in `context()` takes its address from the server, so the server has to
        // be running before a test body asks for a context.
        ASSERT_TRUE(server.start());
        // Removed before a provider is made, so that the outcome does not hang on a value in the
        // environment the tests are started from.
        env.unset("ZELVO_RELAY_BASE_URL");
    }

    // Each call makes a new provider bound to the server's current address. B has an understanding
    // and P has none, so the request can be checked for both kinds of file.
    ToolContext context()
    {
        OpenAICompatibleProvider::Options options;
        // Bounds a transfer to two seconds, so a reply that does not come cannot hold up the test
        // run for long.
        options.transferTimeout = std::chrono::milliseconds(2000);
        ToolContext context;
        context.spaceName = QStringLiteral("项目");
        FileFacts budget = renameToolFacts("B", "/d/budget.xlsx", FileType::Doc);
        budget.understanding = renameToolUnderstanding("预算", std::nullopt, std::nullopt);
        // Stored as Other while the name says png; the request text expected later has image.
        context.facts = {budget, renameToolFacts("P", "/d/p.png", FileType::Other)};
        context.provider = std::make_shared<OpenAICompatibleProvider>(
            server.url(), QStringLiteral("sk-test"), QStringLiteral("m"), ModelReasoningProfile::Balanced, options);
        return context;
    }

    // GoogleTest builds a new fixture for each test, so queued replies and recorded requests do
    // not pass from one test to the next.
    FakeChatServer server;
    ScopedEnv env;
};

TEST_F(SmartRenameToolOverTheWire, TheProposalComesFromTheModelsNames)
{
    // The reply names B, leaves out P and adds an id that is in no fact. B gets its own extension
    // back, P is listed as not suggested, and "ghost" disappears without an error.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral(
        "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"Q3 预算\"},{\"fileRefId\":\"ghost\",\"suggestedName\":\"x\"}]}")));
    const SkillResult result = waitForTask(SmartRenameTool().run({"B", "P"}, ToolParams::empty(), context()));
    EXPECT_EQ(result, SkillResult::plan(PlanProposal::rename(
                          {{{"B", "budget.xlsx", "Q3 预算.xlsx"}}, {{"P", SkippedReason::NotSuggested}}})));
    // Both files travel in one request. The count is asserted because the next line takes the
    // first element.
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonArray messages = server.requests()[0].json().value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    // A field without a value is left out of its line: B has a topic and shows it, while P's line
    // ends at its type.
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
              "空间：项目\n文件：\n- id=B 名=budget.xlsx 类型=doc 主题=预算\n- id=P 名=p.png 类型=image")
        << "the items carry the facts' understanding and the type of the name";
}

// The tool neither wraps the provider's errors nor turns them into an empty proposal, so a caller
// can still tell a rate limit from a network failure or an unusable answer.
TEST_F(SmartRenameToolOverTheWire, FailuresOfTheModelPassUnchanged)
{
    using Reply = FakeChatServer::Reply;
    const struct
    {
        const char *name;
        Reply reply;
        ModelProviderError::Case expected;
    } cases[] = {
        {"prose instead of JSON", Reply::content(QStringLiteral("好的，我来起名")), ModelProviderError::Case::ResponseDefect},
        {"a server error", Reply::withStatus(500, "{}"), ModelProviderError::Case::Network},
        {"rate limited", Reply::withStatus(429, "{}"), ModelProviderError::Case::RateLimited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so each reply is queued just before the run that is to
        // receive it.
        server.enqueue(c.reply);
        try {
            waitForTask(SmartRenameTool().run({"B"}, ToolParams::empty(), context()));
            ADD_FAILURE() << "no error";
        } catch (const ModelProviderError &error) {
            EXPECT_EQ(error.errorCase(), c.expected) << error.what();
            // Only an unusable answer is asked for its defect, which has to say that it was the
            // rename answer that could not be parsed.
            if (c.expected == ModelProviderError::Case::ResponseDefect)
                EXPECT_EQ(error.defect(), ResponseDefect::RenameParsing);
        }
    }
}

} // namespace
} // namespace zelvo::test
