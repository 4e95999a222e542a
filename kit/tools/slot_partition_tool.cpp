/*
 * Assigns the files of one flow block to its stages by ordered predicate rules and returns the
 * moves as an `assignSlots` mutation. `run` first checks the parameters, the block and all rules,
 * then collects the input files from the context's slots and requires a fact for each. Only then
 * does it match: the first rule that does not miss settles a file, as a move, as already in place
 * or as undetermined. The moves are finally merged into one assignment per stage. A refusal
 * anywhere abandons the whole run, so no partial assignment is returned.
 */
#include "kit/tools/slot_partition_tool.h"

#include "kit/agent/file_predicate_json.h"
#include "kit/agent/predicate_engine.h"
#include "kit/agent/router_admissibility.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"
#include "kit/tools/slot_target_resolver.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

const QString kSlotPartitionWhat = QStringLiteral("slot-partition");

[[noreturn]] void slotPartitionRefuse(const QString &description)
{
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(), description);
}

// Decodes one element of "rules". The caller's `path` is extended for each member, so an error
// names the rule and the member it arose in.
SlotPartitionTool::Rule slotPartitionRule(const nlohmann::json &value, const QString &path)
{
    if (!value.is_object())
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, path,
                              QStringLiteral("expected a rule object, found %1").arg(QString::fromUtf8(value.type_name())));
    // Comes before the lookups, so a misspelt "slot" is reported as an unexpected key and not as a
    // missing one.
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(value), {"predicate", "slot"},
                                      QStringLiteral("slot-partition.rules[]"), path);
    const QString slotPath = StrictJsonShapes::childPath(path, "slot");
    const auto slot = value.find("slot");
    if (slot == value.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, slotPath, QStringLiteral("no value for key \"slot\""));
    if (!slot->is_string())
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, slotPath,
                              QStringLiteral("expected a string, found %1").arg(QString::fromUtf8(slot->type_name())));
    const QString predicatePath = StrictJsonShapes::childPath(path, "predicate");
    const auto predicate = value.find("predicate");
    if (predicate == value.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, predicatePath,
                              QStringLiteral("no value for key \"predicate\""));
    // The predicate is decoded under its own path, which lets errors deep inside it be located.
    // Whether the slot names a real stage is not known here; `run` settles that against the block.
    return {QString::fromStdString(slot->get<std::string>()), FilePredicateJson::decode(*predicate, predicatePath)};
}

} // namespace

SlotPartitionTool::Params SlotPartitionTool::Params::decode(const ToolParams &params)
{
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    Params decoded;
    decoded.groupId = ToolParamDecoding::requiredString(members, QStringLiteral("groupId"));

    const auto rules = members.find(QStringLiteral("rules"));
    if (rules == members.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, QStringLiteral("rules"),
                              QStringLiteral("no value for key \"rules\""));
    const JSONValue::Array *array = rules->second.arrayValue();
    if (!array)
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, QStringLiteral("rules"),
                              QStringLiteral("expected an array of rules, found %1")
                                  .arg(ToolParamDecoding::jsonTypeName(rules->second)));
    // An empty array passes decoding with no rules; `run` is what refuses it.
    decoded.rules.reserve(qsizetype(array->size()));
    for (std::size_t i = 0; i < array->size(); ++i)
        decoded.rules.append(slotPartitionRule((*array)[i].toJson(), StrictJsonShapes::indexPath(QStringLiteral("rules"), i)));

    // An absent input narrows the run to the unsorted lane, so files already in a stage move only
    // when "all" is asked for.
    decoded.input = decodeInput(members).value_or(Input::Unsorted);
    return decoded;
}

std::optional<SlotPartitionTool::Input> SlotPartitionTool::decodeInput(const JSONValue::Object &members)
{
    const std::optional<QString> input = ToolParamDecoding::optionalString(members, QStringLiteral("input"));
    if (!input)
        return std::nullopt;
    if (*input == QLatin1String("all"))
        return Input::All;
    if (*input == QLatin1String("unsorted"))
        return Input::Unsorted;
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QStringLiteral("input"),
                          QStringLiteral("cannot read \"%1\" as an input (expected unsorted or all)").arg(*input));
}

const ToolMetadata &SlotPartitionTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("slot-partition"),
        .displayName = QStringLiteral("按规则分阶段"),
        .summary = QStringLiteral(
            "对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，rules=[{slot:阶段 id 或阶段名, "
            "predicate:谓词}]（非空，按顺序首个命中生效，都不命中的文件留在原处），input=\"unsorted\"（默认，只处理未分列区）"
            "或 \"all\"（整个框架的直属文件）；scope 用 {\"wholeSpace\":{}}"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("groupId"),
              JSONSchema::string(QStringLiteral("目标流程框架的组 id（组数据节「框架 id=…」或 list_groups 披露）"))},
             {QStringLiteral("rules"),
              JSONSchema::array(
                  JSONSchema::object(
                      {{QStringLiteral("slot"),
                        JSONSchema::string(QStringLiteral("目标阶段：阶段 id（优先）或阶段名；不接受 unsorted"))},
                       {QStringLiteral("predicate"),
                        JSONSchema::object({}, {}, QStringLiteral("封闭谓词（语法同 scope 谓词）"))}},
                      {}, QStringLiteral("一条规则：{\"slot\":\"阶段 id\",\"predicate\":<谓词>}")),
                  QStringLiteral("规则列表（非空），按顺序首个命中生效"))},
             {QStringLiteral("input"),
              JSONSchema::string(QStringLiteral("输入集：unsorted（默认，只处理未分列区）| all（整个框架的直属文件）"))}},
            {QStringLiteral("groupId"), QStringLiteral("rules")}),
        .effect = Effect::Canvas,
        .languageAnchorExempt = true,
        .blockTargeted = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> SlotPartitionTool::run(QSet<QString>, ToolParams params, ToolContext context) const
{
    // `decode` does not look for stray keys, so this has to precede it. A misspelt "input" would
    // otherwise silently fall back to the unsorted lane.
    params.requireKnownKeys({QStringLiteral("groupId"), QStringLiteral("rules"), QStringLiteral("input")});
    const Params decoded = Params::decode(params);
    // Resolved before the rules are examined, so a group that is no flow block is reported first,
    // even when the rule list is empty too.
    const QList<BlockConfig::Stage> stages = SlotTargetResolver::stages(decoded.groupId, context, kSlotPartitionWhat);
    if (decoded.rules.isEmpty())
        slotPartitionRefuse(QStringLiteral("slot-partition.rules 不得为空（至少一条「谓词→阶段」规则）"));

    // (stage id, predicate) per rule, in rule order.
    QList<std::pair<QString, FilePredicate>> resolved;
    resolved.reserve(decoded.rules.size());
    // All rules are resolved before a file is looked at, so one inadmissible predicate or unknown
    // stage refuses the run even if no file would have reached that rule. Names become stage ids
    // here, which lets the matching below compare ids only.
    for (const Rule &rule : decoded.rules) {
        RouterAdmissibility::require(rule.predicate, QStringLiteral("slot-partition.rules[].predicate"));
        // Without the unsorted lane the resolver always names a stage.
        resolved.append({*SlotTargetResolver::resolve(rule.slot, stages, false, kSlotPartitionWhat), rule.predicate});
    }

    // File id to present stage, for the block's files this run may move. With file a in stage s1
    // and file b in the unsorted lane, `Unsorted` collects only b, while `All` collects both.
    QHash<QString, std::optional<QString>> candidates;
    for (auto it = context.slots.cbegin(); it != context.slots.cend(); ++it)
        if (it->blockId == decoded.groupId && (decoded.input == Input::All || !it->stage))
            candidates.insert(it.key(), it->stage);
    QSet<QString> factIds;
    factIds.reserve(context.facts.size());
    for (const FileFacts &fact : context.facts)
        factIds.insert(fact.id);
    // Each candidate needs a fact to be matched against. One missing fact refuses the run, since
    // the file would otherwise drop out of the moves and of the counts unnoticed. Facts beyond the
    // candidates do no harm; the matching loop skips them.
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        if (!factIds.contains(it.key()))
            slotPartitionRefuse(QStringLiteral("分槽要求作用于该框架全部输入文件——scope 用 {\"wholeSpace\":{}}，"
                                               "不要与选区/谓词组合"));

    QHash<QString, QStringList> byStage;
    QStringList undetermined;
    qint64 unmatchedCount = 0;
    // Walking the facts, not the hash of candidates, gives the files of each stage and the
    // undetermined ones the facts' order.
    for (const FileFacts &fact : context.facts) {
        const auto candidate = candidates.constFind(fact.id);
        if (candidate == candidates.constEnd())
            continue;
        bool decided = false;
        for (const auto &[stage, predicate] : resolved) {
            // The same `context.now` serves every file, so predicates that depend on time judge
            // them all at one moment.
            const PredicateEngine::Match3 match = PredicateEngine::matches(predicate, fact, context.now);
            if (match == PredicateEngine::Match3::Miss)
                continue;
            // An unknown match ends the search just as a hit does. If rule 1 is unknown for a file
            // and rule 2 would hit, the file is undetermined: giving it to rule 2 would break the
            // rule order should rule 1 hit later.
            decided = true;
            // A hit on the stage the file already has adds nothing: it is neither moved nor
            // counted as unmatched. A file in the unsorted lane has no stage, which differs from
            // every stage id, so a hit always moves it.
            if (match == PredicateEngine::Match3::Unknown)
                undetermined.append(fact.id);
            else if (*candidate != stage)
                byStage[stage].append(fact.id);
            break;
        }
        if (!decided)
            ++unmatchedCount;
    }

    // One assignment per stage, at the place of the first rule that names it.
    QList<SlotAssignment> assignments;
    // Several rules may name one stage, and `byStage` has already merged their files. Rules for
    // s2, s1, s2 therefore give two assignments, s2 then s1; without this set the files of s2
    // would be assigned twice.
    QSet<QString> emitted;
    for (const auto &[stage, predicate] : resolved) {
        if (emitted.contains(stage))
            continue;
        emitted.insert(stage);
        // A stage that gained no files gets no assignment, so the list may end up empty; the
        // mutation is returned even then, with its undetermined files and unmatched count.
        if (const auto it = byStage.constFind(stage); it != byStage.constEnd())
            assignments.append(SlotAssignment{stage, *it});
    }
    co_return SkillResult::canvas(CanvasMutation::assignSlots(decoded.groupId, std::move(assignments),
                                                              std::move(undetermined), unmatchedCount));
}

} // namespace zelvo
