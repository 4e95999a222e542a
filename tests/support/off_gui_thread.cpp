/*
 * Keeps one process-wide flag as a function-local static, so that a namespace-scope initializer in
 * another file can set it before main.
 */
#include "tests/support/off_gui_thread.h"

#include <atomic>

namespace zelvo::test {

namespace {

std::atomic<bool> &offGuiThreadRequested()
{
    static std::atomic<bool> requested{false};
    return requested;
}

} // namespace

bool runTestsOffGuiThread()
{
    offGuiThreadRequested() = true;
    return true;
}

bool testsRunOffGuiThread() { return offGuiThreadRequested(); }

} // namespace zelvo::test
