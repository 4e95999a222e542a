#pragma once

class QPalette;

namespace zelvo {

/// Light or dark look of the interface. Qt 6.4 has no colour-scheme interface, so the look is read from the
/// application palette: a dark window colour means the dark look (`AppearanceMonitor` follows its changes).
enum class Appearance { Light, Dark };

/// Dark when the palette's window colour is darker than middle grey.
Appearance appearanceForPalette(const QPalette &palette);

/// The look of the running application: light before a GUI application exists. Safe on any thread; other threads
/// see the look last seen on the GUI thread.
Appearance currentAppearance();

} // namespace zelvo
