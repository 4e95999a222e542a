/*
 * Answers a typed query for one space by judging its files in memory rather than in SQL. The query
 * is compiled to a predicate and folded, the space's files are read as facts, and each is matched
 * in folded form. The ids that hit are then ranked together with the facts and the query as typed.
 */
#include "kit/search/space_keyword_search.h"

#include "kit/agent/file_facts.h"
#include "kit/agent/predicate_engine.h"
#include "kit/database/database.h"
#include "kit/database/row.h"
#include "kit/search/cross_space_search_index.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/tools/search_tool.h"

#include <QSet>

#include <optional>
#include <vector>

namespace zelvo {

namespace {

// DISTINCT keeps several cards of one file from repeating its row, and the left join keeps files
// without understanding, which can still hit by name.
const QString &spaceKeywordFilesQuery()
{
    static const QString sql = QStringLiteral(
        "SELECT f.id, f.current_path, f.file_type, f.mtime,\n"
        "       u.purpose, u.topic, u.entities, u.ai_summary, u.tags, u.note, u.content_stale\n"
        "FROM file_refs f\n"
        "JOIN (SELECT DISTINCT file_ref_id FROM cards WHERE session_id = ?) c ON c.file_ref_id = f.id\n"
        "LEFT JOIN understanding u ON u.file_ref_id = f.id\n"
        "WHERE f.status <> 'trashed'");
    return sql;
}

} // namespace

QStringList SpaceKeywordSearch::rankedHits(Database &db, const QString &spaceId, const QString &query, qint64 nowNs)
{
    // A query that compiles to nothing returns before the database is read.
    const std::optional<FilePredicate> predicate = KeywordSearchCompiler::compile(query);
    if (!predicate)
        return {};
    const FilePredicate folded = PredicateEngine::folded(*predicate);

    std::vector<FileFacts> facts;
    for (const Row &row : db.fetchAll(spaceKeywordFilesQuery(), {spaceId})) {
        if (std::optional<FileFacts> file = CrossSpaceSearchIndex::factsOfSearchRow(row))
            facts.push_back(std::move(*file));
    }

    // A file that cannot be judged yet (no understanding for a word its name does not hold) is no hit.
    QSet<QString> hits;
    for (const FileFacts &file : facts) {
        if (PredicateEngine::matchesFolded(folded, PredicateEngine::FoldedFacts::of(file), nowNs)
            == PredicateEngine::Match3::Hit)
            hits.insert(file.id);
    }
    return SearchTool::rank(hits, facts, query);
}

} // namespace zelvo
