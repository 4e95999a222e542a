#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelvo {

/// The hooks through which commands ask the user for locations; each returns what the user chose. Adding files to
/// the open space does not come through here: the window's own picker asks for them without blocking.
struct AppCommandPanelClient
{
    std::function<std::optional<QUrl>()> chooseWorkspaceSource = [] { return std::optional<QUrl>(); };
    std::function<QList<QUrl>()> chooseFiles = [] { return QList<QUrl>(); };
    std::function<std::optional<QUrl>()> chooseExportRoot = [] { return std::optional<QUrl>(); };
    /// The folder the chosen files, or a group's members, are to be moved into.
    std::function<std::optional<QUrl>()> chooseMoveDirectory = [] { return std::optional<QUrl>(); };
};

} // namespace zelvo
