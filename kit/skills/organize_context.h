#pragma once

#include "kit/base/canonical_language.h"
#include "kit/skills/organize_item.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelvo {

class ModelProvider;

/// The whole input of one smart-organize request.
struct OrganizeContext
{
    /// Split the members of one existing group into flat subgroups.
    struct Subdivide
    {
        QString groupName;
        /// The user's hint on how to split.
        std::optional<QString> instruction;
        friend bool operator==(const Subdivide &, const Subdivide &) = default;
    };
    /// Organize chosen cards into two levels.
    struct Cards
    {
        std::optional<QString> instruction;
        friend bool operator==(const Cards &, const Cards &) = default;
    };
    /// Organize the space's files into two levels, without a hint.
    struct Space
    {
        friend bool operator==(const Space &, const Space &) = default;
    };
    using OrganizeMode = std::variant<Subdivide, Cards, Space>;

    /// Empty when the space record cannot be read.
    QString spaceName;
    /// The space's description; none when it has none.
    std::optional<QString> intent;
    /// In the caller's order (the coordinator sends at most 200).
    QList<OrganizeItem> items;
    /// The text model; none when none is configured.
    std::shared_ptr<ModelProvider> provider;
    OrganizeMode mode = Space{};
    /// The language of generated names and summaries and of the fallback group names.
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
};

} // namespace zelvo
