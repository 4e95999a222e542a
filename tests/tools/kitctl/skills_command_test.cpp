// `kitctl skills` run as a process: organize through the one client against a scripted endpoint on 127.0.0.1, the
// reading and calibration of replies, relocation, and block-slot proposals in batches of twenty.

#include "tests/support/fake_chat_server.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

/// Runs `kitctl skills …` against a fake server of this process, with the test key.
test::SkillsRun runSkills(const QStringList &args, const std::string &input)
{
    // The variable named here is the one providerOptions passes to --key-env, so the two names
    // have to change together.
    return test::runSkills(args, input, QStringLiteral("SKILLS_TEST_KEY"));
}

// Options that point the command at the fake server. Runs that leave them out have no provider,
// which the tests use for the offline case and for verbs given no endpoint.
QStringList providerOptions(const FakeChatServer &server)
{
    return {QStringLiteral("--base-url"), server.url(), QStringLiteral("--model"), QStringLiteral("m"),
            QStringLiteral("--key-env"), QStringLiteral("SKILLS_TEST_KEY"), QStringLiteral("--timeout-ms"),
            QStringLiteral("2000")};
}

class SkillsCommand : public ::testing::Test
{
protected:
    // Fatal, so the body of a test does not run without a listening server. Each test has a fresh
    // server, and its list of requests starts empty.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    FakeChatServer server;
};

TEST_F(SkillsCommand, OrganizeThroughTheClientAndFallBackWithAReason)
{
    const json context = {{"spaceName", "家"},
                          {"mode", "space"},
                          {"items", {{{"fileRefId", "a"}, {"name", "a.png"}}, {{"fileRefId", "b"}, {"name", "b.png"}},
                                     {{"fileRefId", "c"}, {"name", "c.txt"}}}}};
    // The reply tests three repairs at once: it is wrapped in a code fence, the group name ends in
    // an escaped NUL character, and "zz" is not among the items sent.
    server.enqueue(FakeChatServer::Reply::content(
        QStringLiteral("```json\n{\"groups\":[{\"name\":\"照片\\u0000\",\"files\":[\"a\",\"b\",\"zz\"]}]}\n```")));
    const test::SkillsRun organized = runSkills(QStringList{QStringLiteral("organize")} + providerOptions(server), context.dump());
    ASSERT_EQ(organized.status, 0);
    EXPECT_EQ(organized.out["origin"], "model");
    // The NUL has become a space; it is neither dropped nor left in.
    EXPECT_EQ(organized.out["groups"][0]["name"], "照片 ");
    EXPECT_EQ(organized.out["groups"][0]["fileRefIds"], json({"a", "b"}));
    // The reply did not mention c, and a file without a group has to turn up here so that none is
    // lost.
    EXPECT_EQ(organized.out["unsorted"], json({"c"}));
    ASSERT_EQ(server.requests().size(), 1);
    // The default of -1 tells a missing temperature apart from one that was sent as 0.
    EXPECT_EQ(server.requests()[0].json().value("temperature").toDouble(-1), 0.0);

    server.enqueue(FakeChatServer::Reply::withStatus(429));
    // The same context as before, but the server now answers 429. The result still has groups,
    // made by rule from the file types, and the reason and error say why the model was not used.
    const test::SkillsRun limited = runSkills(QStringList{QStringLiteral("organize")} + providerOptions(server), context.dump());
    EXPECT_EQ(limited.out["origin"], "ruleFallback");
    EXPECT_EQ(limited.out["fallbackReason"], "modelCallFailed");
    EXPECT_EQ(limited.out["fallbackError"]["case"], "rateLimited");
    EXPECT_EQ(limited.out["groups"][0]["id"], "type-image");

    // Without provider options there is nothing to call, so the reason differs from that of a call
    // that failed.
    const test::SkillsRun offline = runSkills({QStringLiteral("organize")}, context.dump());
    EXPECT_EQ(offline.out["fallbackReason"], "providerNotConfigured");
}

TEST_F(SkillsCommand, ParseCalibrateAndLine)
{
    // The reply has no group ids of its own, so the first group is numbered g0. The known ids come
    // from --ids, and c, which the reply leaves out, ends up unsorted.
    const test::SkillsRun parsed = runSkills({QStringLiteral("parse"), QStringLiteral("--ids"), QStringLiteral("a,b,c")},
                                       R"({"groups":[{"name":"A","files":["a","b"]}]})");
    EXPECT_EQ(parsed.out["groups"][0]["id"], "g0");
    EXPECT_EQ(parsed.out["unsorted"], json({"c"}));
    // A reply without JSON gives null, which a caller can tell from an empty proposal.
    EXPECT_TRUE(runSkills({QStringLiteral("parse"), QStringLiteral("--ids"), QStringLiteral("a")}, "no json").out.is_null());

    // "x" is not an item, so the group keeps a single file. Such a group is dissolved, and a
    // returns to the unsorted files along with b and c.
    const test::SkillsRun calibrated = runSkills(
        {QStringLiteral("calibrate")},
        R"({"items":["a","b","c"],"proposal":{"groups":[{"id":"g0","name":"A","fileRefIds":["a","x"],"summary":"s"}]}})");
    EXPECT_EQ(calibrated.out["groups"], json::array());
    EXPECT_EQ(calibrated.out["unsorted"], json({"a", "b", "c"}));

    // The extension is lowered to jpg and decides the type. An mtime of 0 is the Unix epoch, hence
    // 1970-01, and counts as a real time, not as a missing one.
    const test::SkillsRun line = runSkills({QStringLiteral("line")}, R"({"fileRefId":"R1","name":"Photo.JPG","mtime":0})");
    EXPECT_EQ(line.out, json({"- id=R1 名=Photo.JPG 类型=image 扩展名=jpg 时间=1970-01"}));
}

// The same request is sent twice with different replies, so the difference in outcome comes from
// the reply alone.
TEST_F(SkillsCommand, RelocateReportsAnUnusableReply)
{
    const json context = {{"spaceName", "家"},
                          {"items", {{{"fileRefId", "a"}, {"name", "a.pdf"}}}},
                          {"groups", {{{"leafId", "L1"}, {"name", "发票"}, {"profile", "报销"}}}}};
    // Valid JSON, but it lacks the "items" list that the usable reply further down has. It must be
    // reported as an invalid response, not as a run that placed nothing.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral("{\"files\":[]}")));
    const test::SkillsRun bad = runSkills(QStringList{QStringLiteral("relocate")} + providerOptions(server), context.dump());
    EXPECT_EQ(bad.out["outcome"], "notRun");
    EXPECT_EQ(bad.out["error"]["case"], "invalidResponse");
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral("{\"items\":[{\"file\":\"a\",\"target\":\"L1\"}]}")));
    const test::SkillsRun good = runSkills(QStringList{QStringLiteral("relocate")} + providerOptions(server), context.dump());
    // The reply's "file" comes out as "fileRefId", and the target is the leafId of the group in
    // the context.
    EXPECT_EQ(good.out["placements"], json({{{"fileRefId", "a"}, {"target", "L1"}}}));
}

// The server answers for whatever files it is sent, so the test can check both that all 45 files
// are placed and how they were divided among the requests.
TEST_F(SkillsCommand, FortyFiveSlotFilesGoInThreeRequests)
{
    json facts = json::array();
    json slots = json::object();
    for (int i = 0; i < 45; ++i) {
        const std::string id = "f" + std::to_string(i);
        facts.push_back({{"id", id}, {"name", id + ".pdf"}, {"understanding", {{"purpose", "报销"}, {"topic", "发票"}}}});
        // Each file has a slot in block B without a column yet; choosing one is what the model is
        // asked to do.
        slots[id] = {{"blockId", "B"}};
    }
    const json input = {{"blockId", "B"},
                        {"context",
                         {{"blockStages", {{"B", {{{"id", "s0"}, {"name", "待处理"}}, {{"id", "s1"}, {"name", "已完成"}}}}}},
                          {"slots", slots},
                          {"facts", facts}}}};
    // A handler and not queued replies, because each answer must name the ids of its own batch.
    server.setHandler([](const FakeChatServer::Request &request) {
        const QJsonArray messages = request.json().value(QLatin1String("messages")).toArray();
        // The second message holds the files, and its content is a string that is itself JSON, so
        // it has to be parsed once more.
        const QJsonObject user = QJsonDocument::fromJson(messages.at(1).toObject().value("content").toString().toUtf8()).object();
        QJsonArray placements;
        // Puts each file into s1, one of the two stages declared for block B in the context.
        for (const QJsonValue &file : user.value(QLatin1String("files")).toArray())
            placements.append(QJsonObject{{"id", file.toObject().value("id")}, {"column", "s1"}, {"reason", "已报销"}});
        return FakeChatServer::Reply::content(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"placements", placements}}).toJson(QJsonDocument::Compact)));
    });
    const test::SkillsRun run = runSkills(QStringList{QStringLiteral("slots")} + providerOptions(server), input.dump());
    ASSERT_EQ(run.status, 0);
    // The placements of the separate replies are joined into one proposal.
    EXPECT_EQ(run.out["proposal"]["items"].size(), 45u);
    EXPECT_EQ(run.out["progress"].back(), "generating");
    // Sizes are counted from the requests the server received, not from the command's own report.
    QList<qsizetype> batches;
    for (const FakeChatServer::Request &request : server.requests()) {
        const QJsonArray messages = request.json().value(QLatin1String("messages")).toArray();
        batches.append(QJsonDocument::fromJson(messages.at(1).toObject().value("content").toString().toUtf8())
                           .object()
                           .value(QLatin1String("files"))
                           .toArray()
                           .size());
    }
    // 45 = 20 + 20 + 5: full batches go first and the last takes the remainder. Comparing the
    // whole list also checks the number and order of the requests.
    EXPECT_EQ(batches, (QList<qsizetype>{20, 20, 5}));

    // The context has no stages for block C, so there is no column to propose and the command must
    // fail.
    const test::SkillsRun calendar = runSkills({QStringLiteral("slots")}, R"({"blockId":"C","context":{}})");
    EXPECT_NE(calendar.status, 0);
}

} // namespace
} // namespace zelvo
