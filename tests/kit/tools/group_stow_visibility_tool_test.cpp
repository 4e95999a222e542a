// The tools that lay out the space's groups without touching a file: group-stow and group-visibility, with their
// descriptors, parameters and refusals.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/command_error.h"
#include "kit/tools/group_stow_tool.h"
#include "kit/tools/group_visibility_tool.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

ToolParams groupLayoutParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

/// The description of the decoding error the run fails with; empty when it does not fail that way.
QString groupLayoutDecodingFailure(const Tool &tool, const char *params, const ToolContext &context = {})
{
    // Only the decoding error is caught. A CommandError leaves this helper and fails the calling
    // test, so the two kinds of refusal cannot be mistaken for each other.
    try {
        waitForTask(tool.run({}, groupLayoutParams(params), context));
    } catch (const StrictJsonError &error) {
        // An empty return means that the run did not fail, so an error that carries no description
        // gets a placeholder text. Without it such an error would look like a successful run.
        return error.description().isEmpty() ? QStringLiteral("(no description)") : error.description();
    }
    return {};
}

// Compares schemas as JSON values: members may come in any order, but the entries of an array such
// as "required" must keep theirs.
nlohmann::json groupLayoutSchema(const ToolMetadata &m)
{
    return nlohmann::json::parse(m.paramSchema.text().toStdString());
}

TEST(GroupStowVisibilityToolTest, Descriptors)
{
    EXPECT_EQ(GroupStowTool::descriptor().displayName, "收纳或恢复组位");
    EXPECT_EQ(GroupStowTool::descriptor().summary,
              "收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、restorePositions；"
              "ScopeSpec 固定 wholeSpace");
    EXPECT_EQ(groupLayoutSchema(GroupStowTool::descriptor()), nlohmann::json::parse(R"(
        {"type":"object","properties":{"direction":{"type":"string","description":"只允许 stowAll、restorePositions"}},
         "required":["direction"]})"));
    EXPECT_EQ(GroupVisibilityTool::descriptor().displayName, "展开或折叠组");
    EXPECT_EQ(GroupVisibilityTool::descriptor().summary,
              "展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；按名字指称时先用 list_groups "
              "查组 id；ScopeSpec 固定 wholeSpace");
    // Inside the raw string the \" pairs reach the JSON parser as escapes, so the description it
    // yields holds plain quotes, as in {"all":{}}. Dropping the backslashes would end the JSON
    // string early.
    EXPECT_EQ(groupLayoutSchema(GroupVisibilityTool::descriptor()), nlohmann::json::parse(R"(
        {"type":"object","required":["action","groups"],"properties":{
          "action":{"type":"string","description":"只允许 expand、collapse"},
          "groups":{"type":"object","description":"恰好一个键：{\"all\":{}} 或 {\"groupIds\":[\"组id\"]}","required":[],
            "properties":{
              "all":{"type":"object","description":"全部组，与 groupIds 二选一","properties":{},"required":[]},
              "groupIds":{"type":"array","description":"指定组 id，与 all 二选一",
                          "items":{"type":"string","description":"list_groups 返回的组 id"}}}}}})"));
}

TEST(GroupStowVisibilityToolTest, StowTakesOnlyItsDirection)
{
    const GroupStowTool tool;
    // The scope holds two files here and none in the next call, yet neither mutation mentions
    // files: the direction alone decides the result.
    EXPECT_EQ(waitForTask(tool.run({"a", "b"}, groupLayoutParams(R"({"direction":"stowAll"})"), {})),
              SkillResult::canvas(CanvasMutation::setGroupStow(GroupStowDirection::StowAll)));
    EXPECT_EQ(waitForTask(tool.run({}, groupLayoutParams(R"({"direction":"restorePositions"})"), {})),
              SkillResult::canvas(CanvasMutation::setGroupStow(GroupStowDirection::RestorePositions)));
    // Direction texts match exactly, so "StowAll" and the shortened "restore" are refused. An
    // unknown key is an error even beside a valid direction, which is stricter than group-into,
    // where extra keys pass.
    const struct
    {
        const char *params;
        const char *description; // null: any decoding error
    } refusals[] = {
        {R"({"direction":"stowAll","extra":1})", "未知参数键 extra（合法键：direction）"},
        {R"({"direction":null})", "参数 direction 不得为 null——省略该键或给出有效值"},
        {R"({})", nullptr},
        {R"({"direction":"StowAll"})", nullptr},
        {R"({"direction":"restore"})", nullptr},
        {R"({"direction":1})", nullptr},
        {R"(["stowAll"])", nullptr},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.params);
        const QString failure = groupLayoutDecodingFailure(tool, r.params);
        // Checked on its own because the rows with a null description have no text to compare; for
        // them this is the whole test.
        EXPECT_FALSE(failure.isEmpty());
        if (r.description)
            EXPECT_EQ(failure, QString::fromUtf8(r.description));
    }
}

TEST(GroupStowVisibilityToolTest, VisibilityReturnsOnlyTheGroupsThatChange)
{
    ToolContext context;
    // The value is true for a collapsed group. This context only supplies the map that several
    // rows share; each run below gets a context of its own.
    context.groupCollapsed = {{"open", false}, {"shut", true}, {"also-shut", true}};
    // The changing set holds the targeted groups whose state differs from the requested one.
    // Expanding all of open=false, shut=true and also-shut=true therefore gives {shut, also-shut},
    // while naming open and shut gives just {shut}. When nothing differs the set is empty, and the
    // result is still a mutation, not a refusal.
    const struct
    {
        const char *name;
        const char *params;
        QHash<QString, bool> groups;
        QSet<QString> changing;
        bool collapsed;
        bool requestedAll;
    } cases[] = {
        {"collapse all, all already collapsed", R"({"action":"collapse","groups":{"all":{}}})",
         {{"a", true}, {"b", true}}, {}, true, true},
        {"collapse all", R"({"action":"collapse","groups":{"all":{}}})", context.groupCollapsed, {"open"}, true, true},
        {"expand all", R"({"action":"expand","groups":{"all":{}}})", context.groupCollapsed, {"shut", "also-shut"},
         false, true},
        {"expand two named, one already open", R"({"action":"expand","groups":{"groupIds":["open","shut"]}})",
         context.groupCollapsed, {"shut"}, false, false},
        {"collapse one already collapsed", R"({"action":"collapse","groups":{"groupIds":["shut"]}})",
         context.groupCollapsed, {}, true, false},
        {"all of no groups", R"({"action":"expand","groups":{"all":{}}})", {}, {}, false, true},
    };
    const GroupVisibilityTool tool;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolContext caseContext;
        caseContext.groupCollapsed = c.groups;
        // The file id in the scope plays no part in the result. requestedAll records how the
        // groups were chosen, not how many change: collapsing all when all are collapsed gives an
        // empty set with the flag true, while naming the one group to change leaves it false.
        EXPECT_EQ(waitForTask(tool.run({"ignored"}, groupLayoutParams(c.params), caseContext)),
                  SkillResult::canvas(CanvasMutation::setGroupsCollapsed(c.changing, c.collapsed, c.requestedAll)));
    }
}

TEST(GroupStowVisibilityToolTest, VisibilityRefusals)
{
    ToolContext context;
    // Both ids used in the table below exist here, so those rows fail for their shape and not
    // because a group is unknown.
    context.groupCollapsed = {{"g1", false}, {"g2", true}};
    const GroupVisibilityTool tool;
    // The groups value must hold exactly one key, which is why both an empty object and one with
    // all and groupIds are refused. "all" takes just an empty object. The id list may not be
    // empty, repeat an id or hold a blank one; the blank row ends in an ideographic space, so
    // trimming ASCII white space alone would not catch it.
    const struct
    {
        const char *params;
        const char *description; // null: any decoding error
    } refusals[] = {
        {R"({"action":"expand","groups":{"all":{}},"extra":1})", "未知参数键 extra（合法键：action/groups）"},
        {R"({"action":null,"groups":{"all":{}}})", "参数 action 不得为 null——省略该键或给出有效值"},
        {R"({"action":"expand","groups":{"groupIds":[]}})", "groups.groupIds 必须是非空、无重复的有效组 id 数组"},
        {R"({"action":"expand","groups":{"groupIds":["g1","g1"]}})",
         "groups.groupIds 必须是非空、无重复的有效组 id 数组"},
        {R"({"action":"expand","groups":{"groupIds":["g1"," \n\t　"]}})",
         "groups.groupIds 必须是非空、无重复的有效组 id 数组"},
        {R"({"action":"expand","groups":{"all":{"x":1}}})", "groups.all 必须是空对象"},
        {R"({"action":"expand","groups":{"some":["g1"]}})", "group-visibility.groups 未知范围 some（期望 all/groupIds）"},
        {R"({"action":"expand","groups":{"all":{},"groupIds":["g1"]}})",
         R"(group-visibility.groups 须恰好一个判别键，实得 ["all", "groupIds"])"},
        {R"({"action":"expand","groups":{}})", "group-visibility.groups 须恰好一个判别键，实得 []"},
        {R"({"action":"expand","groups":{"all":[]}})", nullptr},
        {R"({"action":"expand","groups":{"groupIds":"g1"}})", nullptr},
        {R"({"action":"expand","groups":{"groupIds":["g1",2]}})", nullptr},
        {R"({"action":"expand","groups":[]})", nullptr},
        {R"({"action":"expand"})", nullptr},
        {R"({"groups":{"all":{}}})", nullptr},
        {R"({"action":"fold","groups":{"all":{}}})", nullptr},
        {R"({"action":"Expand","groups":{"all":{}}})", nullptr},
        {R"("expand")", nullptr},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.params);
        // Passing the context matters: with an empty one, g1 would name no existing group.
        const QString failure = groupLayoutDecodingFailure(tool, r.params, context);
        EXPECT_FALSE(failure.isEmpty());
        if (r.description)
            EXPECT_EQ(failure, QString::fromUtf8(r.description));
    }
    // Ids are not trimmed: " g1" names no group.
    for (const char *params : {R"({"action":"collapse","groups":{"groupIds":[" g1"]}})",
                               R"({"action":"collapse","groups":{"groupIds":["g1","gone"]}})"}) {
        // With "g1" and "gone" together the whole call is refused; the known group is not
        // collapsed on its own.
        SCOPED_TRACE(params);
        // An id that is well formed but names no group passes decoding and fails later, against
        // the context. It is therefore reported as a CommandError, and a StrictJsonError here
        // would escape the handler and fail the test.
        try {
            waitForTask(tool.run({}, groupLayoutParams(params), context));
            // Reached when the run returns normally; without it a call that was accepted would
            // pass unnoticed.
            ADD_FAILURE() << "no refusal";
        } catch (const CommandError &error) {
            EXPECT_EQ(error, CommandError::invalidParams("group-visibility", InvalidParamsReason::UnavailableGroup));
        }
    }
}

} // namespace
} // namespace zelvo::test
