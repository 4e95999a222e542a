/*
 * Decodes a command to open or fold groups and reduces it to the groups that would really change.
 * `run` decodes the action and the range, picks candidates from the ids named or from all groups
 * of the context, and drops those already in the wanted state. Decoding depends on the parameters
 * alone, while the check that an id exists needs the context and so comes later, in `run`. Both
 * kinds of failure throw before a mutation is built.
 */
#include "kit/tools/group_visibility_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"
#include "kit/tools/command_error.h"

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

const QString groupVisibilityToolId = QStringLiteral("group-visibility");
const QString groupVisibilityGroupsKey = QStringLiteral("groups");

// Only builds the error; the caller throws it. The message carries the type name of the value
// found, and `path` tells where it sat.
StrictJsonError groupVisibilityTypeMismatch(const QString &path, const char *expected, const JSONValue &found)
{
    return StrictJsonError(StrictJsonError::Kind::TypeMismatch, path,
                           QStringLiteral("expected %1, found %2")
                               .arg(QLatin1String(expected), ToolParamDecoding::jsonTypeName(found)));
}

/// The ids of {"groupIds":[…]}: a non-empty list of strings, none blank, none repeated.
QSet<QString> groupVisibilityIds(const JSONValue &value)
{
    const QString path = groupVisibilityGroupsKey + QStringLiteral(".groupIds");
    const JSONValue::Array *elements = value.arrayValue();
    if (!elements)
        throw groupVisibilityTypeMismatch(path, "an array", value);
    QSet<QString> ids;
    ids.reserve(qsizetype(elements->size()));
    // A blank id is only noted in the loop and judged after it, so an element of the wrong type
    // wins: [" ", 5] fails as a type mismatch at groups.groupIds[1], not as a blank id.
    bool blank = false;
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const QString *id = (*elements)[i].stringValue();
        if (!id)
            throw groupVisibilityTypeMismatch(QStringLiteral("%1[%2]").arg(path).arg(i), "a string", (*elements)[i]);
        blank = blank || id->trimmed().isEmpty();
        // The id goes in untrimmed, since `run` looks it up in the context exactly as given;
        // trimming serves the blank test alone.
        ids.insert(*id);
    }
    // A repeated id shows as a set smaller than the list: ["a","b","a"] leaves 2 ids for 3
    // elements. An empty list, a blank id and a repeat share this one error.
    if (ids.isEmpty() || blank || std::size_t(ids.size()) != elements->size())
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, groupVisibilityGroupsKey,
                              QStringLiteral("groups.groupIds 必须是非空、无重复的有效组 id 数组"));
    return ids;
}

/// The range of "groups": none for {"all":{}}, the ids for {"groupIds":[…]}.
std::optional<QSet<QString>> groupVisibilityRange(const JSONValue::Object &members)
{
    const auto groups = members.find(groupVisibilityGroupsKey);
    if (groups == members.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, groupVisibilityGroupsKey,
                              QStringLiteral("no value for key \"groups\""));
    const JSONValue::Object *range = groups->second.objectValue();
    if (!range)
        throw groupVisibilityTypeMismatch(groupVisibilityGroupsKey, "an object", groups->second);
    // The one-key rule sees only the keys, so the members' values are not copied for it.
    nlohmann::json keys = nlohmann::json::object();
    for (const auto &member : *range)
        keys[member.first.toStdString()] = nullptr;
    StrictJsonShapes::singleDiscriminant(keys, QStringLiteral("group-visibility.groups"), groupVisibilityGroupsKey);
    // Reading `begin()` below needs an entry to exist, and taking only the first is right only
    // when there is no second. The shape check above has to have refused {} and
    // {"all":{},"groupIds":["a"]} by now.
    Q_ASSERT(range->size() == 1);
    const auto &[key, value] = *range->begin();
    if (key == u"all") {
        const JSONValue::Object *all = value.objectValue();
        if (!all)
            throw groupVisibilityTypeMismatch(groupVisibilityGroupsKey + QStringLiteral(".all"), "an object", value);
        // Content under "all" is refused rather than ignored, so {"all":{"x":1}} cannot pass for a
        // request on every group.
        if (!all->empty())
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, groupVisibilityGroupsKey,
                                  QStringLiteral("groups.all 必须是空对象"));
        // None stands for every group, never for an empty selection: an empty "groupIds" list
        // throws instead of coming back as an empty set.
        return std::nullopt;
    }
    if (key == u"groupIds")
        return groupVisibilityIds(value);
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, groupVisibilityGroupsKey,
                          QStringLiteral("group-visibility.groups 未知范围 ") + key +
                              QStringLiteral("（期望 all/groupIds）"));
}

} // namespace

QString groupVisibilityActionRawValue(GroupVisibilityAction action)
{
    switch (action) {
    case GroupVisibilityAction::Expand:
        return QStringLiteral("expand");
    case GroupVisibilityAction::Collapse:
        return QStringLiteral("collapse");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<GroupVisibilityAction> groupVisibilityActionFromRawValue(QStringView text)
{
    // The reverse mapping compares against the forward one, so each text is spelled in one place.
    // A new action must also join this list, or its text is not recognized.
    for (const GroupVisibilityAction action : {GroupVisibilityAction::Expand, GroupVisibilityAction::Collapse})
        if (text == groupVisibilityActionRawValue(action))
            return action;
    return std::nullopt;
}

GroupVisibilityTool::Params GroupVisibilityTool::decodeParams(const ToolParams &params)
{
    const QString actionKey = QStringLiteral("action");
    // Errors come in a fixed order: stray keys, then "action", then "groups". A call wrong in both
    // values reports the action.
    params.requireKnownKeys({actionKey, groupVisibilityGroupsKey});
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    const QString actionText = ToolParamDecoding::requiredString(members, actionKey);
    const std::optional<GroupVisibilityAction> action = groupVisibilityActionFromRawValue(actionText);
    if (!action)
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, actionKey,
                              QStringLiteral("cannot initialize GroupVisibilityAction from invalid value \"%1\" "
                                             "(expected expand/collapse)")
                                  .arg(actionText));
    return {*action, groupVisibilityRange(members)};
}

const ToolMetadata &GroupVisibilityTool::descriptor()
{
    // Built once, on the first call, and shared by reference afterwards. The schema lists neither
    // "all" nor "groupIds" as required and states the choice between them only in its description,
    // so the exactly-one rule is enforced in `groupVisibilityRange`.
    static const ToolMetadata metadata{
        .id = groupVisibilityToolId,
        .displayName = QStringLiteral("展开或折叠组"),
        .summary = QStringLiteral("展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；"
                                  "按名字指称时先用 list_groups 查组 id；ScopeSpec 固定 wholeSpace"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("action"), JSONSchema::string(QStringLiteral("只允许 expand、collapse"))},
             {groupVisibilityGroupsKey,
              JSONSchema::object(
                  {{QStringLiteral("all"),
                    JSONSchema::object({}, {}, QStringLiteral("全部组，与 groupIds 二选一"))},
                   {QStringLiteral("groupIds"),
                    JSONSchema::array(JSONSchema::string(QStringLiteral("list_groups 返回的组 id")),
                                      QStringLiteral("指定组 id，与 all 二选一"))}},
                  {}, QStringLiteral("恰好一个键：{\"all\":{}} 或 {\"groupIds\":[\"组id\"]}"))}},
            {QStringLiteral("action"), groupVisibilityGroupsKey}),
        .effect = Effect::Canvas,
        .wholeSpaceOnly = true,
        .languageAnchorExempt = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> GroupVisibilityTool::run(QSet<QString>, ToolParams params, ToolContext context) const
{
    const Params decoded = decodeParams(params);
    const bool collapsed = decoded.action == GroupVisibilityAction::Collapse;
    QSet<QString> candidates;
    if (decoded.groupIds) {
        // One id unknown to the context fails the whole command, even when the others exist; no
        // part of the list is applied.
        for (const QString &id : *decoded.groupIds)
            if (!context.groupCollapsed.contains(id))
                throw CommandError::invalidParams(groupVisibilityToolId, InvalidParamsReason::UnavailableGroup);
        candidates = *decoded.groupIds;
    } else {
        candidates.reserve(context.groupCollapsed.size());
        for (auto it = context.groupCollapsed.cbegin(); it != context.groupCollapsed.cend(); ++it)
            candidates.insert(it.key());
    }
    // Keeps the groups whose flag differs from the target. With g1 collapsed and g2 open, a
    // collapse of both yields {g2}, and an expand yields {g1}.
    QSet<QString> changing;
    for (const QString &id : std::as_const(candidates)) {
        const auto current = context.groupCollapsed.constFind(id);
        // Candidates come from the context's keys or were checked against them, so the end test
        // mainly keeps `*current` from being read without an entry.
        if (current == context.groupCollapsed.cend() || *current != collapsed)
            changing.insert(id);
    }
    // A mutation is returned even when no group changes, with an empty set. The last argument is
    // true only for the "all" form, which the set of changing ids alone could not reveal.
    co_return SkillResult::canvas(
        CanvasMutation::setGroupsCollapsed(std::move(changing), collapsed, !decoded.groupIds.has_value()));
}

} // namespace zelvo
