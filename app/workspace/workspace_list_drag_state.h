#pragma once

#include "kit/store/workspace_summary.h"

#include <QObject>
#include <QPoint>
#include <QMimeData>
#include <QPointer>
#include <QString>

#include <optional>

class QMimeData;
class QWidget;

namespace zelvo {

/// Where a dragged space lands beside its target.
enum class WorkspaceListPlacement { before, after };

/// The one state of a reorder drag in the space list, shared by every row of the list and by the rail: which space
/// is dragged (its row dims), which row is the target and on which side the insertion line is drawn, and whether
/// the last drag ended inside the region the rail marks. Lives on the GUI thread; a setter tells only of a change.
class WorkspaceListDragState final : public QObject
{
    Q_OBJECT

public:
    /// The private format of a reorder drag: the dragged space's id as text.
    static constexpr const char *mimeType = "application/x-ai.zelvo.space-list-reorder";
    /// How far the pointer moves before a press becomes a drag.
    static constexpr int dragThreshold = 4;

    explicit WorkspaceListDragState(QObject *parent = nullptr);
    ~WorkspaceListDragState() override;

    const std::optional<QString> &sourceID() const { return m_sourceID; }
    bool sourceArchived() const { return m_sourceArchived; }
    const std::optional<QString> &targetID() const { return m_targetID; }
    WorkspaceListPlacement placement() const { return m_placement; }
    const std::optional<bool> &endedInside() const { return m_endedInside; }

    /// The widget whose area counts as inside when a drag ends (held weakly, not observed).
    void setHoverRegion(QWidget *region) { m_hoverRegion = region; }
    QWidget *hoverRegion() const { return m_hoverRegion; }

    /// Starts a drag of that space.
    void begin(const WorkspaceSummary &summary);
    /// Whether the row of that space may take the current drag: not its own, and only within its group (archived
    /// among archived, the others among the others).
    bool accepts(const WorkspaceSummary &summary) const;
    /// Ends the drag; `globalPointer` (the cursor's screen position) decides `endedInside` while the hover region is
    /// shown in a window.
    void end(const QPoint &globalPointer);
    /// `end` at the cursor's position now.
    void end();

    /// The payload of the drag now running (held weakly): a drop carries this very object only when it comes from a
    /// row of this list, never from another list or application.
    void setActivePayload(QMimeData *payload) { m_activePayload = payload; }
    const QMimeData *activePayload() const { return m_activePayload; }

    void setTargetID(const std::optional<QString> &id);
    void setPlacement(WorkspaceListPlacement placement);
    /// `before` in the upper half of a row of that height, `after` from the middle down.
    static WorkspaceListPlacement placementAt(qreal y, qreal rowHeight);

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_hoverRegion;
    QPointer<QMimeData> m_activePayload;
    std::optional<bool> m_endedInside;
    std::optional<QString> m_sourceID;
    bool m_sourceArchived = false;
    std::optional<QString> m_targetID;
    WorkspaceListPlacement m_placement = WorkspaceListPlacement::before;
};

} // namespace zelvo
