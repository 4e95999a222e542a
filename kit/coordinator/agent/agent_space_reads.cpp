/*
 * Lists a canvas snapshot's file rows in a repeatable order, and fetches the stored understanding
 * for a list of such rows by their ids; neither function keeps state between calls.
 */
#include "kit/coordinator/agent/agent_space_reads.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/store/session_store.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zelvo {

QList<FileRefRecord> agentCanvasVisibleRecords(const CanvasSnapshot &snapshot)
{
    QList<FileRefRecord> records;
    records.reserve(snapshot.refsById.size());
    QSet<QString> met;
    met.reserve(snapshot.refsById.size());
    // Cards b, a, b over refs a, b, c and a trashed d give b, a, then c from the rest.
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card whose file has no row in the snapshot is skipped, as is a second card on the same
        // file.
        if (ref == snapshot.refsById.cend() || met.contains(card.fileRefId))
            continue;
        met.insert(card.fileRefId);
        records.append(*ref);
    }
    QList<FileRefRecord> rest;
    for (auto it = snapshot.refsById.cbegin(); it != snapshot.refsById.cend(); ++it) {
        if (!met.contains(it.key()) && it->status != FileRefRecord::Status::Trashed)
            rest.append(*it);
    }
    // Hash iteration order can differ between runs; sorting by id keeps the list stable.
    std::sort(rest.begin(), rest.end(), [](const FileRefRecord &a, const FileRefRecord &b) { return a.id < b.id; });
    records.append(rest);
    return records;
}

QHash<QString, UnderstandingFacts> agentUnderstandingFacts(const SessionStore &store,
                                                          const QList<FileRefRecord> &records)
{
    if (records.isEmpty())
        return {};
    QStringList ids;
    ids.reserve(records.size());
    for (const FileRefRecord &record : records)
        ids.append(record.id);
    try {
        return store.understandingFacts(ids);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {};
    }
}

} // namespace zelvo
