/*
 * Decides what becomes of a drag in three steps: each item gets a kind, the kinds together give
 * one payload, and the payload gives a route. While the drag hovers, the same payload tells
 * whether a copy is offered. A separate classifier checks file extensions alone.
 */
#include "kit/dock/app_dock_drop_claim.h"

#include <QFileInfo>

#include <algorithm>

namespace zelvo {

std::optional<AppDockDropClaim::ItemKind> AppDockDropClaim::itemKind(const QString &pathExtension,
                                                                     std::optional<bool> isDirectory,
                                                                     std::optional<bool> isPackage,
                                                                     bool isInstalledEntry)
{
    // Tested before the file facts, so an installed entry is an application even when those are
    // unknown.
    if (isInstalledEntry && pathExtension.compare(applicationExtension, Qt::CaseInsensitive) == 0)
        return ItemKind::Application;
    if (!isDirectory || !isPackage)
        return std::nullopt;
    if (*isDirectory && !*isPackage)
        return ItemKind::Folder;
    // Covers plain files and also directories that are packages, which are not brought in as
    // folders.
    return ItemKind::LooseFile;
}

AppDockDropClaim::Payload AppDockDropClaim::payload(const std::optional<QList<ItemKind>> &kinds,
                                                    qsizetype sourceItemCount)
{
    // A count mismatch means some item gave no kind: three items with two kinds are unreadable,
    // not judged by the two.
    if (!kinds || kinds->isEmpty() || kinds->size() != sourceItemCount)
        return Payload::Unreadable;
    const auto is = [&](ItemKind kind) { return [kind](ItemKind k) { return k == kind; }; };
    if (std::all_of(kinds->begin(), kinds->end(), is(ItemKind::Application)))
        return Payload::Applications;
    // The order matters: all-applications has returned already, so one application found here
    // means a mixture.
    if (std::any_of(kinds->begin(), kinds->end(), is(ItemKind::Application)))
        return Payload::MixedWithApplication;
    if (std::any_of(kinds->begin(), kinds->end(), is(ItemKind::LooseFile)))
        return Payload::NonApplicationWithLooseFile;
    // With applications and loose files ruled out, just folders remain.
    return Payload::FoldersOnly;
}

AppDockDropClaim::Route AppDockDropClaim::route(Payload payload)
{
    switch (payload) {
    case Payload::Applications:
        return Route::Pin;
    case Payload::FoldersOnly:
        return Route::IngestFolders;
    case Payload::MixedWithApplication:
    case Payload::NonApplicationWithLooseFile:
    case Payload::Unreadable:
        break;
    }
    return Route::Reject;
}

// Differs from route() for an unreadable payload, which is offered as a copy here but rejected
// there.
bool AppDockDropClaim::proposalIsCopy(Payload payload)
{
    // An unreadable drag may still read at the drop, which decides again.
    return payload != Payload::MixedWithApplication && payload != Payload::NonApplicationWithLooseFile;
}

bool AppDockDragClassifier::isAllApplications(const QList<QUrl> &urls)
{
    // std::all_of is true for an empty range, so no URLs must be answered first.
    if (urls.isEmpty())
        return false;
    return std::all_of(urls.begin(), urls.end(), [](const QUrl &url) {
        return QFileInfo(url.path()).suffix().compare(AppDockDropClaim::applicationExtension, Qt::CaseInsensitive)
               == 0;
    });
}

} // namespace zelvo
