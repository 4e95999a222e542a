#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/search_producer.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QFuture>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zelvo {

class CanvasHistory;
class CanvasViewPort;
class EditGate;
struct CanvasSnapshot;

using OptActiveSearchDecision = std::optional<ActiveSearchDecision>;

/// Showing things on the canvas of an open space: revealing files, cards and groups (through the stack browse,
/// collapsed groups, calendar blocks turned to a day and thumbnail stacks), and the canvas search with its hits.
/// Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that.
class Navigation final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the navigation, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/navigation/navigation_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the navigation reaches of the rest of the space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// The attached canvas view; null without one.
        virtual CanvasViewPort *canvasView() const = 0;
        /// Reloads and publishes the snapshot.
        virtual void rebuild(RebuildReason reason, bool animate) = 0;

        // The selection.
        virtual std::optional<QString> selectedGroupId() const = 0;
        /// Selects exactly the cards the view takes of these (all of them without a view); no group, marquee or
        /// link stays selected.
        virtual void selectCards(const QSet<QString> &cardIds) = 0;
        /// Selects the group and tells the view.
        virtual void adoptGroupSelection(const QString &groupId) = 0;

        // What hides a card.
        /// Selects the card in the open stack browse and scrolls to it; false when the browse does not hold it.
        virtual bool focusCardInStackBrowse(const QString &cardId) = 0;
        /// Expands the collapsed groups above the card and rebuilds.
        virtual void revealCardIfHidden(const QString &cardId) = 0;
        /// The thumbnail stack group that shows the card only as a thumbnail, or none.
        virtual std::optional<QString> thumbnailStackHiding(const QString &cardId) const = 0;
        /// Expands the collapsed group as one undoable step; false when it was not expanded.
        virtual bool expandGroupAsStep(const QString &groupId) = 0;

        // Calendar blocks.
        /// The calendar panel prefers the block and shows its files; the preview island closes.
        virtual void showCalendarFilesOf(const QString &blockId) = 0;
        /// Lays the block out again by its lanes. Throws the store's errors.
        virtual void reflowFlowBlock(const QString &blockId) = 0;

        // The viewport.
        /// Stores the viewport now, dropping a debounced save that waits.
        virtual void persistViewportNow(const CanvasViewport &viewport) = 0;
    };

    Navigation(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
               QObject *parent = nullptr);
    ~Navigation() override;

    /// The pointer continuations hold (the search's flights): it shares the owner's count.
    void setSelf(std::weak_ptr<Navigation> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/navigation/navigation_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Reveal and locate (navigation_reveal.cpp) -----------------------------------------------------------------

    /// Shows, selects and brings into view one card; an unknown card does nothing.
    void revealCardOnCanvas(const QString &cardId);
    /// The same for the cards whose file is at this path; several are all selected and the first is scrolled to.
    void revealCardOnCanvasForPath(const QString &path);
    /// The cards whose file's current path is exactly one of these.
    QSet<QString> cardIdsForFilePaths(const QStringList &paths) const;
    /// Centres the group as drawn and stores the viewport at once.
    void revealGroup(const QString &groupId);
    /// Makes the group visible (turning its calendar block, expanding its parent), selects and centres it.
    void selectGroupOnCanvas(const QString &groupId);
    /// Selects the group's visible member cards and centres the group; the viewport is not stored.
    void locateGroup(const QString &groupId);
    /// Turns the calendar block that holds the card or group to its day, expanding the block when collapsed.
    void revealCalendarPlacement(const std::optional<QString> &cardId, const std::optional<QString> &groupId);
    /// The calendar block that hides the group (collapsed, or not placing it), or none.
    std::optional<QString> calendarHidingGroup(const QString &groupId) const;

    // Revealing what an edit made, at the same zoom.
    /// The frame to show of a group just made at `laidOut`: as drawn when it or a direct child is collapsed (or
    /// drawn as thumbnails), else the laid-out frame; the laid-out frame too when the group or the view is missing.
    QRectF revealFrame(const QString &groupId, const QRectF &laidOut) const;
    /// Brings the frame's centre into view unless it already is, and then stores the viewport at once.
    void revealMaterializedContent(const QRectF &frame, bool animated);
    /// Shows what one edit made: all of it when it fits the view at the current scale, else the first target (or,
    /// when that alone does not fit either, its first child group as drawn).
    void revealMaterializedGroups(const QList<std::pair<std::optional<QString>, QRectF>> &targets);
    /// The margin within which a point already counts as visible.
    static constexpr double revealVisibleMargin = 81;

    // Search (navigation_search.cpp) -----------------------------------------------------------------------------

    /// The pipeline the search runs through; none leaves typed searches unanswered (logged).
    void setSearchProducer(std::shared_ptr<SearchProducer> producer);
    /// The search field's edit: stores the text and recomputes 200 ms after the last edit.
    void updateSearch(const QString &query);
    /// A query put into the field from elsewhere, recomputed at once.
    void seedSearchQuery(const QString &query);
    /// Ends the search and removes the dimming.
    void clearSearch();
    /// Applies what the pipeline produced for a search decision: the hits' feedback text (`revealSearchHits`), or
    /// none when the result was no hits and went to the producer's `applyOther`.
    std::optional<QString> applySearchProduced(const SearchProduced &produced,
                                               const std::optional<QSet<QString>> &selectionOverride);
    /// Highlights the cards of the ranked files, keeping the focus on the same card; the feedback text.
    QString revealSearchHits(const QStringList &orderedFileRefIds);
    void focusNextMatch() { focusMatch(1); }
    void focusPrevMatch() { focusMatch(-1); }
    /// Moves the focus along the hits, wrapping around, and brings the focused card into view.
    void focusMatch(qint64 step);
    /// The search field asks for the keyboard focus.
    void requestSearchFocus() { setSearchFocusRequestGeneration(m_searchFocusRequestGeneration + 1); }
    /// A snapshot rebuilt while hits show: the search runs again (the stored decision when the field is empty).
    void replaySearchAfterRebuild();
    /// Completes once the recompute or replay in flight has ended; at once when none runs.
    QFuture<void> searchFinished() const { return m_searchFlow.finished(); }

    static constexpr Clock::Duration searchDebounce{200};

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Navigation::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/navigation/navigation_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Navigation)

    // Reveal helpers.
    /// The reveal area: the view's override, else its bounds.
    static QRectF revealArea(const CanvasViewPort &view);
    /// Moves the viewport at once, at the current scale, so the canvas point lies in the middle of the reveal area.
    static void centreOn(CanvasViewPort &view, QPointF canvasPoint);
    void selectCardAlone(const QString &cardId) { m_host.selectCards({cardId}); }

    // Search helpers.
    /// Raises the intent counter and cancels the search in flight, so that no older answer lands.
    void outdateSearchFlight();
    static QCoro::Task<void> runRecompute(FlowSlot::Flow flow);
    static QCoro::Task<void> runReplay(FlowSlot::Flow flow);
    void showSearchState(bool active, const QStringList &ordered, qint64 navIndex);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    CanvasHistory &m_history;
    Host &m_host;
    std::weak_ptr<Navigation> m_self;
    std::shared_ptr<SearchProducer> m_searchProducer;
    /// The recompute or replay in flight; a newer one, or clearing the search, outdates it.
    FlowSlot m_searchFlow;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/navigation/navigation_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
