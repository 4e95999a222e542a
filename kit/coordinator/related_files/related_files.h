#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/relations/related_files_presentation.h"
#include "kit/relations/relation_store.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <atomic>
#include <memory>
#include <optional>

namespace zelvo {

class CanvasHistory;
class CanvasViewPort;
class EditGate;
struct CanvasSnapshot;

/// The relations between the files of an open space: the detection passes that find them, how their findings reach
/// the published snapshot, and the related-files panel (its content, proposals resolved, and what activating a
/// related file does on the canvas). Lives on the GUI thread, owned by the space's coordinator; every entry point
/// asserts that.
class RelatedFiles final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the controller reaches of its space beyond the context, the edit gate and the canvas history.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        /// A read of the relation groups stored for these cards that any thread may run; empty when it fails.
        virtual std::function<QList<RelationGroupWithMembers>()> relationGroupsReader(QList<CardRecord> cards) const = 0;
        /// Publishes the snapshot with these relation groups in place of its own; nothing else is read again, and
        /// the attached view draws it without animation.
        virtual void replaceRelationGroups(QList<RelationGroupWithMembers> groups) = 0;
        /// Reloads and publishes the snapshot.
        virtual void rebuild(RebuildReason reason, bool animate) = 0;
        /// Runs `action` on a later turn once the ingest whose files are being placed has ended, unless a newer
        /// ingest (or none) took its place meanwhile; false, with nothing deferred, when no placement runs.
        virtual bool runAfterIngestPlacement(std::function<void()> action) = 0;
        /// Expands the groups outside any undoable step, re-laying what arranges automatically (no island raised),
        /// and publishes the result; false when none changed or the write failed (logged).
        virtual bool expandGroupsAndShow(const QSet<QString> &groupIds) = 0;

        /// The attached canvas view; null without one.
        virtual CanvasViewPort *canvasView() const = 0;
        virtual const QSet<QString> &selectedCardIds() const = 0;
        /// Selects only the card (as the view takes it) and ends a group or marquee selection; with
        /// `endsAssociationSelection` the link selection too.
        virtual void selectCardAlone(const QString &cardId, bool endsAssociationSelection) = 0;
        /// Selects the group that shows a card only as a thumbnail in its stack; the view's cards are deselected.
        virtual void selectStackedGroup(const QString &groupId) = 0;
        /// Opens the file in the preview.
        virtual void previewFile(const QUrl &url) = 0;
    };

    RelatedFiles(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
                 QObject *parent = nullptr);
    ~RelatedFiles() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released. Its
    /// flows resume only while it lives. Set once, before the first flow starts.
    void setSelf(std::weak_ptr<RelatedFiles> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Relation scans ------------------------------------------------------------------------------------------------

    /// Starts a detection pass off the GUI thread, or notes one more pass for when the running one ends. Nothing
    /// while the edit gate refuses.
    void scheduleRelationScan();
    /// The flow of the relation scans: one at a time; its generation counts the scans started.
    FlowSlot &relationScanFlow() { return m_relationScanFlow; }
    const FlowSlot &relationScanFlow() const { return m_relationScanFlow; }
    /// Replaces the snapshot's relation groups when the stored ones differ, without reloading the rest: they are read
    /// on a worker for the published cards (again, a few times at most, while those cards change meanwhile). Waits for
    /// a running ingest placement; the task then ends at once and the refresh runs once the placement ended.
    QCoro::Task<void> refreshRelationGroupsSnapshot();

    // Related-files panel ---------------------------------------------------------------------------------------

    /// The associations, relationships and suggestions of the file; failed reads only shrink the content.
    QCoro::Task<RelatedFilesPresentation> presentation(QString refId);
    /// Confirms or dismisses a proposed relation group; true when the store took the decision.
    QCoro::Task<bool> resolveProposal(QString groupId, RelationStore::ProposalDecision decision);
    RelatedFileActivation activation(const RelatedFileMember &member) const;
    /// Locates the file's card on the canvas, previews the file, or does nothing, as its activation says.
    void activate(const RelatedFileMember &member);
    void preview(const RelatedFileMember &member);
    void previewOnCanvas(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds);
    void clearCanvasPreview();
    /// The group that shows this card only as a thumbnail in a stack, or none.
    std::optional<QString> thumbnailStackHiding(const QString &cardId) const;
    /// Selects the card in the open stack browse and scrolls to it; false when the browse does not hold it.
    bool focusCardInStackBrowse(const QString &cardId);
    /// Expands the collapsed groups that hide the card, outside any undoable step; nothing in an archived space or
    /// for a card of the open stack browse.
    void revealCardIfHidden(const QString &cardId);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::RelatedFiles::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();
    /// A scan was asked for and the gate let it through (it runs now or follows the running one).
    void relationScanRequested();
    /// A scan ended (run, cut short or skipped) and the snapshot's relation groups were brought up to date.
    void relationScanEnded();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(RelatedFiles)

    /// Runs the relation refresh again once the running ingest placement ends.
    bool deferRelationRefreshUntilIngestPlacement();
    /// Relation groups read on a worker, with the ticket its read took as it began: reads begun later read a store
    /// at least as new, so a read is published only when no later one was.
    struct RelationGroupsRead
    {
        std::optional<QList<RelationGroupWithMembers>> groups;
        qint64 ticket = 0;
    };
    /// The relation groups a pass read on its worker once it ended, for these cards.
    struct PassGroups
    {
        QList<CardRecord> cards;
        RelationGroupsRead read;
    };
    /// Runs `reader` on the calling worker with a fresh ticket.
    static RelationGroupsRead readRelationGroups(const std::function<QList<RelationGroupWithMembers>()> &reader,
                                                 std::atomic<qint64> &tickets);
    /// One pass on its pool, then its end (the snapshot's relation groups, a pending follow-up).
    static QCoro::Task<void> runRelationScan(FlowSlot::Flow flow, SpaceServices::RelationPass pass,
                                             std::shared_ptr<DatabaseQueue> db, QDateTime now,
                                             std::function<QList<RelationGroupWithMembers>()> readGroups,
                                             QList<CardRecord> cards, std::shared_ptr<std::atomic<qint64>> tickets);
    void relationScanFinished(const FlowSlot::Flow &flow, PassGroups read);
    /// Publishes `groups` as the snapshot's relation groups when they differ from those shown.
    void publishRelationGroups(QList<RelationGroupWithMembers> groups);
    /// Publishes a read's groups unless a read begun after it was published already.
    void publishRelationGroupsRead(RelationGroupsRead read);
    /// The file's card that activating it shows: the selected or top-most visible one, else any.
    std::optional<CardRecord> preferredRelatedCard(const QString &refId) const;

    const SpaceContext &m_space;
    const EditGate &m_gate;
    CanvasHistory &m_history;
    Host &m_host;
    std::weak_ptr<RelatedFiles> m_self;
    FlowSlot m_relationScanFlow;
    /// The tickets of the relation-group reads (taken on their workers) and the last one published.
    std::shared_ptr<std::atomic<qint64>> m_relationGroupsReadTickets = std::make_shared<std::atomic<qint64>>(0);
    qint64 m_publishedRelationGroupsTicket = 0;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
