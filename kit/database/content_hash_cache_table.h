#pragma once

namespace zelvo {

class Database;

/// Creates "content_hashes": the SHA-256 of a file's bytes kept across runs, keyed by the file's identity (device,
/// inode) and valid only while its size and nanosecond modification time are the ones it was read at.
void createContentHashCacheTable(Database &db);

} // namespace zelvo
