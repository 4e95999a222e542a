#pragma once

class QThreadPool;

namespace zelvo {

/// The one worker on which the shelf panel's store reads and writes run, one after another in the order they were
/// started, so that a reload asked for after a write sees it.
QThreadPool &shelfStorePool();

} // namespace zelvo
