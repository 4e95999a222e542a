/*
 * Stands in for the real canvas so that coordinator code can run without one. Requests from the
 * coordinator land in public fields, and many also append their method name to one shared list, so
 * a test can check both the values and the order in which they came. Queries are answered from
 * fields the test sets beforehand or from the snapshot passed in. The view starts with bounds but
 * runs no layout action by itself: the test triggers that step explicitly. A separate polling
 * helper keeps the calling thread's events moving while worker threads finish.
 */
#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <QThread>

#include <utility>

namespace zelvo::test {

/// A canvas view that records what the coordinator asks of it and answers from plain fields.
class FakeCanvasView final : public CanvasViewPort
{
public:
    // One recorded `apply` call. `apply` fills it by position, and the member order differs from
    // that method's parameter order, so reordering the members means changing the initializer too.
    struct Applied
    {
        CanvasSnapshot snapshot;
        QSet<QString> pendingCardIds;
        bool animate = false;
        QStringList preparedCardIds;
        QSet<QString> invalidatedRefIds;
    };

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared) override
    {
        // Only the ids of the prepared layers are kept, sorted so that a test can compare them
        // with a fixed list whatever order the container yields.
        QStringList ids = prepared.keys();
        ids.sort();
        applied.append({snapshot, pendingCardIds, animate, ids, invalidatedRefIds});
        calls.append(QStringLiteral("apply"));
    }
    void setAssociationSelection(const std::optional<QString> &id) override
    {
        associationSelection = id;
        calls.append(QStringLiteral("setAssociationSelection"));
    }
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &id) override
    {
        preferredCalendarPanelGroupId = id;
        calls.append(QStringLiteral("setPreferredCalendarPanelGroupId"));
    }
    // Accepts the request whole: the returned set is the one passed in, even for ids that no
    // applied snapshot contains.
    QSet<QString> setSelection(const QSet<QString> &cardIds, bool notify) override
    {
        selection = cardIds;
        selectionNotified = notify;
        calls.append(QStringLiteral("setSelection"));
        return cardIds;
    }
    // Each card gets the same 100 by 60 size at its recorded position: a card at (30, 40) spans x
    // 30 to 130 and y 40 to 100. An id absent from the snapshot gives no frame.
    std::optional<QRectF> renderedCardFrame(const QString &cardId, const CanvasSnapshot &snapshot) const override
    {
        for (const CardRecord &card : snapshot.cards) {
            if (card.id == cardId)
                return QRectF(card.x, card.y, 100, 60);
        }
        return std::nullopt;
    }
    void centerOnIfOffscreen(QPointF point, double margin, bool animated) override
    {
        centered.append({point, margin, animated});
        calls.append(QStringLiteral("centerOnIfOffscreen"));
        if (!centresOffscreen)
            return;
        // As the canvas does: nothing when the point is within the margin of the visible rectangle, else centred at
        // the same scale.
        const CanvasViewport now = viewport();
        // The viewport maps a canvas point to the view as point * scale + offset; this inverts it.
        // With bounds 800 by 600 and viewport {0, 0, 2}, the visible canvas area is 400 by 300,
        // and a margin of 40 shrinks it by 20 on each side.
        const QRectF visible((viewBounds.left() - now.x) / now.scale, (viewBounds.top() - now.y) / now.scale,
                             viewBounds.width() / now.scale, viewBounds.height() / now.scale);
        const double inset = margin / now.scale;
        if (visible.adjusted(inset, inset, -inset, -inset).contains(point))
            return;
        // Continuing with those numbers, the point (500, 100) lies outside, so the offset becomes
        // (400 - 1000, 300 - 200) = (-600, 100), which puts the point at the view's centre. The
        // field is written directly, so neither `setViewport` nor `transitionViewport` shows up in
        // the records.
        appliedViewport = CanvasViewport{viewBounds.center().x() - point.x() * now.scale,
                                         viewBounds.center().y() - point.y() * now.scale, now.scale};
    }
    void setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &groupIds) override
    {
        relatedPreview = {refIds, groupIds};
    }
    QSet<QString> stackBrowseMemberIds() const override { return stackMembers; }
    void scrollStackBrowse(const QString &cardId) override { scrolledStackTo = cardId; }
    // Hands the layers over once: a second call gets an empty set unless the test fills the field
    // again.
    PreparedCardLayers takeLayersForParking() override { return std::exchange(layers, {}); }
    void setViewport(const CanvasViewport &value, ViewportSource source) override
    {
        appliedViewport = value;
        viewportSource = source;
        calls.append(QStringLiteral("setViewport"));
    }
    // Reads its own field and does not follow `appliedViewport`: after a viewport of scale 2 is
    // set, this still returns 1.0 unless the test changes `viewScale`.
    double scale() const override { return viewScale; }
    bool showAllAssociations() const override { return showAll; }
    void setShowAllAssociations(bool show) override { showAll = show; }
    void refreshAssociationEdges() override { calls.append(QStringLiteral("refreshAssociationEdges")); }
    void setSearchState(const QSet<QString> &matched, bool active) override
    {
        searchMatched = matched;
        searchActive = active;
    }
    void applySearchDim() override { calls.append(QStringLiteral("applySearchDim")); }
    QRectF bounds() const override { return viewBounds; }
    void setOnUsableLayout(std::function<void()> action) override { onUsableLayout = std::move(action); }
    std::optional<QRectF> revealAreaOverride() const override { return revealOverride; }
    void setRevealAreaOverride(const std::optional<QRectF> &area) override
    {
        revealOverride = area;
        // The history also keeps the empty values, so an override that was set and then cleared
        // remains visible to a test.
        revealOverrideHistory.append(area);
    }
    std::optional<QRectF> searchRevealArea() const override { return searchArea; }
    void setCalendarPanelItemActivated(std::function<void()> action) override
    {
        calendarItemActivated = std::move(action);
    }
    void hostCalendarPanel(QObject *host) override
    {
        calendarHost = host;
        calls.append(QStringLiteral("hostCalendarPanel"));
    }
    void hostStackBrowse(QObject *host) override
    {
        stackHost = host;
        calls.append(QStringLiteral("hostStackBrowse"));
    }

    CanvasViewport viewport() const override { return appliedViewport.value_or(CanvasViewport{0, 0, viewScale}); }
    void transitionViewport(const CanvasViewport &value, bool animated) override
    {
        // An animated transition lands at once too, so `viewport()` returns the target straight
        // after the call.
        appliedViewport = value;
        transitions.append({value, animated});
        calls.append(QStringLiteral("transitionViewport"));
    }
    std::optional<QRectF> renderedGroupFrame(const QString &groupId, const CanvasSnapshot &snapshot) const override
    {
        for (const GroupRecord &group : snapshot.groups) {
            if (group.id == groupId)
                return QRectF(group.x, group.y, group.w, group.h);
        }
        return std::nullopt;
    }
    bool blockLayoutPlaces(const QString &, const QString &itemId, const CanvasSnapshot &) const override
    {
        // Membership depends on the item id alone; the group and the snapshot play no part.
        return placedInBlocks.contains(itemId);
    }
    void refreshCalendarDrawer() override { calls.append(QStringLiteral("refreshCalendarDrawer")); }

    /// Lays the view out and runs the usable-layout action once, as the view does.
    void layOut(QRectF rect = QRectF(0, 0, 800, 600))
    {
        // The bounds go in first so that the action already reads the new size. The slot is
        // emptied before the call, so an action that registers a successor keeps it for the next
        // layout instead of having it wiped.
        viewBounds = rect;
        if (auto action = std::exchange(onUsableLayout, {}))
            action();
    }

    struct Centered
    {
        QPointF point;
        double margin = 0;
        bool animated = false;
    };

    // Method names in call order. Some setters, such as `setSearchState` and `scrollStackBrowse`,
    // only fill their fields and leave no entry here.
    QStringList calls;
    QList<Applied> applied;
    std::optional<QString> associationSelection;
    std::optional<QString> preferredCalendarPanelGroupId;
    QSet<QString> selection;
    // Starts as true so that a false value proves a selection was made without notifying.
    bool selectionNotified = true;
    QList<Centered> centered;
    /// `centerOnIfOffscreen` moves the viewport as the canvas would; otherwise it only records the call.
    bool centresOffscreen = false;
    std::pair<QSet<QString>, QSet<QString>> relatedPreview;
    QSet<QString> stackMembers;
    std::optional<QString> scrolledStackTo;
    PreparedCardLayers layers;
    // Empty until a viewport is set, transitioned to or centred on; until then `viewport()`
    // reports a zero offset at `viewScale`.
    std::optional<CanvasViewport> appliedViewport;
    std::optional<ViewportSource> viewportSource;
    double viewScale = 1.0;
    bool showAll = false;
    QSet<QString> searchMatched;
    bool searchActive = false;
    QRectF viewBounds = QRectF(0, 0, 800, 600);
    std::function<void()> onUsableLayout;
    std::optional<QRectF> revealOverride;
    QList<std::optional<QRectF>> revealOverrideHistory;
    std::optional<QRectF> searchArea;
    std::function<void()> calendarItemActivated;
    QObject *calendarHost = nullptr;
    QObject *stackHost = nullptr;
    QList<std::pair<CanvasViewport, bool>> transitions;
    /// The items the blocks' lane layouts place.
    QSet<QString> placedInBlocks;
};

/// Runs the event loop until `done` holds or 60 s have passed; for work on real worker threads, which a loaded
/// machine may keep waiting for seconds.
template<typename Predicate>
bool waitUntil(Predicate done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
        // Results queued to this thread by workers are delivered only while events are processed;
        // the short sleep then leaves processor time to the workers.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    // Asks once more, so a condition met during the last round still counts after the deadline.
    // The predicate therefore runs at least twice and must bear repetition.
    return done();
}

} // namespace zelvo::test
