/*
 * Converts rename proposals to JSON and back. Both directions use the same key names and the same
 * raw texts for skip reasons, so a proposal written by toJson() can be read by fromJson(). Reading
 * is strict: the first bad member throws, and the partly filled proposal is lost with it.
 */
#include "kit/skills/rename_proposal.h"

#include "kit/database/json_decoding_error.h"
#include "kit/database/json_members.h"

#include <nlohmann/json.hpp>

namespace zelvo {

using namespace json_members;

namespace {

// The result refers into `object`, which must outlive its use.
const nlohmann::json &renameProposalArray(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = requiredMember(object, key);
    if (!value.is_array())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return value;
}

} // namespace

// These texts are the stored form, so changing one makes proposals already written with it
// unreadable.
QString skippedReasonRawValue(SkippedReason reason)
{
    switch (reason) {
    case SkippedReason::MissingPlaceholder:
        return QStringLiteral("missingPlaceholder");
    case SkippedReason::EmptyResult:
        return QStringLiteral("emptyResult");
    case SkippedReason::NotSuggested:
        return QStringLiteral("notSuggested");
    }
    Q_UNREACHABLE();
    return {};
}

// Compares against skippedReasonRawValue(), so the texts are spelled in one place. A new reason
// must also be added to this list, or it can be written but not read back. The comparison is
// case-sensitive.
std::optional<SkippedReason> skippedReasonFromRawValue(QStringView text)
{
    for (const SkippedReason reason :
         {SkippedReason::MissingPlaceholder, SkippedReason::EmptyResult, SkippedReason::NotSuggested}) {
        if (text == skippedReasonRawValue(reason))
            return reason;
    }
    return std::nullopt;
}

// The ordered JSON type keeps keys in the order they are inserted here. Both lists start as
// arrays, so an empty one is written as [] and not as null, which fromJson() would refuse.
nlohmann::ordered_json RenameProposal::toJson() const
{
    nlohmann::ordered_json entryList = nlohmann::ordered_json::array();
    for (const RenameEntry &entry : entries) {
        nlohmann::ordered_json object;
        object["fileRefId"] = utf8(entry.fileRefId);
        object["oldName"] = utf8(entry.oldName);
        object["newName"] = utf8(entry.newName);
        entryList.push_back(std::move(object));
    }
    nlohmann::ordered_json skippedList = nlohmann::ordered_json::array();
    for (const SkippedEntry &entry : skipped) {
        nlohmann::ordered_json object;
        object["fileRefId"] = utf8(entry.fileRefId);
        object["reason"] = utf8(skippedReasonRawValue(entry.reason));
        skippedList.push_back(std::move(object));
    }
    nlohmann::ordered_json json;
    json["entries"] = std::move(entryList);
    json["skipped"] = std::move(skippedList);
    return json;
}

RenameProposal RenameProposal::fromJson(const nlohmann::json &json)
{
    requireObject(json, "proposal");
    RenameProposal proposal;
    for (const nlohmann::json &entry : renameProposalArray(json, "entries")) {
        requireObject(entry, "entry");
        proposal.entries.append(
            {requiredText(entry, "fileRefId"), requiredText(entry, "oldName"), requiredText(entry, "newName")});
    }
    for (const nlohmann::json &entry : renameProposalArray(json, "skipped")) {
        requireObject(entry, "skipped entry");
        const QString raw = requiredText(entry, "reason");
        const std::optional<SkippedReason> reason = skippedReasonFromRawValue(raw);
        // An unknown reason fails the whole proposal instead of dropping the file silently.
        if (!reason)
            throw JsonDecodingError(QStringLiteral("unknown skipped reason: %1").arg(raw));
        proposal.skipped.append({requiredText(entry, "fileRefId"), *reason});
    }
    return proposal;
}

} // namespace zelvo
