#include "kit/search/cross_space_search_index.h"

#include "kit/agent/predicate_engine.h"
#include "kit/agent/search_text_folding.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/row.h"
#include "kit/tools/keyword_ranking.h"
#include "kit/tools/keyword_search_compiler.h"

#include "kit/base/chunked_work.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QHash>
#include <QStringMatcher>
#include <QStringView>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <limits>
#include <deque>
#include <condition_variable>
#include <atomic>
#include <bit>
#include <exception>
#include <optional>
#include <span>
#include <utility>

namespace zelvo {

namespace {

const QString &crossSpaceSpacesQuery()
{
    // The space list's own order: spaces never placed first, newest first; then by position; ties by id.
    static const QString sql = QStringLiteral(
        "SELECT sessions.* FROM sessions\n"
        "LEFT JOIN session_list_order ON session_list_order.session_id = sessions.id\n"
        "ORDER BY session_list_order.position IS NOT NULL,\n"
        "         session_list_order.position, sessions.created_at DESC, sessions.id");
    return sql;
}

/// Every file outside the Trash; those without a card are left out against the cards read before, which is cheaper
/// than a join that reads the cards again.
const QString &crossSpaceFilesQuery()
{
    static const QString sql = QStringLiteral(
        "SELECT f.id, f.current_path, f.file_type, f.item_kind, f.mtime,\n"
        "       u.purpose, u.topic, u.entities, u.ai_summary, u.tags, u.note, u.content_stale\n"
        "FROM file_refs f\n"
        "LEFT JOIN understanding u ON u.file_ref_id = f.id\n"
        "WHERE f.status <> 'trashed'");
    return sql;
}

/// The display text of each keyword field, in field order.
QString crossSpaceFieldText(const FileFacts &facts, CrossSpaceSearchResult::Field field)
{
    using Field = CrossSpaceSearchResult::Field;
    if (field == Field::Name)
        return facts.name;
    if (field == Field::Directory)
        return facts.dirName;
    if (!facts.understanding)
        return QString();
    const UnderstandingFacts &understanding = *facts.understanding;
    switch (field) {
    case Field::Tags: return understanding.tags.join(QStringLiteral(", "));
    case Field::Entities: return understanding.entities.join(QStringLiteral(", "));
    case Field::Purpose: return understanding.purpose.value_or(QString());
    case Field::Topic: return understanding.topic;
    case Field::Summary: return understanding.summary.value_or(QString());
    case Field::Note: return understanding.note.value_or(QString());
    case Field::Name:
    case Field::Directory: break;
    }
    return QString();
}

/// Searches split their pass over this pool, apart from the engine's own (whose one thread waits for the parts). Its
/// tasks never wait on anything, so a search that waits for its parts cannot hold up another search's parts.
QThreadPool &crossSpaceSearchPartsPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("cross-space-search-parts"), QThread::NormalPriority);
    return pool;
}

/// Fewest entries worth a part of their own: below this a search is cheaper than handing work to a thread.
constexpr std::size_t crossSpaceEntriesPerPart = 8192;
/// Most parts one pass is cut into.
constexpr std::size_t crossSpaceMostParts = 8;

std::size_t crossSpacePartsFor(std::size_t count)
{
    const std::size_t threads = std::size_t(std::max(1, crossSpaceSearchPartsPool().maxThreadCount()));
    return std::clamp<std::size_t>(count / crossSpaceEntriesPerPart, 1, std::min(threads + 1, crossSpaceMostParts));
}

/// Runs `work(part, begin, end)` over at most `parts` contiguous ranges of [0, count), on the calling thread and the
/// search pool's free threads. Returns once every part is done; then throws the failure of the first part that
/// failed (a damaged row read during a load). `work` reads shared data and writes only what its range owns.
template<typename Work>
void crossSpaceRunParts(std::size_t count, std::size_t parts, const Work &work)
{
    Q_ASSERT(parts >= 1);
    if (count == 0) {
        work(std::size_t(0), std::size_t(0), std::size_t(0));
        return;
    }
    const std::size_t chunk = (count + parts - 1) / parts;
    try {
        ChunkedWork::run(crossSpaceSearchPartsPool(), count, chunk, int(parts),
                         [&](std::size_t begin, std::size_t end) { work(begin / chunk, begin, end); });
    } catch (...) {
        logCaughtException(lcDatabase(), "CrossSpaceSearchIndex", QStringLiteral("a part of a pass failed"));
        throw;
    }
}

/// The regions of an entry's blob, in the order they are joined, and the field bit each stands for (the bits of
/// `KeywordRanking::tokenHits`): name, folder, purpose, topic, summary, note, then every tag and every entity.
constexpr std::size_t crossSpaceBlobRegions = 8;
constexpr std::array<unsigned, crossSpaceBlobRegions> crossSpaceBlobRegionField = {0, 1, 4, 5, 6, 7, 2, 3};
/// Where each region of a blob ends (exclusive), in blob order.
using CrossSpaceBlobEnds = std::array<quint32, crossSpaceBlobRegions>;

/// Joins the folded fields of a file into one text, each region and each list element after a line break, and
/// records where each region ends. A field the file lacks is empty.
QString crossSpaceBlobOf(const FileFacts &facts, CrossSpaceBlobEnds &ends)
{
    static const QString none;
    const UnderstandingFacts *understanding = facts.understanding ? &*facts.understanding : nullptr;
    const auto optionalText = [](const std::optional<QString> &text) -> const QString & {
        return text ? *text : none;
    };
    const std::array<const QString *, 6> texts = {
        &facts.name,
        &facts.dirName,
        understanding ? &optionalText(understanding->purpose) : &none,
        understanding ? &understanding->topic : &none,
        understanding ? &optionalText(understanding->summary) : &none,
        understanding ? &optionalText(understanding->note) : &none};
    static const QStringList noElements;
    const std::array<const QStringList *, 2> lists = {understanding ? &understanding->tags : &noElements,
                                                      understanding ? &understanding->entities : &noElements};
    qsizetype size = 0;
    for (const QString *text : texts)
        size += text->size() + 1;
    for (const QStringList *list : lists) {
        for (const QString &element : *list)
            size += element.size() + 1;
    }
    QString blob;
    blob.reserve(size);
    std::size_t region = 0;
    for (const QString *text : texts) {
        if (region > 0)
            blob.append(u'\n');
        SearchTextFolding::foldInto(*text, blob);
        ends[region++] = quint32(blob.size());
    }
    for (const QStringList *list : lists) {
        for (const QString &element : *list) {
            blob.append(u'\n');
            SearchTextFolding::foldInto(element, blob);
        }
        ends[region++] = quint32(blob.size());
    }
    return blob;
}

/// The fields that a word folding to nothing hits, as `KeywordRanking::tokenHits` gives them: such a word is held by
/// every text, so a field hits wherever the ranking looks at it at all.
unsigned crossSpaceEmptyWordHits(const FileFacts &facts)
{
    unsigned hits = (1u << 0) | (1u << 1) | (1u << 7); // name, folder and note are always looked at
    if (const std::optional<UnderstandingFacts> &understanding = facts.understanding) {
        if (!understanding->tags.isEmpty())
            hits |= 1u << 2;
        if (!understanding->entities.isEmpty())
            hits |= 1u << 3;
        if (understanding->purpose)
            hits |= 1u << 4;
        if (!understanding->topic.isEmpty())
            hits |= 1u << 5;
        if (understanding->summary)
            hits |= 1u << 6;
    }
    return hits;
}

/// The fields of an entry that hold the folded word `token`, as `KeywordRanking::tokenHits` gives them for a word
/// that is not empty; `blob` is the entry's joined text and `ends` its regions. A word holds no line break, so an
/// occurrence lies inside one region (one list element); after a hit the search goes on from the next region, so a
/// blob is read about once. A field that the entry lacks is empty and holds no such word.
unsigned crossSpaceBlobHits(QStringView blob, const CrossSpaceBlobEnds &ends, const QString &token)
{
    Q_ASSERT(!token.isEmpty());
    unsigned hits = 0;
    qsizetype from = 0;
    std::size_t region = 0;
    while (region < crossSpaceBlobRegions) {
        const qsizetype at = blob.indexOf(token, from);
        if (at < 0)
            break;
        while (ends[region] <= quint32(at))
            ++region;
        hits |= 1u << crossSpaceBlobRegionField[region];
        from = qsizetype(ends[region]) + 1;
        ++region;
    }
    return hits;
}

/// The word a pass looks for through the whole text, so that it stops only at the entries that hold it: the longest
/// word that does not fold to nothing (longer words are rarer and let the search skip further); empty when every
/// word folds to nothing.
QString crossSpaceScanToken(const QStringList &foldedTokens)
{
    QString longest;
    for (const QString &token : foldedTokens) {
        if (token.size() > longest.size())
            longest = token;
    }
    return longest;
}


/// A column of the cards read as a row would decode it: required, numbers in their text form.
QString crossSpaceCardText(sqlite3_stmt *statement, int column, QStringView name)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        throw RowDecodingError(name.toString(), QStringLiteral("NULL where a value is required"));
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(statement, column))).toText();
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(statement, column)).toText();
    default: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
    }
    }
}

/// Which spaces hold each file, read from the cards as they are stepped: each file id has a slot, and each slot a
/// chain of its holders, each holder once. A holder is its position in the space list, or for a space the list lacks
/// -1 - its place in `unlisted`.
struct CrossSpaceHolders
{
    struct Link
    {
        qint32 holder;
        qint32 next;
    };
    QHash<QString, qint32> slotOf;
    /// Per slot, the first link of its chain; -1 ends a chain.
    std::vector<qint32> firstLink;
    std::vector<Link> links;
    QStringList unlisted;
};

CrossSpaceHolders crossSpaceReadHolders(Database &db, const QHash<QString, int> &positionOf)
{
    CrossSpaceHolders holders;
    QHash<QString, qint32> unlistedHolder;
    const QString sql = QStringLiteral("SELECT session_id, file_ref_id FROM cards");
    db.withStatement(sql, [&](sqlite3_stmt *statement) {
        // The cards come mostly grouped by space: the last space's id, as stored, spares decoding it again.
        QByteArray lastSession;
        bool hasLast = false;
        qint32 lastHolder = 0;
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw DatabaseError(sqlite3_extended_errcode(db.handle()), QString::fromUtf8(sqlite3_errmsg(db.handle())),
                                    sql);
            const bool storedAsText = sqlite3_column_type(statement, 0) == SQLITE_TEXT;
            const auto *sessionBytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            const int sessionSize = sqlite3_column_bytes(statement, 0);
            if (!(storedAsText && hasLast && lastSession.size() == sessionSize &&
                  std::equal(sessionBytes, sessionBytes + sessionSize, lastSession.constData()))) {
                const QString session = crossSpaceCardText(statement, 0, u"session_id");
                if (const auto known = positionOf.constFind(session); known != positionOf.cend()) {
                    lastHolder = qint32(*known);
                } else {
                    auto unlisted = unlistedHolder.constFind(session);
                    if (unlisted == unlistedHolder.cend()) {
                        unlisted = unlistedHolder.insert(session, -1 - qint32(holders.unlisted.size()));
                        holders.unlisted.append(session);
                    }
                    lastHolder = *unlisted;
                }
                hasLast = storedAsText;
                if (storedAsText)
                    lastSession = QByteArray(sessionBytes, sessionSize);
            }
            const QString file = crossSpaceCardText(statement, 1, u"file_ref_id");
            auto slot = holders.slotOf.constFind(file);
            if (slot == holders.slotOf.cend()) {
                slot = holders.slotOf.insert(file, qint32(holders.firstLink.size()));
                holders.firstLink.push_back(-1);
            }
            // A space with several cards of a file gives it one row each; the holders are kept once.
            qint32 &first = holders.firstLink[std::size_t(*slot)];
            bool known = false;
            for (qint32 link = first; link >= 0 && !known; link = holders.links[std::size_t(link)].next)
                known = holders.links[std::size_t(link)].holder == lastHolder;
            if (!known) {
                holders.links.push_back({lastHolder, first});
                first = qint32(holders.links.size() - 1);
            }
        }
    });
    return holders;
}

/// Where the text columns of a search row stand, found by name once for all the rows of a statement (which share
/// their columns); -1 for a column the rows lack.
struct CrossSpaceSearchColumns
{
    int id, path, type, purpose, topic, summary, entities, tags, note, itemKind;

    static CrossSpaceSearchColumns of(const Row &row)
    {
        const auto at = [&](QStringView name) {
            const SqlValue *value = row.find(name);
            return value ? int(value - &row[0]) : -1;
        };
        return {at(u"id"),    at(u"current_path"), at(u"file_type"), at(u"purpose"), at(u"topic"),
                at(u"ai_summary"), at(u"entities"), at(u"tags"),   at(u"note"),    at(u"item_kind")};
    }
};

/// As `Row::optionalText` reads the column at `index`.
std::optional<QString> crossSpaceTextAt(const Row &row, int index)
{
    if (index < 0)
        return std::nullopt;
    const SqlValue &value = row[index];
    if (value.isNull())
        return std::nullopt;
    return value.toText();
}

std::optional<UnderstandingFacts> crossSpaceUnderstandingOf(const Row &row, const CrossSpaceSearchColumns &columns)
{
    const bool stale = row.optionalBoolean(u"content_stale").value_or(false);
    const auto analysed = [&](int index) { return stale ? std::nullopt : crossSpaceTextAt(row, index); };
    std::optional<QString> purpose = analysed(columns.purpose);
    std::optional<QString> topic = analysed(columns.topic);
    std::optional<QString> summary = analysed(columns.summary);
    const std::optional<QString> entities = analysed(columns.entities);
    const std::optional<QString> tags = crossSpaceTextAt(row, columns.tags);
    std::optional<QString> note = crossSpaceTextAt(row, columns.note);
    if (!purpose && !topic && !summary && !tags && !note)
        return std::nullopt;
    return UnderstandingFacts{std::move(purpose), topic.value_or(QString()), decodeUnderstandingList(entities),
                              std::move(summary), decodeUnderstandingList(tags), std::move(note)};
}

std::optional<FileFacts> crossSpaceFactsOf(const Row &row, const CrossSpaceSearchColumns &columns)
{
    const std::optional<QString> id = crossSpaceTextAt(row, columns.id);
    const std::optional<QString> path = crossSpaceTextAt(row, columns.path);
    if (!id || !path)
        return std::nullopt;
    FileFacts facts;
    facts.id = *id;
    facts.setPath(*path);
    facts.type = fileTypeFromRawValue(crossSpaceTextAt(row, columns.type).value_or(QString())).value_or(FileType::Other);
    facts.mtime = row.optionalInt64(u"mtime");
    facts.understanding = crossSpaceUnderstandingOf(row, columns);
    return facts;
}

/// One file as a load reads it, with what the index keeps of it beside the entry.
struct CrossSpaceLoadedEntry
{
    CrossSpaceSearchIndex::Entry entry;
    /// The file name in composed form, as ranking compares names.
    QString composedName;
    QString blob;
    CrossSpaceBlobEnds blobEnds{};
    unsigned emptyWordHits = 0;
    /// The positions in the space list of the spaces that hold it, ascending.
    std::vector<int> positions;
};

/// The entry of a file row, or nothing for a row that could not be shown or a file with no card.
std::optional<CrossSpaceLoadedEntry> crossSpaceLoadEntry(const Row &row, const CrossSpaceSearchColumns &columns,
                                                         const CrossSpaceHolders &holders,
                                                         const QList<CrossSpaceSearchResult::Space> &spaces)
{
    std::optional<FileFacts> facts = crossSpaceFactsOf(row, columns);
    if (!facts)
        return std::nullopt; // such a row could not be shown anyway
    const auto slot = holders.slotOf.constFind(facts->id);
    if (slot == holders.slotOf.cend())
        return std::nullopt; // a file without a card is in no space
    std::optional<CrossSpaceLoadedEntry> loaded(std::in_place);
    CrossSpaceSearchIndex::Entry &entry = loaded->entry;
    entry.facts = std::move(*facts);
    entry.isDirectory = crossSpaceTextAt(row, columns.itemKind) == QStringLiteral("directory");

    // Listed spaces in list order, then those the list lacks by id. The ids of listed spaces are the list's own
    // texts, shared by every file.
    std::vector<int> &positions = loaded->positions;
    QStringList unlisted;
    for (qint32 link = holders.firstLink[std::size_t(*slot)]; link >= 0;
         link = holders.links[std::size_t(link)].next) {
        const qint32 holder = holders.links[std::size_t(link)].holder;
        if (holder >= 0)
            positions.push_back(holder);
        else
            unlisted.append(holders.unlisted.at(-1 - holder));
    }
    std::sort(positions.begin(), positions.end());
    std::sort(unlisted.begin(), unlisted.end());
    entry.spaceIDs.reserve(qsizetype(positions.size()) + unlisted.size());
    for (const int position : positions)
        entry.spaceIDs.append(spaces.at(position).id);
    entry.spaceIDs.append(unlisted);

    loaded->composedName = entry.facts.name.normalized(QString::NormalizationForm_C);
    loaded->blob = crossSpaceBlobOf(entry.facts, loaded->blobEnds);
    loaded->emptyWordHits = crossSpaceEmptyWordHits(entry.facts);
    return loaded;
}

} // namespace

struct CrossSpaceSearchIndex::Data
{
    QList<CrossSpaceSearchResult::Space> spaces;
    /// In name order: by composed name (code points), then id, so that hits of one rank come in entry order.
    std::vector<Entry> entries;
    /// Parallel to `entries`: the fields that a word folding to nothing hits.
    std::vector<quint8> emptyWordHits;
    /// Every entry's folded fields joined by line breaks (its blob), the entries one after another, each blob
    /// followed by a line break: one table that a pass reads in order. A word holds no white space, so a word found
    /// in no blob is found in none of that entry's fields, and never runs from one entry into the next.
    QString text;
    /// Where each entry's blob starts in `text`, and after the last the end of the text: entry i's blob is
    /// `text[textStart[i] .. textStart[i + 1] - 1)`.
    std::vector<quint32> textStart;
    /// Parallel to `entries`: where each field's region of the entry's blob ends, from the blob's start.
    std::vector<CrossSpaceBlobEnds> blobEnds;
    QStringView blob(std::size_t entry) const
    {
        return QStringView(text).sliced(textStart[entry], textStart[entry + 1] - textStart[entry] - 1);
    }
    /// The entry whose blob (or the line break after it) holds the text position `at`, looked for from `first` on.
    std::size_t entryAt(qsizetype at, std::size_t first) const
    {
        // A pass mostly stops in the entry it is at or one of the next few: those are tried before a search.
        for (std::size_t entry = first; entry < first + 4 && entry + 1 < textStart.size(); ++entry) {
            if (quint32(at) < textStart[entry + 1])
                return entry;
        }
        return std::size_t(std::upper_bound(textStart.begin() + std::ptrdiff_t(first), textStart.end(), quint32(at)) -
                           textStart.begin()) - 1;
    }
    /// The positions in `spaces` of the spaces that hold each file, ascending: entry i's are
    /// `positionValues[positionStart[i] .. positionStart[i + 1])`. One array, so a pass reads them in order.
    std::vector<int> positionValues;
    std::vector<quint32> positionStart;
    /// Parallel to `entries`: the spaces after the first that hold the file, in list order.
    std::vector<QList<CrossSpaceSearchResult::Space>> otherSpaces;
    std::span<const int> positions(std::size_t entry) const
    {
        return std::span<const int>(positionValues).subspan(positionStart[entry],
                                                            positionStart[entry + 1] - positionStart[entry]);
    }
};

CrossSpaceSearchIndex::CrossSpaceSearchIndex() : m_data(std::make_shared<Data>())
{
}

const QList<CrossSpaceSearchResult::Space> &CrossSpaceSearchIndex::spaces() const
{
    return m_data->spaces;
}

const std::vector<CrossSpaceSearchIndex::Entry> &CrossSpaceSearchIndex::entries() const
{
    return m_data->entries;
}

std::optional<UnderstandingFacts> CrossSpaceSearchIndex::understandingOfSearchRow(const Row &row)
{
    return crossSpaceUnderstandingOf(row, CrossSpaceSearchColumns::of(row));
}

std::optional<FileFacts> CrossSpaceSearchIndex::factsOfSearchRow(const Row &row)
{
    return crossSpaceFactsOf(row, CrossSpaceSearchColumns::of(row));
}

namespace {

/// The file rows of a load, read into entries block by block while later rows are still stepped: each full block is
/// queued, and idle threads of the parts pool take blocks from the queue until it is empty; once the rows are all
/// stepped, the stepping thread takes from it too. A helper touches only the blocks it took and what every block
/// reads; the blocks keep their places while rows are added, and none is released before every helper has ended.
class CrossSpaceFileReading
{
public:
    CrossSpaceFileReading(const CrossSpaceHolders &holders, const QList<CrossSpaceSearchResult::Space> &spaces)
        : m_holders(holders), m_spaces(spaces)
    {
    }
    ~CrossSpaceFileReading() { waitForHelpers(); }

    CrossSpaceFileReading(const CrossSpaceFileReading &) = delete;
    CrossSpaceFileReading &operator=(const CrossSpaceFileReading &) = delete;

    /// Takes the next row as stepped.
    void add(const Row &row)
    {
        if (m_blocks.empty()) {
            m_columns = CrossSpaceSearchColumns::of(row);
            m_helpersAtMost = int(crossSpacePartsFor(std::numeric_limits<std::size_t>::max())) - 1;
        }
        if (m_blocks.empty() || m_blocks.back().rows.size() == rowsPerBlock) {
            if (!m_blocks.empty())
                queue(m_blocks.back());
            m_blocks.emplace_back().rows.reserve(rowsPerBlock);
        }
        m_blocks.back().rows.push_back(row);
    }

    /// Reads the blocks no helper took, waits for the helpers, then throws the failure of the first block that
    /// failed. The entries of every block, in row order.
    std::vector<CrossSpaceLoadedEntry *> finish()
    {
        if (!m_blocks.empty())
            queue(m_blocks.back());
        while (Block *block = next())
            readBlock(*block);
        waitForHelpers();
        std::vector<CrossSpaceLoadedEntry *> loaded;
        for (Block &block : m_blocks) {
            if (block.failure)
                std::rethrow_exception(block.failure);
            for (std::optional<CrossSpaceLoadedEntry> &entry : block.read) {
                if (entry)
                    loaded.push_back(&*entry);
            }
        }
        return loaded;
    }

    /// Releases what the entries left behind, in parts at once.
    void release()
    {
        std::vector<Block *> blocks;
        for (Block &block : m_blocks)
            blocks.push_back(&block);
        crossSpaceRunParts(blocks.size(), crossSpacePartsFor(blocks.size() * rowsPerBlock),
                           [&](std::size_t, std::size_t begin, std::size_t end) {
                               for (std::size_t b = begin; b < end; ++b)
                                   std::vector<std::optional<CrossSpaceLoadedEntry>>().swap(blocks[b]->read);
                           });
    }

private:
    static constexpr std::size_t rowsPerBlock = 4096;

    struct Block
    {
        std::vector<Row> rows;
        std::vector<std::optional<CrossSpaceLoadedEntry>> read;
        std::exception_ptr failure;
    };

    /// Queues a full block, and starts a helper when fewer than the most are running and a thread is idle.
    void queue(Block &block)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queued.push_back(&block);
            if (m_helpersRunning >= m_helpersAtMost)
                return;
            ++m_helpersRunning;
        }
        const bool started = NamedPools::tryStart(crossSpaceSearchPartsPool(), [this] {
            while (Block *taken = next())
                readBlock(*taken);
            const std::lock_guard lock(m_mutex);
            --m_helpersRunning;
            m_helperEnded.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(m_mutex);
            --m_helpersRunning;
        }
    }

    /// The first queued block nobody has taken, now taken; nullptr when there is none.
    Block *next()
    {
        const std::lock_guard lock(m_mutex);
        if (m_queued.empty())
            return nullptr;
        Block *block = m_queued.front();
        m_queued.pop_front();
        return block;
    }

    /// Reads a block's rows into its entries and releases the rows; a failure is kept for `finish`.
    void readBlock(Block &block)
    {
        try {
            block.read.resize(block.rows.size());
            for (std::size_t i = 0; i < block.rows.size(); ++i)
                block.read[i] = crossSpaceLoadEntry(block.rows[i], m_columns, m_holders, m_spaces);
        } catch (...) {
            logCaughtException(lcDatabase(), "CrossSpaceSearchIndex", QStringLiteral("a block of file rows failed"));
            block.failure = std::current_exception();
        }
        std::vector<Row>().swap(block.rows);
    }

    void waitForHelpers()
    {
        std::unique_lock lock(m_mutex);
        m_helperEnded.wait(lock, [&] { return m_helpersRunning == 0; });
    }

    const CrossSpaceHolders &m_holders;
    const QList<CrossSpaceSearchResult::Space> &m_spaces;
    CrossSpaceSearchColumns m_columns{};
    int m_helpersAtMost = 0;
    std::deque<Block> m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_helperEnded;
    /// Under the mutex.
    std::deque<Block *> m_queued;
    int m_helpersRunning = 0;
};

/// The spaces in display order: archived ones moved behind the others, both parts in their own order.
QList<CrossSpaceSearchResult::Space> crossSpaceReadSpaces(Database &db)
{
    QList<CrossSpaceSearchResult::Space> spaces;
    QList<CrossSpaceSearchResult::Space> archived;
    for (const Row &row : db.fetchAll(crossSpaceSpacesQuery())) {
        CrossSpaceSearchResult::Space space{row.text(u"id"), row.text(u"name"), row.optionalText(u"color"),
                                            row.text(u"status") == u"archived"};
        (space.isArchived ? archived : spaces).append(std::move(space));
    }
    spaces.append(archived);
    return spaces;
}

/// A place in name order with the first eight UTF-16 units of its composed name packed in code-point order (an
/// absent unit as 0): most names differ in those, so a comparison of the packs settles them without reading the
/// names. Packs are never in the wrong order; equal packs leave it to the names.
struct CrossSpaceNameKey
{
    quint64 high;
    quint64 low;
    quint32 place;
};

CrossSpaceNameKey crossSpaceNameKeyOf(QStringView name, quint32 place)
{
    // Units from U+E000 on rank below the surrogates, which stand for code points beyond them.
    const auto rank = [](char16_t unit) -> quint64 {
        if (unit >= 0xE000)
            return quint64(unit - 0x800);
        if (unit >= 0xD800)
            return quint64(unit + 0x2000);
        return quint64(unit);
    };
    quint64 packs[2] = {0, 0};
    for (qsizetype i = 0; i < 8; ++i) {
        const quint64 unit = i < name.size() ? rank(name[i].unicode()) : 0;
        packs[i / 4] |= unit << (16 * (3 - i % 4));
    }
    return CrossSpaceNameKey{packs[0], packs[1], place};
}

/// The places of the loaded files in name order: by composed name in code points, then by id. Each part sorts its
/// stretch at once, then neighbouring stretches are merged, pairs at once, until one is left.
std::vector<quint32> crossSpaceNameOrder(const std::vector<CrossSpaceLoadedEntry *> &loaded)
{
    const auto before = [&](const CrossSpaceNameKey &x, const CrossSpaceNameKey &y) {
        if (x.high != y.high)
            return x.high < y.high;
        if (x.low != y.low)
            return x.low < y.low;
        const CrossSpaceLoadedEntry &a = *loaded[x.place];
        const CrossSpaceLoadedEntry &b = *loaded[y.place];
        if (const int byText = compareCodePoints(a.composedName, b.composedName))
            return byText < 0;
        return compareCodePoints(a.entry.facts.id, b.entry.facts.id) < 0;
    };
    std::vector<CrossSpaceNameKey> keys(loaded.size());
    const std::size_t parts = crossSpacePartsFor(keys.size());
    crossSpaceRunParts(keys.size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = crossSpaceNameKeyOf(loaded[i]->composedName, quint32(i));
        std::sort(keys.begin() + std::ptrdiff_t(begin), keys.begin() + std::ptrdiff_t(end), before);
    });
    const std::size_t chunk = (keys.size() + parts - 1) / parts;
    for (std::size_t width = std::max<std::size_t>(chunk, 1); width < keys.size(); width *= 2) {
        const std::size_t pairs = (keys.size() + 2 * width - 1) / (2 * width);
        crossSpaceRunParts(pairs, std::min(pairs, parts), [&](std::size_t, std::size_t firstPair, std::size_t lastPair) {
            for (std::size_t pair = firstPair; pair < lastPair; ++pair) {
                const std::size_t begin = pair * 2 * width;
                const std::size_t middle = std::min(begin + width, keys.size());
                const std::size_t end = std::min(begin + 2 * width, keys.size());
                std::inplace_merge(keys.begin() + std::ptrdiff_t(begin), keys.begin() + std::ptrdiff_t(middle),
                                   keys.begin() + std::ptrdiff_t(end), before);
            }
        });
    }
    std::vector<quint32> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].place;
    return order;
}

/// Puts the loaded files into `data` in name order: their entries, their texts joined into one and their spaces. The
/// places are counted first, then every part fills its own stretch at once.
template<typename IndexData>
void crossSpaceJoinInNameOrder(IndexData &data, const std::vector<CrossSpaceLoadedEntry *> &loaded)
{
    const std::vector<quint32> byName = crossSpaceNameOrder(loaded);
    const std::size_t count = loaded.size();
    data.textStart.resize(count + 1);
    data.positionStart.resize(count + 1);
    quint32 textSize = 0;
    quint32 positionCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CrossSpaceLoadedEntry &entry = *loaded[byName[i]];
        data.textStart[i] = textSize;
        data.positionStart[i] = positionCount;
        textSize += quint32(entry.blob.size() + 1);
        positionCount += quint32(entry.positions.size());
    }
    data.textStart[count] = textSize;
    data.positionStart[count] = positionCount;
    data.text = QString(qsizetype(textSize), Qt::Uninitialized);
    QChar *const text = data.text.data();
    data.positionValues.resize(positionCount);
    data.entries.resize(count);
    data.emptyWordHits.resize(count);
    data.blobEnds.resize(count);
    data.otherSpaces.resize(count);
    crossSpaceRunParts(count, crossSpacePartsFor(count), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            CrossSpaceLoadedEntry &entry = *loaded[byName[i]];
            QChar *const blob = text + data.textStart[i];
            std::copy(entry.blob.cbegin(), entry.blob.cend(), blob);
            blob[entry.blob.size()] = u'\n';
            std::copy(entry.positions.cbegin(), entry.positions.cend(),
                      data.positionValues.begin() + std::ptrdiff_t(data.positionStart[i]));
            data.blobEnds[i] = entry.blobEnds;
            data.emptyWordHits[i] = quint8(entry.emptyWordHits);
            // A file's hit lies in the section of its first space; the others are listed on it, the same for every
            // search, so they are gathered once here and shared by every hit of the file.
            if (entry.positions.size() > 1) {
                QList<CrossSpaceSearchResult::Space> others;
                for (std::size_t p = 1; p < entry.positions.size(); ++p)
                    others.append(data.spaces.at(entry.positions[p]));
                data.otherSpaces[i] = std::move(others);
            }
            data.entries[i] = std::move(entry.entry);
            // The texts every hit shares, held afresh in name order: the hits of a search come mostly in that
            // order, and sharing a text touches its count.
            FileFacts &facts = data.entries[i].facts;
            for (QString *text : {&facts.id, &facts.name, &facts.dirName}) {
                if (!text->isEmpty())
                    *text = QString(text->constData(), text->size());
            }
        }
    });
}

} // namespace

CrossSpaceSearchIndex CrossSpaceSearchIndex::load(Database &db)
{
    auto data = std::make_shared<Data>();
    data->spaces = crossSpaceReadSpaces(db);
    QHash<QString, int> positionOf;
    for (int i = 0; i < data->spaces.size(); ++i)
        positionOf.insert(data->spaces.at(i).id, i);
    const CrossSpaceHolders holders = crossSpaceReadHolders(db, positionOf);

    // Files: each row's facts, folded text and spaces made in blocks at once, while later rows are stepped.
    CrossSpaceFileReading reading(holders, data->spaces);
    db.fetchEach(crossSpaceFilesQuery(), SqlArguments{}, [&](const Row &row) { reading.add(row); });
    const std::vector<CrossSpaceLoadedEntry *> loaded = reading.finish();

    crossSpaceJoinInNameOrder(*data, loaded);
    reading.release();

    CrossSpaceSearchIndex index;
    index.m_data = std::move(data);
    return index;
}

/// A hit of a pass: the entry, and its rank key: the position of its section's space, then its best field, then
/// fewer fields (as `crossSpaceRankKey` packs them).
struct CrossSpaceFound
{
    quint32 entry;
    quint32 key;
};

/// The hits of a pass, each part's in entry order, the parts in order.
struct CrossSpacePassHits
{
    std::vector<std::vector<CrossSpaceFound>> byPart;
};

namespace {

/// Rank keys of one space: a best field (8) times a number of fields (9).
constexpr quint32 crossSpaceKeysPerSpace = 8 * 9;

/// The rank key of a hit in the space at `position` whose words hit `fields` (never none): sorted ascending, keys
/// give sections in space order, each ranked by its best field, then by more fields.
quint32 crossSpaceRankKey(std::size_t position, unsigned fields)
{
    Q_ASSERT(fields != 0 && fields < 256);
    return quint32(position) * crossSpaceKeysPerSpace + quint32(std::countr_zero(fields)) * 9 +
           quint32(8 - std::popcount(fields));
}

/// The best field of a rank key.
CrossSpaceSearchResult::Field crossSpaceRankField(quint32 key)
{
    return CrossSpaceSearchResult::Field(key % crossSpaceKeysPerSpace / 9);
}

/// Answers at or above this many hits are let go of on the search's pool.
constexpr std::size_t crossSpaceReleaseLaterFrom = 16384;

/// Lets go of `held` on the search's pool, so that the caller does not wait for a large release. The task only
/// releases memory: it neither waits nor touches anything but what it holds.
template<typename Held>
void crossSpaceReleaseLater(Held held)
{
    NamedPools::start(crossSpaceSearchPartsPool(), [held = std::make_shared<Held>(std::move(held))]() mutable { held.reset(); });
}

/// Whether every entry that holds each word of `folded` also holds each word of `previous`: each word of `previous`
/// that does not fold to nothing lies inside a word of `folded` (a word that folds to nothing is held by every
/// entry). The hits of `folded` are then among those of `previous`.
bool crossSpaceNarrows(const QStringList &previous, const QStringList &folded)
{
    return std::all_of(previous.cbegin(), previous.cend(), [&](const QString &word) {
        return word.isEmpty() || std::any_of(folded.cbegin(), folded.cend(), [&](const QString &longer) {
                   return longer.contains(word);
               });
    });
}

} // namespace

/// An answer's hits as a pass leaves them, ranked: which entry and its rank key. A hit is made only when it is read,
/// from the index the answer holds.
class CrossSpaceSearchIndex::RankedHits final : public CrossSpaceSearchResult::HitSource
{
public:
    RankedHits(std::shared_ptr<const Data> data, std::vector<CrossSpaceFound> ranked)
        : m_data(std::move(data)), m_ranked(std::move(ranked))
    {
    }

    ~RankedHits() override
    {
        // Answers are mostly dropped on the GUI thread: a large one, or the last holder of an index that was
        // replaced meanwhile, is let go of on the pool instead.
        if (m_data.use_count() == 1 || m_ranked.size() >= crossSpaceReleaseLaterFrom)
            crossSpaceReleaseLater(std::make_pair(std::move(m_data), std::move(m_ranked)));
    }

    CrossSpaceSearchResult::Hit hitAt(qsizetype place) const override
    {
        Q_ASSERT(place >= 0 && std::size_t(place) < m_ranked.size());
        const CrossSpaceFound &found = m_ranked[std::size_t(place)];
        const Entry &entry = m_data->entries[found.entry];
        // The best field any word hit is the first match: fields are tried in priority order, words within a field
        // in query order, and the first hit wins.
        const CrossSpaceSearchResult::Field field = crossSpaceRankField(found.key);
        return CrossSpaceSearchResult::Hit{entry.facts.id,
                                           entry.facts.name,
                                           entry.facts.dirName,
                                           entry.facts.type,
                                           entry.isDirectory,
                                           m_data->otherSpaces[found.entry],
                                           CrossSpaceSearchResult::Match{field, crossSpaceFieldText(entry.facts, field)}};
    }

    QString idAt(qsizetype place) const override
    {
        Q_ASSERT(place >= 0 && std::size_t(place) < m_ranked.size());
        return m_data->entries[m_ranked[std::size_t(place)].entry].facts.id;
    }

    std::optional<bool> sameHits(qsizetype begin, const CrossSpaceSearchResult::HitSource &other, qsizetype otherBegin,
                                 qsizetype count) const override
    {
        const auto *ranked = dynamic_cast<const RankedHits *>(&other);
        if (!ranked || ranked->m_data != m_data)
            return std::nullopt;
        // On one index a hit is its entry and its best field.
        const auto mine = m_ranked.cbegin() + std::ptrdiff_t(begin);
        const auto theirs = ranked->m_ranked.cbegin() + std::ptrdiff_t(otherBegin);
        return std::equal(mine, mine + std::ptrdiff_t(count), theirs, [](const CrossSpaceFound &a, const CrossSpaceFound &b) {
            return a.entry == b.entry && crossSpaceRankField(a.key) == crossSpaceRankField(b.key);
        });
    }

private:
    std::shared_ptr<const Data> m_data;
    std::vector<CrossSpaceFound> m_ranked;
};

CrossSpaceSearchIndex::Narrowing::Narrowing() = default;
CrossSpaceSearchIndex::Narrowing::~Narrowing() = default;

void CrossSpaceSearchIndex::Narrowing::clear()
{
    m_data.reset();
    m_excluding.clear();
    m_foldedTokens.clear();
    std::vector<quint32>().swap(m_entries);
}

void CrossSpaceSearchIndex::releaseInBackground(CrossSpaceSearchIndex index)
{
    std::shared_ptr<const Data> data = std::move(index.m_data);
    if (!data || data.use_count() > 1)
        return; // it goes with the last copy
    crossSpaceReleaseLater(std::move(data));
}

CrossSpaceSearchResult CrossSpaceSearchIndex::search(const QString &query, const QString &excluding) const
{
    return search(query, excluding, nullptr);
}

CrossSpaceSearchResult CrossSpaceSearchIndex::search(const QString &query, const QString &excluding,
                                                     Narrowing *narrowing) const
{
    const QStringList tokens = KeywordSearchCompiler::tokens(query);
    if (tokens.isEmpty())
        return CrossSpaceSearchResult::empty();
    const QStringList foldedTokens = SearchTextFolding::fold(tokens);
    // A query whose words only add to those of the previous search on this index, outside the same space, finds its
    // hits among that search's.
    const bool narrowed = narrowing && narrowing->m_data == m_data && narrowing->m_excluding == excluding &&
                          crossSpaceNarrows(narrowing->m_foldedTokens, foldedTokens);
    const CrossSpacePassHits hits = pass(foldedTokens, excluding, narrowed ? &narrowing->m_entries : nullptr);
    CrossSpaceSearchResult result = resultOf(hits);
    if (narrowing) {
        std::vector<quint32> entries;
        std::size_t count = 0;
        for (const std::vector<CrossSpaceFound> &part : hits.byPart)
            count += part.size();
        entries.reserve(count);
        for (const std::vector<CrossSpaceFound> &part : hits.byPart) {
            for (const CrossSpaceFound &found : part)
                entries.push_back(found.entry);
        }
        narrowing->m_data = m_data;
        narrowing->m_excluding = excluding;
        narrowing->m_foldedTokens = foldedTokens;
        narrowing->m_entries = std::move(entries);
    }
    return result;
}

CrossSpacePassHits CrossSpaceSearchIndex::pass(const QStringList &foldedTokens, const QString &excluding,
                                               const std::vector<quint32> *candidates) const
{
    const Data &data = *m_data;
    const qsizetype excludedPosition = [&] {
        for (qsizetype i = 0; i < data.spaces.size(); ++i) {
            if (data.spaces.at(i).id == excluding)
                return i;
        }
        return qsizetype(-1);
    }();

    // One pass: leave out the open space's files and those that miss, give each hit to its first listed space. The
    // compiled query is an "and" over the words of an "or" over their eight field criteria, so a file is a hit
    // exactly when every word hits one of its fields (an unknown counts as no hit); the union of those fields ranks
    // it. A large index is passed over in parts at once; each part keeps its own hits, in entry order.
    const std::size_t count = candidates ? candidates->size() : data.entries.size();
    const std::size_t parts = crossSpacePartsFor(count);
    CrossSpacePassHits hits;
    hits.byPart.resize(parts);
    // Each part looks for its longest word through its stretch of the text and judges only the entries where it
    // stops; with no such word (every word folds to nothing) it judges every entry. A narrowed pass judges its
    // candidates alone.
    const QString scanToken = candidates ? QString() : crossSpaceScanToken(foldedTokens);
    // A word of a few characters is found by skipping with a table made once; a shorter one by a plain scan.
    const std::optional<QStringMatcher> scanMatcher =
        scanToken.size() >= 3 ? std::optional<QStringMatcher>(std::in_place, scanToken) : std::nullopt;
    const auto judge = [&](std::size_t entry, std::vector<CrossSpaceFound> &found) {
        const std::span<const int> positions = data.positions(entry);
        if (positions.empty())
            return; // held only by spaces the index does not know
        const bool heldByOpenSpace =
            excludedPosition >= 0 ? std::binary_search(positions.begin(), positions.end(), int(excludedPosition))
                                  : data.entries[entry].spaceIDs.contains(excluding);
        if (heldByOpenSpace)
            return;
        const QStringView blob = data.blob(entry);
        unsigned fields = 0;
        for (const QString &token : foldedTokens) {
            const unsigned hits = token.isEmpty() ? unsigned(data.emptyWordHits[entry])
                                                  : crossSpaceBlobHits(blob, data.blobEnds[entry], token);
            if (hits == 0)
                return;
            fields |= hits;
        }
        found.push_back(CrossSpaceFound{quint32(entry), crossSpaceRankKey(std::size_t(positions.front()), fields)});
    };
    crossSpaceRunParts(count, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::vector<CrossSpaceFound> &found = hits.byPart[part];
        if (candidates) {
            for (std::size_t c = begin; c < end; ++c)
                judge((*candidates)[c], found);
            return;
        }
        // An index never loaded has no text and no ends to read.
        if (begin == end)
            return;
        const QStringView stretch = QStringView(data.text).first(qsizetype(data.textStart[end]));
        std::size_t i = begin;
        while (i < end) {
            if (!scanToken.isEmpty()) {
                const qsizetype from = qsizetype(data.textStart[i]);
                const qsizetype at = scanMatcher ? scanMatcher->indexIn(stretch, from) : stretch.indexOf(scanToken, from);
                if (at < 0)
                    break;
                i = data.entryAt(at, i);
            }
            judge(i++, found);
        }
    });
    return hits;
}

CrossSpaceSearchResult CrossSpaceSearchIndex::resultOf(const CrossSpacePassHits &hits) const
{
    const Data &data = *m_data;
    // Every hit ranked at once by one stable pass over its rank key: the parts come in entry order, which is name
    // order, so that within a key the hits stay in name order, as `KeywordRanking::before` orders them. The hits
    // stay as they are until they are read.
    const std::size_t spaceCount = std::size_t(data.spaces.size());
    std::vector<std::size_t> start(spaceCount * crossSpaceKeysPerSpace + 1, 0);
    std::size_t total = 0;
    for (const std::vector<CrossSpaceFound> &part : hits.byPart) {
        total += part.size();
        for (const CrossSpaceFound &found : part)
            ++start[found.key + 1];
    }
    if (total == 0)
        return CrossSpaceSearchResult();
    for (std::size_t key = 0; key + 1 < start.size(); ++key)
        start[key + 1] += start[key];
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    std::vector<CrossSpaceFound> ranked(total);
    for (const std::vector<CrossSpaceFound> &part : hits.byPart) {
        for (const CrossSpaceFound &found : part)
            ranked[next[found.key]++] = found;
    }

    // One section per space that received hits, in space order, each a stretch of the ranked hits.
    CrossSpaceSearchResult result;
    std::vector<std::pair<std::size_t, std::size_t>> stretches; // position, count
    for (std::size_t position = 0; position < spaceCount; ++position) {
        const std::size_t begin = start[position * crossSpaceKeysPerSpace];
        const std::size_t end = start[(position + 1) * crossSpaceKeysPerSpace];
        if (end > begin)
            stretches.emplace_back(position, end - begin);
    }
    const auto source = std::make_shared<const RankedHits>(m_data, std::move(ranked));
    for (const auto &[position, size] : stretches) {
        CrossSpaceSearchResult::Section section;
        section.space = data.spaces.at(qsizetype(position));
        section.hits = CrossSpaceSearchResult::HitList(source, qsizetype(start[position * crossSpaceKeysPerSpace]),
                                                       qsizetype(size));
        result.sections.append(std::move(section));
    }
    return result;
}

} // namespace zelvo
