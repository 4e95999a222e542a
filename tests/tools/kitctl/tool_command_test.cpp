// `kitctl tool` run as a process: the registry's list and menu (the menu against a reviewed golden text), how JSON
// values are read, the keyword search's compile and rank, and runs of the tools with good and hostile input (the
// model-backed ones against a scripted server on 127.0.0.1).

#include "tests/support/fake_chat_server.h"
#include "tests/support/source_folder.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

struct ToolCommandRun
{
    // Before a result is filled in, -1 stands apart from the exit codes these tests expect: 0 for
    // an answer, 1 for a refusal and 2 for a usage error.
    int status = -1;
    QByteArray out;
    QByteArray err;
    /// Standard output as JSON; discarded when it is not.
    json outJson() const { return json::parse(out.toStdString(), nullptr, false); }
};

// Blocks this thread until the child exits and does not turn its event loop, so a server living in
// the test process could not answer a child started here. The checks are EXPECT rather than ASSERT
// because gtest's fatal macros return without a value and would not compile in a function that
// returns one.
ToolCommandRun runToolCommand(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("tool")} + args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // The pending input is still written before the channel closes. The child then sees end of
    // input; a command that reads standard input to its end would otherwise wait until the
    // timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000));
    // An exit code means nothing after a crash, so the way the process ended is checked
    // separately. The input is cut to 200 bytes because some tests send hundreds of thousands.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "kitctl crashed on: " << input.left(200).toStdString();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(ToolCommand, MenuMatchesTheGoldenText)
{
    const ToolCommandRun menu = runToolCommand({QStringLiteral("menu")});
    ASSERT_EQ(menu.status, 0) << menu.err.toStdString();
    QFile golden(test::sourceFilePath(QStringLiteral("tests/tools/kitctl/golden/tool_menu.txt")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The comparison is exact, down to the last newline, so a change to the menu's output has to
    // be matched by a change to the golden text.
    EXPECT_EQ(QString::fromUtf8(menu.out), QString::fromUtf8(golden.readAll()));
}

TEST(ToolCommand, ListShowsEachToolsDescriptor)
{
    const ToolCommandRun list = runToolCommand({QStringLiteral("list")});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const json tools = list.outJson()["tools"];
    ASSERT_TRUE(tools.is_array());
    // Looking the tool up by its id keeps the test independent of the order in which the registry
    // lists its tools.
    const auto search = std::find_if(tools.begin(), tools.end(), [](const json &t) { return t["id"] == "search"; });
    // Stops the test here when the tool is absent, since the lines below dereference the iterator.
    ASSERT_NE(search, tools.end());
    EXPECT_EQ((*search)["displayName"], "搜索");
    EXPECT_EQ((*search)["effect"], "imperative");
    EXPECT_EQ((*search)["languageAnchorExempt"], true);
    EXPECT_EQ((*search)["wholeSpaceOnly"], false);
    // The descriptor carries its schema as a string that itself holds JSON, so it takes a second
    // parse to reach the type of `query`.
    EXPECT_EQ(json::parse((*search)["schema"].get<std::string>())["properties"]["query"]["type"], "string");
}

TEST(ToolCommand, JsonReadsNumbersByTheirValueAndRefusesHostileText)
{
    const struct
    {
        const char *input;
        // Null marks text that must be refused; otherwise this is the kind the command has to
        // report for the value.
        const char *expectedCase;
        // Null leaves the value uncompared and checks the kind alone. It is used for
        // 18446744073709551616, which is 2^64, one more than the largest unsigned 64-bit integer,
        // and so is expected as a double.
        const char *expectedJson;
    } cases[] = {
        {"1", "int", "1"},
        {"1.0", "int", "1"},
        {"1e2", "int", "100"},
        {"1.5", "double", "1.5"},
        {"18446744073709551616", "double", nullptr},
        {"true", "bool", "true"},
        {"\"1\"", "string", "\"1\""},
        {"{\"b\":null,\"a\":[]}", "object", "{\"a\":[],\"b\":null}"},
        {"\"\\ud800\"", nullptr, nullptr},
        {"{\"a\":1,\"a\":2}", nullptr, nullptr},
        {"[1,", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const ToolCommandRun run = runToolCommand({QStringLiteral("json")}, QByteArray(c.input));
        const json out = run.outJson();
        if (c.expectedCase) {
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            // This is the check that tells an integer from a double: nlohmann compares numbers
            // across types, so 1 and 1.0 are equal in the value check below. The inputs 1.0 and
            // 1e2 must both report "int" because their values are whole, while 1.5 must not.
            EXPECT_EQ(out["case"], c.expectedCase);
            if (c.expectedJson) {
                // Objects compare by their members, so the row with keys b and a shows that the
                // null member survives, not the order in which the keys are written.
                EXPECT_EQ(out["json"], json::parse(c.expectedJson));
            }
        } else {
            // The refused rows are a lone surrogate, a repeated key and an array that is cut off.
            // Nlohmann's default parse would keep one of the repeated keys, so that refusal is a
            // stricter rule of the command.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(out["error"]["kind"], "decoding");
        }
    }
    // The brackets balance, 100,000 on each side, so the text is well formed and depth is the only
    // ground for refusing it. The run must end as an ordinary decoding error and not by exhausting
    // the stack, which would show up as a crash in `runToolCommand`.
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    const ToolCommandRun nested = runToolCommand({QStringLiteral("json")}, deep);
    EXPECT_EQ(nested.status, 1);
    EXPECT_EQ(nested.outJson()["error"]["kind"], "decoding");
}

TEST(ToolCommand, KeywordsCompileAndRank)
{
    const ToolCommandRun one = runToolCommand({QStringLiteral("keywords"), QStringLiteral("compile"), QStringLiteral("合同")});
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_EQ(one.outJson()["tokens"], json({"合同"}));
    // Fatal because indexing a missing key on a non-const JSON object inserts a null there, and
    // the size check below would then report 0 instead of the real problem.
    ASSERT_TRUE(one.outJson()["predicate"].contains("or"));
    // A single keyword compiles to one "or" with eight alternatives at the top level. A change to
    // what a keyword is matched against changes this count.
    EXPECT_EQ(one.outJson()["predicate"]["or"].size(), 8u);

    // U+3000 is the full-width space typed with Chinese input methods, and it must separate
    // keywords just as an ASCII space does. Two keywords give an "and" with one entry for each, so
    // a file has to match both.
    const ToolCommandRun two =
        runToolCommand({QStringLiteral("keywords"), QStringLiteral("compile"), QStringLiteral("合同\u30002024")});
    EXPECT_EQ(two.outJson()["tokens"], json({"合同", "2024"}));
    EXPECT_EQ(two.outJson()["predicate"]["and"].size(), 2u);

    // Input of nothing but white space holds no keywords, and the predicate is then null rather
    // than an "and" without entries.
    const ToolCommandRun blank = runToolCommand({QStringLiteral("keywords"), QStringLiteral("compile"), QStringLiteral(" \n ")});
    EXPECT_TRUE(blank.outJson()["predicate"].is_null());

    // The three files match "report" in different places: n in its understanding note, p in its
    // file name and f in its folder. They are listed in the order n, p, f so that the expected
    // ranking cannot come from echoing the input.
    const json facts = {{"facts",
                         {{{"id", "n"}, {"path", "/d/x.txt"}, {"understanding", {{"note", "report"}}}},
                          {{"id", "p"}, {"path", "/d/Report.pdf"}},
                          {{"id", "f"}, {"path", "/report/y.txt"}}}}};
    const ToolCommandRun ranked = runToolCommand(
        {QStringLiteral("keywords"), QStringLiteral("rank"), QStringLiteral("--query"), QStringLiteral("report")},
        QByteArray::fromStdString(facts.dump()));
    ASSERT_EQ(ranked.status, 0) << ranked.err.toStdString();
    // A match in the name ranks before one in the folder, which ranks before one in the note.
    // Report.pdf also shows that the match ignores case.
    EXPECT_EQ(ranked.outJson()["ranked"], json({"p", "f", "n"}));
}

// Builds the input for running `search` over three files, with `params` inserted as given. For the
// query "report", c matches by name, b by folder and a not at all. Callers without parameters must
// pass `json::object()`, because an empty braced list would become null.
json searchRunInput(const json &params)
{
    return {{"ids", {"a", "b", "c"}},
            {"params", params},
            {"context",
             {{"facts",
               {{{"id", "a"}, {"path", "/d/notes.txt"}},
                {{"id", "b"}, {"path", "/report/x.txt"}},
                {{"id", "c"}, {"path", "/d/Report.pdf"}}}},
              {"scopeOrigin", "predicate"},
              {"languageAnchor", "en"},
              {"now", 1'700'000'000'000'000'000}}}};
}

TEST(ToolCommand, RunAnswersWithAResultOrARefusal)
{
    const ToolCommandRun ranked = runToolCommand({QStringLiteral("run"), QStringLiteral("search")},
                                                 QByteArray::fromStdString(searchRunInput({{"query", "report"}}).dump()));
    ASSERT_EQ(ranked.status, 0) << ranked.err.toStdString();
    // File a matches nothing and still comes last in the answer: with these ids, the tool orders
    // the files it was given and does not drop any of them.
    EXPECT_EQ(ranked.outJson(),
              json::parse(R"({"result":{"imperative":{"revealSearchHits":{"orderedFileRefIds":["c","b","a"]}}}})"));

    // A null query is accepted and means no query, whereas a query of the wrong type is refused in
    // the hostile-input test below. In code-point order the capital R (U+0052) sorts before n
    // (U+006E), giving c, a, b; an order that ignored case would give a, c, b.
    const ToolCommandRun nullQuery = runToolCommand({QStringLiteral("run"), QStringLiteral("search")},
                                                    QByteArray::fromStdString(searchRunInput({{"query", nullptr}}).dump()));
    EXPECT_EQ(nullQuery.outJson()["result"]["imperative"]["revealSearchHits"]["orderedFileRefIds"],
              json({"c", "a", "b"}))
        << "no query: by name in code-point order (Report.pdf, notes.txt, x.txt)";

    // Tool ids are case-sensitive, so "Search" does not find "search". The refusal repeats the id
    // as it was typed.
    const ToolCommandRun unknown = runToolCommand({QStringLiteral("run"), QStringLiteral("Search")},
                                                  QByteArray::fromStdString(searchRunInput(json::object()).dump()));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.outJson()["error"]["kind"], "command");
    EXPECT_EQ(unknown.outJson()["error"]["case"], "unknownTool");
    EXPECT_EQ(unknown.outJson()["error"]["toolId"], "Search");
}

/// A flow block "flow" (stages s1 待处理, s2 处理中) with a and b unsorted in it, and a calendar block "cal".
json slotRunInput(json params)
{
    // The facts list b before a while the ids list a before b, so an answer that starts with b has
    // not simply copied the ids. The slots spell "unsorted" in two ways, a stage that is left out
    // for a and a null stage for b, and both must be read alike.
    return {{"ids", {"a", "b"}},
            {"params", std::move(params)},
            {"context",
             {{"facts", {{{"id", "b"}, {"name", "photo.png"}}, {{"id", "a"}, {"name", "发票.pdf"}}}},
              {"blockStages", {{"flow", {{{"id", "s1"}, {"name", "待处理"}}, {{"id", "s2"}, {"name", "处理中"}}}}}},
              {"calendarBlockIds", {"cal"}},
              {"slots", {{"a", {{"blockId", "flow"}}}, {"b", {{"blockId", "flow"}, {"stage", nullptr}}}}}}}};
}

TEST(ToolCommand, RunAnswersForTheSlotAndFileActionTools)
{
    // Slots can be named by stage name or by stage id: 处理中 is answered with the id s2, and the
    // rule for s1 uses the id directly. "unsorted" becomes a null stage. 2024-02-30 has the right
    // shape but is no real date, so it is refused. In the slot-partition row only 发票.pdf contains
    // 发票, so a is assigned and b is counted in `unmatchedCount`. Opening a single file is refused
    // because two files are in scope and no query narrows them.
    const struct
    {
        const char *tool;
        const char *params;
        // Parsed before it is compared, so the line breaks inside these raw strings do not matter.
        const char *out;
    } cases[] = {
        {"move-to-slot", R"({"groupId":"flow","slot":"处理中"})",
         R"({"result":{"canvas":{"assignSlots":{"assignments":[{"fileRefIds":["b","a"],"stage":"s2"}],
             "blockId":"flow","unmatchedCount":0,"undetermined":[]}}}})"},
        {"move-to-slot", R"({"groupId":"cal","slot":"unsorted"})",
         R"({"result":{"canvas":{"assignSlots":{"assignments":[{"fileRefIds":["b","a"],"stage":null}],
             "blockId":"cal","unmatchedCount":0,"undetermined":[]}}}})"},
        {"move-to-slot", R"({"groupId":"cal","slot":"2024-02-30"})",
         R"({"error":{"kind":"decoding","path":"","description":"日历安排需要 YYYY-MM-DD 或 unsorted"}})"},
        {"slot-partition", R"({"groupId":"flow","rules":[{"slot":"s1","predicate":{"name":{"contains":"发票"}}}]})",
         R"({"result":{"canvas":{"assignSlots":{"assignments":[{"fileRefIds":["a"],"stage":"s1"}],
             "blockId":"flow","unmatchedCount":1,"undetermined":[]}}}})"},
        {"slot-partition", R"({"groupId":"flow","rules":[]})",
         R"({"error":{"kind":"decoding","path":"",
             "description":"slot-partition.rules 不得为空（至少一条「谓词→阶段」规则）"}})"},
        {"file-action", R"({"action":"reveal","singular":false})",
         R"({"result":{"imperative":{"fileAction":{"action":"reveal","orderedFileRefIds":["b","a"]}}}})"},
        {"file-action", R"({"action":"open","singular":true})",
         R"({"error":{"kind":"decoding","path":"","description":"该作用域命中多个文件时 query 必须是非空核心关键词"}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.params);
        const ToolCommandRun run = runToolCommand({QStringLiteral("run"), QString::fromUtf8(c.tool)},
                                                  QByteArray::fromStdString(slotRunInput(json::parse(c.params)).dump()));
        json expected = json::parse(c.out);
        EXPECT_EQ(run.outJson(), expected) << run.out.toStdString();
        // The expected answer also fixes the exit code: a refusal must exit with 1, so a script
        // can detect it without reading the JSON.
        EXPECT_EQ(run.status, expected.contains("error") ? 1 : 0);
    }
}


TEST(ToolCommand, RunAnswersForTheGroupingTools)
{
    // File a has a time just before the 1970 epoch, b has none, and c has neither a time nor an
    // extension. Group g is expanded and h collapsed, so each direction of `group-visibility` has
    // one group to change and one that is already as asked.
    const json context = json::parse(R"({"facts":[{"id":"a","path":"/d/a.txt","mtime":-1},{"id":"b","path":"/d/b.PDF"},
        {"id":"c","path":"/d/c"}],"groupMembers":{"g":["a","b"]},"groupCollapsed":{"g":false,"h":true},
        "languageAnchor":"en"})");
    // A time of -1 falls in December 1969 only if it is rounded down and not towards zero, and is
    // not shifted into a zone ahead of UTC. Without a time, b goes to an "Undated" bucket, whereas
    // c, without an extension, goes to `unsorted`. That answer includes c although the ids are
    // only a and b; with a parent group, its members a and b are divided. Groups already in the
    // requested state are left out, so collapsing all names only g, and expanding h and g names
    // only h.
    const struct
    {
        const char *tool;
        const char *params;
        const char *answer;
    } cases[] = {
        {"group-into", R"({"groupName":"合同"})",
         R"({"result":{"canvas":{"createGroup":{"name":"合同","fileRefIds":["a","b"]}}}})"},
        {"count", R"({})", R"({"result":{"message":"命中 2 张"}})"},
        {"partition", R"({"dimension":"ext"})",
         R"({"result":{"canvas":{"partition":{"buckets":[{"name":"PDF","fileRefIds":["b"]},
             {"name":"TXT","fileRefIds":["a"]}],"unsorted":["c"]}}}})"},
        {"partition", R"({"dimension":"mtime","parentGroupId":"g"})",
         R"({"result":{"canvas":{"subdivide":{"parentGroupId":"g","buckets":[{"name":"December 1969",
             "fileRefIds":["a"]},{"name":"Undated","fileRefIds":["b"]}],"unsorted":[]}}}})"},
        {"partition", R"({"dimension":"ext","parentGroupId":"x"})",
         R"({"error":{"kind":"decoding","path":"","description":"parentGroupId 不存在：x（可先 list_groups 查组 id）"}})"},
        {"group-stow", R"({"direction":"restorePositions"})",
         R"({"result":{"canvas":{"setGroupStow":{"direction":"restorePositions"}}}})"},
        {"group-visibility", R"({"action":"collapse","groups":{"all":{}}})",
         R"({"result":{"canvas":{"setGroupsCollapsed":{"groupIds":["g"],"collapsed":true,"requestedAll":true}}}})"},
        {"group-visibility", R"({"action":"expand","groups":{"groupIds":["h","g"]}})",
         R"({"result":{"canvas":{"setGroupsCollapsed":{"groupIds":["h"],"collapsed":false,"requestedAll":false}}}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.params);
        const json input = {{"ids", {"a", "b"}}, {"params", json::parse(c.params)}, {"context", context}};
        const ToolCommandRun run =
            runToolCommand({QStringLiteral("run"), QString::fromUtf8(c.tool)}, QByteArray::fromStdString(input.dump()));
        const json answer = json::parse(c.answer);
        EXPECT_EQ(run.status, answer.contains("result") ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(run.outJson(), answer);
    }
    // An unknown group is refused here as a command error with a reason, unlike the unknown
    // `parentGroupId` above, which is a decoding error. This run stands outside the table because
    // only some fields of its answer are compared.
    const ToolCommandRun unavailable = runToolCommand(
        {QStringLiteral("run"), QStringLiteral("group-visibility")},
        QByteArray::fromStdString(json{{"ids", json::array()},
                                       {"params", json::parse(R"({"action":"collapse","groups":{"groupIds":["zz"]}})")},
                                       {"context", context}}
                                      .dump()));
    EXPECT_EQ(unavailable.status, 1);
    EXPECT_EQ(unavailable.outJson()["error"]["kind"], "command");
    EXPECT_EQ(unavailable.outJson()["error"]["case"], "invalidParams");
    EXPECT_EQ(unavailable.outJson()["error"]["reason"], "unavailableGroup");
}

TEST(ToolCommand, RunAnswersForTheRenameAndOrganizeTools)
{
    // File a has the time 0 and b has none, which exercises both outcomes of the `{date}`
    // placeholder. The `wholeSpace` origin is what makes an instruction without a group
    // unacceptable to `smart-organize`.
    const json context = json::parse(R"({"facts":[{"id":"a","path":"/d/report.txt","mtime":0},
        {"id":"b","path":"/d/IMG.JPG"}],"blockStages":{"flow":[{"id":"s1","name":"待处理"}]},
        "calendarBlockIds":["cal"],"scopeOrigin":"wholeSpace","languageAnchor":"en"})");
    // With `{date}_{type}`, time 0 gives 1970-01-01_Document.txt. For b the missing date becomes
    // empty text while the underscore stays, giving _Image.JPG with the extension's case kept.
    // `smart-organize` without a group covers the whole space and reports null ids, while a group
    // id turns it into a subdivision. The calendar block cal cannot be organized this way and is
    // refused as a command error.
    const struct
    {
        const char *tool;
        const char *params;
        // Null stands for a decoding error whose description is not compared.
        const char *answer;
    } cases[] = {
        {"relocate", R"({"mode":"x"})", R"({"result":{"imperative":{"relocate":{"fileRefIds":["a","b"]}}}})"},
        {"template-rename", R"({"template":"{date}_{type}"})",
         R"({"result":{"plan":{"rename":{"entries":[{"fileRefId":"a","oldName":"report.txt",
             "newName":"1970-01-01_Document.txt"},{"fileRefId":"b","oldName":"IMG.JPG","newName":"_Image.JPG"}],
             "skipped":[]}}}})"},
        {"template-rename", R"({"template":null})", nullptr},
        {"smart-group-rename", R"({"groupId":"g"})",
         R"({"result":{"imperative":{"smartRenameGroup":{"groupId":"g"}}}})"},
        {"smart-organize", R"({})",
         R"({"result":{"imperative":{"smartOrganize":{"fileRefIds":null,"instruction":null}}}})"},
        {"smart-organize", R"({"groupId":"g","instruction":"按年份"})",
         R"({"result":{"imperative":{"subdivideGroup":{"groupId":"g","instruction":"按年份"}}}})"},
        {"smart-organize", R"({"instruction":"按年份"})",
         R"({"error":{"kind":"decoding","path":"",
             "description":"instruction 仅与 groupId（细分）或选中/筛出的局部 scope（分桶）连用——全空间整理不收指示参数"}})"},
        {"smart-organize", R"({"groupId":"cal"})",
         R"({"error":{"kind":"command","case":"invalidParams","toolId":"smart-organize","reason":null,
             "description":"smart-organize: invalid parameters"}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.params);
        const json input = {{"ids", {"a", "b"}}, {"params", json::parse(c.params)}, {"context", context}};
        const ToolCommandRun run =
            runToolCommand({QStringLiteral("run"), QString::fromUtf8(c.tool)}, QByteArray::fromStdString(input.dump()));
        if (!c.answer) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.outJson()["error"]["kind"], "decoding");
            // Leaves before the parse below, which needs an actual string.
            continue;
        }
        const json answer = json::parse(c.answer);
        EXPECT_EQ(run.status, answer.contains("result") ? 0 : 1) << run.err.toStdString();
        // Command refusals are compared by their case alone; results and decoding errors must
        // match in full.
        if (answer.contains("error") && answer["error"]["kind"] == "command")
            EXPECT_EQ(run.outJson()["error"]["case"], answer["error"]["case"]) << run.out.toStdString();
        else
            EXPECT_EQ(run.outJson(), answer) << run.out.toStdString();
    }
}

TEST(ToolCommand, SmartRenameRunsThroughTheProviderOptions)
{
    // The server lives in this process, so these runs go through `test::runGroup` and not the
    // blocking helper used by the other tests.
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    const json input = json::parse(R"({"ids":["a"],"params":{},"context":{"spaceName":"家",
        "facts":[{"id":"a","path":"/d/scan.pdf"}]}})");
    // The options pass the name of an environment variable and not the key itself, which keeps the
    // key out of the child's argument list.
    const QStringList provider = {QStringLiteral("run"), QStringLiteral("smart-rename"), QStringLiteral("--base-url"),
                                  server.url(), QStringLiteral("--model"), QStringLiteral("m"),
                                  QStringLiteral("--key-env"), QStringLiteral("TOOL_TEST_KEY"),
                                  QStringLiteral("--timeout-ms"), QStringLiteral("2000")};
    server.enqueue(test::FakeChatServer::Reply::content(
        QStringLiteral("{\"items\":[{\"fileRefId\":\"a\",\"suggestedName\":\"发票\"}]}")));
    const test::SkillsRun named = test::runGroup(QStringLiteral("tool"), provider, input.dump(), QStringLiteral("TOOL_TEST_KEY"));
    EXPECT_EQ(named.status, 0);
    // The model suggests 发票 without an extension, and the plan keeps the one of the old name,
    // giving 发票.pdf.
    EXPECT_EQ(named.out, json::parse(R"({"result":{"plan":{"rename":{"entries":[{"fileRefId":"a",
        "oldName":"scan.pdf","newName":"发票.pdf"}],"skipped":[]}}}})"));
    // Exactly one request shows that a usable reply is not asked for twice, and it makes indexing
    // the first request valid.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer sk-test");

    // A reply that arrives with success but holds no JSON is reported as a defect of the response,
    // under the provider's kind of error.
    server.enqueue(test::FakeChatServer::Reply::content(QStringLiteral("没有 JSON")));
    const test::SkillsRun prose = test::runGroup(QStringLiteral("tool"), provider, input.dump(), QStringLiteral("TOOL_TEST_KEY"));
    EXPECT_EQ(prose.status, 1);
    EXPECT_EQ(prose.out["error"]["kind"], "provider");
    EXPECT_EQ(prose.out["error"]["case"], "responseDefect");

    // Without provider options the tool has to refuse before any request is made, so no reply is
    // queued for this run.
    const test::SkillsRun unconfigured = test::runGroup(QStringLiteral("tool"), {QStringLiteral("run"),
                                                        QStringLiteral("smart-rename")}, input.dump(), QStringLiteral("TOOL_TEST_KEY"));
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_EQ(unconfigured.out["error"]["case"], "notConfigured");
}

TEST(ToolCommand, HostileParametersFailAsDecodingErrorsNeverACrash)
{
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Builds a flat array of 200,000 ones, about 400 KB of text, to test size where `deep` tests
    // nesting.
    const std::string huge = [] {
        std::string array = "[";
        for (int i = 0; i < 200'000; ++i)
            array += i ? ",1" : "1";
        return array + "]";
    }();
    // The text stops right after "params": so that each row can be spliced in and closed with a
    // brace. Working on text is necessary because a JSON object in memory cannot hold a repeated
    // key, which one of the rows needs.
    const char *const valid = R"({"ids":["a"],"context":{"facts":[{"id":"a","name":"a.txt"}]},"params":)";
    const std::string hostile[] = {
        R"({"query":7})", R"({"query":true})", R"({"query":["x"]})", R"({"query":{}})", R"("query")", "null", "[]",
        R"({"query":)" + deep + "}", R"({"query":)" + huge + "}", R"({"query":"\udc00"})",
        R"({"query":"a","query":"b"})",
    };
    for (const std::string &params : hostile) {
        SCOPED_TRACE(params.substr(0, 60));
        const ToolCommandRun run = runToolCommand({QStringLiteral("run"), QStringLiteral("search")},
                                                  QByteArray::fromStdString(valid + params + "}"));
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_EQ(run.outJson()["error"]["kind"], "decoding");
        EXPECT_FALSE(run.outJson().contains("result"));
    }
    // Text that is no acceptable JSON never reaches a tool; the values that do reach the others. "count" reads no
    // parameters, so it answers whatever they are; every other tool refuses them.
    const std::string readable[] = {
        R"({"query":7})", R"({"groups":{"all":{},"groupIds":[]}})", R"({"dimension":["x"]})", R"("query")",
        "null", "[]", R"({"groupName":)" + huge + "}",
    };
    // `relocate` is not in this list; it accepted an unknown `mode` in the test above.
    // `smart-organize` accepts an empty object, so its refusal of {"query":7} shows that an
    // unknown field alone is enough for it to refuse.
    for (const char *tool : {"group-into", "count", "partition", "group-visibility", "group-stow", "template-rename",
                             "smart-group-rename", "smart-organize"}) {
        for (const std::string &params : readable) {
            SCOPED_TRACE(std::string(tool) + " " + params.substr(0, 60));
            const ToolCommandRun run = runToolCommand({QStringLiteral("run"), QString::fromUtf8(tool)},
                                                      QByteArray::fromStdString(valid + params + "}"));
            // The conversion to a view makes this compare the characters; two C strings would be
            // compared by address.
            if (std::string_view(tool) == "count") {
                EXPECT_EQ(run.status, 0) << run.err.toStdString();
                EXPECT_EQ(run.outJson()["result"], json::parse(R"({"message":"命中 1 张"})"));
                continue;
            }
            EXPECT_EQ(run.status, 1) << run.err.toStdString();
            EXPECT_EQ(run.outJson()["error"]["kind"], "decoding");
            EXPECT_FALSE(run.outJson().contains("result"));
        }
    }
    // A context of the wrong shape is a usage error of the command line's input, not a tool's refusal.
    const ToolCommandRun badContext = runToolCommand({QStringLiteral("run"), QStringLiteral("search")},
                                                     R"({"ids":["a"],"context":{"facts":[{"id":3}]}})");
    // Exit code 2 and a message on standard error set a usage error apart from a refusal, which
    // exits with 1 and prints JSON. The message gives the path to the offending value, down to the
    // index in the array.
    EXPECT_EQ(badContext.status, 2);
    EXPECT_NE(badContext.err.indexOf("context.facts[0].id"), -1) << badContext.err.toStdString();
}

} // namespace
} // namespace zelvo
