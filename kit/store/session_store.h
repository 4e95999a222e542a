#pragma once

#include "kit/base/canonical_language.h"
#include "kit/canvas_model/card_move.h"
#include "kit/database/card_record.h"
#include "kit/database/file_type.h"
#include "kit/database/group_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class Clock;
class Database;
class DatabaseQueue;
struct AppDockPinnedApplication;
struct AssociationRecord;
struct AuditLogRecord;
struct BlockConfig;
struct CardRecord;
struct CardReferencePlacement;
struct CanvasPlacementState;
struct FileRefRecord;
struct GroupRecord;
struct SessionRecord;
class ShelfPlacementWriter;
struct UnderstandingFacts;
struct UnderstandingRecord;

/// The persistence interface of spaces and their canvases. Its only state is the database queue; every operation
/// names its space by identifier and runs in its own read or write transaction, so that it commits as a whole or
/// changes nothing. Any number of stores may share one queue.
class SessionStore final
{
public:
    class StoreError;

    /// What deleting a space takes with it: its cards on files that are not trashed, and how many of those show a
    /// file that another space shows too.
    struct DeletionImpact
    {
        qint64 cardCount = 0;
        qint64 sharedRefCount = 0;

        friend bool operator==(const DeletionImpact &, const DeletionImpact &) = default;
    };

    /// The side of the target space on which a moved space lands in the space list.
    enum class ListPlacement { Before, After };

    /// A store that reads the time, where it must, from the system clock.
    explicit SessionStore(std::shared_ptr<DatabaseQueue> db);
    /// A store that reads the time from `clock` (the stamps of operations that take no `now` of their caller).
    SessionStore(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<Clock> clock);

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

    // Spaces ------------------------------------------------------------------------------------------------------

    SessionRecord session(const QString &sessionId) const;
    /// Every space in list order: spaces without a list position first (newest first, then by identifier), then the
    /// others by ascending position.
    std::vector<SessionRecord> listSessions() const;
    /// Creates an active space with an audit event "session_created"; records the usage signal once committed.
    SessionRecord createSession(const QString &name, const QStringList &sourcePaths, const QDateTime &now);
    /// Archives the space (also when it is archived already) and then, in a second transaction, logs "archived".
    /// A space that a run holds applying is refused with `sessionApplying`, unchanged.
    void archive(const QString &sessionId, const QDateTime &now);
    /// Makes an archived space active again and logs "reactivated"; any other space is left as it is.
    void reactivate(const QString &sessionId, const QDateTime &now);
    /// Marks an active space as applying for a run about to freeze and start its plan, and holds it for that run
    /// across processes (`SpaceApplyLock`) until `endApplying`. A space another run holds, in this or another
    /// program, is refused with `sessionApplying`; an archived one with `sessionArchived`. A space left applying by a
    /// run that ended without closing it (its program was killed) is taken over: no live run holds it.
    void beginApplying(const QString &sessionId);
    /// Returns the space to active and lets go of it (also when it is refused: a space no longer applying throws
    /// `sessionArchived`).
    void endApplying(const QString &sessionId);
    DeletionImpact deletionImpact(const QString &sessionId) const;
    /// Deletes an archived space. File references that other spaces still use move to one of them first; those the
    /// shelf holds lose their space instead of their row. Refused with `sessionApplying` while a plan of the space
    /// runs or rolls back (or was cut short doing so and recovery has not closed it).
    void deleteSession(const QString &sessionId);
    /// Moves a space before or after another one in the list. False, with nothing written, when the move is refused
    /// (same space, unknown space, or an archived space moved among the others or the reverse).
    bool moveSession(const QString &sessionId, const QString &targetSessionId, ListPlacement placement);

    void setName(const QString &sessionId, const QString &name);
    /// An empty text is stored as NULL.
    void setDescription(const QString &sessionId, const std::optional<QString> &description);
    void setColor(const QString &sessionId, const std::optional<QString> &color);
    void setBaseDir(const QString &sessionId, const std::optional<QString> &baseDir);
    /// Stores the viewport JSON exactly as given.
    /// With `noteStampStep`, the write's move of the database stamp is noted for the queue (`DatabaseStampSteps`)
    /// while its connection is still held, so that rows kept for the canvas, which the write does not touch, may
    /// follow it before anyone can see the stamp it reached.
    void setCanvasViewport(const QString &sessionId, const std::optional<QString> &viewportJSON,
                           bool noteStampStep = false);

    /// Replaces the source folders. Every new path must be an existing folder unless it is one of the current sources;
    /// duplicates (by real path) are dropped, and the filters of kept sources carry over.
    void setSourcePaths(const QString &sessionId, const QStringList &paths);
    void addSourcePath(const QString &sessionId, const QString &path);
    void removeSourcePath(const QString &sessionId, const QString &path);
    /// Sets the file types taken from one source folder; all seven types remove the filter.
    void setSourceFileTypes(const QString &sessionId, const QString &path, const QSet<FileType> &types);

    /// The stored anchor; an unknown stored text reads as Chinese.
    std::optional<CanonicalLanguage> languageAnchor() const;
    /// The stored anchor; an unknown stored text throws `unknownLanguageAnchor`.
    std::optional<CanonicalLanguage> languageAnchorStrict() const;
    /// The stored anchor, or `ui` stored as the anchor when there is none yet.
    CanonicalLanguage resolveLanguageAnchor(CanonicalLanguage ui);

    void logEvent(const QString &sessionId, const std::optional<QString> &planId, const QString &event,
                  const std::optional<QString> &detail, const QDateTime &now);
    /// The space's audit events in the order they were written; empty for an unknown space.
    std::vector<AuditLogRecord> auditEvents(const QString &sessionId) const;

    // Pinned applications and ignore lists ----------------------------------------------------------------------

    /// Pins an application to the space's dock, or refreshes the pin with the same bundle identifier in its place.
    void pinApplication(const AppDockPinnedApplication &application, const QString &sessionId);
    void unpinApplication(const QString &bundleIdentifier, const QString &sessionId);

    // The ignore lists keep the normalized paths exactly as given and do not look the space up.
    void ignoreNewFile(const QString &sessionId, const QString &normalizedPath, const QDateTime &now);
    void ignoreNewFiles(const QString &sessionId, const QStringList &normalizedPaths, const QDateTime &now);
    QSet<QString> ignoredNewFilePaths(const QString &sessionId) const;
    void removeIgnoredNewFiles(const QString &sessionId, const QStringList &normalizedPaths);
    /// Ignores a folder and absorbs the ignored files below it; answers those files, which are no longer listed.
    QStringList ignoreDirectory(const QString &sessionId, const QString &normalizedPath, const QDateTime &now);
    QSet<QString> ignoredDirectories(const QString &sessionId) const;
    void removeIgnoredDirectory(const QString &sessionId, const QString &normalizedPath);
    void removeIgnoredDirectories(const QString &sessionId, const QStringList &normalizedPaths);
    /// Undoes an ignore action in one transaction: un-ignores files and folders, then ignores `restoreFilePaths` again
    /// with the time `now`.
    void revertIgnoreBatch(const QString &sessionId, const QStringList &removeFilePaths,
                           const QStringList &removeDirectories, const QStringList &restoreFilePaths,
                           const QDateTime &now);

    // Cards and store reads ----------------------------------------------------------------------------------

    /// One new card of `addCards`: the file to show and where.
    struct CardPlacement
    {
        QString fileRefId;
        double x = 0;
        double y = 0;
    };

    /// Places a card for the file reference; without a z-order it goes on top of the space's stack.
    CardRecord addCard(const QString &sessionId, const QString &fileRefId, double x, double y,
                       std::optional<qint64> zOrder = std::nullopt);
    /// Places the cards in one transaction, stacked above everything in placement order.
    std::vector<CardRecord> addCards(const QString &sessionId, const std::vector<CardPlacement> &placements);
    /// Makes a further card of each source card's file, optionally in a group or a block lane, and raises the new
    /// cards' islands to the top. Answers the new cards as finally stored, in placement order.
    std::vector<CardRecord> createCardReferences(const std::vector<CardReferencePlacement> &placements,
                                                 const QString &sessionId);
    /// Some card of the space that shows the file (which one is not defined when there are several).
    std::optional<CardRecord> card(const QString &sessionId, const QString &fileRefId) const;
    void removeCard(const QString &cardId, const QString &sessionId);
    /// Unknown ids are passed over; a card of another space refuses the whole call.
    void setCardsDisplayMode(const QStringList &cardIds, CardRecord::DisplayMode mode, const QString &sessionId);

    // The reads apply no ordering: callers sort where order matters.
    std::vector<CardRecord> cards(const QString &sessionId) const;
    std::vector<GroupRecord> groups(const QString &sessionId) const;
    /// The file references the space's cards show, each once.
    std::vector<FileRefRecord> refsForCards(const QString &sessionId) const;
    /// Unknown ids are left out.
    std::vector<FileRefRecord> refs(const QStringList &ids) const;
    QSet<QString> cardFileRefIds(const QString &sessionId) const;
    /// Cards whose file is not in the Trash.
    qint64 visibleCardCount(const QString &sessionId) const;
    /// For each file with a card: the number of spaces (archived ones included) that show it.
    QHash<QString, qint64> spaceCounts(const QStringList &fileRefIds) const;
    QHash<QString, UnderstandingRecord> understandings(const QStringList &fileRefIds) const;
    /// The understanding of each file as predicates see it; files with nothing to tell have no entry.
    QHash<QString, UnderstandingFacts> understandingFacts(const QStringList &fileRefIds) const;
    // (end of cards and store reads)

    // Groups, blocks, kinds and nesting ------------------------------------------------------------------------

    /// Where one member card of `createGroupWithMembers` lands.
    struct GroupMemberPlacement
    {
        QString cardId;
        double x = 0;
        double y = 0;
        qint64 zOrder = 0;
    };

    /// Creates a plain group or a block: at the top level on top of the stack, or inside a top-level group in its
    /// island (last in a block's unsorted lane). A plain group stores no configuration, whatever is passed.
    GroupRecord createGroup(const QString &sessionId, const QString &name, Source nameSource,
                            const std::optional<QString> &parentId, double x, double y, double w, double h,
                            GroupRecord::Kind kind, const std::optional<BlockConfig> &blockConfig, bool collapsed);
    /// Creates a plain top-level group on top of the stack and moves the cards into it at the given places and
    /// z-orders. Answers the group as inserted.
    GroupRecord createGroupWithMembers(const QString &sessionId, const QString &name, Source nameSource, double x,
                                       double y, double w, double h, bool collapsed,
                                       const std::vector<GroupMemberPlacement> &members);
    /// Makes the cards loose: above the space's top, or with `preservingZOrder` in their visual order. Loose cards
    /// are passed over.
    void ungroupCards(const QStringList &cardIds, const QString &sessionId, bool preservingZOrder);
    /// Deletes the group and its child groups; their cards stay on the canvas as loose cards.
    void deleteGroup(const QString &groupId, const QString &sessionId);
    /// Deletes the group, its child groups and all their cards (a plain parent left empty goes too). Answers the
    /// deleted cards as they were.
    std::vector<CardRecord> removeGroupIncludingCards(const QString &groupId, const QString &sessionId);

    // The field setters store the values as given.
    void renameGroup(const QString &groupId, const QString &name, Source source, const QString &sessionId);
    void setGroupDest(const QString &groupId, const std::optional<QString> &dest, const std::optional<Source> &source,
                      const QString &sessionId);
    /// The same for many groups in one transaction: each group's folder, from one source.
    void setGroupDests(const QHash<QString, QString> &dests, Source source, const QString &sessionId);
    void setGroupAction(const QString &groupId, GroupRecord::Action action, const QString &sessionId);
    void setGroupNote(const QString &groupId, const std::optional<QString> &note, const QString &sessionId);
    /// Leaves the stale flag as it is.
    void setGroupSummary(const QString &groupId, const std::optional<QString> &summary, Source source,
                         const QString &sessionId);
    void setGroupColor(const QString &groupId, const std::optional<QString> &color, const QString &sessionId);
    /// The manual size and arrangement of a plain group; a block is left as it is.
    void setGroupLayout(const QString &groupId, std::optional<double> manualWidth, std::optional<double> manualHeight,
                        bool autoArrange, GroupRecord::ArrangementRule rule, const QString &sessionId);
    /// False, with nothing written, when the group takes no display style or has it already.
    bool setGroupDisplayStyle(const QString &groupId, GroupRecord::DisplayStyle style, const QString &sessionId);
    /// Stores an AI summary unless the user wrote the group's summary. It is fresh only when made from complete input
    /// over exactly the group's current cards.
    void writeGroupSummaryFromPipeline(const QString &groupId, const QString &summary,
                                       const QSet<QString> &expectedMemberCardIds, const QString &sessionId,
                                       bool inputComplete, CanonicalLanguage generatedIn);
    /// The cards of the group and its child groups; empty for an unknown group.
    QSet<QString> memberCardIds(const QString &groupId) const;

    /// Turns a group into a flow or calendar block or back into a plain group. Every member starts over in the
    /// unsorted lane (in reading order of where it lies, for a block).
    void setGroupKind(const QString &groupId, GroupRecord::Kind kind, const std::optional<BlockConfig> &blockConfig,
                      const QString &sessionId);
    /// Replaces a block's configuration; members of stages that are gone move to the end of the unsorted lane.
    void setBlockConfig(const QString &groupId, const BlockConfig &config, const QString &sessionId);
    /// Nests a plain group without children into a top-level group (joining its island), or with no parent puts it
    /// back onto the canvas.
    void setGroupParent(const QString &groupId, const std::optional<QString> &parentId, const QString &sessionId);
    /// Collapses or expands a group; children of blocks stay collapsed. With `consumingStowAnchor`, a change clears
    /// the stow anchor of the group's top-level group.
    void setGroupCollapsed(const QString &groupId, bool collapsed, const QString &sessionId,
                           bool consumingStowAnchor);
    // (end of groups, blocks, kinds and nesting)

    // Z-order and block slots ----------------------------------------------------------------------------------

    /// One value of `setCardZOrders`.
    struct CardZOrder
    {
        QString cardId;
        qint64 zOrder = 0;
    };

    /// Whether the group's island (its root's) is the topmost island of the space.
    bool isTopZIsland(const QString &groupId, const QString &sessionId) const;
    /// Puts the islands of the named groups and cards above every other island, keeping their current order.
    /// Unknown cards are passed over.
    void raiseZIslands(const QSet<QString> &groupIds, const QSet<QString> &cardIds, const QString &sessionId);
    /// Gives the group's whole island (its root and the root's children) the z value.
    void setGroupZOrder(const QString &groupId, qint64 zOrder, const QString &sessionId);
    /// Writes the values as given, loose or grouped; unknown cards are passed over.
    void setCardZOrders(const std::vector<CardZOrder> &values, const QString &sessionId);
    void updateCardPosition(const QString &cardId, double x, double y, qint64 zOrder, const QString &sessionId);
    /// Takes the cards out of their groups, each just above the island it left, moving up only the islands that
    /// would otherwise fall below them.
    void ungroupCardsPreservingGlobalOrder(const QStringList &cardIds, const QString &sessionId);

    /// Moves the members into a lane of the block (none: the unsorted lane) at `insertAt` (none: the end), keeping
    /// their lane order, and closes the gaps they leave.
    void setSlot(const QSet<QString> &cardIds, const QSet<QString> &groupIds, const QString &blockId,
                 const std::optional<QString> &stage, std::optional<qint64> insertAt, const QDateTime &now,
                 const QString &sessionId);
    /// Puts the listed unsorted members first, in the given order; the other unsorted members follow in theirs.
    void orderUnsortedLane(const QString &blockId, const QStringList &orderedIds, const QString &sessionId);
    /// Moves a card into a group (last in a block's unsorted lane), or out of its group when `groupId` is none.
    void assignCard(const QString &cardId, const std::optional<QString> &groupId, const QString &sessionId,
                    bool preservingZOrder);
    /// `assignCard` of each card in order into the group, in one transaction with a few statements.
    void assignCardsToGroup(const QStringList &cardIds, const QString &groupId, const QString &sessionId);
    // (end of z-order and block slots)

    // Batch mutations, stow and restore ------------------------------------------------------------------------

    /// The caller's own writes, run last inside a mutation's write transaction; a throw undoes the whole mutation.
    using ExtraWrites = std::function<void(Database &)>;

    /// Runs `writes` (the helpers below that take the open `Database`) in one write transaction: one commit, one
    /// sync for all of them; a throw undoes them all and propagates.
    void writeTogether(const ExtraWrites &writes);

    /// A card leaving its group (`targetGroupId` none) or entering one.
    struct CanvasGroupChange
    {
        QString cardId;
        std::optional<QString> targetGroupId;
    };
    struct CanvasGroupFrame
    {
        QString groupId;
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
    };
    /// Where a stow puts one top-level group.
    struct GroupStowPlacement
    {
        QString groupId;
        double x = 0;
        double y = 0;
    };

    /// One dropped edit of cards: moves, z values, membership changes and raised islands in one transaction. Cards
    /// that are moved ignore their z override; cards leaving their groups keep the global stacking when
    /// `preserveGlobalOrderForLooseCards` is set and are not raised, and go on top otherwise.
    void applyCanvasCardMutation(const std::vector<CardMove> &moves,
                                 const std::vector<CardZOrder> &zOrderOverrides,
                                 const std::vector<CanvasGroupChange> &groupChanges,
                                 bool preserveGlobalOrderForLooseCards, const QSet<QString> &raiseGroupIds,
                                 const QSet<QString> &raiseCardIds, const QString &sessionId,
                                 const ExtraWrites &extraWrites = {});
    /// Group frames and the cards dragged with them, consumed stow anchors and raised islands in one transaction.
    void applyCanvasGroupMutation(const std::vector<CanvasGroupFrame> &groupFrames,
                                  const std::vector<CardMove> &cardMoves, const QSet<QString> &raiseGroupIds,
                                  const QSet<QString> &raiseCardIds, const QSet<QString> &consumeStowAnchorGroupIds,
                                  const QString &sessionId);
    /// A check run first inside a write transaction; false leaves the database as it was.
    using WriteCondition = std::function<bool(Database &)>;
    /// Group frames and card moves as `applyCanvasGroupMutation` writes them, only when `condition` holds at the start
    /// of the write transaction (checked under the transaction's lock, so no other write falls between the check and
    /// the writes). Answers whether it wrote.
    bool applyCanvasGroupMutationIf(const WriteCondition &condition, const std::vector<CanvasGroupFrame> &groupFrames,
                                    const std::vector<CardMove> &cardMoves, const QString &sessionId,
                                    const QSet<QString> &consumeStowAnchorGroupIds = {});
    /// Switches cards between normal and preview with their new z values; unknown cards are passed over.
    void applyCanvasPreviewMutation(const QStringList &cardIds, CardRecord::DisplayMode mode,
                                    const std::vector<CardZOrder> &zOrders, bool raise, const QString &sessionId);
    /// Collapses or expands groups (groups inside blocks stay collapsed) and answers the ids that changed, ascending.
    QStringList applyCanvasGroupCollapseMutation(const QSet<QString> &groupIds, bool collapsed,
                                                 const QString &sessionId);
    void updateGroupFrame(const QString &groupId, double x, double y, double w, double h, const QString &sessionId,
                          bool consumingStowAnchor);

    /// Moves every visible top-level group to its placement, collapsed, remembering where it stood. Answers the
    /// placement ids in the given order; empty (nothing written) for a space without visible top-level groups.
    QStringList applyCanvasGroupStowMutation(const std::vector<GroupStowPlacement> &placements,
                                             const QString &sessionId);
    /// Puts every stowed visible top-level group back; `groupIds`, when given, must be exactly those groups.
    /// Answers the restored ids, ascending.
    QStringList applyCanvasGroupRestoreMutation(const std::optional<QSet<QString>> &groupIds,
                                                const QString &sessionId);

    /// Writes a captured grouping state back (canvas undo and redo): exactly the captured groups, the captured cards
    /// that still exist in their captured places, other grouped cards made loose on top, the captured associations
    /// (when given) whose files still exist, and the placement states rewound through `shelf`. Without a writer only
    /// placement states that change nothing are accepted.
    void restoreCanvasGroupingState(const QString &sessionId, const std::vector<GroupRecord> &groups,
                                    const std::vector<CardRecord> &cards,
                                    const std::optional<std::vector<AssociationRecord>> &associations,
                                    const std::optional<CanvasPlacementState> &placementState,
                                    const std::vector<CanvasPlacementState> &placementSteps,
                                    const ExtraWrites &extraWrites = {},
                                    const ShelfPlacementWriter *shelf = nullptr);
    // (end of batch mutations, stow and restore)

    // Rules run inside the callers' transactions ----------------------------------------------------------------

    /// Whether a group may switch between cards and thumbnails: plain groups at the top level or inside a plain
    /// group, never blocks, calendar rows or groups inside blocks.
    static bool supportsDisplayStyle(const GroupRecord &group, const std::optional<GroupRecord> &parent);
    /// Inside an open write transaction: the stored anchor, or `ui` stored as the anchor when there is none.
    static CanonicalLanguage resolveLanguageAnchor(Database &db, CanonicalLanguage ui);

    // The helpers below run inside the caller's open transaction and never open one of their own.

    /// Runs `writes` as one part of the open transaction: a throw undoes what the part wrote (the parts before it
    /// stay) and propagates. When the database itself gave up the transaction, the throw propagates as it came.
    static void writePart(Database &db, const ExtraWrites &writes);
    /// `createGroup` inside the open transaction; a top-level group takes `topZOrder` when given (a caller making
    /// many groups reads the top of the stack once), else the z-order just above the space's top.
    static GroupRecord createGroup(const QString &sessionId, const QString &name, Source nameSource,
                                   const std::optional<QString> &parentId, double x, double y, double w, double h,
                                   GroupRecord::Kind kind, const std::optional<BlockConfig> &blockConfig,
                                   bool collapsed, std::optional<qint64> topZOrder, Database &db);
    /// `createGroupWithMembers` inside the open transaction, the group at `zOrder`.
    static GroupRecord createGroupWithMembers(const QString &sessionId, const QString &name, Source nameSource,
                                              double x, double y, double w, double h, bool collapsed,
                                              const std::vector<GroupMemberPlacement> &members, qint64 zOrder,
                                              Database &db);
    /// `ungroupCards` inside the open transaction.
    static void ungroupCards(const QStringList &cardIds, const QString &sessionId, bool preservingZOrder,
                             Database &db);
    /// `addCards` inside the open transaction.
    static std::vector<CardRecord> addCards(const QString &sessionId, const std::vector<CardPlacement> &placements,
                                            Database &db);
    /// `deleteGroup` inside the open transaction.
    static void deleteGroup(const QString &groupId, const QString &sessionId, Database &db);
    /// `writeGroupSummaryFromPipeline` inside the open transaction.
    static void writeGroupSummaryFromPipeline(const QString &groupId, const QString &summary,
                                              const QSet<QString> &expectedMemberCardIds, const QString &sessionId,
                                              bool inputComplete, CanonicalLanguage generatedIn, Database &db);
    /// `updateGroupFrame` inside the open transaction.
    static void updateGroupFrame(const QString &groupId, double x, double y, double w, double h,
                                 const QString &sessionId, bool consumingStowAnchor, Database &db);

    struct SlotItem;              // kit/store/slot_item.h
    struct ZIslandTarget;         // kit/store/z_island.h
    struct ZIslandVisualOrderKey; // kit/store/z_island.h

    /// The highest z-order of the space's islands (top-level groups and loose cards), leaving out the given ones;
    /// 0 when there is none.
    static qint64 globalTopZOrder(Database &db, const QString &sessionId,
                                  const QSet<QString> &excludingLooseCardIds = {},
                                  const QSet<QString> &excludingRootGroupIds = {});
    /// The first of `count` z-orders just above the space's top (top + 1); throws `zOrderExhausted` when the last of
    /// them would not fit in a signed 64-bit integer.
    static qint64 zOrdersAboveTop(Database &db, const QString &sessionId, qint64 count = 1);
    /// New cards (not yet stored) for `fileRefIds`, each at `origin` plus its position in `positions` (same order and
    /// count) and stacked above the space's top in that order.
    static std::vector<CardRecord> cardsStackedAboveTop(Database &db, const QString &sessionId,
                                                        const std::vector<QString> &fileRefIds,
                                                        const QList<QPointF> &positions, QPointF origin);
    /// Marks the group and its ancestors as having a stale summary.
    static void markSummaryStaleUpward(Database &db, const QString &groupId);
    /// Whether `config` fits a block of `kind`: a flow block needs distinct stages and no calendar settings, a calendar
    /// block calendar settings and no stages; a plain group takes none.
    static bool validBlockConfig(const BlockConfig &config, GroupRecord::Kind kind);
    /// The grouped ones among `cards`, each with its root group's identifier, in the space-wide order of grouped
    /// cards. Reads the space's groups when `sourceGroups` is not given.
    static std::vector<std::pair<CardRecord, QString>>
    orderedGroupedCards(const std::vector<CardRecord> &cards, const QString &sessionId,
                        const std::optional<QHash<QString, GroupRecord>> &sourceGroups, Database &db);
    /// Takes the cards (rows as read before the call) out of their groups and blocks.
    static void transitionCardsToLoose(const std::vector<CardRecord> &cards, const QString &sessionId,
                                       bool preservingZOrder, bool markSummaryStale,
                                       const std::optional<QHash<QString, GroupRecord>> &sourceGroups, Database &db);
    /// Takes the cards out of their groups so that each lies just above the island it left, in their order inside it,
    /// and every other island keeps its place in the stacking. Only the islands above that would otherwise fall below
    /// the cards are given new z-orders; the islands are read from the lowest one left upwards only as far as that.
    /// Throws `zOrderExhausted` when a z-order would pass the largest one.
    static void ungroupCardsPreservingGlobalOrder(const QStringList &cardIds, const QString &sessionId, Database &db);
    /// Puts the islands of the named groups and cards on top of the space's stack, ordered by `preferredOrder` where
    /// given and by their current place otherwise.
    static void raiseZIslands(const QSet<QString> &groupIds, const QSet<QString> &cardIds, const QString &sessionId,
                              const QHash<ZIslandTarget, ZIslandVisualOrderKey> &preferredOrder, Database &db);
    /// Moves a card into a group; in a block it goes last in the unsorted lane.
    static void assignCard(const QString &cardId, const QString &groupId, const QString &sessionId, Database &db);
    /// `assignCard` of each card in order, written with a few statements whatever the number of cards.
    static void assignCards(const QStringList &cardIds, const QString &groupId, const QString &sessionId,
                            Database &db);
    /// The body of `applyCanvasCardMutation` (without its extra writes), inside the caller's write transaction.
    static void writeCanvasCardMutation(Database &db, const std::vector<CardMove> &moves,
                                        const std::vector<CardZOrder> &zOrderOverrides,
                                        const std::vector<CanvasGroupChange> &groupChanges,
                                        bool preserveGlobalOrderForLooseCards, const QSet<QString> &raiseGroupIds,
                                        const QSet<QString> &raiseCardIds, const QString &sessionId);
    /// The body of `applyCanvasGroupMutation`, inside the caller's write transaction.
    static void writeCanvasGroupMutation(Database &db, const std::vector<CanvasGroupFrame> &groupFrames,
                                         const std::vector<CardMove> &cardMoves, const QSet<QString> &raiseGroupIds,
                                         const QSet<QString> &raiseCardIds,
                                         const QSet<QString> &consumeStowAnchorGroupIds, const QString &sessionId);
    /// Clears the stow anchors of the top-level groups of the named groups.
    static void consumeStowAnchors(const QSet<QString> &groupIds, const QString &sessionId, Database &db);
    /// The block's member cards followed by its child groups.
    static std::vector<SlotItem> fetchSlotItems(Database &db, const QString &blockId);
    static void writeSlot(Database &db, const SlotItem &item);
    /// Renumbers each lane of the block densely from 0, keeping its order.
    static void compactSlotOrders(Database &db, const QString &blockId);
    /// Puts every member of the block in the unsorted lane with order 0.
    static void clearMemberSlots(Database &db, const QString &blockId);
    /// Orders the unsorted members of the block by canvas position (y, then x).
    static void seedUnsortedSlotOrders(Database &db, const QString &blockId);
    /// The cards of the group and of its child groups.
    static QSet<QString> memberCardIds(Database &db, const QString &groupId);
    /// The space's groups and blocks that the canvas shows, with cards of trashed files hidden.
    static std::vector<GroupRecord> visibleCanvasGroups(const QString &sessionId, Database &db);
    // (end of rules run inside the callers' transactions)

private:
    // Private helpers of the cards, groups, z-order and batch sections go below their section's marker.
    // (private: cards and store reads)
    /// The card; throws `cardNotFound`, or `sessionMismatch` when it belongs to another space.
    static CardRecord fetchCardInSpace(Database &db, const QString &cardId, const QString &sessionId);
    // (private: groups, blocks, kinds and nesting)
    /// Loads the group (`groupNotFound`, `sessionMismatch`), applies `change` and writes the whole row, in one write
    /// transaction.
    void updateGroup(const QString &groupId, const QString &sessionId,
                     const std::function<void(GroupRecord &)> &change);
    // (private: z-order and block slots)
    /// Whether `lane` names a lane of the block: a stage of a flow block, a real day of a calendar block. Never for
    /// a plain group.
    static bool isValidLane(const GroupRecord &block, const QString &lane);
    /// The group; throws `groupNotFound`, or `sessionMismatch` when it belongs to another space.
    static GroupRecord fetchGroupInSpace(Database &db, const QString &groupId, const QString &sessionId);
    // (private: batch mutations, stow and restore)
    /// The texts as one JSON array argument, unpacked with json_each: one statement for any number of ids.
    static QString jsonTextArray(const QStringList &texts);
    /// The cards with these ids, whatever their space, read in one statement.
    static QHash<QString, CardRecord> fetchCardsById(Database &db, const QStringList &cardIds);
    /// The card from `known` (rows already read), else from the database: `cardNotFound` when there is none,
    /// `sessionMismatch` when it belongs to another space.
    static CardRecord requireCardOfSpace(Database &db, const QHash<QString, CardRecord> &known,
                                         const QString &cardId, const QString &sessionId);
    /// Writes the cards' places and z values from `moves` (each checked like `requireCardOfSpace` before anything is
    /// written; a later move of a card wins) with one statement per few hundred cards, and keeps `cards`, the rows
    /// already read, up to date.
    static void writeCardMoves(Database &db, QHash<QString, CardRecord> &cards,
                               const std::vector<CardMove> &moves, const QString &sessionId);
    /// Moves a top-level group, its child groups and all their cards by the same offset and writes the group's own
    /// place, collapsed flag and stow anchor.
    static void moveGroupIsland(Database &db, GroupRecord group, double x, double y, bool collapsed,
                                const std::optional<GroupRecord::StowAnchor> &anchor, const QString &sessionId);

    /// The space row; throws `sessionNotFound` when there is none.
    static SessionRecord fetchSession(Database &db, const QString &sessionId);
    /// As `fetchSession` for a caller that only needs the space to exist: reads no column of it. Throws
    /// `StoreError::sessionNotFound`.
    static void requireSession(Database &db, const QString &sessionId);
    /// Appends an audit event inside the caller's write transaction; the database assigns its number.
    static void insertAuditEvent(Database &db, const QString &sessionId, const std::optional<QString> &planId,
                                 const QString &event, const std::optional<QString> &detail, const QDateTime &ts);

    std::shared_ptr<DatabaseQueue> m_db;
    std::shared_ptr<Clock> m_clock;
};

} // namespace zelvo
