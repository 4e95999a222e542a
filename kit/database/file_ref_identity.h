#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace zelvo {

class Database;

/// Which of several "file_refs" rows that describe one file keeps its identity: the row of the oldest space, then
/// the row more cards and plan items point at, then the smaller id. The same set always gives the same row.
class FileRefIdentity final
{
public:
    FileRefIdentity() = delete;

    /// The two facts of a row the choice depends on.
    struct Candidate
    {
        QString id;
        std::optional<QString> sessionId; ///< absent for a row held by no space (the shelf)
    };

    /// Index into `candidates` of the row to keep, or nothing for an empty list (then nothing is read). Reads the
    /// spaces and the reference counts through the caller's transaction; writes nothing.
    static std::optional<std::size_t> survivorIndex(const std::vector<Candidate> &candidates, Database &db);

    /// The row to keep, unchanged, out of records that carry `id` and `sessionId` (such as `FileRefRecord`).
    template<typename Record>
    static std::optional<Record> survivor(const std::vector<Record> &candidates, Database &db)
    {
        std::vector<Candidate> facts;
        facts.reserve(candidates.size());
        for (const Record &record : candidates)
            facts.push_back(Candidate{record.id, record.sessionId});
        const std::optional<std::size_t> index = survivorIndex(facts, db);
        if (!index)
            return std::nullopt;
        return candidates[*index];
    }

private:
    /// The tables whose rows point at a file reference through "file_ref_id" and count towards keeping it.
    enum class ReferenceTable { Cards, PlanItems };

    /// Rows per reference id in `table`; ids without rows are left out (they count 0).
    static QHash<QString, qint64> referenceCounts(ReferenceTable table, const std::vector<QString> &refIds,
                                                  Database &db);
};

} // namespace zelvo
