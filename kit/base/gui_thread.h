#pragma once

namespace zelvo {

/// Whether the caller runs on the thread of the GUI application object (the GUI thread). False while there is no
/// such object, as in a command-line program.
bool isOnGuiThread();

/// Asserts in debug builds that the caller is not on the GUI thread: `component` does disk work, which the GUI
/// thread never waits for. A process without a GUI application object has no GUI thread and passes.
void assertOffGuiThread(const char *component);

} // namespace zelvo
