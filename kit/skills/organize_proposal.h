#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zelvo {

/// The result of smart organize under review: proposed groups (containers with subgroups, or plain groups), the
/// files left unsorted, where the groups came from and the provider's error when a failed call made the fallback.
struct OrganizeProposal
{
    struct Group
    {
        /// Unique within one proposal: "g0", "g0s1" from a model, "type-image" from the fallback rule.
        QString id;
        /// As the model or the fallback gave it; may be blank (the group maker names such a group).
        QString name;
        /// Empty for a container.
        QStringList fileRefIds;
        /// The container of a subgroup; none at the top level.
        std::optional<QString> parentId;
        /// One sentence about the group's files; none when cleaning changed its members.
        std::optional<QString> summary;
        friend bool operator==(const Group &, const Group &) = default;
    };

    enum class FallbackReason { ProviderNotConfigured, ModelCallFailed, UnparsableOutput };

    /// The groups came from the model's reply.
    struct Model
    {
        friend bool operator==(const Model &, const Model &) = default;
    };
    /// The groups came from the grouping by file type.
    struct RuleFallback
    {
        FallbackReason reason = FallbackReason::ProviderNotConfigured;
        friend bool operator==(const RuleFallback &, const RuleFallback &) = default;
    };
    using Origin = std::variant<Model, RuleFallback>;

    QList<Group> groups;
    /// After calibration in the order of the request's items.
    QStringList unsorted;
    Origin origin = Model{};
    /// The provider's error when the model call failed with one.
    std::optional<ModelProviderError> fallbackError;

    bool isFallback() const { return std::holds_alternative<RuleFallback>(origin); }
    /// The fallback's reason; none for a model proposal.
    std::optional<FallbackReason> fallbackReason() const;

    /// "providerNotConfigured", "modelCallFailed", "unparsableOutput".
    static QString fallbackReasonName(FallbackReason reason);
    static std::optional<FallbackReason> fallbackReasonFromName(QStringView name);

    friend bool operator==(const OrganizeProposal &, const OrganizeProposal &) = default;
};

} // namespace zelvo
