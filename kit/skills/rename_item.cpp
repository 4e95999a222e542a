/*
 * Builds a rename item from a file name, leaving the time and descriptive fields unset.
 */
#include "kit/skills/rename_item.h"

#include "kit/skills/rename_resolver.h"

namespace zelvo {

RenameItem RenameItem::named(const QString &fileRefId, const QString &currentName, FileType type)
{
    RenameItem item;
    item.fileRefId = fileRefId;
    item.currentName = currentName;
    item.ext = RenameResolver::pathExtension(currentName);
    // The extra 1 is the dot: "a.txt" loses 3 + 1 characters.
    item.baseName = item.ext ? currentName.left(currentName.size() - item.ext->size() - 1) : currentName;
    item.type = type;
    return item;
}

} // namespace zelvo
