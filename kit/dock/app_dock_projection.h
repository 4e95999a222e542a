#pragma once

#include "kit/dock/app_dock_items.h"

namespace zelvo {

/// Turns a space's pins and the default applications of its canvas files into what the dock shows. Pure.
class AppDockProjection final
{
public:
    AppDockProjection() = delete;

    static constexpr int pinnedLimit = 8;
    static constexpr int dynamicLimit = 5;

    /// Pins keep their order (the first of a bundle identifier wins); the files' applications become dynamic items
    /// unless pinned, most files first; what exceeds a limit (a negative one counts as 0) goes to the overflow,
    /// pinned items first.
    static AppDockPresentation make(const QList<AppDockPinResolution> &pinned,
                                    const QList<AppDockFileApplication> &fileApplications,
                                    int dynamicLimit = AppDockProjection::dynamicLimit,
                                    int pinnedLimit = AppDockProjection::pinnedLimit);

    /// Files that share one application (those of one resolution key): where they stand in the order of all files,
    /// ascending.
    struct SharedApplicationFiles
    {
        QList<qsizetype> fileIndexes;
        AppDockResolvedApplication application;
    };
    /// As `make` with the files listed one by one, `fileRefIds` in their order, each with the application of the
    /// entry of `shared` that names its index (files no entry names have none): the same presentation, at the cost
    /// of the entries rather than of the files.
    static AppDockPresentation make(const QList<AppDockPinResolution> &pinned, const QStringList &fileRefIds,
                                    const QList<SharedApplicationFiles> &shared,
                                    int dynamicLimit = AppDockProjection::dynamicLimit,
                                    int pinnedLimit = AppDockProjection::pinnedLimit);
};

} // namespace zelvo
