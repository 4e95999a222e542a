#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"
#include "tests/support/temp_dir.h"

namespace zelvo::test {

/// A reference to a new file at `relative` under `dir`, as the canvas recorded it: path, inode and bookmark.
inline FileRefRecord agentContextFileReference(const TempDir &dir, const QString &id, const QString &relative)
{
    const QString path = dir.writeFile(relative, "contents of " + id.toUtf8());
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = path;
    ref.originalPath = path;
    ref.inode = FileStat::at(path).inode;
    ref.bookmarkData = BookmarkRef::create(path).data();
    return ref;
}

} // namespace zelvo::test
