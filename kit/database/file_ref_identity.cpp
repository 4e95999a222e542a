/*
 * Chooses, among several file reference rows for one file, the one that keeps its identity.
 * survivorIndex first gathers in bulk the creation times of the candidates' spaces and the number
 * of cards and plan items that point at each candidate. It then ranks the candidates by these
 * facts and returns the position of the first. The queries are finished before the ranking starts,
 * so the comparisons use lookups in memory and run no SQL.
 */
#include "kit/database/file_ref_identity.h"

#include "kit/database/database.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace zelvo {

namespace {

SqlArguments textArguments(const std::vector<QString> &texts)
{
    SqlArguments arguments;
    arguments.reserve(texts.size());
    for (const QString &text : texts)
        arguments.emplace_back(text);
    return arguments;
}

} // namespace

QHash<QString, qint64> FileRefIdentity::referenceCounts(ReferenceTable table, const std::vector<QString> &refIds,
                                                        Database &db)
{
    QHash<QString, qint64> counts;
    if (refIds.empty())
        return counts;
    // A table name cannot be bound as an argument, so it is one of two fixed texts picked by the
    // enum; the ids themselves are bound.
    const QString tableName = table == ReferenceTable::Cards ? QStringLiteral("cards") : QStringLiteral("plan_items");
    const QString sql = QStringLiteral("SELECT file_ref_id, COUNT(*) AS n\nFROM ") + tableName
        + QStringLiteral("\nWHERE file_ref_id IN (") + sqlPlaceholders(refIds.size())
        + QStringLiteral(")\nGROUP BY file_ref_id");
    for (const Row &row : db.fetchAll(sql, textArguments(refIds)))
        counts.insert(row.text(u"file_ref_id"), row.int64(u"n"));
    return counts;
}

std::optional<std::size_t> FileRefIdentity::survivorIndex(const std::vector<Candidate> &candidates, Database &db)
{
    if (candidates.empty())
        return std::nullopt;

    // Several candidates may belong to one space, so each space id is bound once: candidates in
    // s1, s1 and s2 ask for two rows.
    std::vector<QString> sessionIds;
    QSet<QString> seen;
    for (const Candidate &candidate : candidates) {
        if (candidate.sessionId && !seen.contains(*candidate.sessionId)) {
            seen.insert(*candidate.sessionId);
            sessionIds.push_back(*candidate.sessionId);
        }
    }
    QHash<QString, QDateTime> createdAt;
    if (!sessionIds.empty()) {
        const QString sql = QStringLiteral("SELECT id, created_at FROM sessions WHERE id IN (")
            + sqlPlaceholders(sessionIds.size()) + QStringLiteral(")");
        for (const Row &row : db.fetchAll(sql, textArguments(sessionIds)))
            createdAt.insert(row.text(u"id"), row.date(u"created_at"));
    }

    std::vector<QString> refIds;
    refIds.reserve(candidates.size());
    for (const Candidate &candidate : candidates)
        refIds.push_back(candidate.id);
    const QHash<QString, qint64> cardCounts = referenceCounts(ReferenceTable::Cards, refIds, db);
    const QHash<QString, qint64> planItemCounts = referenceCounts(ReferenceTable::PlanItems, refIds, db);

    // A row without a space (or whose space is gone) ranks after every row of an existing space.
    auto creation = [&](const Candidate &candidate) -> std::optional<QDateTime> {
        if (!candidate.sessionId)
            return std::nullopt;
        const auto found = createdAt.constFind(*candidate.sessionId);
        if (found == createdAt.constEnd())
            return std::nullopt;
        return *found;
    };
    // GROUP BY gives no row for an id without references, hence the default of 0. Two cards and
    // one plan item make 3.
    auto references = [&](const Candidate &candidate) {
        return cardCounts.value(candidate.id, 0) + planItemCounts.value(candidate.id, 0);
    };

    // Positions are sorted instead of the candidates, because the caller needs an index into its
    // own list.
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const Candidate &a = candidates[left];
        const Candidate &b = candidates[right];
        const std::optional<QDateTime> createdA = creation(a);
        const std::optional<QDateTime> createdB = creation(b);
        // Two candidates without a known creation time compare equal here and go on to the
        // reference counts. Otherwise age decides alone: a row of an older space with no
        // references still beats a row of a newer space with five.
        if (createdA != createdB) {
            if (!createdA)
                return false;
            if (!createdB)
                return true;
            return *createdA < *createdB;
        }
        const qint64 referencesA = references(a);
        const qint64 referencesB = references(b);
        if (referencesA != referencesB)
            return referencesA > referencesB;
        // Byte order of the UTF-8 text, as SQLite orders ids.
        return a.id.toUtf8() < b.id.toUtf8();
    });
    return order.front();
}

} // namespace zelvo
