// The two simplest write tools: group-into gathers the scope into one new group, count answers how many files it
// holds.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/count_tool.h"
#include "kit/tools/group_into_tool.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// The text need not be an object: a bare JSON string passes through here too, so the tools
// themselves meet roots of the wrong shape.
ToolParams groupIntoCountParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

// Parsing the schema makes the comparison blind to key order and spacing, so a test literal can be
// laid out freely.
nlohmann::json groupIntoCountSchema(const ToolMetadata &m)
{
    return nlohmann::json::parse(m.paramSchema.text().toStdString());
}

TEST(GroupIntoCountToolTest, Descriptors)
{
    EXPECT_EQ(GroupIntoTool::descriptor().displayName, "归为一组");
    EXPECT_EQ(GroupIntoTool::descriptor().summary, "把选定的文件拢成一个新组（增量，不动其它卡和已有组）");
    EXPECT_EQ(groupIntoCountSchema(GroupIntoTool::descriptor()), nlohmann::json::parse(R"(
        {"type":"object","properties":{"groupName":{"type":"string","description":"新组的名字"}},
         "required":["groupName"]})"));
    EXPECT_EQ(CountTool::descriptor().displayName, "数一数");
    EXPECT_EQ(CountTool::descriptor().summary, "数一数命中多少个文件，只回一句信息、不改画布");
    // Compared as raw text, unlike the schema above, so the key order and the lack of spaces are
    // pinned as well.
    EXPECT_EQ(CountTool::descriptor().paramSchema.text(), R"({"properties":{},"required":[],"type":"object"})");
}

TEST(GroupIntoCountToolTest, GroupIntoPassesNameAndScopeOnUnchanged)
{
    const GroupIntoTool tool;
    // The name reaches the mutation untouched: "" stays empty and "  x  " keeps its spaces.
    // Unknown keys are ignored, and an empty scope still yields a createGroup with no ids.
    const struct
    {
        const char *params;
        QSet<QString> ids;
        QString name;
    } cases[] = {
        {R"({"groupName":"合同 2024"})", {"a", "b"}, "合同 2024"},
        {R"({"groupName":""})", {"a"}, ""},
        {R"({"groupName":"  x  ","color":"red","other":null})", {"a"}, "  x  "},
        {R"({"groupName":"空"})", {}, "空"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(waitForTask(tool.run(c.ids, groupIntoCountParams(c.params), {})),
                  SkillResult::canvas(CanvasMutation::createGroup(c.name, c.ids)));
    }
    // An empty name is accepted above, but a missing, null or numeric one is refused, as is a root
    // that is not an object. No default name stands in for it.
    for (const char *params : {R"({})", R"({"groupName":null})", R"({"groupName":3})", R"({"name":"x"})",
                               R"(["groupName"])", R"("x")"}) {
        SCOPED_TRACE(params);
        EXPECT_THROW(waitForTask(tool.run({"a"}, groupIntoCountParams(params), {})), StrictJsonError);
    }
}

TEST(GroupIntoCountToolTest, CountRepliesWithTheNumberOfIdsWhateverTheParameters)
{
    const CountTool tool;
    EXPECT_EQ(waitForTask(tool.run({}, ToolParams::empty(), {})), SkillResult::message("命中 0 张"));
    // A null groupName makes group-into throw; here it has no effect, and three ids give 3.
    EXPECT_EQ(waitForTask(tool.run({"a", "b", "c"}, groupIntoCountParams(R"({"groupName":null,"x":[1]})"), {})),
              SkillResult::message("命中 3 张"));
    EXPECT_EQ(waitForTask(tool.run({"a"}, groupIntoCountParams(R"("not an object")"), {})),
              SkillResult::message("命中 1 张"));
    EXPECT_EQ(CountTool::reply(12345), "命中 12345 张") << "digits without grouping";
}

} // namespace
} // namespace zelvo::test
