#pragma once

#include <QString>

namespace zelvo {

/// What the window system lets the shelf do. Under X11 the shelf places its own frameless tool window, snaps it to a
/// side edge and remembers where; it can watch drags of other programs. Under Wayland a client can neither place nor
/// stack its windows nor see the global pointer: the compositor places an ordinary window, no anchor is applied or
/// saved, there is nothing to snap, no hidden drop zone and no reveal for drags of other programs (a canvas drag
/// leaving the window still reveals the shelf), and the hover preview is a transient window of the shelf.
struct ShelfWindowPlatform
{
    /// The shelf places its panel from the saved anchor and saves it after a move.
    bool placesPanel = true;
    /// A moved panel snaps to the nearer side edge.
    bool snapsPanel = true;
    /// Canvas drags reaching the screen edge reveal the hidden shelf.
    bool hasHiddenDropZone = true;
    /// Drags of files in other programs reveal the shelf.
    bool revealsForGlobalDrags = true;
    /// The hover preview is a transient window the compositor places, rather than a tool window placed beside the
    /// shelf.
    bool previewIsTransient = false;
    /// The separate shadow window is drawn (only when a compositor can blend it).
    bool drawsShadowWindow = true;

    friend bool operator==(const ShelfWindowPlatform &, const ShelfWindowPlatform &) = default;

    /// The decisions for a Qt platform plug-in name ("xcb", "wayland", "offscreen" …) and whether a compositor runs.
    /// Every platform but Wayland is treated as X11.
    static ShelfWindowPlatform forPlatform(const QString &platformName, bool compositorActive);
    /// For the running application (`QGuiApplication::platformName()` and `compositorActive()`).
    static ShelfWindowPlatform current();
    /// Whether a compositing manager runs: under X11, whether the "_NET_WM_CM_S<screen>" selection has an owner;
    /// elsewhere, Wayland always composites and other platforms do not.
    static bool compositorActive();
};

} // namespace zelvo
