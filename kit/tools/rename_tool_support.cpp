/*
 * Builds one rename item per file fact, copying the stored understanding where there is one and
 * leaving those fields at their defaults otherwise.
 */
#include "kit/tools/rename_tool_support.h"

#include "kit/database/file_type.h"

namespace zelvo {

QList<RenameItem> RenameToolSupport::items(const QList<FileFacts> &facts)
{
    QList<RenameItem> items;
    items.reserve(facts.size());
    for (const FileFacts &fact : facts) {
        RenameItem item = RenameItem::named(fact.id, fact.name, inferFileType(fact.name));
        // Set outside the understanding check, so a file without an understanding still carries
        // its time.
        item.mtime = fact.mtime;
        if (fact.understanding) {
            // An understanding without a topic holds it as the empty text.
            if (!fact.understanding->topic.isEmpty())
                item.topic = fact.understanding->topic;
            item.purpose = fact.understanding->purpose;
            item.summary = fact.understanding->summary;
        }
        items.append(std::move(item));
    }
    return items;
}

} // namespace zelvo
