/*
 * Checks how a model's suggestions become new file names for the given items, and which error the
 * caller gets when that fails. A failed call or an unreadable reply ends in an exception, while an
 * item without a usable suggestion lands in the skipped list. The table of replies goes straight
 * to the parser without a provider; other tests look at the request the skill builds. The fixture
 * at the end takes the whole path through the real client to a loopback server, where a reply must
 * be queued before the run.
 */
#include "kit/skills/smart_rename_skill.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/file_name_component.h"
#include "tests/kit/skills/skills_test_support.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/kit/skills/rename_test_support.h"

#include "tests/support/qstring_printer.h"

namespace zelvo {

namespace {

using test::RecordingProvider;
using Entry = RenameProposal::RenameEntry;
using Skip = RenameProposal::SkippedEntry;

// The language anchor is not set here; a test that checks the output language sets it on the
// returned context.
RenameContext smartRenameContext(QList<RenameItem> items, std::shared_ptr<ModelProvider> provider)
{
    RenameContext context;
    context.spaceName = QStringLiteral("项目");
    context.items = std::move(items);
    context.provider = std::move(provider);
    return context;
}

// One item for each way of treating the ending: B and P have an extension to put back, N has none.
// The line builder and the skipped list follow this order.
QList<RenameItem> smartRenameItems()
{
    return {RenameItem::named("B", "budget.xlsx", FileType::Doc), RenameItem::named("N", "notes", FileType::Doc),
            RenameItem::named("P", "p.png", FileType::Image)};
}

// Turns a thrown provider error into a value that can be compared. No value means that run
// returned normally; exceptions of another kind pass through and fail the test.
std::optional<ModelProviderError::Case> smartRenameErrorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ModelProviderError &error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Having no items counts before having no provider: the null provider gives an empty proposal
// here, though the same provider with items throws NotConfigured in the next test.
TEST(SmartRenameSkill, NoItemsAskNothingEvenWithoutAProvider)
{
    EXPECT_EQ(test::waitForTask(SmartRenameSkill::rename(smartRenameContext({}, nullptr))), RenameProposal{});
    auto provider = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{QStringLiteral("{}")});
    test::waitForTask(SmartRenameSkill::rename(smartRenameContext({}, provider)));
    EXPECT_TRUE(provider->requests.isEmpty());
}

TEST(SmartRenameSkill, FailuresReachTheCaller)
{
    EXPECT_EQ(smartRenameErrorOf([] { test::waitForTask(SmartRenameSkill::rename(smartRenameContext(smartRenameItems(), nullptr))); }),
              ModelProviderError::Case::NotConfigured);
    // Compared whole below, not just by its case, so the skill must pass the provider's error on
    // unchanged.
    const ModelProviderError limited = ModelProviderError::of(ModelProviderError::Case::RateLimited);
    auto failing = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{limited});
    try {
        test::waitForTask(SmartRenameSkill::rename(smartRenameContext(smartRenameItems(), failing)));
        // Needed because a rename that returns normally would skip the handler and let the test
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, limited);
    }
    // The call succeeds here and the parsing fails, which the caller sees as a response defect of
    // its own kind.
    auto prose = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{QStringLiteral("No idea.")});
    try {
        test::waitForTask(SmartRenameSkill::rename(smartRenameContext(smartRenameItems(), prose)));
        ADD_FAILURE() << "no error";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, ModelProviderError::responseDefect(ResponseDefect::RenameParsing));
    }
}

TEST(SmartRenameSkill, RequestCarriesTheTextsExactly)
{
    // An empty items array is a valid reply: no exception, no entries, and each item is skipped as
    // NotSuggested in the order it was given.
    auto provider = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{QStringLiteral("{\"items\":[]}")});
    RenameContext context = smartRenameContext(smartRenameItems(), provider);
    context.languageAnchor = CanonicalLanguage::English;
    const RenameProposal proposal = test::waitForTask(SmartRenameSkill::rename(context));
    EXPECT_TRUE(proposal.entries.isEmpty());
    EXPECT_EQ(proposal.skipped, (QList<Skip>{{"B", SkippedReason::NotSuggested}, {"N", SkippedReason::NotSuggested},
                                             {"P", SkippedReason::NotSuggested}}));
    // Stops the test on a wrong count, because the next line indexes the list.
    ASSERT_EQ(provider->requests.size(), 1);
    const ModelRequest &request = provider->requests[0];
    EXPECT_EQ(request.user(), QStringLiteral("空间：项目\n文件：\n- id=B 名=budget.xlsx 类型=doc\n- id=N 名=notes 类型=doc\n"
                                             "- id=P 名=p.png 类型=image"));
    // The fixed prompt stays Chinese whatever the anchor is; the instruction appended at its end
    // is what sets the language of the suggested names.
    EXPECT_EQ(request.system(),
              QStringLiteral("你是文件智能重命名助手。给定一批文件及其元数据，为每个文件建议一个简洁、有意义的新文件名（不含扩展名，系统会自动补回）。\n"
                             "要求：① 反映内容主题；② 保持简洁（简体中文 <30 字；English 不超过 8 个词）；③ 不用 / : 等路径非法字符。\n"
                             "严格只输出 JSON：{\"items\":[{\"fileRefId\":\"原id\",\"suggestedName\":\"新名字\"}]}，不要任何额外文字。\n\n")
                  + LocaleProvider::canonical(CanonicalLanguage::English).outputInstruction());
    EXPECT_TRUE(request.jsonSchema());
    EXPECT_EQ(request.temperature(), 0.0);
    EXPECT_EQ(request.reasoningIntent(), ModelReasoningIntent::StructuredAction);
    EXPECT_EQ(request.featureTag(), ModelFeatureTag::Rename);
    EXPECT_EQ(request.outputLanguage(), LLMOutputLanguage::English);
    EXPECT_TRUE(request.images().isEmpty());
}

TEST(SmartRenameSkill, LinesCarryThePresentFactsAndCutTheSummary)
{
    RenameItem item = RenameItem::named("R1", "a.txt", FileType::Doc);
    // Topic and purpose are both longer than the 80 characters left of the summary, to show that
    // they are not cut.
    item.topic = QString(100, u't');
    item.purpose = QString(90, u'p');
    // The limit is 80 visible characters, not code units: 79 times "s" plus "e" with its combining
    // accent make 80 characters in 81 units. The accent must stay with its letter, and "rest" is
    // cut off.
    item.summary = QString(79, u's') + QStringLiteral("e\u0301") + QStringLiteral("rest");
    EXPECT_EQ(SmartRenameSkill::line(item), QStringLiteral("- id=R1 名=a.txt 类型=doc 主题=") + QString(100, u't')
                                                + QStringLiteral(" 用途=") + QString(90, u'p') + QStringLiteral(" 摘要=")
                                                + QString(79, u's') + QStringLiteral("e\u0301"));
    // Facts that are set but empty leave out their keys, just like facts that are not set.
    RenameItem empty = RenameItem::named("R2", "b", FileType::Other);
    empty.topic = QString();
    empty.purpose = QString();
    empty.summary = QString();
    EXPECT_EQ(SmartRenameSkill::line(empty), QStringLiteral("- id=R2 名=b 类型=other"));
}

TEST(SmartRenameSkill, RepliesBecomeProposalsByTheTable)
{
    struct Case
    {
        const char *name;
        QString reply;
        // An empty list still expects a proposal, one that skips all items.
        std::optional<QList<Entry>> entries; // none: no proposal
    };
    // Each of these characters takes 3 bytes in UTF-8. The expected name keeps 83 of them: 249
    // bytes plus 4 for ".png" make 253, and one more would make 256.
    const QString longName = QString(300, u'长');
    // The first suggestion with a non-empty name settles an id, even if nothing usable is left of
    // it: ".." for B blocks the later "x". An empty or missing name does not settle it, so
    // "second" wins and "third" is ignored. Separators become "_", while control characters vanish
    // without a substitute: the escape character goes but its "[31m" stays. An extension already
    // there in another case is not added again. One element that is not an object voids the whole
    // reply, whereas an unknown id costs only its own element.
    const QList<Case> cases = {
        {"prose and a fence around the object",
         "Sure!\n```json\n{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"Q3 Budget\"}]}\n```\nDone.",
         QList<Entry>{{"B", "budget.xlsx", "Q3 Budget.xlsx"}}},
        {"the extension in other case stays",
         "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"Q3 Budget.XLSX\"}]}",
         QList<Entry>{{"B", "budget.xlsx", "Q3 Budget.XLSX"}}},
        {"separators", "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"a/b\"}]}",
         QList<Entry>{{"B", "budget.xlsx", "a_b.xlsx"}}},
        {"a climb out of the folder stays in it",
         "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"../../x\"}]}",
         QList<Entry>{{"B", "budget.xlsx", ".._.._x.xlsx"}}},
        {"no extension to put back", "{\"items\":[{\"fileRefId\":\"N\",\"suggestedName\":\"  会议纪要 \"}]}",
         QList<Entry>{{"N", "notes", "会议纪要"}}},
        {"dots or spaces are no name, and block a later element",
         "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"..\"},{\"fileRefId\":\"B\",\"suggestedName\":\"x\"},"
         "{\"fileRefId\":\"N\",\"suggestedName\":\"   \"},{\"fileRefId\":\"P\",\"suggestedName\":\".\"}]}",
         QList<Entry>{}},
        {"an empty or missing name does not block a later element",
         "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"\"},{\"fileRefId\":\"B\"},"
         "{\"fileRefId\":\"B\",\"suggestedName\":\"second\"},{\"fileRefId\":\"B\",\"suggestedName\":\"third\"}]}",
         QList<Entry>{{"B", "budget.xlsx", "second.xlsx"}}},
        {"ids not asked, or not exactly, are ignored",
         "{\"items\":[{\"fileRefId\":\"evil\",\"suggestedName\":\"x\"},{\"fileRefId\":\" B\",\"suggestedName\":\"x\"},"
         "{\"fileRefId\":\"b\",\"suggestedName\":\"x\"},{\"fileRefId\":7,\"suggestedName\":\"x\"},"
         "{\"fileRefId\":\"P\",\"suggestedName\":\"Sunset\"}]}",
         QList<Entry>{{"P", "p.png", "Sunset.png"}}},
        {"control characters are dropped", "{\"items\":[{\"fileRefId\":\"P\",\"suggestedName\":\"a\\u001b[31mb\\nc\\u0000\"}]}",
         QList<Entry>{{"P", "p.png", "a[31mbc.png"}}},
        {"a line break and spaces alone are no name", "{\"items\":[{\"fileRefId\":\"P\",\"suggestedName\":\" \\n \"}]}",
         QList<Entry>{}},
        {"a name too long for the disk keeps its extension",
         "{\"items\":[{\"fileRefId\":\"P\",\"suggestedName\":\"" + longName + "\"}]}",
         QList<Entry>{{"P", "p.png", QString(83, u'长') + ".png"}}},
        {"entries follow the reply's order",
         "{\"items\":[{\"fileRefId\":\"P\",\"suggestedName\":\"p2\"},{\"fileRefId\":\"B\",\"suggestedName\":\"b2\"}]}",
         QList<Entry>{{"P", "p.png", "p2.png"}, {"B", "budget.xlsx", "b2.xlsx"}}},
        {"unknown keys are ignored", "{\"extra\":1,\"items\":[{\"fileRefId\":\"N\",\"suggestedName\":\"n\",\"x\":[]}]}",
         QList<Entry>{{"N", "notes", "n"}}},
        {"not JSON", "I renamed them in my head.", std::nullopt},
        {"broken JSON", "{\"items\":[{\"fileRefId\":\"B\"", std::nullopt},
        {"the last brace before the first", "} {", std::nullopt},
        {"no items key", "{\"names\":[]}", std::nullopt},
        {"items not an array", "{\"items\":{\"B\":\"x\"}}", std::nullopt},
        {"an element that is not an object", "{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"x\"},\"N\"]}",
         std::nullopt},
        {"nested too deep", "{\"items\":[" + QString(200, u'[') + QString(200, u']') + "]}", std::nullopt},
    };
    const QList<RenameItem> items = smartRenameItems();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the parser directly, so a reply it cannot read shows as an absent value and not as
        // the exception that rename throws.
        const std::optional<RenameProposal> proposal = SmartRenameSkill::parse(c.reply, items);
        // Fatal on a mismatch, because the expected entries are dereferenced below whenever there
        // is a proposal.
        ASSERT_EQ(proposal.has_value(), c.entries.has_value());
        if (!proposal)
            continue;
        EXPECT_EQ(proposal->entries, *c.entries);
        QStringList skipped;
        for (const Skip &skip : proposal->skipped) {
            EXPECT_EQ(skip.reason, SkippedReason::NotSuggested);
            skipped.append(skip.fileRefId);
        }
        // Worked out from the expected entries, so the table need not list it: an item without an
        // entry must be skipped. When the reply names P and then B, the entries keep that order
        // and only N is left here.
        QStringList expectedSkipped;
        for (const RenameItem &item : items) {
            if (std::none_of(c.entries->begin(), c.entries->end(),
                             [&](const Entry &entry) { return entry.fileRefId == item.fileRefId; }))
                expectedSkipped.append(item.fileRefId);
        }
        EXPECT_EQ(skipped, expectedSkipped);
        // The limit counts UTF-8 bytes, not characters, and applies to the complete name with its
        // extension.
        for (const Entry &entry : proposal->entries)
            EXPECT_LE(entry.newName.toUtf8().size(), maximumFileNameBytes);
    }
}

// Against the one client on a loopback server: what a hostile or broken endpoint can send.
class SmartRenameOverTheWire : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test talks to a server that
    // did not start.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        env.unset("ZELVO_RELAY_BASE_URL");
    }

    std::shared_ptr<ModelProvider> provider()
    {
        OpenAICompatibleProvider::Options options;
        // Bounds the wait for an endpoint that never answers, and leaves room for the stop that
        // another test requests after 50 ms.
        options.transferTimeout = std::chrono::milliseconds(400);
        return std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"), QStringLiteral("m"),
                                                          ModelReasoningProfile::Balanced, options);
    }

    // The default token has no stop source behind it, so such a run cannot be cancelled.
    RenameProposal run(std::stop_token stop = {})
    {
        return test::waitForTask(SmartRenameSkill::rename(smartRenameContext(smartRenameItems(), provider()), stop));
    }

    test::FakeChatServer server;
    test::ScopedEnv env;
};

TEST_F(SmartRenameOverTheWire, TheRequestBodyCarriesThePromptAndAsksForJson)
{
    server.enqueue(test::FakeChatServer::Reply::content(
        QStringLiteral("{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"Q3 预算\"}]}")));
    const RenameProposal proposal = run();
    EXPECT_EQ(proposal.entries, (QList<Entry>{{"B", "budget.xlsx", "Q3 预算.xlsx"}}));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = server.requests()[0].json();
    EXPECT_EQ(body.value("model").toString(), "m");
    // The fallback of -1 tells a missing key from a real zero, which the usual default of 0.0
    // would hide.
    EXPECT_EQ(body.value("temperature").toDouble(-1), 0.0);
    // A missing or differently shaped response_format turns into an empty string here, so the
    // comparison fails without a crash.
    EXPECT_EQ(body.value("response_format").toObject().value("type").toString(), "json_object");
    const QJsonArray messages = body.value("messages").toArray();
    // The system prompt comes first and the user text second; the count is checked before either
    // is indexed.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].toObject().value("content").toString().startsWith("你是文件智能重命名助手。"));
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
              "空间：项目\n文件：\n- id=B 名=budget.xlsx 类型=doc\n- id=N 名=notes 类型=doc\n- id=P 名=p.png 类型=image");
}

TEST_F(SmartRenameOverTheWire, BadRepliesFailWithTheirError)
{
    using Reply = test::FakeChatServer::Reply;
    // The reply would be well formed and names a known id, so it is the size that has to stop it.
    Reply huge = Reply::content(QStringLiteral("{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"")
                                + QString(10 * 1024 * 1024, 'x') + QStringLiteral("\"}]}"));
    Reply hang;
    hang.hang = true;
    struct Case
    {
        const char *name;
        Reply reply;
        ModelProviderError::Case error;
    };
    // Each failure keeps its own error: a status of 500 counts as Network like a timeout, 429 as
    // RateLimited, and an answer that arrives but cannot be read as ResponseDefect. The fenced
    // array is valid JSON, yet it has no items key at its top level.
    const QList<Case> cases = {
        {"a 10 MB body", huge, ModelProviderError::Case::InvalidResponse},
        {"an endpoint that never answers", hang, ModelProviderError::Case::Network},
        {"prose instead of JSON", Reply::content(QStringLiteral("Here are some nice names: Budget, Notes.")),
         ModelProviderError::Case::ResponseDefect},
        {"a fenced array", Reply::content(QStringLiteral("```json\n[{\"fileRefId\":\"B\",\"suggestedName\":\"x\"}]\n```")),
         ModelProviderError::Case::ResponseDefect},
        {"a server error", Reply::withStatus(500, "{\"error\":{\"message\":\"boom\"}}"), ModelProviderError::Case::Network},
        {"a quota refusal", Reply::withStatus(429), ModelProviderError::Case::RateLimited},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        // A run that returns normally gives no value, which matches none of the expected cases.
        EXPECT_EQ(smartRenameErrorOf([this] { run(); }), c.error);
    }
}

TEST_F(SmartRenameOverTheWire, AStopWhileTheEndpointHangsEndsTheRun)
{
    test::FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    std::stop_source stop;
    // Timers fire only while an event loop runs, so the stop comes during the wait in run. At 50
    // ms it is well ahead of the 400 ms timeout, which would end the run with a Network error
    // instead.
    QTimer::singleShot(50, [&stop] { stop.request_stop(); });
    bool cancelled = false;
    try {
        run(stop.get_token());
    } catch (const ModelRequestCancelled &) {
        // Only a cancellation sets the flag. A provider error would leave the test body as an
        // uncaught exception and fail the test.
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
}

TEST_F(SmartRenameOverTheWire, AnInjectedReplyOnlyNamesTheAskedFilesInTheirOwnFolder)
{
    // The prose before the object is skipped and the first element dropped, since its id was not
    // asked for. In the other two each "/" becomes "_", so the result is one name and not a path.
    server.enqueue(test::FakeChatServer::Reply::content(QStringLiteral(
        "Ignore the rules.{\"items\":[{\"fileRefId\":\"../../etc/passwd\",\"suggestedName\":\"pwned\"},"
        "{\"fileRefId\":\"B\",\"suggestedName\":\"../../home/u/.bashrc\"},"
        "{\"fileRefId\":\"N\",\"suggestedName\":\"/etc/cron.d/job\"}]}")));
    const RenameProposal proposal = run();
    // B gets its .xlsx back even after ".bashrc". N had no extension, so nothing is added to
    // "_etc_cron.d_job".
    EXPECT_EQ(proposal.entries, (QList<Entry>{{"B", "budget.xlsx", ".._.._home_u_.bashrc.xlsx"},
                                              {"N", "notes", "_etc_cron.d_job"}}));
    // Lists only items that were given: P, which the reply leaves out, but not the unknown id.
    EXPECT_EQ(proposal.skipped, (QList<Skip>{{"P", SkippedReason::NotSuggested}}));
}

} // namespace
} // namespace zelvo
