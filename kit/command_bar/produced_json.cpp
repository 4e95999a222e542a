// Produced commands as JSON, for scripts and tools that show what a command would do.

#include "kit/command_bar/produced_json.h"

#include "kit/skills/block_slot_proposal.h"
#include "kit/tools/group_stow_direction.h"

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

using nlohmann::ordered_json;

// nlohmann strings must be UTF-8, or dump throws; toStdString turns the UTF-16 of a QString into
// UTF-8 whatever the locale.
std::string resultUtf8(const QString &text)
{
    return text.toStdString();
}

// None becomes null while an empty text stays "", so a reader can tell the two apart.
ordered_json resultOptional(const std::optional<QString> &text)
{
    return text ? ordered_json(resultUtf8(*text)) : ordered_json(nullptr);
}

ordered_json resultList(const QStringList &texts)
{
    // Made an array up front: a default-constructed value is null, and an empty list has to come
    // out as [].
    ordered_json list = ordered_json::array();
    for (const QString &text : texts)
        list.push_back(resultUtf8(text));
    return list;
}

ordered_json resultSet(const QSet<QString> &texts)
{
    // A QSet iterates in no fixed order, so equal sets could print differently; sorting a copy
    // gives f1, f2 for a set holding f2 and f1.
    QStringList sorted(texts.cbegin(), texts.cend());
    sortByCodePoints(sorted);
    return resultList(sorted);
}

ordered_json resultBuckets(const QList<PartitionBucket> &buckets)
{
    ordered_json list = ordered_json::array();
    // The ids inside a bucket go through resultList and keep their given order; the order of the
    // buckets is kept too.
    for (const PartitionBucket &bucket : buckets)
        list.push_back(ordered_json{{"name", resultUtf8(bucket.name)}, {"fileRefIds", resultList(bucket.fileRefIds)}});
    return list;
}

// Tries the alternatives one by one, each with its own keys and without the case name, which
// skillResultJson wraps around it. The closing std::get throws std::bad_variant_access for an
// alternative that no branch handles, so a new mutation needs a branch here.
ordered_json resultMutationPayload(const CanvasMutation &mutation)
{
    if (const auto *create = std::get_if<CanvasMutation::CreateGroup>(&mutation.value))
        return {{"name", resultUtf8(create->name)}, {"fileRefIds", resultSet(create->fileRefIds)}};
    if (const auto *partition = std::get_if<CanvasMutation::Partition>(&mutation.value))
        return {{"buckets", resultBuckets(partition->buckets)}, {"unsorted", resultList(partition->unsorted)}};
    if (const auto *subdivide = std::get_if<CanvasMutation::Subdivide>(&mutation.value))
        return {{"parentGroupId", resultUtf8(subdivide->parentGroupId)},
                {"buckets", resultBuckets(subdivide->buckets)},
                {"unsorted", resultList(subdivide->unsorted)}};
    if (const auto *collapsed = std::get_if<CanvasMutation::SetGroupsCollapsed>(&mutation.value))
        return {{"groupIds", resultSet(collapsed->groupIds)},
                {"collapsed", collapsed->collapsed},
                {"requestedAll", collapsed->requestedAll}};
    if (const auto *stow = std::get_if<CanvasMutation::SetGroupStow>(&mutation.value))
        return {{"direction", resultUtf8(groupStowDirectionRawValue(stow->direction))}};
    if (const auto *slots = std::get_if<CanvasMutation::AssignSlots>(&mutation.value)) {
        ordered_json assignments = ordered_json::array();
        // An assignment without a stage is still written, with a null stage, so its files do not
        // vanish from the output.
        for (const SlotAssignment &assignment : slots->assignments)
            assignments.push_back(
                ordered_json{{"stage", resultOptional(assignment.stage)}, {"fileRefIds", resultList(assignment.fileRefIds)}});
        return {{"blockId", resultUtf8(slots->blockId)},
                {"assignments", assignments},
                {"undetermined", resultList(slots->undetermined)},
                {"unmatchedCount", slots->unmatchedCount}};
    }
    return std::get<CanvasMutation::ReviewSlots>(mutation.value).proposal.toJson();
}

// Built like resultMutationPayload. Fields named as ordered go through resultList, since sorting
// would lose their sequence; the sets have none and are sorted.
ordered_json resultActionPayload(const ImperativeAction &action)
{
    if (const auto *relocate = std::get_if<ImperativeAction::Relocate>(&action.value))
        return {{"fileRefIds", resultSet(relocate->fileRefIds)}};
    // fileRefIds has three readings here: null when no set was given, [] for an empty set, and the
    // sorted ids otherwise.
    if (const auto *organize = std::get_if<ImperativeAction::SmartOrganize>(&action.value))
        return {{"fileRefIds", organize->fileRefIds ? resultSet(*organize->fileRefIds) : ordered_json(nullptr)},
                {"instruction", resultOptional(organize->instruction)}};
    if (const auto *hits = std::get_if<ImperativeAction::RevealSearchHits>(&action.value))
        return {{"orderedFileRefIds", resultList(hits->orderedFileRefIds)}};
    if (const auto *subdivide = std::get_if<ImperativeAction::SubdivideGroup>(&action.value))
        return {{"groupId", resultUtf8(subdivide->groupId)}, {"instruction", resultOptional(subdivide->instruction)}};
    if (const auto *rename = std::get_if<ImperativeAction::SmartRenameGroup>(&action.value))
        return {{"groupId", resultUtf8(rename->groupId)}};
    if (const auto *files = std::get_if<ImperativeAction::FileAction>(&action.value))
        return {{"action", resultUtf8(fileActionVerbRawValue(files->action))},
                {"orderedFileRefIds", resultList(files->orderedFileRefIds)}};
    const auto &open = std::get<ImperativeAction::OpenWithApplication>(action.value);
    return {{"bundleIdentifier", resultUtf8(open.bundleIdentifier)},
            {"lastKnownPath", resultOptional(open.lastKnownPath)},
            {"orderedFileRefIds", resultList(open.orderedFileRefIds)}};
}

} // namespace

// Wraps twice: the payload gets the inner case name as its key, then the result's case name goes
// around it. A message has no inner case, so its payload is the bare text.
ordered_json skillResultJson(const SkillResult &result)
{
    ordered_json payload;
    if (const auto *mutation = std::get_if<CanvasMutation>(&result.value)) {
        payload = ordered_json{
            {resultUtf8(canvasMutationCaseName(mutation->mutationCase())), resultMutationPayload(*mutation)}};
    } else if (const auto *plan = std::get_if<PlanProposal>(&result.value)) {
        payload = ordered_json{{"rename", std::get<PlanProposal::Rename>(plan->value).proposal.toJson()}};
    } else if (const auto *action = std::get_if<ImperativeAction>(&result.value)) {
        payload = ordered_json{
            {resultUtf8(imperativeActionCaseName(action->actionCase())), resultActionPayload(*action)}};
    } else {
        payload = resultUtf8(std::get<SkillResult::Message>(result.value).text);
    }
    return ordered_json{{resultUtf8(skillResultCaseName(result.resultCase())), std::move(payload)}};
}

ordered_json producedJson(const Produced &produced)
{
    // effectiveHitCount is written beside scope because the two can differ: with 5 scope files and
    // a slot assignment listing 3, it is 3 while scope lists 5 ids. The decision passes through
    // text and back to become an ordered_json, with its keys in the order dump wrote them.
    return ordered_json{{"scope", resultSet(produced.scope)},
                        {"undetermined", resultSet(produced.undetermined)},
                        {"result", skillResultJson(produced.result)},
                        {"effect", resultUtf8(effectRawValue(produced.effect))},
                        {"effectiveHitCount", produced.effectiveHitCount()},
                        {"decision", produced.decision ? ordered_json::parse(produced.decision->toJson().dump())
                                                       : ordered_json(nullptr)}};
}

} // namespace zelvo
