#pragma once

// The process-wide hash caches of the relation scanner; internal to the scanner.

#include "kit/relations/lru_cache.h"
#include "kit/relations/perceptual_hash.h"

#include <QByteArray>
#include <QString>

#include <mutex>

namespace zelvo::relation_scanner {

/// Hashes by keys that include the reference id, the size and the modification time, so a changed file gets new
/// keys. Bounded: a long-running application scanning many spaces must not grow them for ever. The lock is held
/// only for single lookups and insertions, never while a file is read or a picture made.
struct HashCaches
{
    std::mutex lock;
    /// The 32 digest bytes by content key.
    LruCache<QString, QByteArray> contentHashes{0};
    LruCache<QString, PerceptualHash> perceptualHashes{0};
    LruCache<QString, int> perceptualHashFailures{0};
};

HashCaches &hashCaches();

} // namespace zelvo::relation_scanner
