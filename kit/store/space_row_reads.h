#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zelvo {

class DatabaseQueue;
struct CardRecord;
struct FileRefRecord;
struct GroupRecord;

/// As `SessionStore::cards`, `groups` and `refsForCards`, in the same order, each record handed over as its row is
/// read, in one read: a caller that keeps them can share their texts at once, and the copies it drops are then taken
/// again by the next rows instead of staying behind as holes among the records it keeps. A row that does not decode
/// fails the read (`RowDecodingError`) after the rows before it were handed over.
/// How many cards the space has, for a list that is made at its size before they are read.
qsizetype spaceCardCount(DatabaseQueue &db, const QString &sessionId);
void forEachSpaceCard(DatabaseQueue &db, const QString &sessionId, const std::function<void(CardRecord &&)> &onCard);
void forEachSpaceGroup(DatabaseQueue &db, const QString &sessionId,
                       const std::function<void(GroupRecord &&)> &onGroup);
/// As `SessionStore::spaceCounts` for ids known to be distinct, each file's count handed over as its row is read,
/// without a table of its own made first.
void forEachSpaceCount(DatabaseQueue &db, const QStringList &distinctFileRefIds,
                       const std::function<void(const QString &fileRefId, qint64 spaces)> &onCount);
void forEachSpaceRef(DatabaseQueue &db, const QString &sessionId, const std::function<void(FileRefRecord &&)> &onRef);

} // namespace zelvo
