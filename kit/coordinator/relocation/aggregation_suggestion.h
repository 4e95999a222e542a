#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// A suggestion of where a loose card (or a file not yet on the canvas) belongs. A relocation run makes one per loose
/// card: `id` and `cardId` are the card's id, the placement names the target group or block.
struct AggregationSuggestion
{
    /// The card goes into this group or block.
    struct ExistingGroup
    {
        QString leafId;
        friend bool operator==(const ExistingGroup &, const ExistingGroup &) = default;
    };
    /// The card stays loose.
    struct Loose
    {
        friend bool operator==(const Loose &, const Loose &) = default;
    };
    using Placement = std::variant<ExistingGroup, Loose>;

    QString id;
    /// The file's path.
    QString filePath;
    QString displayName;
    QString fileType;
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
