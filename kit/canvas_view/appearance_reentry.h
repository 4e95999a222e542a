#pragma once

#include "kit/vocabulary/appearance.h"

#include <functional>
#include <optional>

class QColor;

namespace zelvo {

class DynamicColor;

/// What shows layers: it knows the look it is drawn in (the canvas view, or a fixed look for offscreen drawing).
class AppearanceHost
{
public:
    virtual ~AppearanceHost() = default;
    /// Nothing when the host cannot tell (not yet shown).
    virtual std::optional<Appearance> effectiveAppearance() const = 0;
};

/// The look colours resolve in right now: the innermost `AppearanceScope`, else the application's look.
Appearance currentDrawingAppearance();

/// `color` in the current drawing look.
QColor resolvedForDrawing(const DynamicColor &color);

/// Makes `appearance` the drawing look for its lifetime (GUI thread; scopes nest).
class AppearanceScope
{
public:
    explicit AppearanceScope(Appearance appearance);
    ~AppearanceScope();
    AppearanceScope(const AppearanceScope &) = delete;
    AppearanceScope &operator=(const AppearanceScope &) = delete;

private:
    std::optional<Appearance> m_previous;
};

/// Runs `operation` inside the host's look when that differs from the drawing look and returns true (the caller
/// returns at once: the operation has done its work); returns false when the caller should go on as it is (no host,
/// a host that cannot tell, or the same look).
bool reenterInAppearance(const AppearanceHost *host, const std::function<void()> &operation);

} // namespace zelvo
