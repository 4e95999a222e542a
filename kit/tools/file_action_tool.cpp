/*
 * Turns a scope of files plus `action`, `singular` and `query` into an imperative action on an
 * ordered list of file ids; it opens nothing itself. run() decodes the parameters through
 * Params::decode() and refuses a scope of several files that lacks a needed query. It then orders
 * the ids, by SearchTool::rank() with a query or by the facts without one, and last cuts the list
 * for a singular request. Unusable values are reported as StrictJsonError.
 */
#include "kit/tools/file_action_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"
#include "kit/tools/search_tool.h"

#include <algorithm>
#include <span>

namespace zelvo {

namespace {

/// Whether the scope's origin asks for a usable query when the scope holds two or more files.
bool fileActionNeedsQuery(ToolScopeOrigin origin, bool singular)
{
    switch (origin) {
    case ToolScopeOrigin::Predicate:
        return true;
    case ToolScopeOrigin::WholeSpace:
    case ToolScopeOrigin::Unknown:
        // Without a predicate, a query matters only when one file has to be picked out of several.
        return singular;
    case ToolScopeOrigin::CurrentSelection:
        return false;
    }
    Q_UNREACHABLE();
    return true;
}

/// The scope in the order of the facts, then the ids the facts do not carry in ascending order.
QStringList fileActionFactsOrder(const QSet<QString> &ids, const QList<FileFacts> &facts)
{
    // For ids {a, b, c, d} and facts c, a, c the result is c, a, b, d: `placed` skips the repeated
    // fact, and b and d follow from `rest`.
    QStringList ordered;
    ordered.reserve(ids.size());
    QSet<QString> placed;
    for (const FileFacts &fact : facts) {
        if (ids.contains(fact.id) && !placed.contains(fact.id)) {
            placed.insert(fact.id);
            ordered.append(fact.id);
        }
    }
    QStringList rest;
    for (const QString &id : ids)
        if (!placed.contains(id))
            rest.append(id);
    // QSet iterates in no defined order, so without the sort the result could differ between runs.
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

} // namespace

FileActionTool::Params FileActionTool::Params::decode(const ToolParams &params)
{
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    Params decoded;
    const QString action = ToolParamDecoding::requiredString(members, QStringLiteral("action"));
    const std::optional<FileActionVerb> verb = fileActionVerbFromRawValue(action);
    if (!verb)
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QStringLiteral("action"),
                              QStringLiteral("cannot read \"%1\" as an action (expected open, preview or reveal)")
                                  .arg(action));
    decoded.action = *verb;

    // A missing flag and one of the wrong type are told apart, and neither falls back to a
    // default.
    const auto singular = members.find(QStringLiteral("singular"));
    if (singular == members.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, QStringLiteral("singular"),
                              QStringLiteral("no value for key \"singular\""));
    const std::optional<bool> flag = singular->second.boolValue();
    if (!flag)
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, QStringLiteral("singular"),
                              QStringLiteral("expected a boolean, found %1")
                                  .arg(ToolParamDecoding::jsonTypeName(singular->second)));
    decoded.singular = *flag;
    decoded.query = ToolParamDecoding::optionalString(members, QStringLiteral("query"));
    return decoded;
}

const ToolMetadata &FileActionTool::descriptor()
{
    // `query` is not among the required keys, since the need for it depends on the scope's origin
    // and size, which run() checks.
    static const ToolMetadata metadata{
        .id = QStringLiteral("file-action"),
        .displayName = QStringLiteral("打开、预览或定位"),
        .summary = QStringLiteral("对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在 Finder "
                                  "中定位；singular 必填，predicate 多命中必须带非空核心 query"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("action"), JSONSchema::string(QStringLiteral("只允许 open、preview、reveal"))},
             {QStringLiteral("singular"),
              JSONSchema::boolean(
                  QStringLiteral("单数指称为 true（只取相关性第一项）；复数/全部为 false（作用于全部命中）"))},
             {QStringLiteral("query"),
              JSONSchema::string(QStringLiteral(
                  "从描述提炼的核心关键词（currentSelection 或单命中可省略；predicate 多命中必须非空；"
                  "例如「上周那份合同」填「合同」；不要照抄整句，仅用于排序、不影响命中集）"))}},
            {QStringLiteral("action"), QStringLiteral("singular")}),
        .effect = Effect::Imperative,
        .requiresCurrentSelectionWhenAvailable = true,
        .languageAnchorExempt = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> FileActionTool::run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const
{
    params.requireKnownKeys({QStringLiteral("action"), QStringLiteral("singular"), QStringLiteral("query")});
    const Params decoded = Params::decode(params);
    // A query of blanks only counts as absent, so it cannot satisfy the check below.
    std::optional<QString> query;
    if (decoded.query) {
        const QString trimmed = decoded.query->trimmed();
        if (!trimmed.isEmpty())
            query = trimmed;
    }
    // Three files from a predicate without a query are refused; three from the current selection
    // pass, and three from the whole space pass only when `singular` is false. Scopes of zero or
    // one file need no query.
    if (fileRefIds.size() >= 2 && !query && fileActionNeedsQuery(context.scopeOrigin, decoded.singular))
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                              QStringLiteral("该作用域命中多个文件时 query 必须是非空核心关键词"));

    QStringList ordered =
        query ? SearchTool::rank(fileRefIds,
                                 std::span<const FileFacts>(context.facts.constData(), std::size_t(context.facts.size())),
                                 query)
              : fileActionFactsOrder(fileRefIds, context.facts);
    // Cutting comes after ordering, so that the first id in that order is the one kept. The size
    // test also guards an empty list, which resize(1) would grow to one empty id.
    if (decoded.singular && ordered.size() > 1)
        ordered.resize(1);
    co_return SkillResult::imperative(ImperativeAction::fileAction(decoded.action, std::move(ordered)));
}

} // namespace zelvo
