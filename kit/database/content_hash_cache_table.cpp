#include "kit/database/content_hash_cache_table.h"

#include "kit/database/database.h"

#include <QString>

namespace zelvo {

void createContentHashCacheTable(Database &db)
{
    // One row per file identity: a new version of the file replaces its row. Device and inode numbers are stored
    // as the signed 64-bit image of their unsigned values. The digest is the 32 raw bytes.
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "content_hashes" (
  "device" INTEGER NOT NULL,
  "inode" INTEGER NOT NULL,
  "size_bytes" INTEGER NOT NULL,
  "mtime_ns" INTEGER NOT NULL,
  "sha256" BLOB NOT NULL,
  PRIMARY KEY ("device", "inode")
) WITHOUT ROWID
)sql"));
}

} // namespace zelvo
