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
    /// As `make`, with the files already taken together by application: one entry for each bundle identifier, its
    /// application the copy that represents the item.
    static AppDockPresentation makeFromApplications(const QList<AppDockPinResolution> &pinned,
                                                    const QList<AppDockApplicationFiles> &applications,
                                                    int dynamicLimit = AppDockProjection::dynamicLimit,
                                                    int pinnedLimit = AppDockProjection::pinnedLimit);
    /// Whether `candidate` rather than `current` represents the item of their bundle identifier: the smaller
    /// name-then-path key, in code-point order of the composed texts, whatever the order the files came in.
    static bool representsBefore(const AppDockResolvedApplication &candidate, const AppDockResolvedApplication &current);
};

} // namespace zelvo
