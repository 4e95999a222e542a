#pragma once

// The space's stored canvas rows (groups, cards, associations) kept between canvas edits, so that an edit reads only
// what changed since the last one instead of the whole space.

#include "kit/database/database_stamp.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

struct sqlite3;

namespace zelvo {

class Database;
class DatabaseQueue;

/// Holds the rows a full read of the space's groups, cards and associations would give, in the order that read
/// gives them, together with the database stamp they were read at. A stamp that differs when the rows are asked for
/// again means some writer was at work, and the rows are read afresh.
///
/// An edit runs inside an edit window (`EditWindow`): while it is open, every update and delete that the connection
/// makes to the groups and cards is noted by id, whoever makes it (SQLite's pre-update hook); `rows()` then reads
/// just those rows again and patches them in, so that the rows after the edit's writes are known without a
/// whole-space read. What cannot be patched in place (a new row of the space, a row whose place in a full read may
/// change, a change of an association) makes the rows be read afresh, and so does another connection's commit
/// during the window. When the window closes, the rows take the stamp of that moment. A writer outside any window may
/// hand over the rows it read after its write (`offer`); the next ask takes them while the database is still at the
/// stamp they were read at. Lives on the GUI thread.
class CanvasRowCache final
{
public:
    CanvasRowCache(std::shared_ptr<DatabaseQueue> db, QString sessionId);
    ~CanvasRowCache();
    CanvasRowCache(const CanvasRowCache &) = delete;
    CanvasRowCache &operator=(const CanvasRowCache &) = delete;

    /// The open window of an edit; closing it (its end) gives the rows the stamp they are now at. Windows nest: only
    /// the outermost one notes and stamps.
    class EditWindow
    {
    public:
        explicit EditWindow(CanvasRowCache &cache);
        ~EditWindow();
        EditWindow(const EditWindow &) = delete;
        EditWindow &operator=(const EditWindow &) = delete;

        /// The rows as the database holds them now (the undo capture's `createdAt` is left empty). Throws the
        /// database's errors.
        const CanvasUndoSnapshot &rows() { return m_cache.rows(); }
        /// `rows()` read inside the caller's open write transaction, with what it wrote so far. When the caller's
        /// writes are then undone (a part rolled back, the transaction given up), it must say so through
        /// `writesUndone`. Throws the database's errors.
        const CanvasUndoSnapshot &rowsWithin(Database &db) { return m_cache.rowsWithin(db); }
        /// Writes the rows took in are gone again: the rows are read afresh when next asked for.
        void writesUndone() { m_cache.writesUndone(); }
        /// Where each card and each group stands in the rows `rows()` answered last.
        const QHash<QString, qsizetype> &cardIndex() const { return m_cache.cardIndex(); }
        const QHash<QString, qsizetype> &groupIndex() const { return m_cache.groupIndex(); }
        /// Where the cards of each group stand in the rows `rows()` answered last.
        const QHash<QString, QList<qsizetype>> &cardsByGroup() { return m_cache.cardsByGroup(); }
        /// Whether `rows()` now holds the same groups and cards as `earlier` (rows of this space read before), in
        /// whatever order: each row of `earlier` is found by its id, unchanged. Throws the database's errors.
        bool holdsSameCanvasAs(const CanvasUndoSnapshot &earlier);

    private:
        CanvasRowCache &m_cache;
    };

    /// Outside a window: the rows as the database holds them now. Throws the database's errors.
    const CanvasUndoSnapshot &rows();
    /// Outside a window: the rows `rows()` would answer when it can do so without reading them in full (the kept rows
    /// are at the database's stamp, or rows offered at it are); none when they would have to be read, so that a
    /// caller can have them read off the GUI thread. Throws the database's errors.
    const CanvasUndoSnapshot *currentRows();
    /// Rows read elsewhere (on a worker) at a stamp, with their indexes: see `offer`.
    struct ReadAhead
    {
        CanvasUndoSnapshot rows;
        DatabaseStamp stamp;
        QHash<QString, qsizetype> cardIndex;
        QHash<QString, qsizetype> groupIndex;

        /// Indexes `rows`, read as a full read reads them while the database was at `stamp`. Works on values only:
        /// call it on the worker that read them.
        static std::shared_ptr<ReadAhead> of(CanvasUndoSnapshot rows, DatabaseStamp stamp);
        /// `of` for rows read between the stamps `first` and `second` of `db`: stamped at `second` when the two are
        /// equal or joined by noted steps (writes that touch no canvas row), none when anything else may have been
        /// written between them.
        static std::shared_ptr<ReadAhead> between(const DatabaseQueue &db, const std::optional<DatabaseStamp> &first,
                                                  CanvasUndoSnapshot rows, const std::optional<DatabaseStamp> &second);
    };
    /// Rows that a worker read at a stamp, after a write of its own made the kept rows stale: the next ask takes them
    /// instead of reading, as long as the database is still at that stamp or has moved on from it by noted steps
    /// alone. A later offer replaces an earlier one.
    void offer(std::shared_ptr<ReadAhead> rows);
    /// Rows a worker reads ahead of any edit (once the space opened; none when it found none): taken as an offer as
    /// soon as the reading has finished when rows are next asked for, and only while the cache neither keeps rows nor
    /// holds an offer, so that they never take the place of rows read since. Waited for only by an edit window that
    /// opens while nothing is kept or offered (the edit would otherwise read every row itself); never by `rows()` or
    /// `currentRows()` outside a window. A later reading replaces one not taken yet.
    void readAhead(QFuture<std::shared_ptr<ReadAhead>> reading);

    /// Whether `now` holds the same groups and cards as `earlier`, in whatever order, given where each row stands in
    /// `now`. Rows of one table are told apart by their ids, which are unique within a reading.
    static bool sameCanvasRows(const CanvasUndoSnapshot &earlier, const CanvasUndoSnapshot &now,
                               const QHash<QString, qsizetype> &nowCardIndex,
                               const QHash<QString, qsizetype> &nowGroupIndex);
    /// Where each card and each group stands in the rows `rows()` answered last.
    const QHash<QString, qsizetype> &cardIndex() const { return m_cardIndex; }
    const QHash<QString, qsizetype> &groupIndex() const { return m_groupIndex; }
    /// Where the cards of each group stand in the rows `rows()` answered last, as `GroupReflow::cardsByGroupOf` gives
    /// it: kept up to date as the rows are patched, so that an edit's re-layout need not file every card anew.
    /// Only after `rows()` has answered.
    const QHash<QString, QList<qsizetype>> &cardsByGroup();

    /// How many times the rows were read in full, here or by a worker that offered them (for tests and benchmarks).
    qint64 fullReadCount() const { return m_fullReads; }
    /// How many patches took a copy made ahead on a worker instead of copying the rows where they ran.
    qint64 spareCopiesTaken() const { return m_sparesTaken; }
    /// Moves on whenever cards may have come into the rows that an earlier answer did not hold (a full read, or new
    /// cards patched in): what was checked of the cards before need not be checked again while it stands still.
    qint64 cardArrivals() const { return m_fullReads + m_newCards; }
    /// Moves on whenever `rows()` may answer other rows than it answered last (a read, an adoption or a patch): what
    /// was made from the rows at one value still holds while it stands still.
    qint64 rowsVersion() const { return m_rowsVersion; }
    /// As `rowsVersion`, for the cards alone: it stands still while only groups or associations were patched, so
    /// that what was made from the cards holds across an edit of links.
    qint64 cardsVersion() const { return m_cardsVersion; }

    /// The cards patches changed from one value of `cardsVersion` to a later one, while every patch between kept each
    /// card where it stood: a card not named here stands where it stood and holds the same values and the same
    /// storage as it did then; the cards at `countBefore` and after came since (their ids are new). None when the
    /// journal no longer reaches back that far, the rows were read afresh or taken anew since, or a patch took cards
    /// out (the later cards moved up).
    struct CardChanges
    {
        QSet<QString> ids;
        qsizetype countBefore = 0;
    };
    std::optional<CardChanges> cardChangesBetween(qint64 fromVersion, qint64 toVersion) const;
    /// `cardsVersion` when `cards` is the very list of cards kept now (shares its storage); -1 when it is another list
    /// or none is kept. Asks nothing of the database.
    qint64 cardsVersionOf(const QList<CardRecord> &cards) const;
    /// Where each card stands in the cards kept now, read nothing.
    const QHash<QString, qsizetype> &keptCardIndex() const { return m_cardIndex; }
    /// How many patches the journal of card changes holds at most, and how many card ids all of them together.
    static constexpr qsizetype journalPatches = 64;
    static constexpr qsizetype journalIds = 4096;

    /// A private copy of the rows, made on a worker once an edit has closed its window: the next edit patches it in
    /// place instead of copying every row on the GUI thread (the rows it starts from stay shared with the state its
    /// step records and with the published snapshot). `source` is the list it copies.
    template<typename Record>
    struct Spare
    {
        QList<Record> source;
        QFuture<QList<Record>> copy;
    };

private:
    struct Noted;
    static void noteChange(void *context, sqlite3 *handle, int operation, const char *database, const char *table,
                           long long oldRowId, long long newRowId);

    void open();
    void close();
    const CanvasUndoSnapshot &rowsWithin(Database &db);
    void writesUndone();
    /// Reads all rows in the caller's read transaction; the noted changes are in them.
    void readInFull(Database &db);
    /// Reads the noted rows again and patches them in, in the caller's read transaction; false (the rows unchanged)
    /// when they cannot be patched in place.
    bool patchNoted(Database &db);
    /// Starts copying the rows on a worker for the next edit to patch.
    void prepareSpares();
    /// Whether the kept rows' stamp is `now`, or writes known to touch no canvas row led from it to `now` (the kept
    /// stamp then becomes `now`).
    bool keptAt(const std::optional<DatabaseStamp> &now);
    /// Takes the offered rows when they were read at `stamp`; whether it did.
    bool adoptPrepared(const std::optional<DatabaseStamp> &stamp);

    /// One patch of the cards: the ids it named, taking `cardsVersion` from `from` to `to`.
    struct CardPatch
    {
        qint64 from = 0;
        qint64 to = 0;
        QSet<QString> ids;
        qsizetype countBefore = 0;
        /// No card left or moved up.
        bool placesKept = true;
    };
    /// The latest patches of the cards, oldest first, each starting where the one before it ended; cleared whenever
    /// the cards are read or taken anew.
    std::deque<CardPatch> m_cardJournal;
    qsizetype m_cardJournalIds = 0;
    void noteCardPatch(CardPatch patch);

    std::shared_ptr<DatabaseQueue> m_db;
    QString m_sessionId;
    std::optional<CanvasUndoSnapshot> m_rows;
    std::optional<DatabaseStamp> m_stamp;
    QHash<QString, qsizetype> m_cardIndex;
    QHash<QString, qsizetype> m_groupIndex;
    /// `cardsByGroup()` once asked for, until the rows are read or taken anew.
    std::optional<QHash<QString, QList<qsizetype>>> m_cardsByGroup;
    /// Open windows; 0 when none is.
    int m_depth = 0;
    /// The stamp at which the outermost window opened, when it could note changes.
    std::optional<DatabaseStamp> m_openedAt;
    std::unique_ptr<Noted> m_noted;
    qint64 m_fullReads = 0;
    qint64 m_sparesTaken = 0;
    qint64 m_newCards = 0;
    qint64 m_rowsVersion = 0;
    qint64 m_cardsVersion = 0;
    Spare<GroupRecord> m_spareGroups;
    Spare<CardRecord> m_spareCards;
    /// The rows offered last, until they are taken or found stale.
    std::shared_ptr<ReadAhead> m_offered;
    /// The reading ahead of any edit, until it is taken or let go.
    QFuture<std::shared_ptr<ReadAhead>> m_readingAhead;
    /// Offers the rows read ahead once their reading has finished, while nothing is kept or offered.
    void takeFinishedReadAhead();
    /// Drops the reading ahead, a finished one's rows let go on the worker.
    void releaseReadAhead();
};

} // namespace zelvo
