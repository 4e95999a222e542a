#pragma once

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"

#include <QString>

namespace zelvo::test {

/// Stores what was understood of the file: only its summary, the understanding done.
inline void writeUnderstoodSummary(DatabaseQueue &queue, const QString &refId, const QString &summary)
{
    UnderstandingRecord row;
    row.fileRefId = refId;
    row.aiSummary = summary;
    row.pipelineStage = QStringLiteral("done");
    queue.write([&](Database &db) { row.insert(db); });
}

} // namespace zelvo::test
