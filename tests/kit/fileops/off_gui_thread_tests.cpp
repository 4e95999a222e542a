// The fileops tests run off the GUI thread, as the application runs these components.

#include "tests/support/off_gui_thread.h"

namespace {

[[maybe_unused]] const bool fileopsTestsRunOffGuiThread = zelvo::test::runTestsOffGuiThread();

} // namespace
