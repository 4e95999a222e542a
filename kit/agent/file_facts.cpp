/*
 * Derives what predicates can test about a file from its database rows. The path is split as plain
 * text into name, folder name and extension, without consulting the disk. The understanding row is
 * reduced separately to the columns that still count, and the caller passes the result in when it
 * builds the facts.
 */
#include "kit/agent/file_facts.h"

#include "kit/database/file_ref_record.h"
#include "kit/database/stored_json.h"
#include "kit/database/understanding_record.h"


namespace zelvo {

namespace {

/// The last component of a path, trailing slashes ignored.
QStringView fileFactsLastComponent(QStringView path)
{
    // The size test keeps a lone "/" from being chopped away; the text after its slash is then
    // empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QStringView fileFactsParent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // A slash at 0 means the parent is the root, so one character is kept: "/a" gives "/", and
    // "/a/b/" gives "/a".
    return path.left(slash == 0 ? 1 : slash);
}

} // namespace

void FileFacts::setPath(const QString &path)
{
    const QStringView last = fileFactsLastComponent(path);
    name = last == u"/" ? QString() : last.toString();
    const QStringView parent = fileFactsLastComponent(fileFactsParent(path));
    dirName = parent == u"/" ? QString() : parent.toString();
    // For "/docs/old/report.tar.gz" the name is "report.tar.gz", the folder "old" and the
    // extension "gz". Letter case is kept, a trailing dot gives an empty extension, and ".profile"
    // gives "profile".
    const qsizetype dot = name.lastIndexOf(u'.');
    ext = dot < 0 ? QString() : name.mid(dot + 1);
}

FileFacts FileFacts::of(const FileRefRecord &record, std::optional<UnderstandingFacts> understanding,
                        std::optional<SlotFacts> slot)
{
    FileFacts facts;
    facts.id = record.id;
    facts.setPath(record.currentPath);
    facts.type = record.fileType;
    facts.mtime = record.mtime;
    facts.understanding = std::move(understanding);
    facts.slot = std::move(slot);
    return facts;
}

QStringList decodeUnderstandingList(const std::optional<QString> &text)
{
    return parseStoredStringList(text);
}

std::optional<UnderstandingFacts> understandingFactsOf(const UnderstandingRecord &record)
{
    const bool stale = record.contentStale;
    // The cases run from the fullest to the poorest and the first match wins. Here a missing topic
    // becomes the empty text, while a missing purpose stays absent.
    if (!stale && (record.purpose || record.topic)) {
        return UnderstandingFacts{record.purpose, record.topic.value_or(QString()),
                                  decodeUnderstandingList(record.entities), record.aiSummary,
                                  decodeUnderstandingList(record.tags), record.note};
    }
    if (!stale && record.aiSummary) {
        return UnderstandingFacts{std::nullopt, QString(), decodeUnderstandingList(record.entities), record.aiSummary,
                                  decodeUnderstandingList(record.tags), record.note};
    }
    // Reached by stale rows and by fresh ones without purpose, topic or summary. A stale row loses
    // its entities and summary but keeps tags and note. Entities alone do not qualify, so such a
    // row yields nothing.
    if (record.tags || record.note) {
        return UnderstandingFacts{std::nullopt, QString(),
                                  stale ? QStringList() : decodeUnderstandingList(record.entities), std::nullopt,
                                  decodeUnderstandingList(record.tags), record.note};
    }
    return std::nullopt;
}

} // namespace zelvo
