#pragma once

// The leak check of a sanitizer build runs at process exit, after the exit handlers of the libraries loaded before
// it. Qt Core's handler deletes the key of its per-thread data; a thread that QThread::wait() has already released
// but that is still on its way out then skips the destructor that frees its thread data, and the block, reachable
// until then, is reported as leaked (a QNetworkAccessManager's "Network" thread, a pool's thread destroyed at exit).
// Called first thing in main(), this runs the leak check from an exit handler registered after those libraries were
// loaded, so before theirs: every thread has either freed its thread data or still holds it where the check looks.
// Objects destroyed after main() are still reachable from their owners then; nothing else changes.

#include "kit/base/sanitizer_build.h"

#include <cstdlib>

#ifdef ZELVO_ADDRESS_SANITIZER_BUILD
#include <sanitizer/lsan_interface.h>
#endif

namespace zelvo {

inline void checkLeaksBeforeLibraryExitHandlers()
{
#ifdef ZELVO_ADDRESS_SANITIZER_BUILD
    // The check honours detect_leaks, and the one the runtime would run later is then skipped.
    std::atexit([] { __lsan_do_leak_check(); });
#endif
}

} // namespace zelvo
