#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace zelvo {

/// The model of the selection-move dialog. The audit flows extend it.
struct SelectionMove
{
    struct Destination
    {
        std::optional<QString> directory;
        friend bool operator==(const Destination &, const Destination &) = default;
    };
    /// Resolved destinations awaiting the preflight, by card id.
    struct Resolution
    {
        QHash<QString, QString> directoriesByCardId;
        friend bool operator==(const Resolution &, const Resolution &) = default;
    };

    std::optional<QString> commonDirectory;
    std::optional<QString> stageFilter;
    bool keepGroupFolders = true;

    friend bool operator==(const SelectionMove &, const SelectionMove &) = default;
};

} // namespace zelvo
