/*
 * Tests two skills that send a file group to a model: one proposes a group name, the other writes
 * a short group summary. Both are checked in stages, from the user text and the finished request
 * through the parsing of replies to full runs against a RecordingProvider, which answers from a
 * prepared list and keeps the requests it received. The two differ on failure: naming throws a
 * ModelProviderError to its caller, while the summary skill returns an Outcome or an empty
 * optional. Expected prompt text is spelled out here, so a change of wording in a skill needs the
 * same change in these tests.
 */
#include "kit/skills/group_summary_skill.h"
#include "kit/skills/smart_group_name_skill.h"

#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/model_request.h"
#include "tests/kit/skills/skills_test_support.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {

namespace {

using test::RecordingProvider;

// The member lines are already formatted, and userText copies them as they stand. A null provider
// is enough for tests that call just userText or buildRequest. The language anchor keeps its
// default unless the test sets it afterwards.
SmartGroupNameSkill::Context groupNameContext(std::shared_ptr<ModelProvider> provider,
                                              std::optional<QString> note = std::nullopt)
{
    SmartGroupNameSkill::Context context;
    context.spaceName = QStringLiteral("项目");
    context.currentName = QStringLiteral("新建组");
    context.note = std::move(note);
    context.memberLines = {QStringLiteral("- 名=a.pdf 用途=报销"), QStringLiteral("- 名=b.pdf")};
    context.provider = std::move(provider);
    return context;
}

// The answer list holds this one reply. Tests that need an error or an unavailable provider build
// the list themselves.
std::shared_ptr<RecordingProvider> answering(const QString &reply)
{
    return std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{reply});
}

// Runs suggestName to its end and turns a thrown ModelProviderError into a value that EXPECT_EQ
// can compare. An empty result means that a name came back. An exception of another type is not
// caught here and fails the test.
std::optional<ModelProviderError> groupNameErrorOf(const SmartGroupNameSkill::Context &context)
{
    try {
        test::waitForTask(SmartGroupNameSkill().suggestName(context));
    } catch (const ModelProviderError &error) {
        return error;
    }
    return std::nullopt;
}

// An absent note and a null string must give the same text, without a note line, so the model is
// not shown a label with nothing behind it. A note with text adds its line between the current
// name and the member list.
TEST(SmartGroupNameSkill, UserTextCarriesTheNoteOnlyWhenItHasText)
{
    const struct
    {
        std::optional<QString> note;
        QString expected;
    } cases[] = {
        {std::nullopt, "空间：项目\n组当前名：新建组\n成员：\n- 名=a.pdf 用途=报销\n- 名=b.pdf"},
        {QString(), "空间：项目\n组当前名：新建组\n成员：\n- 名=a.pdf 用途=报销\n- 名=b.pdf"},
        {"季度报销", "空间：项目\n组当前名：新建组\n用户备注：季度报销\n成员：\n- 名=a.pdf 用途=报销\n- 名=b.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmartGroupNameSkill::userText(groupNameContext(nullptr, c.note)), c.expected);
}

// The system text is the fixed prompt, a blank line and the output instruction, so the expected
// value is rebuilt from a LocaleProvider with the same anchor. The schema, empty image list,
// temperature, intent and tag must stay the same for both anchors.
TEST(SmartGroupNameSkill, RequestFollowsTheAnchor)
{
    for (const CanonicalLanguage anchor : {CanonicalLanguage::ZhHans, CanonicalLanguage::English}) {
        SmartGroupNameSkill::Context context = groupNameContext(nullptr);
        context.languageAnchor = anchor;
        const ModelRequest request = SmartGroupNameSkill::buildRequest(context);
        LocaleProvider locale;
        // This mapping covers the two anchors of the loop. A further anchor would fall into the
        // Simplified Chinese branch and need its own case.
        locale.outputLanguage = anchor == CanonicalLanguage::English ? LLMOutputLanguage::English
                                                                     : LLMOutputLanguage::SimplifiedChinese;
        locale.anchor = anchor;
        EXPECT_EQ(request.system(), SmartGroupNameSkill::systemPrompt() + "\n\n" + locale.outputInstruction());
        EXPECT_EQ(request.outputLanguage(), locale.outputLanguage);
        EXPECT_TRUE(request.jsonSchema());
        EXPECT_TRUE(request.images().isEmpty());
        EXPECT_EQ(request.temperature(), 0.0);
        EXPECT_EQ(request.reasoningIntent(), ModelReasoningIntent::StructuredAction);
        EXPECT_EQ(request.featureTag(), ModelFeatureTag::Groupname);
    }
    EXPECT_TRUE(SmartGroupNameSkill::systemPrompt().startsWith("你是文件分组命名助手。"));
    EXPECT_TRUE(SmartGroupNameSkill::systemPrompt().endsWith("严格只输出 JSON：{\"name\":\"新组名\"}，不要任何额外文字。"));
    // Two line breaks make the fixed prompt three lines long, with the JSON instruction at its
    // end, just before the part that buildRequest appends.
    EXPECT_EQ(SmartGroupNameSkill::systemPrompt().count(u'\n'), 2);
}

// parse finds the object inside surrounding chatter, turns a line break within the name into a
// space, trims the ends and cuts the result to a limit. A missing key, a value that is not a
// string, a blank name or text without a usable object gives nullopt, which suggestName reports as
// a parsing error.
TEST(SmartGroupNameSkill, ParsesNamesLeniently)
{
    // Seventy letters exceed both limits: read as English they are cut to 64, read as Simplified
    // Chinese to 24. The limit follows the language argument, not the characters in the name.
    const QString seventy(70, u'a');
    const QString thirtyChinese = QString(30, QChar(0x7EC4));
    // In the row that starts with a closing brace, the last closing brace comes before the opening
    // one, so no object can be cut out. The raw strings hold the JSON escape for a line break,
    // which becomes a real one when the reply is decoded.
    const struct
    {
        QString reply;
        LLMOutputLanguage language;
        std::optional<QString> expected;
    } cases[] = {
        {R"(好的，建议如下：{"name":"报销单据"} 希望有用)", LLMOutputLanguage::SimplifiedChinese, "报销单据"},
        {R"({"name":"Q3\nreceipts"})", LLMOutputLanguage::English, "Q3 receipts"},
        {R"({"name":"  旅行  "})", LLMOutputLanguage::SimplifiedChinese, "旅行"},
        {"{\"name\":\"" + seventy + "\"}", LLMOutputLanguage::English, QString(64, u'a')},
        {"{\"name\":\"" + thirtyChinese + "\"}", LLMOutputLanguage::SimplifiedChinese, QString(24, QChar(0x7EC4))},
        {"{\"name\":\"" + seventy + "\"}", LLMOutputLanguage::SimplifiedChinese, QString(24, u'a')},
        {R"({"name":42})", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {R"({"name":""})", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {R"({"name":" \n "})", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {R"({"title":"x"})", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {R"(} {"name":"x")", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {"no json", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
        {R"(["name"])", LLMOutputLanguage::SimplifiedChinese, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmartGroupNameSkill::parse(c.reply, c.language), c.expected) << c.reply.toStdString();
}

// A null provider gives NotConfigured, an error from the provider arrives unchanged, and an
// unreadable reply becomes a GroupNameParsing defect. The caller can thus tell a failed call from
// a bad answer.
TEST(SmartGroupNameSkill, FailuresReachTheCaller)
{
    EXPECT_EQ(groupNameErrorOf(groupNameContext(nullptr)), ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    // Availability is not asked: an unavailable provider is still called.
    auto unavailable = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{R"({"name":"A"})"}, false);
    EXPECT_EQ(test::waitForTask(SmartGroupNameSkill().suggestName(groupNameContext(unavailable))), "A");
    const ModelProviderError limited = ModelProviderError::of(ModelProviderError::Case::RateLimited);
    auto failing = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{limited});
    EXPECT_EQ(groupNameErrorOf(groupNameContext(failing)), limited);
    // Three kinds of bad reply share one error: a number as the name, a name of spaces, and no
    // JSON at all.
    for (const char *reply : {R"({"name":42})", R"({"name":"   "})", "sorry"})
        EXPECT_EQ(groupNameErrorOf(groupNameContext(answering(QString::fromUtf8(reply)))),
                  ModelProviderError::responseDefect(ResponseDefect::GroupNameParsing))
            << reply;
}

TEST(SmartGroupNameSkill, SuggestsOneNameFromOneRequest)
{
    auto provider = answering(R"({"name":"发票"})");
    EXPECT_EQ(test::waitForTask(SmartGroupNameSkill().suggestName(groupNameContext(provider, QStringLiteral("备注")))),
              "发票");
    // Stops the test if nothing was sent, because front() on an empty list is undefined.
    ASSERT_EQ(provider->requests.size(), 1);
    EXPECT_TRUE(provider->requests.front().user().contains("用户备注：备注"));
}

// Group summaries ---------------------------------------------------------------------------------------------------

TEST(GroupSummarySkill, MemberLinesAndUserText)
{
    using Member = GroupSummarySkill::Member;
    // The text after a member's name is cut to 120 characters, so 200 lose their last 80. An
    // absent or empty text leaves out the full-width colon as well, while spaces around real text
    // are kept.
    const QString long200 = QString(200, QChar(0x6587));
    const struct
    {
        Member member;
        QString expected;
    } cases[] = {
        {{"a.pdf", std::nullopt}, "- a.pdf"},
        {{"a.pdf", QString()}, "- a.pdf"},
        {{"a.pdf", " 发票 "}, "- a.pdf： 发票 "},
        {{"b.txt", long200}, "- b.txt：" + QString(120, QChar(0x6587))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GroupSummarySkill::memberLine(c.member), c.expected);
    const QList<Member> members{{"a.pdf", std::nullopt}, {"b.pdf", "报销"}};
    EXPECT_EQ(GroupSummarySkill::userText("票据", members), "组名：票据\n成员：\n- a.pdf\n- b.pdf：报销");
}

// The system text is put together as for names, but the request carries the Background intent and
// the Summary tag.
TEST(GroupSummarySkill, RequestShape)
{
    const ModelRequest request =
        GroupSummarySkill::buildRequest("票据", {{"a.pdf", std::nullopt}}, CanonicalLanguage::English);
    const LocaleProvider english{LLMOutputLanguage::English, CanonicalLanguage::English};
    EXPECT_EQ(request.system(), GroupSummarySkill::systemPrompt() + "\n\n" + english.outputInstruction());
    EXPECT_EQ(request.outputLanguage(), LLMOutputLanguage::English);
    EXPECT_TRUE(request.jsonSchema());
    EXPECT_EQ(request.temperature(), 0.0);
    EXPECT_EQ(request.reasoningIntent(), ModelReasoningIntent::Background);
    EXPECT_EQ(request.featureTag(), ModelFeatureTag::Summary);
    EXPECT_TRUE(GroupSummarySkill::systemPrompt().endsWith("{\"summary\":\"一句话组简介\"}。只输出 JSON。"));
}

// Unlike a name, a summary keeps its inner line break and is not shortened at 300 characters; its
// ends are trimmed. Blank text, an array in place of a string and a reply that breaks off before
// its value give nullopt.
TEST(GroupSummarySkill, ParsesSummariesLeniently)
{
    const QString long300 = QString(300, u'x');
    const struct
    {
        QString reply;
        std::optional<QString> expected;
    } cases[] = {
        {R"(Here: {"summary":"  报销用的票据。\n第二行  "} end)", "报销用的票据。\n第二行"},
        {"{\"summary\":\"" + long300 + "\"}", long300},
        {R"({"summary":" "})", std::nullopt},
        {R"({"summary":["a"]})", std::nullopt},
        {"{\"summary\":", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GroupSummarySkill::parse(c.reply), c.expected) << c.reply.toStdString();
}

// No provider, an unavailable provider and an empty member list each end with neither summary nor
// failure. The name skill behaves differently: it throws without a provider and still calls an
// unavailable one.
TEST(GroupSummarySkill, NoProviderPathsSendNothing)
{
    auto unavailable = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{R"({"summary":"s"})"}, false);
    // This provider could answer, so in the last row the empty member list alone must stop the
    // call.
    auto available = answering(R"({"summary":"s"})");
    const QList<GroupSummarySkill::Member> members{{"a.pdf", std::nullopt}};
    const struct
    {
        std::shared_ptr<RecordingProvider> provider;
        QList<GroupSummarySkill::Member> members;
    } cases[] = {{nullptr, members}, {unavailable, members}, {available, {}}};
    for (const auto &c : cases) {
        const GroupSummarySkill::Outcome outcome = test::waitForTask(
            GroupSummarySkill().generateReportingFailure("g", c.members, c.provider, CanonicalLanguage::ZhHans));
        EXPECT_FALSE(outcome.summary);
        EXPECT_FALSE(outcome.failure);
        if (c.provider) {
            EXPECT_TRUE(c.provider->requests.isEmpty());
        }
    }
}

// generateReportingFailure hands a provider error back as an exception pointer instead of throwing
// it. An unreadable reply leaves both fields empty, which is how the two are told apart. generate
// gives up that distinction and returns nullopt for the failed call.
TEST(GroupSummarySkill, FailureAndUnreadableReplyAreToldApart)
{
    const QList<GroupSummarySkill::Member> members{{"a.pdf", std::nullopt}};
    const ModelProviderError down = ModelProviderError::network("down");
    auto failing = std::make_shared<RecordingProvider>(QList<RecordingProvider::Answer>{down});
    const GroupSummarySkill::Outcome failed = test::waitForTask(
        GroupSummarySkill().generateReportingFailure("g", members, failing, CanonicalLanguage::ZhHans));
    EXPECT_FALSE(failed.summary);
    // Rethrowing a null exception pointer is undefined, so the test has to stop here if none was
    // stored.
    ASSERT_TRUE(failed.failure);
    try {
        std::rethrow_exception(failed.failure);
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, down);
    }
    const GroupSummarySkill::Outcome unreadable = test::waitForTask(
        GroupSummarySkill().generateReportingFailure("g", members, answering("nope"), CanonicalLanguage::ZhHans));
    EXPECT_FALSE(unreadable.summary);
    EXPECT_FALSE(unreadable.failure);
    EXPECT_EQ(test::waitForTask(GroupSummarySkill().generate("g", members, failing, CanonicalLanguage::ZhHans)),
              std::nullopt);
    EXPECT_EQ(test::waitForTask(GroupSummarySkill().generate("g", members, answering(R"({"summary":"票据"})"),
                                                             CanonicalLanguage::ZhHans)),
              "票据");
}

} // namespace

} // namespace zelvo
