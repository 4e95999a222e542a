// Every built-in tool against parameters no model should write: random shapes, nulls, deep nesting, huge arrays and
// texts with lone surrogates. A run either answers or refuses with a decoding error or a command error; nothing else
// escapes (but the model's own failures, from the tools that ask one), and nothing crashes.

#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/command_error.h"
#include "kit/tools/tool_registry.h"
#include "tests/support/fakes/mock_provider.h"

#include <gtest/gtest.h>

#include <random>

namespace zelvo::test {
namespace {

/// Keys the tools know, so that random objects also reach their readers, and some they do not.
const QStringList kHostileKeys = {"query", "groupName", "dimension", "parentGroupId", "groupId", "instruction",
                                  "input", "template", "action", "singular", "groups", "direction", "slot",
                                  "rules", "", "Query", "\u0000", "all", "groupIds"};

// The list mixes words that some tools accept with a null string, a lone high surrogate, a low
// surrogate before a letter, blank characters only and a text of 5,000 characters.
QString hostileText(std::mt19937 &random)
{
    static const QString kTexts[] = {QString(), "report", "合同 2024", "type", "stowAll", "open", "{n:03}",
                                     QString(QChar(0xD800)), QString(QChar(0xDC00)) + "x", "\u3000\n\t",
                                     QString(5000, u'长')};
    return kTexts[random() % std::size(kTexts)];
}

// The depth bounds the recursion: at 0 the pick is taken modulo 6, which leaves only the scalar
// cases, so a start depth of 6 gives at most six nested containers. The pick also sets the
// weights, with strings holding two cases and objects two against one for arrays.
JSONValue hostileValue(std::mt19937 &random, int depth)
{
    const unsigned pick = random() % (depth > 0 ? 9 : 6);
    switch (pick) {
    case 0:
        return JSONValue();
    case 1:
        return JSONValue::fromBool(random() % 2);
    case 2:
        // The generator yields 32 unsigned bits and the second draw subtracts 0, 2 or 4 billion,
        // so results run from -4,000,000,000 to 4,294,967,295, beyond a 32-bit int on both sides.
        return JSONValue::fromInt(qint64(random()) - 2'000'000'000LL * (random() % 3));
    case 3:
        // The factor lies in -500 to 499 and the exponent in -20 to 19, so the result is finite.
        // Draws of 750 and 30, for example, give 250 times 2 to the 10th, which is 256,000.
        return JSONValue::fromDouble(std::ldexp(double(random() % 1000) - 500, int(random() % 40) - 20));
    case 4:
    case 5:
        return JSONValue::fromString(hostileText(random));
    case 6: {
        JSONValue::Array array;
        for (unsigned i = random() % 4; i > 0; --i)
            array.push_back(hostileValue(random, depth - 1));
        return JSONValue::fromArray(std::move(array));
    }
    default: {
        JSONValue::Object object;
        // Up to four draws, but a key drawn twice overwrites its earlier value, so the object may
        // end up with fewer members.
        for (unsigned i = random() % 5; i > 0; --i)
            object[kHostileKeys[random() % kHostileKeys.size()]] = hostileValue(random, depth - 1);
        return JSONValue::fromObject(std::move(object));
    }
    }
}

// Wraps the text from the inside out, beginning with an object and then alternating with arrays;
// two levels give [{"query":"deep"}]. An odd count therefore ends in an object with "query"
// outermost, an even one in an array.
JSONValue hostileNested(int levels)
{
    JSONValue value = JSONValue::fromString("deep");
    for (int i = 0; i < levels; ++i)
        value = i % 2 ? JSONValue::fromArray({value}) : JSONValue::fromObject({{"query", value}});
    return value;
}

// The ids "g", "empty", "b", "cal" and the stage "s1" are the ones the handmade values below refer
// to, so those values get past a lookup by id. Renaming one here means renaming it there.
ToolContext hostileContext()
{
    ToolContext context;
    for (const char *path : {"/d/a.txt", "/d/Report.pdf", "/x/.bashrc", "/x/name.", "/"}) {
        FileFacts facts;
        facts.id = QString::fromUtf8(path);
        facts.setPath(facts.id);
        // The parity of the path's length decides, to have files with and without a time:
        // "/d/a.txt" has 8 characters and gets none, "/d/Report.pdf" has 13 and gets a time before
        // 1970.
        facts.mtime = facts.id.size() % 2 ? std::optional<qint64>(-1'000'000'000'123) : std::nullopt;
        context.facts.append(facts);
    }
    context.groupMembers = {{"g", {"/d/a.txt"}}, {"empty", {}}};
    context.groupCollapsed = {{"g", false}, {"empty", true}};
    context.blockStages = {{"b", {BlockConfig::Stage{"s1", "待处理", std::nullopt, std::nullopt}}}};
    context.calendarBlockIds = {"cal"};
    // One file sits in the block without a stage and the other in its stage, so both states are
    // present.
    context.slots = {{"/d/a.txt", {"b", std::nullopt}}, {"/d/Report.pdf", {"b", "s1"}}};
    // Names nothing, so a rename proposal skips every file; a block's stage proposal finds it unusable.
    context.provider = std::make_shared<MockProvider>(true, QStringLiteral("{\"items\":[]}"));
    return context;
}

/// Runs the tool and says how it ended: "result", "decoding", "command" or, for a tool that asks the model,
/// "provider"; anything else fails the test.
const char *hostileRun(const Tool &tool, const ToolParams &params, const ToolContext &context)
{
    // The handler for std::exception must stay last, or it could take errors that the handlers
    // above tell apart. The id "missing" has no facts in either context used below.
    try {
        waitForTask(tool.run({"/d/a.txt", "/d/Report.pdf", "missing"}, params, context));
        return "result";
    } catch (const StrictJsonError &) {
        return "decoding";
    } catch (const CommandError &) {
        return "command";
    } catch (const ModelProviderError &error) {
        // The tool's own flag decides: a provider error is an accepted ending only for a tool that
        // declares it sends content to the provider.
        if (tool.metadata().sendsContentToProvider)
            return "provider";
        ADD_FAILURE() << tool.metadata().id.toStdString() << " failed as a provider " << error.what();
        return "other";
    } catch (const std::exception &error) {
        ADD_FAILURE() << tool.metadata().id.toStdString() << " threw " << error.what();
        return "other";
    }
}

// Every tool gets the same 1,023 values: 4 in the initial list, 18 handmade shapes, 400 random
// ones, 100 rounds of 6 and one last deep predicate. A value added here is therefore run once per
// tool.
TEST(ToolHostileParamsTest, EveryToolAnswersOrRefusesCleanly)
{
    const ToolContext context = hostileContext();
    // The two depths differ in shape as well: 63 levels give an object that has a "query" member,
    // while 64 give an array at the top.
    std::vector<JSONValue> values = {hostileNested(63), hostileNested(64),
                                     JSONValue::fromObject({{"query", JSONValue::fromArray(JSONValue::Array(
                                                                           100'000, JSONValue::fromInt(1)))}}),
                                     JSONValue::fromObject({{"query", JSONValue::fromString(QString(QChar(0xD800)))}})};
    // Shapes that pass the first checks of the grouping tools and fail, or not, deeper in.
    const auto hostileObject = [](std::initializer_list<std::pair<const QString, JSONValue>> members) {
        return JSONValue::fromObject(JSONValue::Object(members));
    };
    const JSONValue lone = JSONValue::fromString(QString(QChar(0xD800)));
    // The same id 100,000 times, while distinctIds below holds as many different ones, so both
    // repetition and sheer number are tried.
    const JSONValue manyIds = JSONValue::fromArray(JSONValue::Array(100'000, JSONValue::fromString("g")));
    JSONValue::Array distinctIds;
    for (int i = 0; i < 100'000; ++i)
        distinctIds.push_back(JSONValue::fromString(QString::number(i)));
    values.push_back(hostileObject({{"action", JSONValue::fromString("collapse")},
                                    {"groups", hostileObject({{"groupIds", manyIds}})}}));
    values.push_back(hostileObject({{"action", JSONValue::fromString("expand")},
                                    {"groups", hostileObject({{"groupIds", JSONValue::fromArray(distinctIds)}})}}));
    values.push_back(hostileObject({{"action", JSONValue::fromString("expand")},
                                    {"groups", hostileObject({{"groupIds", JSONValue::fromArray({lone})}})}}));
    values.push_back(hostileObject({{"action", JSONValue::fromString("expand")},
                                    {"groups", hostileObject({{"all", hostileNested(64)}})}}));
    values.push_back(hostileObject({{"action", lone}, {"groups", hostileObject({{"all", {}}})}}));
    values.push_back(hostileObject({{"action", JSONValue::fromString("collapse")},
                                    {"groups", hostileObject({{QString(QChar(0xDC00)), {}}, {"all", {}}})}}));
    values.push_back(hostileObject({{"dimension", lone}, {"parentGroupId", JSONValue::fromString("g")}}));
    values.push_back(hostileObject({{"dimension", JSONValue::fromString("mtime")}, {"parentGroupId", lone}}));
    values.push_back(hostileObject({{"dimension", JSONValue::fromString("ext")}, {"parentGroupId", manyIds}}));
    values.push_back(hostileObject({{"groupName", lone}}));
    values.push_back(hostileObject({{"groupName", hostileNested(64)}}));
    values.push_back(hostileObject({{"direction", lone}}));
    values.push_back(hostileObject({{"template", lone}}));
    values.push_back(hostileObject({{"template", JSONValue::fromString(QString(100'000, u'{'))}}));
    // The width is 400 nines, far more than any built-in integer type can hold.
    values.push_back(hostileObject({{"template", JSONValue::fromString(QStringLiteral("{n:0%1}").arg(QString(400, u'9')))}}));
    values.push_back(hostileObject({{"groupId", lone}, {"instruction", lone}}));
    values.push_back(hostileObject({{"groupId", JSONValue::fromString("b")}, {"input", lone}}));
    values.push_back(hostileObject({{"groupId", JSONValue::fromString("cal")}, {"instruction", manyIds}}));
    // A fixed seed makes the generator produce the same sequence on each run, so a failure can be
    // repeated. Adding a draw shifts all the values after it.
    std::mt19937 random(90);
    for (int i = 0; i < 400; ++i)
        values.push_back(hostileValue(random, 6));
    // Hostile values where a block's tools read a slot, a rule or its predicate, behind a block they accept, and where
    // the file action reads its query.
    for (int i = 0; i < 100; ++i) {
        // One hostile value per round is used in six places, each time behind members that look
        // valid, so that it is read deeper in than a random object would usually get.
        const JSONValue hostile = hostileValue(random, 5);
        values.push_back(JSONValue::fromObject({{"groupId", JSONValue::fromString(i % 2 ? "b" : "cal")}, {"slot", hostile}}));
        values.push_back(JSONValue::fromObject({{"groupId", JSONValue::fromString("b")},
                                                {"rules", JSONValue::fromArray({hostile})}}));
        values.push_back(JSONValue::fromObject(
            {{"action", JSONValue::fromString("open")}, {"singular", JSONValue::fromBool(i % 2)}, {"query", hostile}}));
        // The two remainders are independent, so six consecutive rounds cover "b" and "g" with
        // "input" as well as with "instruction".
        values.push_back(JSONValue::fromObject({{"groupId", JSONValue::fromString(i % 3 ? "b" : "g")},
                                                {i % 2 ? "input" : "instruction", hostile}}));
        values.push_back(JSONValue::fromObject({{"template", hostile}}));
        values.push_back(JSONValue::fromObject(
            {{"groupId", JSONValue::fromString("b")},
             {"rules", JSONValue::fromArray({JSONValue::fromObject(
                           {{"slot", JSONValue::fromString("s1")}, {"predicate", hostile}})})}}));
    }
    // Object, rules array and rule object add three levels around the 63, so the whole parameter
    // is 66 containers deep.
    values.push_back(JSONValue::fromObject({{"groupId", JSONValue::fromString("b")},
                                            {"rules", JSONValue::fromArray({JSONValue::fromObject(
                                                          {{"slot", JSONValue::fromString("s1")},
                                                           {"predicate", hostileNested(63)}})})}}));
    // The return value is ignored in the inner loop because hostileRun records a failure itself;
    // the trace adds the tool's id to it.
    for (const std::shared_ptr<const Tool> &tool : ToolRegistry::builtins().tools()) {
        SCOPED_TRACE(tool->metadata().id.toStdString());
        for (const JSONValue &value : values)
            hostileRun(*tool, ToolParams{value}, context);
        // The empty context and empty scope are no excuse either.
        EXPECT_STRNE(hostileRun(*tool, ToolParams::empty(), ToolContext()), "other");
    }
}

} // namespace
} // namespace zelvo::test
