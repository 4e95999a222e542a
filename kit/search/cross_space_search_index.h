#pragma once

#include "kit/agent/file_facts.h"
#include "kit/search/cross_space_search_result.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class Row;
struct CrossSpacePassHits;

/// An immutable in-memory picture of every space and of every file that has a card in one of them (and is not in
/// the Trash), read with three queries. Texts are folded for comparison once, here, so that a search is one pass
/// over the entries without touching the database. Copies share the same data.
class CrossSpaceSearchIndex final
{
public:
    struct Entry
    {
        /// `slot` is always absent.
        FileFacts facts;
        /// The reference's "item_kind" is exactly "directory".
        bool isDirectory = false;
        /// Every space that has a card of the file, each once: in list order, spaces the list lacks after them.
        QStringList spaceIDs;
    };

    /// An index with no space and no file.
    CrossSpaceSearchIndex();

    /// Reads the index inside the caller's read transaction. Throws the database's errors.
    static CrossSpaceSearchIndex load(Database &db);

    /// The spaces in display order: the space list's order, archived spaces after all others.
    const QList<CrossSpaceSearchResult::Space> &spaces() const;
    /// In name order: by composed file name in code points, then by id.
    const std::vector<Entry> &entries() const;

    /// The files that hit every word of `query`, grouped by space and ranked; the files that the space `excluding`
    /// holds are left out. The empty result for a query without words.
    CrossSpaceSearchResult search(const QString &query, const QString &excluding) const;

    /// What a search leaves for the next on the same index: its words and the files that hit them. A query whose
    /// words each hold a word of the previous one (as typing on extends it) can only hit among those files, so its
    /// pass looks at them alone. The result is the same as without it.
    class Narrowing
    {
    public:
        Narrowing();
        ~Narrowing();
        /// Forgets the previous search (and lets go of its index).
        void clear();

    private:
        friend class CrossSpaceSearchIndex;
        std::shared_ptr<const void> m_data;
        QString m_excluding;
        QStringList m_foldedTokens;
        /// Ascending.
        std::vector<quint32> m_entries;
    };
    /// Lets go of `index`; when no other copy holds its data, the data is released on the search's own pool, so that
    /// the caller does not wait for the release of a large index.
    static void releaseInBackground(CrossSpaceSearchIndex index);

    /// `search`, narrowed by the previous search kept in `narrowing` where it may be, which then keeps this one.
    CrossSpaceSearchResult search(const QString &query, const QString &excluding, Narrowing *narrowing) const;

    /// The search view of a row of understanding columns ("purpose", "topic", "entities", "ai_summary", "tags",
    /// "note", "content_stale"): a stale analysis counts as absent; nothing when no column is left.
    static std::optional<UnderstandingFacts> understandingOfSearchRow(const Row &row);
    /// The facts of a file row of the search queries ("id", "current_path", "file_type", "mtime" and the
    /// understanding columns above); nothing for a row without id or path, which the schema forbids.
    static std::optional<FileFacts> factsOfSearchRow(const Row &row);

private:
    struct Data;
    class RankedHits;
    /// The hits of the folded words outside `excluding`, among `candidates` (ascending) when given.
    CrossSpacePassHits pass(const QStringList &foldedTokens, const QString &excluding,
                            const std::vector<quint32> *candidates) const;
    CrossSpaceSearchResult resultOf(const CrossSpacePassHits &hits) const;

    std::shared_ptr<const Data> m_data;
};

} // namespace zelvo
