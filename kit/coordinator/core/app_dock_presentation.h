#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// An application the dock shows, resolved on this system. The tool-dock subsystem extends it.
struct AppDockResolvedApplication
{
    QString bundleIdentifier;
    QString name;
    std::optional<QString> path;
    /// The icon the desktop entry names: a theme icon name or an absolute image path; empty when it names none.
    QString iconName;
    friend bool operator==(const AppDockResolvedApplication &, const AppDockResolvedApplication &) = default;
};

/// What the dock shows: pinned, dynamic and overflow items.
struct AppDockPresentation
{
    QList<AppDockResolvedApplication> pinnedItems;
    QList<AppDockResolvedApplication> dynamicItems;
    QList<AppDockResolvedApplication> overflowItems;

    static AppDockPresentation empty() { return {}; }

    friend bool operator==(const AppDockPresentation &, const AppDockPresentation &) = default;
};

} // namespace zelvo
