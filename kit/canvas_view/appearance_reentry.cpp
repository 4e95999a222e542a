/*
 * Keeps one process-wide optional look that `AppearanceScope` sets and restores, and that colours
 * resolve in before the application's look. An operation run by `reenterInAppearance` may call the
 * function it came from: by then the looks agree, so that inner call goes straight on.
 */
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/vocabulary/dynamic_color.h"

#include <QColor>

namespace zelvo {

namespace {

std::optional<Appearance> &scopedAppearance()
{
    static std::optional<Appearance> appearance;
    return appearance;
}

} // namespace

Appearance currentDrawingAppearance()
{
    return scopedAppearance().value_or(currentAppearance());
}

QColor resolvedForDrawing(const DynamicColor &color)
{
    return color.resolve(currentDrawingAppearance());
}

// The outer look is saved before it is replaced.
AppearanceScope::AppearanceScope(Appearance appearance) : m_previous(scopedAppearance())
{
    scopedAppearance() = appearance;
}

AppearanceScope::~AppearanceScope()
{
    scopedAppearance() = m_previous;
}

bool reenterInAppearance(const AppearanceHost *host, const std::function<void()> &operation)
{
    if (!host)
        return false;
    const std::optional<Appearance> hostAppearance = host->effectiveAppearance();
    if (!hostAppearance || *hostAppearance == currentDrawingAppearance())
        return false;
    AppearanceScope scope(*hostAppearance);
    operation();
    return true;
}

} // namespace zelvo
