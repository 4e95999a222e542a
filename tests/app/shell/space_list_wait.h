#pragma once

#include "app/shell/app_model.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"

#include <memory>

namespace zelvo::test {

/// Runs the event loop until the model's space list, read on a worker, holds every stored space; false after a
/// minute.
inline bool waitForSpaceList(AppModel &model, const std::shared_ptr<DatabaseQueue> &db)
{
    const std::size_t stored = SessionStore(db).listSessions().size();
    return spinUntil([&] { return model.workspaceSummaries().size() == stored; });
}

} // namespace zelvo::test
