/*
 * Turns a canvas menu target into an action, and an action into a registered command, without
 * keeping any state. The kind functions look only at the target's kind and give the action it
 * takes, or nothing. The call functions pair that action with the target's ids as JSON arguments,
 * and each gives nothing for an action that is not its own.
 */
#include "app/shell/selection_canvas_actions.h"

namespace zelvo {

using TargetKind = CanvasMenuTarget::Kind;

namespace {

bool isCards(TargetKind target)
{
    return target == TargetKind::SingleCard || target == TargetKind::MultiCard;
}

} // namespace

nlohmann::json jsonIds(const QStringList &ids)
{
    // Starts as an explicit array, so an empty list becomes [] and not JSON null.
    nlohmann::json array = nlohmann::json::array();
    for (const QString &id : ids)
        array.push_back(id.toStdString());
    return array;
}

std::optional<CanvasActionKind> openActionKind(TargetKind target)
{
    return target == TargetKind::SingleCard ? std::optional(CanvasActionKind::Open) : std::nullopt;
}

std::optional<CanvasActionKind> revealActionKind(TargetKind target)
{
    return target == TargetKind::SingleCard ? std::optional(CanvasActionKind::RevealInFinder) : std::nullopt;
}

std::optional<CanvasActionKind> removeActionKind(TargetKind target)
{
    // One or several cards give the same action; the number of cards shows only in the ids
    // removeCall passes on.
    if (isCards(target))
        return CanvasActionKind::RemoveFromSpace;
    return target == TargetKind::Group ? std::optional(CanvasActionKind::RemoveGroup) : std::nullopt;
}

std::optional<CanvasActionKind> previewActionKind(TargetKind target)
{
    return isCards(target) ? std::optional(CanvasActionKind::TogglePreview) : std::nullopt;
}

std::optional<CanvasActionKind> compareActionKind(TargetKind target)
{
    return isCards(target) ? std::optional(CanvasActionKind::Compare) : std::nullopt;
}

std::optional<RegisteredCall> removeCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    // A group is named by its single id under "group", while cards travel as a list under "cards",
    // so the two removals use different commands.
    if (kind == CanvasActionKind::RemoveGroup)
        return RegisteredCall{QStringLiteral("requestGroupRemove"),
                              nlohmann::json{{"group", target.groupId.toStdString()}}};
    if (kind != CanvasActionKind::RemoveFromSpace)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("removeCards"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

std::optional<RegisteredCall> previewCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind != CanvasActionKind::TogglePreview)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("toggleCardPreview"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

std::optional<RegisteredCall> compareCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind != CanvasActionKind::Compare)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("compare"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

} // namespace zelvo
