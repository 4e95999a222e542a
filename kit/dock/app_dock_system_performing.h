#pragma once

#include "kit/dock/app_dock_items.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

/// The dock's one way to the desktop: finding applications, reading an application's identity, opening files with
/// one and starting one. Applications are given by the file URL of their desktop entry.
class AppDockSystemPerforming
{
public:
    virtual ~AppDockSystemPerforming() = default;

    /// The default application for files with this extension.
    virtual std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &extension) const = 0;
    /// The default application for this file.
    virtual std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &file) const = 0;
    /// The installed application of this identifier; `lastKnownPath`, where it was found before, is tried when the
    /// desktop does not know the identifier, and counts only when the entry there carries the same identifier.
    virtual std::optional<AppDockResolvedApplication>
    installedApplication(const QString &bundleIdentifier, const std::optional<QString> &lastKnownPath) const = 0;
    /// The identity of the application whose entry is at `url`; none when there is no application there.
    virtual std::optional<AppDockResolvedApplication> application(const QUrl &url) const = 0;
    /// Asks the application to open the files, all in one request; true when the request was issued.
    virtual bool open(const QList<QUrl> &files, const QUrl &applicationURL) const = 0;
    /// Starts the application without files; true when the request was issued.
    virtual bool activateApplication(const QUrl &applicationURL) const = 0;
    /// Of the candidate applications (standardized), those the desktop reports as able to open the files.
    virtual QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &files, const QList<QUrl> &candidates) const = 0;
    /// Forgets every answer kept so far, so that applications installed or removed since are noticed.
    virtual void invalidateDefaultApplicationCache() const {}
};

} // namespace zelvo
