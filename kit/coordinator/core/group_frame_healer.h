#pragma once

#include "kit/database/card_record.h"
#include "kit/database/database_stamp.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace zelvo {

class DatabaseQueue;
struct CanvasSnapshot;

/// Finds the stored group frames that no longer fit their contents and the writes that heal them: child groups
/// first, then the others, each judged on the state the earlier heals left (a frame is stale when one of its values
/// is more than 0.5 off). Blocks are re-laid by their lanes, which may move their members too. Everything is
/// computed from one read of the space's groups and cards.
namespace GroupFrameHealer {

struct FrameWrite
{
    QString groupId;
    QRectF frame;
    friend bool operator==(const FrameWrite &, const FrameWrite &) = default;
};

struct CardWrite
{
    QString cardId;
    QPointF position;
    qint64 zOrder = 0;
    friend bool operator==(const CardWrite &, const CardWrite &) = default;
};

struct Plan
{
    /// The final frame of each healed group (and of block members the block layout moved), in healing order.
    QList<FrameWrite> frames;
    /// The final position of each member card a block layout moved.
    QList<CardWrite> cards;
    bool isEmpty() const { return frames.isEmpty() && cards.isEmpty(); }
};

/// Pure: the heal of `snapshot`'s groups over the stored rows `groups` and `cards`.
Plan plan(const QList<GroupRecord> &groups, const QList<CardRecord> &cards, const CanvasSnapshot &snapshot);
/// Reads the space's groups and cards in one read transaction and plans their heal. Throws the store's error.
Plan plan(DatabaseQueue &db, const QString &sessionId, const CanvasSnapshot &snapshot);
/// Writes the plan in one write transaction. Throws the store's error; then nothing is written.
void write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const Plan &plan);

/// What a heal made off the GUI thread came to.
enum class Outcome {
    /// Stale frames were found and written.
    Written,
    /// Every frame fits its contents: nothing was written.
    NothingStale,
    /// The database was written since `stamp` (before the rows were read, or before the heal could be written):
    /// nothing was written, so no edit made meanwhile is overwritten by frames planned from older rows.
    Raced,
};
/// For a worker: reads the space's groups and cards, plans the heal of `snapshot` (read at `stamp`) over them and
/// writes it, all only while the database is still at `stamp`. `beforeWrite`, when given, runs between the plan and
/// its write. Throws the store's error; then nothing is written.
Outcome healUnchanged(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                      const CanvasSnapshot &snapshot, const DatabaseStamp &stamp,
                      const std::function<void()> &beforeWrite = {});
/// For a worker: writes `plan`, planned from rows read at `stamp`, only while the database is still at `stamp`
/// (checked in the write's own transaction). `beforeWrite`, when given, runs before the write. Throws the store's
/// error; then nothing is written.
Outcome writeUnchanged(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const Plan &plan,
                       const DatabaseStamp &stamp, const std::function<void()> &beforeWrite = {});

} // namespace GroupFrameHealer

} // namespace zelvo
