#pragma once

#include "kit/canvas_model/canvas_card_spatial_index.h"
#include "kit/canvas_view/canvas_attach_preparation.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_z_island_layout.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/canvas_viewport_state.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/enter_exit_animation.h"
#include "kit/canvas_view/pending_group_frames.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QGraphicsItem;
class QGraphicsSimpleTextItem;
class QTimer;

namespace zelvo {

class AnimationDriver;
class CalendarDayDrawer;
class Clock;
class CardFaceCache;
class CanvasController;
class CanvasStackBrowse;
class CanvasViewDelegate;
class CanvasViewPort;
class CanvasViewportTransition;
class CanvasMediaPlayback;
class CardLayer;
class GroupLayer;
class LayerItem;
class MediaPlaybackArbiter;
class ThumbnailCache;

/// Shows one space's snapshot as card and group items under a root content item that carries the viewport's
/// translate · scale. Only the cards near the viewport are in the scene; the rest keep their layers off-scene.
class CanvasView final : public QGraphicsView, public AppearanceHost
{
public:
    enum class TransitionKind { Enter, Move, Exit, Instant };
    struct Transition
    {
        QString id;
        TransitionKind kind;
        friend bool operator==(const Transition &, const Transition &) = default;
    };
    using CollapsedMemberKind = EnterExitAnimation::CollapsedMemberKind;
    struct CollapsedMemberTransitionEntry
    {
        QString cardId;
        QString groupId;
        CollapsedMemberKind kind;
        QPointF boxCenter;
        friend bool operator==(const CollapsedMemberTransitionEntry &,
                               const CollapsedMemberTransitionEntry &) = default;
    };
    /// The inputs of the last culling pass: an unchanged key makes the next pass free.
    struct CullKey
    {
        QRectF padded;
        quint64 generation = 0;
        std::optional<QRectF> transitionRect;
        bool animating = false;
        friend bool operator==(const CullKey &, const CullKey &) = default;
    };
    using PreparedCardLayers = QHash<QString, std::shared_ptr<CardLayer>>;

    /// Cards this far beyond the visible rectangle are still attached: one card width left and right, one card
    /// height above and below.
    static constexpr double cullPaddingX = 162;
    static constexpr double cullPaddingY = 146;
    /// An application that brings more new cards than this (a large space opening) builds at once only the layers
    /// of the cards near the viewport (the attached area) and of the cards that edges join; the others are built in
    /// slices on later turns of the event loop, nearest first, or at once when the viewport reaches them. Cards that
    /// collapsed groups and stacks hide wait until they show (or a caller asks for their layer).
    static constexpr int layersBuiltAtOnce = CanvasAttachPreparation::layersBuiltAtOnce;
    /// How long one slice of that building may run before the event loop gets its turn.
    static constexpr double layerBuildSliceSeconds = 0.004;
    /// An application of changes that draws more cards again than this, only because their files' state changed
    /// (every file of a folder gone at once), sets at once only the layers that show (the attached ones) or that
    /// move, resize, hide or animate; the others take the new state in slices on later turns, or at once when the
    /// viewport reaches them. The snapshot they are drawn from is stored at once.
    static constexpr qsizetype restyledAtOnce = 1000;

    explicit CanvasView(std::shared_ptr<ThumbnailCache> thumbnails, AnimationDriver *driver = nullptr,
                        QWidget *parent = nullptr);
    ~CanvasView() override;

    QPointF viewPoint(QPointF canvasPoint) const;
    QPointF canvasPoint(QPointF viewPoint) const;
    double viewportScale() const { return m_viewport.scale(); }
    QPointF translation() const { return m_viewport.translation(); }
    const CanvasViewportState &viewportState() const { return m_viewport; }
    /// Sets the viewport at once. A non-finite scale keeps the current one; non-finite offsets become 0.
    void setViewport(double scale, QPointF translation);
    /// Zooms about a view point; the scale is clamped.
    void zoom(double scale, QPointF viewPoint);
    void pan(QPointF delta);
    /// Marks the viewport as moving under a gesture (`pan` and `zoom`, so wheel and pinch, do it themselves): until
    /// it settles, frames draw the faces they newly need within a budget and stand-ins for the rest, and show faces
    /// scaled instead of drawing them again at the new resolution. A transition in flight counts as moving too.
    void noteViewportGesture();
    /// No gesture moved the viewport for `viewportSettleDelay`, and no transition is in flight.
    bool isViewportSettled() const;
    /// How long after its last step a gesture counts as over.
    static constexpr int viewportSettleDelayMs = 150;
    /// The clock gestures settle on: the system clock unless set (tests set a manual one).
    void setGestureClock(std::shared_ptr<Clock> clock);
    /// The view's bounds in canvas coordinates.
    QRectF visibleCanvasRect() const;
    /// Repaints the whole view in the next frame when `frames` (canvas rectangles of what a change repaints) cover at
    /// least half of what it shows. Such a change repaints most of the view anyway, and one rectangle is painted under
    /// a plain clip, where the region of hundreds of rectangles (with the edges between them) has the raster engine
    /// cut every line and fill it draws span by span. Smaller changes repaint only what they touch.
    void repaintWholeWhenMostlyCovered(const QList<QRectF> &frames);
    /// The visible rectangle when a viewport transition began; culling keeps both ends of the flight attached.
    void setViewportTransitionStartRect(const std::optional<QRectF> &rect);

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared = {});
    /// Whether an application that changes only where some cards and plain groups lie, how cards show, the groups'
    /// names and looks, whether plain groups are collapsed, or the links between files, updates only the layers of
    /// those cards and groups (and the members a collapse shows or hides); every other
    /// layer already shows what a full application would leave it showing. On unless turned off (tests compare both
    /// ways).
    bool appliesChangesOnly = true;
    /// How many applications updated only what changed.
    qint64 changesOnlyApplyCount() const { return m_changesOnlyApplyCount; }
    /// What the last application found changed, a line a fact in a fixed order; "full" after one that set every
    /// layer again (for inspection).
    QString lastChangedRecordsDescription() const;
    /// Attaches the cards near the viewport and detaches the others; free when nothing changed since the last pass.
    void updateCardLayerAttachments();
    /// Indexes the model frame of every card layer, attached or not.
    void rebuildSpatialIndex();
    /// Moves card layers during a drag, re-indexing only the cards that moved.
    void moveCardLayers(const QHash<QString, QPointF> &positions);
    /// Counts a card as animating (kept shown) until its layer has no animation left.
    void markCardAnimating(const QString &cardId)
    {
        m_animatingCardIds.insert(cardId);
        m_animatingUncheckedIds.insert(cardId);
    }
    /// After this the view ignores snapshots; its card layers leave the scene and are freed in batches.
    void retire();
    /// Hands every card layer over, detached and with no animation left, for parking; group layers stay. What the
    /// pointer, search or dock left on a layer (selection, dimming, overlays, port) goes when `apply` takes it up
    /// again, so this costs the same whatever was selected or dimmed.
    PreparedCardLayers takeLayersForParking();
    bool isRetired() const { return m_retired; }

    /// The whole-space part of the next application, worked out ahead: taken up by that application when it is the
    /// view's first, of exactly the snapshot it was worked out from, and builds its layers in slices; dropped by
    /// any application.
    void presetAttachPreparation(std::shared_ptr<CanvasAttachPreparation> preparation)
    {
        m_attachPreparation = std::move(preparation);
    }
    /// How many applications took up a preparation worked out ahead.
    qint64 preparedApplyCount() const { return m_preparedApplyCount; }
    /// The edges' indexes by file that the last application took up from a preparation, for the controller to
    /// hand to its edges once; nothing when it took up none, or they were handed over.
    std::optional<PreparedCanvasCardsByFile> takePreparedCardsByFile()
    {
        return std::exchange(m_preparedCardsByFile, std::nullopt);
    }
    /// The ids of the cards whose layers are built.
    QStringList cardLayerIds() const { return m_cards.keys(); }
    qsizetype cardLayerCount() const { return m_cards.size(); }

    /// Whether the card is in the current snapshot and its layer is still to be built.
    bool isCardLayerPending(const QString &cardId) const { return m_pendingLayers.contains(cardId); }
    qsizetype pendingCardLayerCount() const { return m_pendingLayers.size(); }
    /// The card's layer, built now when it was still to be built; nothing for a card without one to come.
    CardLayer *ensureCardLayer(const QString &cardId);
    /// Builds every layer still to be built (the groups' too), now, and brings every layer still to be restyled to
    /// the stored snapshot.
    void buildPendingCardLayers();
    /// How many built layers still show an earlier state of their file and wait to be restyled.
    qsizetype deferredRestyleCount() const { return m_deferredRestyles.size(); }
    bool isRestyleDeferred(const QString &cardId) const { return m_deferredRestyles.contains(cardId); }
    /// Restyles every layer that waits for it, now.
    void restyleDeferredCards();
    /// Whether the group is in the current snapshot and its layer is still to be built.
    bool isGroupLayerPending(const QString &groupId) const { return m_pendingGroupLayers.contains(groupId); }
    qsizetype pendingGroupLayerCount() const { return m_pendingGroupLayers.size(); }

    /// Builds (and with `prepareDrawing` pre-draws) layers for the snapshot's cards that have none yet, in slices
    /// of 5 ms with a pause between them. `done` gets the new layers, or nothing when `shouldContinue` said no on
    /// the way (the layers built so far are released then). GUI thread.
    void prepareNewCardLayers(const CanvasSnapshot &snapshot, bool prepareDrawing,
                              const std::optional<QRectF> &predrawRect, std::function<bool()> shouldContinue,
                              std::function<void(PreparedCardLayers)> done);

    AnimationDriver &animationDriver() const { return *m_driver; }
    /// The coordinator's window onto this view; owned by the view.
    CanvasViewPort *port() const { return m_port; }

    /// The controller; held weakly.
    std::weak_ptr<CanvasViewDelegate> delegate;
    /// Hooks for the pointer controller (it routes the edges): the end of every `apply`, and the end of the
    /// animations an `apply` started (at the end of that `apply` when it started none).
    std::function<void()> onSnapshotApplied;
    std::function<void()> onSnapshotAnimationsEnded;
    /// The end of a slice of the layer build that built layers: the controller takes them up then, a slice's worth
    /// at a time, and its next event finds nothing to look up again.
    std::function<void()> onCardLayersBuilt;
    bool defersThumbnailRequestsUntilMounted = false;
    /// Whether the label under the loose cards (their count) shows; a view of only part of a space leaves it out,
    /// since it would count and place it by the part.
    bool showsUngroupedLabel = true;
    std::optional<bool> reduceMotionOverride;
    /// The look this view's colours resolve in; nothing follows the palette.
    std::optional<Appearance> appearanceOverride;
    std::optional<Appearance> effectiveAppearance() const override;

    ThumbnailCache &thumbnails() const { return *m_thumbnails; }
    std::shared_ptr<ThumbnailCache> sharedThumbnails() const { return m_thumbnails; }
    /// Where the cards' drawn faces are kept; the process's shared cache unless set. Faces already drawn into
    /// another cache are dropped.
    CardFaceCache &faceCache() const { return *m_faces; }
    void setFaceCache(std::shared_ptr<CardFaceCache> faces);
    /// The item that shows the card (made now when the card never came into the scene); nothing when the card has
    /// no layer.
    const LayerItem *cardItem(const QString &cardId) const;
    const std::optional<CanvasSnapshot> &currentSnapshot() const { return m_currentSnapshot; }
    /// The transitions of the last application, in its order.
    const QList<Transition> &transitionLog() const;
    const QList<CollapsedMemberTransitionEntry> &collapsedMemberTransitionLog() const
    {
        return m_collapsedMemberTransitionLog;
    }
    /// The reference ids of the latest thumbnail requests, oldest first: at least the last
    /// `thumbnailRequestLogLimit`, never twice that many, so a long session does not grow it without end (all of them
    /// after `keepWholeThumbnailRequestLog`).
    const QStringList &thumbnailRequestLog() const { return m_thumbnailRequestLog; }
    /// Every thumbnail request this view made.
    qint64 thumbnailRequestCount() const { return m_thumbnailRequestCount; }
    static constexpr qsizetype thumbnailRequestLogLimit = 1024;
    /// Keeps every request in the log from now on: for a view that renders once and reports all it asked for.
    void keepWholeThumbnailRequestLog() { m_thumbnailRequestLogBounded = false; }
    const QSet<QString> &attachedCardIds() const { return m_attachedCardIds; }
    const QSet<QString> &animatingCardIds() const { return m_animatingCardIds; }
    const QSet<QString> &exitingCardIds() const { return m_exitingCardIds; }
    const QSet<QString> &collapsedHiddenCardIds() const { return m_hiddenCardIds; }
    const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts() const { return m_thumbnailLayouts; }
    const QSet<QString> &thumbnailStackedGroupIds() const { return m_thumbnailStackedGroupIds; }
    const QHash<QString, QRectF> &calendarItemFrames() const { return m_calendarItemFrames; }
    const CanvasZIslandLayout &zIslandLayout() const { return m_zIslandLayout; }
    const CanvasCardSpatialIndex &spatialIndex() const { return m_spatialIndex; }
    /// Grows whenever a card layer is built or goes, or the cards of the index change; a card moving does not
    /// change it.
    quint64 cardLayerSetGeneration() const { return m_cardLayerSetGeneration; }
    /// The cards whose layers were built or went since the set's generation was `generation` (when the journal was
    /// last restarted there): nothing when the set may have changed otherwise, or the journal was restarted since.
    const QSet<QString> *cardLayerChangesSince(quint64 generation) const
    {
        return !m_cardLayerJournalWhole && generation == m_cardLayerJournalBase ? &m_cardLayerJournal : nullptr;
    }
    /// Starts the journal of layer changes again at the current generation.
    void restartCardLayerJournal()
    {
        m_cardLayerJournalBase = m_cardLayerSetGeneration;
        m_cardLayerJournal.clear();
        m_cardLayerJournalWhole = false;
    }
    const std::optional<CullKey> &lastCullKey() const { return m_lastCullKey; }
    /// Whether the card is drawn as a tile of a thumbnail grid, by the layouts of the last application.
    bool isThumbnailTile(const QString &cardId) const;
    CardLayer *cardLayer(const QString &cardId) const;
    GroupLayer *groupLayer(const QString &groupId) const;
    QStringList groupLayerIds() const { return m_groups.keys(); }
    QGraphicsItem *contentItem() const { return m_root; }
    /// The count of loose cards drawn under them; hidden without loose cards.
    const QGraphicsSimpleTextItem *ghostLabel() const { return m_ghostLabel; }
    /// Removes a faded-out layer; the bookkeeping goes only when `layer` is still the card's fading one (any
    /// layer when none is given).
    void finishExitAnimation(const QString &cardId, const CardLayer *layer = nullptr);
    /// Ends a running fade at once because the card came back.
    void cancelExitForReentry(const QString &cardId);

    // What the coordinator asks of the view besides snapshots.
    const std::optional<QString> &selectedAssociationId() const { return m_selectedAssociationId; }
    void setSelectedAssociationId(const std::optional<QString> &associationId);
    const std::optional<QString> &preferredCalendarPanelGroupId() const { return m_preferredCalendarPanelGroupId; }
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId);
    /// The canvas search's hits: while a search shows, every other card is dimmed, layers built later included.
    void setSearchDim(const QSet<QString> &matchedCardIds, bool active);

    // The day drawer of calendar blocks. Snapshot application fills it; the pointer controller installs its
    // select, drag and drop handlers on it.
    CalendarDayDrawer *calendarDrawer() const { return m_calendarDrawer; }
    const std::optional<QString> &calendarDrawerGroupId() const { return m_calendarDrawerGroupId; }
    const QSet<QString> &calendarDrawerItemIds() const { return m_calendarDrawerItemIds; }
    /// Where the drawer shows when the calendar panel lives outside the canvas.
    QPointer<QWidget> calendarPanelHost;
    bool calendarPanelExternallyHosted = false;
    std::function<void()> calendarPanelItemActivated;
    /// The selected card and group ids, for the drawer's rows; none selected without it.
    std::function<QSet<QString>()> calendarDrawerSelection;
    /// Shows the focused slot of the calendar block the drawer follows, or hides the drawer.
    void updateCalendarDrawer(const CanvasSnapshot &snapshot);
    /// Places the drawer at the canvas's right edge, or over its external host.
    void layoutCalendarDrawer();
    /// The action of a menu item that shows a day of a calendar block: its data is the block id and the day
    /// ("yyyy-MM-dd"), exactly two strings, and the delegate is asked to focus that slot. Other data does nothing.
    void revealCalendarDate(const QAction &item);

    /// Browsing a group drawn as a stack in a panel beside it; made with the view.
    CanvasStackBrowse &stackBrowse() const { return *m_stackBrowse; }

    /// Re-resolves every colour in the view's look: background, dots, ghost label, card and group layers.
    void refreshAppearance();

    // Programmatic viewport moves and the controller, for the coordinator's port.
    /// Moves to `viewport` (scale clamped) without telling the delegate: centring and reveals are not the user's.
    /// The model viewport changes at once; an animated move shows the content gliding there (a short fade with
    /// reduced motion) while culling keeps both ends of the flight attached.
    void transitionViewport(const CanvasViewport &viewport, bool animated);
    /// How each programmatic move was shown, oldest first (for inspection).
    const QList<ViewportTransitionKind> &viewportTransitionLog() const { return m_viewportTransitionLog; }
    /// The pointer controller that keeps this view's selection and edges; none while there is none.
    CanvasController *controller() const;
    /// Called by the controller as it is made; held weakly, so it reads none once the controller is gone.
    void setController(CanvasController *controller);
    // (end of programmatic viewport moves and the controller)

    // Inline playback of audio and video on cards.
    /// Plays or pauses the card's media in place (a click on its play badge); nothing for a card the snapshot
    /// does not hold with its file.
    void toggleMediaPlayback(const QString &cardId);
    /// The playback controller; none before the first toggle.
    CanvasMediaPlayback *mediaPlayback() const { return m_mediaPlayback.get(); }
    /// The arbiter inline playback plays under; the application's unless set before the first toggle.
    MediaPlaybackArbiter *mediaArbiter = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    bool event(QEvent *event) override;

private:
    struct CardEntry;
    struct GroupEntry;
    struct ApplyPass;
    struct CardPlan;
    /// What a card's layer shows beyond its record and file, as the application that placed it worked it out.
    using CardFacts = CanvasCardFacts;
    /// A card of the current snapshot whose layer is still to be built.
    using PendingCardLayer = CanvasPendingCardLayer;

    bool animating(bool animate) const;
    bool reduceMotion() const;
    void applyInAppearance(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                           const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared);
    void computeVisibility(ApplyPass &pass);
    void computeCollapseTransitions(ApplyPass &pass);
    /// The members of a group collapsed or expanded that fly into or out of its box: those it hides or shows now.
    void noteCollapsedMemberFlights(ApplyPass &pass, const GroupRecord &group, const QRectF &box,
                                    const QSet<QString> &hiddenBefore);
    void applyGroups(ApplyPass &pass);
    void applyGroup(ApplyPass &pass, const GroupRecord &group);
    /// Sets the group's layer (made now when it has none) from what an application worked out of it.
    GroupLayer &setGroupLayer(const GroupRecord &group, const QRectF &frame, int cardCount,
                              std::optional<FlowBlockLayout::Result> flow, int pendingCount, bool hidden,
                              bool animating);
    /// A plain open group of the current snapshot whose layer is still to be built: where it is in the snapshot,
    /// and the frame and member count the application that left it waiting worked out.
    struct PendingGroupLayer
    {
        qsizetype groupIndex = 0;
        int cardCount = 0;
    };
    GroupLayer *buildPendingGroupLayer(const QString &groupId);
    /// Builds the waiting groups whose frames meet `area`; whether any was built.
    bool buildPendingGroupLayersMeeting(const QRectF &area);
    void buildAllPendingGroupLayers();
    void clearPendingGroupLayers();
    /// What the last full application worked out of the whole space that an application of changes only reuses.
    struct ShownDerivation;
    struct CardPlaces;
    struct ChangedRecords;
    /// The cards and groups whose layers change, when nothing else does; nothing when a full application is needed.
    std::optional<ChangedRecords> changedRecords(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                                                 const QSet<QString> &invalidatedRefIds,
                                                 const PreparedCardLayers &prepared) const;
    /// A plain open group drawn as itself (not collapsed, no thumbnails): its frame follows its cards and children.
    bool drawsAsPlainOpenGroup(const GroupRecord &group) const;
    bool showsGroupAsItself(const GroupRecord &group) const;
    bool compareGroups(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds, ChangedRecords &changed,
                       QHash<QString, const GroupRecord *> &groupsById) const;
    /// Notes in `changed` the files that came, went, or whose facts or count of spaces changed: those `described`
    /// names, when the snapshot names its changes against the shown one.
    void compareRefs(const CanvasSnapshot &snapshot, const CanvasRecordChanges *described,
                     ChangedRecords &changed) const;
    /// Notes in `changed` the cards that came, went or changed, visiting only those `described` names when given;
    /// false when only a full application shows them.
    bool compareCards(const CanvasSnapshot &snapshot, const CanvasRecordChanges *described,
                      const QSet<QString> &pendingCardIds, const QHash<QString, const GroupRecord *> &groupsById,
                      ChangedRecords &changed, QList<QString> &restackedGroups) const;
    /// Adds to a collapse or expansion the child groups and cards that show or hide with it; false when they
    /// cannot be shown from the changed records alone.
    bool addCollapseMembers(const CanvasSnapshot &snapshot, ChangedRecords &changed) const;
    void applyChangedRecords(const CanvasSnapshot &snapshot, bool animate, const ChangedRecords &changed);
    /// Shows and hides the members of the groups collapsed or expanded, with their flights into or out of the box.
    void showCollapseToggles(ApplyPass &pass, const ChangedRecords &changed);
    /// Lets the cards that went go: their layers fade out, and those still waiting leave the waiting ones.
    void removeChangedCards(ApplyPass &pass, const ChangedRecords &changed);
    QList<CardPlan> planChangedCards(ApplyPass &pass, const CanvasSnapshot &snapshot, const ChangedRecords &changed);
    /// Takes out of `plans`, when there are more than `restyledAtOnce`, the cards that only their file's state
    /// changed and that nobody sees: their layers are restyled later (`restyleDeferredCardSlice`).
    void deferUnseenRestyles(const ApplyPass &pass, const ChangedRecords &changed, QList<CardPlan> &plans);
    /// Sets the card's layer from the stored snapshot as an application would have; false when it has none.
    bool restyleDeferredCard(const QString &cardId, const QHash<QString, const GroupRecord *> &groupsById);
    /// One slice of the restyling left to later turns, run by its timer.
    void restyleDeferredCardSlice();
    /// Forgets the restyling left to do (a full application sets every layer).
    void clearDeferredRestyles();
    /// The stored snapshot's groups by id, for restyling.
    QHash<QString, const GroupRecord *> storedGroupsById() const;
    /// Keeps a card waiting for its layer at `pending`, indexed there; a card that shows joins the slices' order.
    void waitForCardLayer(const QString &cardId, const PendingCardLayer &pending, bool hidden);
    /// After an application of changes only stored its snapshot: the waiting cards' places in it, and the layers of
    /// those that changed edges join now.
    void followStoredSnapshotWhileWaiting(const ChangedRecords &changed, bool edgesChanged);
    /// The stacking of the snapshot's islands; while animating, with the layers of the shown snapshot and those
    /// still fading out kept in it.
    CanvasZIslandLayout zIslandLayoutFor(const CanvasSnapshot &snapshot, bool animating) const;
    /// Stacks every island anew and gives each layer its depth; `nothingGoes` when every shown card and group stays.
    void remakeStacking(const CanvasSnapshot &snapshot, bool animating, bool nothingGoes);
    /// Restacks after an application of changes only: only the islands the changed records touched and those
    /// whose rank moved, when the kept islands allow; else as `remakeStacking` does.
    void restackChanged(const CanvasSnapshot &snapshot, bool animating, const ChangedRecords &changed);
    /// Stacks for a full application: follows the records whose stacking changed when the shown and the new
    /// records line up, else makes the stacking anew.
    void restackForFullApplication(const CanvasSnapshot &snapshot, bool animating);
    QList<CardPlan> planCards(ApplyPass &pass, const PreparedCardLayers &prepared,
                              const QSet<QString> &invalidatedRefIds);
    /// As `planCards` for a first application worked out ahead: plans the layers the attached area shows and those
    /// edges join, and leaves every other card waiting where the preparation placed it.
    QList<CardPlan> planPreparedCards(ApplyPass &pass);
    /// The preparation the application may take up, or nothing.
    std::shared_ptr<CanvasAttachPreparation> takeAttachPreparation(const CanvasSnapshot &snapshot,
                                                                   const QSet<QString> &pendingCardIds,
                                                                   const QSet<QString> &invalidatedRefIds, bool animate,
                                                                   const PreparedCardLayers &prepared);
    /// Adds a card's new layer to the view and plans it.
    CardPlan planNewCard(ApplyPass &pass, const CardRecord &card, const FileRefRecord &ref,
                         const PreparedCardLayers &prepared, QPointF origin);
    static void assignStaggerIndexes(QList<CardPlan> &plans);
    void runCardPlans(ApplyPass &pass, QList<CardPlan> &plans, const QSet<QString> &invalidatedRefIds);
    CardFacts cardFacts(const ApplyPass &pass, const CardRecord &card, const FileRefRecord &ref) const;
    void applyCardFacts(CardLayer &layer, const CardRecord &card, const FileRefRecord &ref, const CardFacts &facts);
    /// The area an application builds layers for at once, or nothing when it builds them all.
    std::optional<QRectF> deferredLayerBuildArea(const ApplyPass &pass, const PreparedCardLayers &prepared) const;
    /// `ranked`, when given, holds the waiting cards (and maybe built ones, which the slices skip) with their
    /// centres in `centres`, so only their distances are worked out here.
    void schedulePendingCardLayers(QHash<QString, PendingCardLayer> pending, QPointF nearest,
                                   std::vector<std::pair<double, QString>> *ranked = nullptr,
                                   const std::vector<QPointF> *centres = nullptr);
    void clearPendingCardLayers();
    CardLayer *buildPendingCardLayer(const QString &cardId);
    void buildPendingCardLayerSlice();
    /// Whether a slice waits for the view's first frame (see `buildPendingCardLayerSlice`), `now` on the driver's
    /// clock.
    bool awaitsFirstFrame(double now);
    static constexpr int firstFrameWaitTurns = 64;
    static constexpr double firstFrameWaitSeconds = 0.05;
    std::optional<double> m_firstFrameWaitStart;
    int m_firstFrameWaitTurns = 0;
    /// The rectangle cards are attached for, and that rectangle with the culling padding.
    std::pair<QRectF, QRectF> cullAreas() const;
    void applyCardThumbnail(const CardPlan &plan, const QSet<QString> &invalidatedRefIds);
    void exitUnseenCards(ApplyPass &pass, const QSet<QString> &seen);
    void exitCards(ApplyPass &pass, QStringList gone);
    void updateCollapsedGroupThumbnails(const ApplyPass &pass, const QSet<QString> &invalidatedRefIds);
    void updateCollapsedGroupThumbnail(const ApplyPass &pass, const GroupRecord &group,
                                       const QSet<QString> &invalidatedRefIds);
    /// Places the loose cards' label under them all, walking every card of the snapshot.
    void updateGhostLabel(const CanvasSnapshot &snapshot);
    /// As `updateGhostLabel`, from the bounds a preparation worked out at the pending frames: only the cards whose
    /// layers were built since are placed again, at their layers' heights.
    void updateGhostLabelFromPreparation(const CanvasSnapshot &snapshot, CanvasGhostLabelBounds prepared);
    /// As `updateGhostLabel`, from the cards that changed alone.
    void updateGhostLabelFromChanges(const CanvasSnapshot &snapshot, const ChangedRecords &changed);
    /// How far down a card of the snapshot reaches under its top, as its layer, or the place waiting for it, has it.
    double ghostLabelCardHeight(const QString &cardId) const;
    /// Adds a loose card to the bounds the ghost label stands under.
    void noteGhostLabelCard(const CardRecord &card);
    void showGhostLabel();
    void requestThumbnail(const QString &cardId, const FileRefRecord &ref, CardRecord::DisplayMode displayMode);
    void attach(CardEntry &entry);
    void detach(CardEntry &entry);
    std::shared_ptr<CardEntry> makeCardEntry(std::shared_ptr<CardLayer> layer);
    /// The entry's item, made now when it has none.
    LayerItem &ensureCardItem(CardEntry &entry) const;
    void updateContentTransform();
    void viewportChanged();
    QRectF boundsRect() const;
    double backingScale() const;

    std::shared_ptr<ThumbnailCache> m_thumbnails;
    std::shared_ptr<CardFaceCache> m_faces;
    AnimationDriver *m_driver;
    QGraphicsItem *m_root;
    QGraphicsSimpleTextItem *m_ghostLabel;
    using GhostLabelBounds = CanvasGhostLabelBounds;
    GhostLabelBounds m_ghostLabelBounds;
    CanvasViewPort *m_port;
    CanvasViewportState m_viewport;
    bool m_retired = false;
    std::optional<CanvasSnapshot> m_currentSnapshot;
    std::unique_ptr<ShownDerivation> m_shown;
    std::shared_ptr<CanvasAttachPreparation> m_attachPreparation;
    std::optional<PreparedCanvasCardsByFile> m_preparedCardsByFile;
    qint64 m_preparedApplyCount = 0;
    /// Where the cards of each group and file stand in the stored snapshot's list: made by a full application,
    /// followed by those of changes only.
    std::unique_ptr<CardPlaces> m_cardPlaces;
    /// `m_cardPlaces` for `snapshot`, which the stored snapshot becomes with `changed`: followed where only cards
    /// came at the end or changed group or file, made anew otherwise.
    CardPlaces &cardPlacesFor(const CanvasSnapshot &snapshot, const ChangedRecords &changed);
    /// What the last application of changes only found changed; none after a full application.
    std::unique_ptr<ChangedRecords> m_lastChanges;
    qint64 m_changesOnlyApplyCount = 0;
    /// The cards and groups whose layers were placed, resized, restacked or hidden other than by an application
    /// (a drag, an animation's end): the next application of changes only sets them again as a full one would.
    QSet<QString> m_touchedCardIds;
    QSet<QString> m_touchedGroupIds;
    struct PlacementWatchers;
    std::unique_ptr<PlacementWatchers> m_watchers;
    /// Above 0 while the view itself sets its layers from a snapshot.
    int m_settingFromSnapshot = 0;
    QHash<QString, std::shared_ptr<CardEntry>> m_cards;
    QSet<QString> m_searchMatchedCardIds;
    bool m_searchActive = false;
    QHash<QString, std::shared_ptr<GroupEntry>> m_groups;
    QHash<QString, std::shared_ptr<CardEntry>> m_exiting;
    QHash<QString, CardRecord> m_exitingCardRecords;
    QHash<QString, GroupRecord> m_exitingGroupRecords;
    QSet<QString> m_exitingCardIds;
    QSet<QString> m_attachedCardIds;
    QSet<QString> m_animatingCardIds;
    /// The animating cards marked since the last look at which still animate, and the count of layers left without
    /// animations at that look: while it stands, only these need looking at.
    QSet<QString> m_animatingUncheckedIds;
    quint64 m_animationsEmptiedSeen = 0;
    /// Lets the cards that animate no longer go from `m_animatingCardIds`.
    void forgetStillCards();
    QSet<QString> m_hiddenCardIds;
    QHash<QString, GroupThumbnailLayout> m_thumbnailLayouts;
    QSet<QString> m_thumbnailStackedGroupIds;
    QHash<QString, QRectF> m_calendarItemFrames;
    CanvasZIslandLayout m_zIslandLayout;
    /// The islands `m_zIslandLayout` was stacked from, while it was stacked from the shown records alone.
    CanvasZIslandStacking m_stacking;
    CanvasCardSpatialIndex m_spatialIndex;
    quint64 m_cardLayerSetGeneration = 0;
    /// The cards whose layers were built or went since `m_cardLayerJournalBase`, while `m_cardLayerJournalWhole` is
    /// false; past a bound, or when the set is made anew, only the generation tells.
    QSet<QString> m_cardLayerJournal;
    quint64 m_cardLayerJournalBase = 0;
    bool m_cardLayerJournalWhole = true;
    static constexpr qsizetype cardLayerJournalLimit = 4096;
    void noteCardLayerBuiltOrGone(const QString &cardId);
    void noteCardLayerSetRemade();
    std::optional<CullKey> m_lastCullKey;
    /// The cards near the viewport at the last cull, and those that began or ended animating since: a cull looks
    /// at these alone. Without the first, it looks at every card attached or animating.
    std::optional<QSet<QString>> m_culledNearIds;
    QSet<QString> m_cullAnimationChanges;
    std::optional<QRectF> m_viewportTransitionStartRect;
    /// The cards a full application logged a transition for, in its order: the ids, or the cards and files of the
    /// snapshot they are read from when first needed (every card whose file is known).
    struct LoggedCards
    {
        QStringList ids;
        QList<CardRecord> cards;
        QHash<QString, FileRefRecord> refs;
        bool fromCards = false;

        const QStringList &resolve();
    };
    /// The kept cards' share of an application of changes only: each logs its kind (instant unless named), laid into
    /// the log at `at` when the log is read, so an application costs what it changed and not a line a card.
    struct DeferredTransitions
    {
        qsizetype at = 0;
        LoggedCards cards;
        QHash<QString, TransitionKind> kinds;
    };
    void clearTransitionLog();
    mutable QList<Transition> m_transitionLog;
    mutable std::optional<DeferredTransitions> m_deferredTransitions;
    QList<CollapsedMemberTransitionEntry> m_collapsedMemberTransitionLog;
    QStringList m_thumbnailRequestLog;
    qint64 m_thumbnailRequestCount = 0;
    bool m_thumbnailRequestLogBounded = true;
    /// A thumbnail this view asked its cache for and still waits for: withdrawn when its card leaves the attached
    /// area (asked for again when it returns), and moved up or down the generator's queue as the card enters or
    /// leaves the visible rectangle.
    struct ThumbnailInFlight
    {
        quint64 ticket = 0;
        int priority = 0;
        FileRefRecord ref;
        CardRecord::DisplayMode displayMode{};
    };
    QHash<QString, ThumbnailInFlight> m_thumbnailsInFlight;
    /// Withdraws the card's waiting thumbnail, if any, and parks its request on the layer for the card's return.
    void withdrawThumbnailInFlight(const QString &cardId, CardLayer *layer);
    /// Brings the waiting thumbnails' priorities in line with what `visibleArea` shows.
    void updateThumbnailPriorities(const QRectF &visibleArea);
    /// One waiting thumbnail's priority, or its withdrawal when its card is gone; the entry after it.
    QHash<QString, ThumbnailInFlight>::iterator updateThumbnailPriority(QHash<QString, ThumbnailInFlight>::iterator it,
                                                                       const QRectF &visibleArea);
    /// The area the priorities were last brought in line with (none when every one must be looked at again), and
    /// the waiting cards placed, asked for or gone since.
    std::optional<QRectF> m_thumbnailPriorityArea;
    QSet<QString> m_thumbnailPriorityRecheck;
    void noteThumbnailPriorityRecheck(const QString &cardId);
    std::optional<QString> m_selectedAssociationId;
    std::optional<QString> m_preferredCalendarPanelGroupId;
    CalendarDayDrawer *m_calendarDrawer;
    std::optional<QString> m_calendarDrawerGroupId;
    QSet<QString> m_calendarDrawerItemIds;
    std::optional<Appearance> m_renderedAppearance;
    // Programmatic viewport moves and the controller.
    std::unique_ptr<CanvasViewportTransition> m_viewportTransition;
    QList<ViewportTransitionKind> m_viewportTransitionLog;
    QPointer<QObject> m_controller;
    std::shared_ptr<Clock> m_gestureClock;
    std::optional<quint64> m_settleTimer;
    // The last frame left stand-ins: the next ones draw their faces within the paced budget.
    bool m_catchingUp = false;
    QElapsedTimer m_frameTimer;
    // Layers still to be built, and the order the slices build them in (ids built meanwhile are skipped).
    QHash<QString, PendingCardLayer> m_pendingLayers;
    /// Built layers that still show an earlier state of their file, in the order they are restyled in; the index
    /// of the stored snapshot's cards by id, made when first needed for that snapshot.
    QSet<QString> m_deferredRestyles;
    QStringList m_deferredRestyleOrder;
    qsizetype m_deferredRestyleNext = 0;
    QHash<QString, qsizetype> m_deferredRestyleIndex;
    QTimer *m_restyleTimer = nullptr;
    CanvasPendingLayerOrder m_pendingLayerOrder;
    // Groups still to be built, and the order the slices build them in (ids built meanwhile are skipped).
    QHash<QString, PendingGroupLayer> m_pendingGroupLayers;
    /// Their frames (held here alone), found by the area they reach.
    PendingGroupFrames m_pendingGroupFrames;
    QStringList m_pendingGroupLayerOrder;
    qsizetype m_pendingGroupLayerNext = 0;
    QTimer *m_layerBuildTimer;
    // Inline playback.
    void stopMediaPlayback();
    void reconcileMediaPlayback();
    std::shared_ptr<CardLayer> sharedCardLayer(const QString &cardId) const;
    /// The item that shows `layer` while that layer is its card's and in the scene.
    QGraphicsItem *sceneItemOfCard(const CardLayer &layer) const;
    std::unique_ptr<CanvasMediaPlayback> m_mediaPlayback;
    std::unique_ptr<CanvasStackBrowse> m_stackBrowse;
};

} // namespace zelvo
