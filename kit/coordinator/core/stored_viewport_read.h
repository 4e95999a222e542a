#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;

/// The viewport a space stores, as read: `json` is none when the space stores none, or when the read failed (an
/// unreadable viewport leaves the view's own either way).
struct StoredViewportRead
{
    std::optional<QString> json;

    /// Reads the space's stored viewport; never throws. Blocks: called off the GUI thread.
    static StoredViewportRead read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId);

    bool operator==(const StoredViewportRead &) const = default;
};

} // namespace zelvo
