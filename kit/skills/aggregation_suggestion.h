#pragma once

#include "kit/database/file_type.h"

#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// Where relocation puts one loose file: into an existing leaf group (or block) ...
struct ExistingGroupPlacement
{
    QString leafId;
    friend bool operator==(const ExistingGroupPlacement &, const ExistingGroupPlacement &) = default;
};
/// ... or nowhere: the file stays where it is.
struct LoosePlacement
{
    friend bool operator==(const LoosePlacement &, const LoosePlacement &) = default;
};
using Placement = std::variant<ExistingGroupPlacement, LoosePlacement>;

/// A suggestion to gather one loose card into an existing leaf group. A relocation run makes one per loose card
/// that it places: `id` and `cardId` are the card's id, the placement names the target group or block.
struct AggregationSuggestion
{
    using ExistingGroup = ExistingGroupPlacement;
    using Loose = LoosePlacement;
    using Placement = zelvo::Placement;

    QString id;
    /// The file's current location.
    QString filePath;
    QString displayName;
    FileType fileType = FileType::Other;
    /// None for a file to be added to the canvas.
    std::optional<QString> cardId;
    /// None for a file to be added to the canvas.
    std::optional<Placement> placement;
    /// The target group's name, when known.
    std::optional<QString> targetGroupName;

    /// The target's leaf id when the placement names a group or block.
    std::optional<QString> leafId() const
    {
        if (placement) {
            if (const auto *group = std::get_if<ExistingGroup>(&*placement))
                return group->leafId;
        }
        return std::nullopt;
    }
    bool placesLoose() const { return placement && std::holds_alternative<Loose>(*placement); }

    friend bool operator==(const AggregationSuggestion &, const AggregationSuggestion &) = default;
};

} // namespace zelvo
