#pragma once

#include "kit/database/block_config.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zelvo {

/// The reviewable answer to which stage of one flow block each of a set of files should go. Nothing moves when it
/// is made.
struct BlockSlotProposal
{
    struct Item
    {
        QString fileRefId;
        /// The file's name as the facts give it.
        QString fileName;
        /// The stage the file's card occupies now, in whichever block; none without one.
        std::optional<QString> sourceStage;
        /// Always one of the proposal's stage ids.
        QString targetStage;
        /// One short justification shown to the user.
        QString reason;
        /// The decision service's model, or "text-model".
        QString model;
        /// The confidence of the decision that chose the stage; none on the text-model road.
        std::optional<double> confidence;
        /// The group holding the file's card, else the block of its slot.
        std::optional<QString> sourceGroupId;

        const QString &id() const { return fileRefId; }

        /// {"fileRefId","fileName","sourceStage"?,"targetStage","reason","model","confidence"?,"sourceGroupId"?}.
        nlohmann::ordered_json toJson() const;
        /// Throws `JsonDecodingError` for a missing or mistyped key; unknown keys are ignored.
        static Item fromJson(const nlohmann::json &json);

        friend bool operator==(const Item &, const Item &) = default;
    };

    QString blockId;
    /// The block id when the space knows no name.
    QString blockName;
    std::optional<QString> blockNote;
    QList<BlockConfig::Stage> stages;
    /// In the order of the files examined.
    QList<Item> items;
    /// Files that could not be judged for want of understanding.
    QStringList undetermined;
    /// Files judged to stay; after `accepting` also the declined items.
    int unchangedCount = 0;
    /// Files of the block that served as its references.
    int referenceCount = 0;

    /// A copy with only the accepted items; the dropped ones count as unchanged.
    BlockSlotProposal accepting(const QSet<QString> &fileRefIds) const;
    /// A copy whose undetermined list also holds these ids, without repeats, sorted.
    BlockSlotProposal includingUndetermined(const QSet<QString> &fileRefIds) const;

    /// {"blockId","blockName","blockNote"?,"stages","items","undetermined","unchangedCount","referenceCount"}.
    nlohmann::ordered_json toJson() const;
    static BlockSlotProposal fromJson(const nlohmann::json &json);

    friend bool operator==(const BlockSlotProposal &, const BlockSlotProposal &) = default;
};

/// The progress of a proposal: files examined of the total, or the text model placing the rest.
struct SlotProposalProgress
{
    struct Analyzing
    {
        int done = 0;
        int total = 0;
        friend bool operator==(const Analyzing &, const Analyzing &) = default;
    };
    struct Generating
    {
        friend bool operator==(const Generating &, const Generating &) = default;
    };
    std::variant<Analyzing, Generating> value;

    friend bool operator==(const SlotProposalProgress &, const SlotProposalProgress &) = default;
};

/// Ids in ascending code-point order.
void sortByCodePoints(QStringList &ids);

} // namespace zelvo
