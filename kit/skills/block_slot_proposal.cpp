/*
 * Converts slot proposals to and from JSON and derives changed copies of them. Writing uses
 * ordered JSON, so the order of the assignments is the order of the keys in the output, and an
 * unset optional is left out rather than written as null. Reading goes through the checked member
 * helpers and throws at the first bad value, so a caller gets a whole proposal or none. The two
 * copying methods leave the original as it was.
 */
#include "kit/skills/block_slot_proposal.h"

#include "kit/database/json_members.h"

#include <algorithm>

namespace zelvo {

using namespace json_members;

namespace {

std::string slotProposalUtf8(const QString &text)
{
    return text.toStdString();
}

// A number written with a fraction is refused even when it is whole: 3 passes, 3.0 throws.
int slotProposalInt(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = requiredMember(object, key);
    if (!value.is_number_integer())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return value.get<int>();
}

// The result refers into the given object, which therefore has to outlive any loop over it.
const nlohmann::json &slotProposalArray(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = requiredMember(object, key);
    if (!value.is_array())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return value;
}

} // namespace

// Byte order of UTF-8 equals code-point order, while comparing QStrings directly goes by UTF-16
// units. U+1F600 starts with the unit D83D and would sort before U+FF01 there; as UTF-8 it starts
// with F0 against EF and comes after.
void sortByCodePoints(QStringList &ids)
{
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
}

nlohmann::ordered_json BlockSlotProposal::Item::toJson() const
{
    nlohmann::ordered_json json;
    json["fileRefId"] = slotProposalUtf8(fileRefId);
    json["fileName"] = slotProposalUtf8(fileName);
    if (sourceStage)
        json["sourceStage"] = slotProposalUtf8(*sourceStage);
    json["targetStage"] = slotProposalUtf8(targetStage);
    json["reason"] = slotProposalUtf8(reason);
    json["model"] = slotProposalUtf8(model);
    if (confidence)
        json["confidence"] = *confidence;
    if (sourceGroupId)
        json["sourceGroupId"] = slotProposalUtf8(*sourceGroupId);
    return json;
}

BlockSlotProposal::Item BlockSlotProposal::Item::fromJson(const nlohmann::json &json)
{
    requireObject(json, "item");
    Item item;
    item.fileRefId = requiredText(json, "fileRefId");
    item.fileName = requiredText(json, "fileName");
    item.sourceStage = optionalText(json, "sourceStage");
    item.targetStage = requiredText(json, "targetStage");
    item.reason = requiredText(json, "reason");
    item.model = requiredText(json, "model");
    // Tested first because the key may rightly be absent: items from the text-model road carry no
    // confidence.
    if (member(json, "confidence"))
        item.confidence = requiredNumber(json, "confidence");
    item.sourceGroupId = optionalText(json, "sourceGroupId");
    return item;
}

BlockSlotProposal BlockSlotProposal::accepting(const QSet<QString> &fileRefIds) const
{
    BlockSlotProposal copy = *this;
    copy.items.clear();
    for (const Item &item : items) {
        if (fileRefIds.contains(item.fileRefId))
            copy.items.append(item);
    }
    // With 5 items, 2 of them accepted and 3 files unchanged before, the count becomes 3 + (5 - 2)
    // = 6. Accepted ids that match no item have no effect.
    copy.unchangedCount = unchangedCount + int(items.size() - copy.items.size());
    return copy;
}

BlockSlotProposal BlockSlotProposal::includingUndetermined(const QSet<QString> &fileRefIds) const
{
    BlockSlotProposal copy = *this;
    // The set drops repeats but has no dependable order, hence the sort before the copy is
    // returned.
    QSet<QString> united(undetermined.cbegin(), undetermined.cend());
    united.unite(fileRefIds);
    copy.undetermined = QStringList(united.cbegin(), united.cend());
    sortByCodePoints(copy.undetermined);
    return copy;
}

nlohmann::ordered_json BlockSlotProposal::toJson() const
{
    nlohmann::ordered_json json;
    json["blockId"] = slotProposalUtf8(blockId);
    json["blockName"] = slotProposalUtf8(blockName);
    if (blockNote)
        json["blockNote"] = slotProposalUtf8(*blockNote);
    nlohmann::ordered_json stageList = nlohmann::ordered_json::array();
    // Each stage passes through its text form, which keeps its keys in the order its own dump
    // writes them.
    for (const BlockConfig::Stage &stage : stages)
        stageList.push_back(nlohmann::ordered_json::parse(stage.toJson().dump()));
    json["stages"] = stageList;
    nlohmann::ordered_json itemList = nlohmann::ordered_json::array();
    for (const Item &item : items)
        itemList.push_back(item.toJson());
    json["items"] = itemList;
    nlohmann::ordered_json undeterminedList = nlohmann::ordered_json::array();
    for (const QString &id : undetermined)
        undeterminedList.push_back(slotProposalUtf8(id));
    json["undetermined"] = undeterminedList;
    json["unchangedCount"] = unchangedCount;
    json["referenceCount"] = referenceCount;
    return json;
}

BlockSlotProposal BlockSlotProposal::fromJson(const nlohmann::json &json)
{
    requireObject(json, "proposal");
    BlockSlotProposal proposal;
    proposal.blockId = requiredText(json, "blockId");
    proposal.blockName = requiredText(json, "blockName");
    proposal.blockNote = optionalText(json, "blockNote");
    for (const nlohmann::json &stage : slotProposalArray(json, "stages"))
        proposal.stages.append(BlockConfig::Stage::fromJson(stage));
    for (const nlohmann::json &item : slotProposalArray(json, "items"))
        proposal.items.append(Item::fromJson(item));
    for (const nlohmann::json &id : slotProposalArray(json, "undetermined"))
        proposal.undetermined.append(textValue(id, "undetermined"));
    // Both counts are taken as stored, not recomputed from the lists.
    proposal.unchangedCount = slotProposalInt(json, "unchangedCount");
    proposal.referenceCount = slotProposalInt(json, "referenceCount");
    return proposal;
}

} // namespace zelvo
