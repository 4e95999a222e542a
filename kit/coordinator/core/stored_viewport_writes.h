#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;

/// The writes of spaces' stored viewports, made off the GUI thread on one worker of their own ("viewport-save"), in
/// the order they were asked for. Until a write has landed, reading that space's stored viewport through
/// `StoredViewportRead::read` answers the text on its way, so a space left and opened again at once never comes back
/// where it was before. The writes are background work of the process: `NamedPools::drain`, which the application
/// runs as it quits, waits for them.
class StoredViewportWrites final
{
public:
    StoredViewportWrites() = delete;

    /// Stores `json` as the space's viewport, behind every write asked for before; the future answers whether it was
    /// stored (a failure is logged). Any thread.
    static QFuture<bool> submit(std::shared_ptr<DatabaseQueue> db, QString sessionId, QString json);
    /// The last viewport asked for the space whose write has not landed yet; none when no write is on its way.
    static std::optional<QString> pending(const DatabaseQueue *db, const QString &sessionId);
    /// Blocks until every write asked for so far has landed. Never call it from the writes' worker.
    static void waitForWrites();
};

} // namespace zelvo
