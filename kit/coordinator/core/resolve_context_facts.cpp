// What a command and the agent see of the files of an open space: the canvas's files and what is understood of them.

#include "kit/coordinator/core/resolve_context_facts.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/store/session_store.h"

#include <QSet>

#include <algorithm>

namespace zelvo {

QList<FileRefRecord> canvasVisibleRecords(const CanvasSnapshot &snapshot)
{
    QList<FileRefRecord> records;
    QSet<QString> met;
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend() || met.contains(ref->id))
            continue;
        met.insert(ref->id);
        records.append(*ref);
    }
    QList<FileRefRecord> withoutCards;
    for (const FileRefRecord &ref : snapshot.refsById) {
        if (!met.contains(ref.id) && ref.status != FileRefRecord::Status::Trashed)
            withoutCards.append(ref);
    }
    std::sort(withoutCards.begin(), withoutCards.end(),
              [](const FileRefRecord &a, const FileRefRecord &b) { return a.id < b.id; });
    records.append(withoutCards);
    return records;
}

QHash<QString, UnderstandingFacts> understandingFacts(const SessionStore &store, const QList<FileRefRecord> &records)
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
        logCoordinatorError(error); // the tools see the files as not understood
        return {};
    }
}

} // namespace zelvo
