/*
 * Records what a canvas view asks of its delegate as JSON while the real delegate does the work.
 * Each override turns its arguments into JSON with recordArg, hands them to note, then forwards
 * the original arguments and returns the inner result. The note method filters by call name, so
 * questions are forwarded without leaving an entry, while runCommand writes its entry directly.
 * Entries gather in m_calls until takeCalls empties it. Because recording comes before forwarding,
 * an entry stands ahead of those caused by the inner delegate's reaction.
 */
#include "tools/kitctl/recording_canvas_delegate.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/canvas_view.h"

#include <QMimeData>

#include <algorithm>

namespace zelvo::kitctl {

using nlohmann::json;

namespace {

// For an exact match these plain overloads win over the catch-all template below, so a type shows
// its value only if it has an overload here.
json recordArg(const QString &text)
{
    return text.toStdString();
}

json recordArg(const QStringList &list)
{
    // Starts as an array, because a default json is null and an empty list would then print as
    // null instead of [].
    json out = json::array();
    for (const QString &text : list)
        out.push_back(text.toStdString());
    return out;
}

json recordArg(const QSet<QString> &set)
{
    // QSet iterates in an unspecified order that can differ between runs. Sorting makes the record
    // repeatable: the set of "b" and "a" is written as ["a","b"].
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return recordArg(list);
}

json recordArg(const std::optional<QString> &text)
{
    // Null marks an absent text and stays distinct from a present but empty one, which is written
    // as "".
    return text ? json(text->toStdString()) : json(nullptr);
}

json recordArg(QPointF point)
{
    return {{"x", point.x()}, {"y", point.y()}};
}

json recordArg(bool value)
{
    return value;
}

json recordArg(const QList<QUrl> &urls)
{
    json out = json::array();
    for (const QUrl &url : urls)
        out.push_back(url.toString().toStdString());
    return out;
}

json recordArg(const QMimeData &data)
{
    // Only the format names are written, not the dropped data.
    return recordArg(data.formats());
}

/// Arguments without a plain form are written as their kind only.
template <typename T>
json recordArg(const T &)
{
    // A CanvasViewport, for instance, ends up here, so its entry shows that the call happened but
    // not the new viewport.
    return "…";
}

} // namespace

RecordingCanvasDelegate::RecordingCanvasDelegate(std::shared_ptr<CanvasViewDelegate> inner) : m_inner(std::move(inner))
{
    // The forwarding methods dereference m_inner without a check, so it must not be null. Q_ASSERT
    // tests this only in builds with assertions enabled.
    Q_ASSERT(m_inner);
}

json RecordingCanvasDelegate::takeCalls()
{
    // The exchange returns the gathered calls and leaves an empty array, not null, so after two
    // recorded calls the first take returns both and an immediate second take returns [].
    return std::exchange(m_calls, json::array());
}

// Bypasses the name filter in note, since a command id need not start with "did". The "command"
// member sets these entries apart from delegate calls, and the inner delegate's result is returned
// but not recorded.
json RecordingCanvasDelegate::runCommand(CanvasView &view, const QString &commandId, const json &arguments)
{
    // A registered command is written down by its id, with the arguments it was given.
    m_calls.push_back({{"call", commandId.toStdString()}, {"args", arguments}, {"command", true}});
    return m_inner->runCommand(view, commandId, arguments);
}

void RecordingCanvasDelegate::note(const char *call, json args)
{
    // Requests and notices only: the questions the view asks before it offers something would drown them.
    const std::string_view name(call);
    // The string_view makes these comparisons look at the text; comparing the char pointers would
    // compare addresses. So didDropFiles passes by its prefix and undoCanvasMutation by its full
    // name, while canUndoCanvasMutation and menuContext are dropped.
    if (!name.starts_with("did") && name != "undoCanvasMutation" && name != "redoCanvasMutation"
        && name != "handleEscape")
        return;
    m_calls.push_back({{"call", call}, {"args", std::move(args)}});
}

// The "can" prefix makes note drop this call, so only the forwarding has an effect. The same holds
// for the other questions below.
bool RecordingCanvasDelegate::canEditGroupLayout(CanvasView &a0, const QString &a1)
{
    note("canEditGroupLayout", json::array({recordArg(a1)}));
    return m_inner->canEditGroupLayout(a0, a1);
}

bool RecordingCanvasDelegate::canSetGroupDisplayStyle(CanvasView &a0, const QString &a1)
{
    note("canSetGroupDisplayStyle", json::array({recordArg(a1)}));
    return m_inner->canSetGroupDisplayStyle(a0, a1);
}

// Both overloads are recorded under one name; the number of arguments tells them apart.
void RecordingCanvasDelegate::didChangeSelection(CanvasView &a0, const QSet<QString> &a1)
{
    note("didChangeSelection", json::array({recordArg(a1)}));
    m_inner->didChangeSelection(a0, a1);
}

void RecordingCanvasDelegate::didChangeSelection(CanvasView &a0, const QSet<QString> &a1, const QSet<QString> &a2)
{
    // json::array is needed here: a plain braced json would read two sets of two strings,
    // ["a","b"] and ["c","d"], as the object {"a":"b","c":"d"} instead of an array of two arrays.
    note("didChangeSelection", json::array({recordArg(a1), recordArg(a2)}));
    m_inner->didChangeSelection(a0, a1, a2);
}

// The entry is written before the inner delegate decides, so a drop it turns down is recorded too.
bool RecordingCanvasDelegate::didDropExternalPasteboard(CanvasView &a0, const QMimeData &a1, QPointF a2)
{
    note("didDropExternalPasteboard", json::array({recordArg(a1), recordArg(a2)}));
    return m_inner->didDropExternalPasteboard(a0, a1, a2);
}

void RecordingCanvasDelegate::didDropFiles(CanvasView &a0, const QList<QUrl> &a1, QPointF a2)
{
    note("didDropFiles", json::array({recordArg(a1), recordArg(a2)}));
    m_inner->didDropFiles(a0, a1, a2);
}

void RecordingCanvasDelegate::didChangeExternalAppDragTargeting(CanvasView &a0, bool a1)
{
    note("didChangeExternalAppDragTargeting", json::array({recordArg(a1)}));
    m_inner->didChangeExternalAppDragTargeting(a0, a1);
}

void RecordingCanvasDelegate::didEndExternalAppDragSession(CanvasView &a0)
{
    // The empty array keeps "args" an array even for calls without arguments, so a reader needs no
    // special case.
    note("didEndExternalAppDragSession", json::array({}));
    m_inner->didEndExternalAppDragSession(a0);
}

void RecordingCanvasDelegate::didRequestGroupWithSmartNameFor(CanvasView &a0, const QStringList &a1)
{
    note("didRequestGroupWithSmartNameFor", json::array({recordArg(a1)}));
    m_inner->didRequestGroupWithSmartNameFor(a0, a1);
}

void RecordingCanvasDelegate::didFocusCalendarSlot(CanvasView &a0, const QString &a1, const std::optional<QString> &a2)
{
    // An absent second value still takes its place, as in ["a",null], so positions in "args" stay
    // fixed.
    note("didFocusCalendarSlot", json::array({recordArg(a1), recordArg(a2)}));
    m_inner->didFocusCalendarSlot(a0, a1, a2);
}

void RecordingCanvasDelegate::didDoubleClickGroupTitle(CanvasView &a0, const QString &a1)
{
    note("didDoubleClickGroupTitle", json::array({recordArg(a1)}));
    m_inner->didDoubleClickGroupTitle(a0, a1);
}

bool RecordingCanvasDelegate::canToggleGroupCollapse(CanvasView &a0, const QString &a1)
{
    note("canToggleGroupCollapse", json::array({recordArg(a1)}));
    return m_inner->canToggleGroupCollapse(a0, a1);
}

void RecordingCanvasDelegate::didChangeViewport(CanvasView &a0, const CanvasViewport &a1)
{
    // The viewport has no overload of recordArg, so the recorded arguments are ["…"].
    note("didChangeViewport", json::array({recordArg(a1)}));
    m_inner->didChangeViewport(a0, a1);
}

void RecordingCanvasDelegate::didDoubleClickCard(CanvasView &a0, const QString &a1)
{
    note("didDoubleClickCard", json::array({recordArg(a1)}));
    m_inner->didDoubleClickCard(a0, a1);
}

// Not a notice, so nothing is recorded; the view receives the inner delegate's context.
CanvasMenuContext RecordingCanvasDelegate::menuContext(CanvasView &a0)
{
    note("menuContext", json::array({}));
    return m_inner->menuContext(a0);
}

void RecordingCanvasDelegate::didSelectGroup(CanvasView &a0, const QString &a1)
{
    note("didSelectGroup", json::array({recordArg(a1)}));
    m_inner->didSelectGroup(a0, a1);
}

void RecordingCanvasDelegate::didChangeDraggingOut(CanvasView &a0, bool a1)
{
    note("didChangeDraggingOut", json::array({recordArg(a1)}));
    m_inner->didChangeDraggingOut(a0, a1);
}

void RecordingCanvasDelegate::didBeginDraggingOut(CanvasView &a0, const QList<QUrl> &a1)
{
    note("didBeginDraggingOut", json::array({recordArg(a1)}));
    m_inner->didBeginDraggingOut(a0, a1);
}

void RecordingCanvasDelegate::didBeginDraggingOutGroup(CanvasView &a0, const QString &a1)
{
    note("didBeginDraggingOutGroup", json::array({recordArg(a1)}));
    m_inner->didBeginDraggingOutGroup(a0, a1);
}

bool RecordingCanvasDelegate::allowsAgentContextGroupDrop(CanvasView &a0)
{
    note("allowsAgentContextGroupDrop", json::array({}));
    return m_inner->allowsAgentContextGroupDrop(a0);
}

bool RecordingCanvasDelegate::allowsOrderChanges(CanvasView &a0)
{
    note("allowsOrderChanges", json::array({}));
    return m_inner->allowsOrderChanges(a0);
}

void RecordingCanvasDelegate::didBeginAgentContextDragCards(CanvasView &a0, const QStringList &a1)
{
    note("didBeginAgentContextDragCards", json::array({recordArg(a1)}));
    m_inner->didBeginAgentContextDragCards(a0, a1);
}

// The width comes straight from the inner delegate; the recorder adds no layout of its own.
double RecordingCanvasDelegate::appDockDropZoneWidth(CanvasView &a0)
{
    note("appDockDropZoneWidth", json::array({}));
    return m_inner->appDockDropZoneWidth(a0);
}

QRectF RecordingCanvasDelegate::shelfDropZone(CanvasView &a0, QPointF a1)
{
    note("shelfDropZone", json::array({recordArg(a1)}));
    return m_inner->shelfDropZone(a0, a1);
}

bool RecordingCanvasDelegate::canUndoCanvasMutation(CanvasView &a0)
{
    note("canUndoCanvasMutation", json::array({}));
    return m_inner->canUndoCanvasMutation(a0);
}

// Recorded although it lacks the "did" prefix, because note lists it by name. The entry does not
// tell whether the undo succeeded; that is only in the return value.
bool RecordingCanvasDelegate::undoCanvasMutation(CanvasView &a0)
{
    note("undoCanvasMutation", json::array({}));
    return m_inner->undoCanvasMutation(a0);
}

bool RecordingCanvasDelegate::canRedoCanvasMutation(CanvasView &a0)
{
    note("canRedoCanvasMutation", json::array({}));
    return m_inner->canRedoCanvasMutation(a0);
}

bool RecordingCanvasDelegate::redoCanvasMutation(CanvasView &a0)
{
    note("redoCanvasMutation", json::array({}));
    return m_inner->redoCanvasMutation(a0);
}

void RecordingCanvasDelegate::didRequestQuickLook(CanvasView &a0, const QStringList &a1)
{
    note("didRequestQuickLook", json::array({recordArg(a1)}));
    m_inner->didRequestQuickLook(a0, a1);
}

// Also kept by its full name in note, whether or not the inner delegate handles the key.
bool RecordingCanvasDelegate::handleEscape(CanvasView &a0)
{
    note("handleEscape", json::array({}));
    return m_inner->handleEscape(a0);
}

void RecordingCanvasDelegate::didChangeStackBrowse(CanvasView &a0, const std::optional<StackBrowsePresentation> &a1)
{
    // An optional of this type falls to the catch-all template, so a present and an absent
    // presentation are both written as "…".
    note("didChangeStackBrowse", json::array({recordArg(a1)}));
    m_inner->didChangeStackBrowse(a0, a1);
}

bool RecordingCanvasDelegate::isCompareOverlayActive(CanvasView &a0)
{
    note("isCompareOverlayActive", json::array({}));
    return m_inner->isCompareOverlayActive(a0);
}

void RecordingCanvasDelegate::didSelectAssociation(CanvasView &a0, const QString &a1)
{
    note("didSelectAssociation", json::array({recordArg(a1)}));
    m_inner->didSelectAssociation(a0, a1);
}

} // namespace zelvo::kitctl
