#pragma once

#include "kit/database/app_dock_pinned_application.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zelvo {

/// An application found on this machine. On this desktop the bundle identifier is the desktop-file id and the
/// application URL is the file URL of its entry.
struct AppDockResolvedApplication
{
    QString bundleIdentifier;
    QString displayName;
    QUrl applicationURL;
    /// The icon its desktop entry names: a theme icon name or an absolute image path; empty when it names none.
    QString iconName;

    /// The local path of `applicationURL`.
    QString path() const { return applicationURL.toLocalFile(); }

    friend bool operator==(const AppDockResolvedApplication &, const AppDockResolvedApplication &) = default;
};

size_t qHash(const AppDockResolvedApplication &application, size_t seed = 0);

/// One file of the space with the application that opens it by default.
struct AppDockFileApplication
{
    QString fileRefId;
    AppDockResolvedApplication application;
    friend bool operator==(const AppDockFileApplication &, const AppDockFileApplication &) = default;
};

/// The canvas files of one application, in the order of their first cards.
struct AppDockApplicationFiles
{
    AppDockResolvedApplication application;
    QStringList fileRefIds;
};

/// One pin of the space with what looking its application up found; none when it was not found.
struct AppDockPinResolution
{
    AppDockPinnedApplication pin;
    std::optional<AppDockResolvedApplication> resolvedApplication;
    friend bool operator==(const AppDockPinResolution &, const AppDockPinResolution &) = default;
};

enum class AppDockItemSource { Pinned, Dynamic };

/// One entry of the dock; its identity is its bundle identifier.
struct AppDockItem
{
    QString bundleIdentifier;
    QString displayName;
    /// The path of the application's entry; for a pin whose application was not found, the path stored with it.
    QString lastKnownPath;
    /// None when the application was not found.
    std::optional<QUrl> applicationURL;
    int fileCount = 0;
    /// The space's files this application opens by default, in the order the projection was given them.
    QStringList coveredFileRefIds;
    AppDockItemSource source = AppDockItemSource::Pinned;
    /// The icon of the application's entry, empty when it was not found or names none.
    QString iconName;

    const QString &id() const { return bundleIdentifier; }
    /// An unavailable item is shown as such and opens nothing.
    bool isAvailable() const { return applicationURL.has_value(); }

    friend bool operator==(const AppDockItem &, const AppDockItem &) = default;
};

/// What the dock shows.
struct AppDockPresentation
{
    QList<AppDockItem> pinnedItems;
    QList<AppDockItem> dynamicItems;
    QList<AppDockItem> overflowItems;

    bool isEmpty() const { return pinnedItems.isEmpty() && dynamicItems.isEmpty() && overflowItems.isEmpty(); }
    static AppDockPresentation empty() { return {}; }

    friend bool operator==(const AppDockPresentation &, const AppDockPresentation &) = default;
};

} // namespace zelvo
