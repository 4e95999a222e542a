#include "kit/search/cross_space_search_index.h"

#include "kit/agent/predicate_engine.h"
#include "kit/agent/search_text_folding.h"
#include "kit/database/database.h"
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

#include <algorithm>
#include <array>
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

/// Joins the folded fields into one text, each region and each list element after a line break, and records where
/// each region ends.
QString crossSpaceBlobOf(const PredicateEngine::FoldedFacts &folded, CrossSpaceBlobEnds &ends)
{
    const std::array<const QString *, 6> texts = {&folded.name,  &folded.dirName, &folded.purpose,
                                                  &folded.topic, &folded.summary, &folded.note};
    QString blob;
    std::size_t region = 0;
    for (const QString *text : texts) {
        if (region > 0)
            blob.append(u'\n');
        blob.append(*text);
        ends[region++] = quint32(blob.size());
    }
    for (const QStringList *list : {&folded.tags, &folded.entities}) {
        for (const QString &element : *list) {
            blob.append(u'\n');
            blob.append(element);
        }
        ends[region++] = quint32(blob.size());
    }
    return blob;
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

} // namespace

struct CrossSpaceSearchIndex::Data
{
    QList<CrossSpaceSearchResult::Space> spaces;
    std::vector<Entry> entries;
    /// Parallel to `entries`; points into them, which never move once loaded.
    std::vector<PredicateEngine::FoldedFacts> folded;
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
    /// Parallel to `entries`: the place of each entry when all are ordered by composed name (code points), then id.
    /// Ranking compares these in place of the texts, so that a broad search sorts numbers.
    std::vector<quint32> nameOrder;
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
    const bool stale = row.optionalBoolean(u"content_stale").value_or(false);
    const auto analysed = [&](QStringView column) { return stale ? std::nullopt : row.optionalText(column); };
    std::optional<QString> purpose = analysed(u"purpose");
    std::optional<QString> topic = analysed(u"topic");
    std::optional<QString> summary = analysed(u"ai_summary");
    const std::optional<QString> entities = analysed(u"entities");
    const std::optional<QString> tags = row.optionalText(u"tags");
    std::optional<QString> note = row.optionalText(u"note");
    if (!purpose && !topic && !summary && !tags && !note)
        return std::nullopt;
    return UnderstandingFacts{std::move(purpose), topic.value_or(QString()), decodeUnderstandingList(entities),
                              std::move(summary), decodeUnderstandingList(tags), std::move(note)};
}

std::optional<FileFacts> CrossSpaceSearchIndex::factsOfSearchRow(const Row &row)
{
    const std::optional<QString> id = row.optionalText(u"id");
    const std::optional<QString> path = row.optionalText(u"current_path");
    if (!id || !path)
        return std::nullopt;
    FileFacts facts;
    facts.id = *id;
    facts.setPath(*path);
    facts.type = fileTypeFromRawValue(row.optionalText(u"file_type").value_or(QString())).value_or(FileType::Other);
    facts.mtime = row.optionalInt64(u"mtime");
    facts.understanding = understandingOfSearchRow(row);
    return facts;
}

CrossSpaceSearchIndex CrossSpaceSearchIndex::load(Database &db)
{
    auto data = std::make_shared<Data>();

    // Spaces, archived ones moved behind the others with both parts in their own order.
    QList<CrossSpaceSearchResult::Space> archived;
    for (const Row &row : db.fetchAll(crossSpaceSpacesQuery())) {
        CrossSpaceSearchResult::Space space{row.text(u"id"), row.text(u"name"), row.optionalText(u"color"),
                                            row.text(u"status") == u"archived"};
        (space.isArchived ? archived : data->spaces).append(std::move(space));
    }
    data->spaces.append(archived);
    QHash<QString, int> positionOf;
    for (int i = 0; i < data->spaces.size(); ++i)
        positionOf.insert(data->spaces.at(i).id, i);

    // Membership: which spaces hold each file, in list order, spaces the list lacks after them. The ids of listed
    // spaces are the list's own texts, shared by every file.
    QHash<QString, QStringList> membership;
    // A space with several cards of a file gives it one row each; the holders are kept once.
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT file_ref_id, session_id FROM cards"))) {
        const QString sessionId = row.text(u"session_id");
        const auto known = positionOf.constFind(sessionId);
        QStringList &holders = membership[row.text(u"file_ref_id")];
        if (!holders.contains(sessionId))
            holders.append(known != positionOf.cend() ? data->spaces.at(*known).id : sessionId);
    }
    const auto listOrder = [&](const QString &a, const QString &b) {
        const int pa = positionOf.value(a, int(data->spaces.size()));
        const int pb = positionOf.value(b, int(data->spaces.size()));
        return pa != pb ? pa < pb : a < b;
    };
    for (QStringList &holders : membership) {
        if (holders.size() > 1)
            std::sort(holders.begin(), holders.end(), listOrder);
    }

    // Files: their facts read from the rows in parts at once.
    const std::vector<Row> rows = db.fetchAll(crossSpaceFilesQuery());
    {
        std::vector<std::optional<Entry>> read(rows.size());
        crossSpaceRunParts(rows.size(), crossSpacePartsFor(rows.size()), [&](std::size_t, std::size_t begin,
                                                                              std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                std::optional<FileFacts> facts = factsOfSearchRow(rows[i]);
                if (!facts)
                    continue; // such a row could not be shown anyway
                const auto holders = std::as_const(membership).constFind(facts->id);
                if (holders == membership.cend())
                    continue; // a file without a card is in no space
                Entry &entry = read[i].emplace();
                entry.facts = std::move(*facts);
                entry.isDirectory = rows[i].optionalText(u"item_kind") == QStringLiteral("directory");
                entry.spaceIDs = *holders;
            }
        });
        data->entries.reserve(rows.size());
        for (std::optional<Entry> &entry : read) {
            if (entry)
                data->entries.push_back(std::move(*entry));
        }
    }

    // Folded texts and space positions, once the entries no longer move; each entry's in parts at once, then joined
    // in entry order.
    const std::size_t count = data->entries.size();
    // The file names in composed form, as ranking compares names.
    std::vector<QString> composedNames(count);
    std::vector<QString> blobs(count);
    std::vector<std::vector<int>> positionsOf(count);
    data->folded.resize(count);
    data->blobEnds.resize(count);
    data->otherSpaces.resize(count);
    crossSpaceRunParts(count, crossSpacePartsFor(count), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Entry &entry = data->entries[i];
            composedNames[i] = entry.facts.name.normalized(QString::NormalizationForm_C);
            data->folded[i] = PredicateEngine::FoldedFacts::of(entry.facts);
            blobs[i] = crossSpaceBlobOf(data->folded[i], data->blobEnds[i]);
            std::vector<int> &positions = positionsOf[i];
            for (const QString &spaceId : entry.spaceIDs) {
                if (const auto position = positionOf.constFind(spaceId); position != positionOf.cend())
                    positions.push_back(*position);
            }
            std::sort(positions.begin(), positions.end());
            // A file's hit lies in the section of its first space; the others are listed on it, the same for every
            // search, so they are gathered once here and shared by every hit of the file.
            QList<CrossSpaceSearchResult::Space> others;
            for (std::size_t p = 1; p < positions.size(); ++p)
                others.append(data->spaces.at(positions[p]));
            data->otherSpaces[i] = std::move(others);
        }
    });
    qsizetype textSize = 0;
    for (const QString &blob : blobs)
        textSize += blob.size() + 1;
    data->text.reserve(textSize);
    data->textStart.reserve(count + 1);
    data->positionStart.reserve(count + 1);
    data->positionStart.push_back(0);
    for (std::size_t i = 0; i < count; ++i) {
        data->textStart.push_back(quint32(data->text.size()));
        data->text.append(blobs[i]);
        data->text.append(u'\n');
        QString().swap(blobs[i]);
        data->positionValues.insert(data->positionValues.end(), positionsOf[i].begin(), positionsOf[i].end());
        data->positionStart.push_back(quint32(data->positionValues.size()));
    }
    data->textStart.push_back(quint32(data->text.size()));
    Q_ASSERT(std::size_t(data->text.size()) == std::size_t(data->textStart.back()));
    {
        std::vector<quint32> byName(data->entries.size());
        for (std::size_t i = 0; i < byName.size(); ++i)
            byName[i] = quint32(i);
        std::sort(byName.begin(), byName.end(), [&](quint32 a, quint32 b) {
            if (const int byText = compareCodePoints(composedNames[a], composedNames[b]))
                return byText < 0;
            return compareCodePoints(data->entries[a].facts.id, data->entries[b].facts.id) < 0;
        });
        data->nameOrder.resize(byName.size());
        for (std::size_t place = 0; place < byName.size(); ++place)
            data->nameOrder[byName[place]] = quint32(place);
    }

    CrossSpaceSearchIndex index;
    index.m_data = std::move(data);
    return index;
}

CrossSpaceSearchResult CrossSpaceSearchIndex::search(const QString &query, const QString &excluding) const
{
    const QStringList tokens = KeywordSearchCompiler::tokens(query);
    if (tokens.isEmpty())
        return CrossSpaceSearchResult::empty();
    const QStringList foldedTokens = SearchTextFolding::fold(tokens);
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
    // it. A large index is passed over in parts at once; each part keeps its own hits, joined in part order.
    struct Found
    {
        std::size_t entry;
        unsigned fields;
        /// The rank as one number, smaller first: the best field, then more fields, then the name and id order.
        quint64 rank;
    };
    const auto rankOf = [&](std::size_t entry, unsigned fields) {
        const auto best = quint64(std::countr_zero(fields));
        const auto fewer = quint64(32 - std::popcount(fields));
        return (best << 38) | (fewer << 32) | quint64(data.nameOrder[entry]);
    };
    const std::size_t spaceCount = std::size_t(data.spaces.size());
    const std::size_t parts = crossSpacePartsFor(data.entries.size());
    std::vector<std::vector<std::vector<Found>>> foundByPart(parts, std::vector<std::vector<Found>>(spaceCount));
    // Each part looks for its longest word through its stretch of the text and judges only the entries where it
    // stops; with no such word (every word folds to nothing) it judges every entry.
    const QString scanToken = crossSpaceScanToken(foldedTokens);
    // A word of a few characters is found by skipping with a table made once; a shorter one by a plain scan.
    const std::optional<QStringMatcher> scanMatcher =
        scanToken.size() >= 3 ? std::optional<QStringMatcher>(std::in_place, scanToken) : std::nullopt;
    crossSpaceRunParts(data.entries.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        // An index never loaded has no text and no ends to read.
        if (begin == end)
            return;
        std::vector<std::vector<Found>> &bySpace = foundByPart[part];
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
            const std::size_t entry = i++;
            const std::span<const int> positions = data.positions(entry);
            if (positions.empty())
                continue; // held only by spaces the index does not know
            const bool heldByOpenSpace =
                excludedPosition >= 0 ? std::binary_search(positions.begin(), positions.end(), int(excludedPosition))
                                      : data.entries[entry].spaceIDs.contains(excluding);
            if (heldByOpenSpace)
                continue;
            const QStringView blob = data.blob(entry);
            unsigned fields = 0;
            bool everyWord = true;
            for (const QString &token : foldedTokens) {
                // A word that folds to nothing is held by every text, with the field rules of the ranking.
                const unsigned hits = token.isEmpty() ? KeywordRanking::tokenHits(token, data.folded[entry])
                                                      : crossSpaceBlobHits(blob, data.blobEnds[entry], token);
                if (hits == 0) {
                    everyWord = false;
                    break;
                }
                fields |= hits;
            }
            if (everyWord)
                bySpace[std::size_t(positions.front())].push_back(Found{entry, fields, rankOf(entry, fields)});
        }
    });

    // One ranked section per space that received hits, in space order.
    CrossSpaceSearchResult result;
    std::vector<std::vector<Found>> rankedBySection;
    std::vector<std::size_t> sectionPosition;
    for (std::size_t position = 0; position < spaceCount; ++position) {
        std::vector<Found> ranked;
        for (const std::vector<std::vector<Found>> &bySpace : foundByPart)
            ranked.insert(ranked.end(), bySpace[position].begin(), bySpace[position].end());
        if (ranked.empty())
            continue;
        // Ranked as `KeywordRanking::before` orders keys, read in place: the best field, more fields, the composed
        // name in code-point order, the id.
        // The name and id order is precomputed, so the key is one number and every key differs.
        std::sort(ranked.begin(), ranked.end(), [](const Found &a, const Found &b) { return a.rank < b.rank; });
        CrossSpaceSearchResult::Section section;
        section.space = data.spaces.at(qsizetype(position));
        section.hits.resize(qsizetype(ranked.size()));
        result.sections.append(std::move(section));
        rankedBySection.push_back(std::move(ranked));
        sectionPosition.push_back(position);
    }

    // The rows of every section in one pass, cut into parts across sections: many spaces with a few thousand hits
    // each are as much work as one with all of them. Each part fills its own slots of the lists, which are not
    // shared while they are filled.
    std::vector<CrossSpaceSearchResult::Hit *> sectionHits;
    std::vector<std::size_t> sectionStart{0};
    for (qsizetype s = 0; s < result.sections.size(); ++s) {
        sectionHits.push_back(result.sections[s].hits.data());
        sectionStart.push_back(sectionStart.back() + rankedBySection[std::size_t(s)].size());
    }
    const std::size_t rowCount = sectionStart.back();
    crossSpaceRunParts(rowCount, crossSpacePartsFor(rowCount), [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t s = std::size_t(std::upper_bound(sectionStart.begin(), sectionStart.end(), begin) -
                                    sectionStart.begin()) - 1;
        for (std::size_t row = begin; row < end; ++row) {
            while (row >= sectionStart[s + 1])
                ++s;
            const std::size_t place = row - sectionStart[s];
            const std::size_t position = sectionPosition[s];
            const Found &found = rankedBySection[s][place];
            const std::size_t i = found.entry;
            const Entry &entry = data.entries[i];
            CrossSpaceSearchResult::Hit &hit = sectionHits[s][place];
            // The best field any word hit is the first match: fields are tried in priority order, words within a
            // field in query order, and the first hit wins. Every hit has a field: each word hit one.
            const auto field = CrossSpaceSearchResult::Field(std::countr_zero(found.fields));
            // Made whole and moved into its slot: the texts are shared with the index, and the slot's empty ones
            // need no release.
            Q_ASSERT(data.positions(i).front() == int(position));
            hit = CrossSpaceSearchResult::Hit{entry.facts.id,
                                              entry.facts.name,
                                              entry.facts.dirName,
                                              entry.facts.type,
                                              entry.isDirectory,
                                              data.otherSpaces[i],
                                              CrossSpaceSearchResult::Match{field, crossSpaceFieldText(entry.facts, field)}};
        }
    });
    return result;
}

} // namespace zelvo
