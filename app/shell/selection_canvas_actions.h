#pragma once

// The canvas actions that items of the selection carry out: which action a target of each kind takes, and the
// registered space command that carries it out where one does.

#include "app/shell/canvas_menu_vocabulary.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zelvo {

/// A registered command with its arguments, as a canvas action of a target runs it.
struct RegisteredCall
{
    QString commandId;
    nlohmann::json arguments;
};

/// The canvas action an item takes for a target of this kind; none when the target has none.
using KindMapping = std::optional<CanvasActionKind> (*)(CanvasMenuTarget::Kind);
/// The registered command that carries out a canvas action for a target; none when the action has none.
using RegisteredAction = std::optional<RegisteredCall> (*)(CanvasActionKind, const CanvasMenuTarget &);

/// Opening and revealing take one card.
std::optional<CanvasActionKind> openActionKind(CanvasMenuTarget::Kind target);
std::optional<CanvasActionKind> revealActionKind(CanvasMenuTarget::Kind target);
/// Removing takes the selected cards, or the selected group.
std::optional<CanvasActionKind> removeActionKind(CanvasMenuTarget::Kind target);
/// Previewing and comparing take selected cards.
std::optional<CanvasActionKind> previewActionKind(CanvasMenuTarget::Kind target);
std::optional<CanvasActionKind> compareActionKind(CanvasMenuTarget::Kind target);

/// Removing cards from the space, or asking to remove a group (it waits for confirmation).
std::optional<RegisteredCall> removeCall(CanvasActionKind kind, const CanvasMenuTarget &target);
/// Switching the target's cards to preview, or back.
std::optional<RegisteredCall> previewCall(CanvasActionKind kind, const CanvasMenuTarget &target);
/// Comparing the target's cards side by side.
std::optional<RegisteredCall> compareCall(CanvasActionKind kind, const CanvasMenuTarget &target);

/// The ids as a JSON array.
nlohmann::json jsonIds(const QStringList &ids);

} // namespace zelvo
