#pragma once

#include "app/workspace/workspace_item_view.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class WorkspaceChromeModel;
class WorkspaceListDragState;
class WorkspaceSectionDisclosure;

/// The panel beside the rail that lists every space by name: the spaces in use, a divider, and the collapsible
/// archived spaces with their count. Each entry is a space row bound to the application model and to the rail's
/// drag state, so spaces are opened, edited, archived, reactivated, removed, reviewed and reordered here. It holds
/// no state of its own: the rail keeps the archived section's expansion and the drag state, and `refresh` reads the
/// list again. A list taller than the rail's height scrolls.
class WorkspaceFlyout final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "rail.flyout";

    struct Bindings
    {
        /// Whether the archived section is open, and its change.
        std::function<bool()> archivedExpanded;
        std::function<void(bool)> setArchivedExpanded;
        QPointer<WorkspaceListDragState> listDrag;
        /// A reorder was refused or failed.
        std::function<void()> onReorderFailed;
        /// A row's dialog holds the flyout open (true) or lets it go (false).
        std::function<void(bool)> onEditingPinned;
    };

    /// `model` must outlive the flyout.
    WorkspaceFlyout(WorkspaceChromeModel &model, Bindings bindings, QWidget *parent = nullptr);
    ~WorkspaceFlyout() override;

    /// Reads the spaces again; rows are rebuilt only when the list or the open state changed.
    void refresh();
    /// The tallest the flyout may be; a longer list scrolls inside it.
    void setMaxHeight(qreal maxHeight);
    /// Whether the list scrolls now.
    bool scrolls() const;
    /// Whether every row of the list read last is made (a long list is made over several turns).
    bool isComplete() const { return m_pending.empty(); }
    /// Rows made in one turn of the event loop.
    static constexpr int rowsPerTurn = 8;

    const std::vector<WorkspaceItemView *> &activeRows() const { return m_activeRows; }
    const std::vector<WorkspaceItemView *> &archivedRows() const { return m_archivedRows; }
    WorkspaceSectionDisclosure *archivedDisclosure() const { return m_disclosure; }
    QLabel *archivedCount() const { return m_archivedCount; }
    QSize sizeHint() const override;

Q_SIGNALS:
    /// The content's height changed (rows made, the archived section opened or closed).
    void sizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild(const std::vector<WorkspaceSummary> &summaries);
    void buildRows();
    void rebuildDisclosure();
    void applyArchivedExpansion();
    void contentChanged();
    WorkspaceItemInputs inputsFor(const WorkspaceSummary &summary) const;
    qreal contentHeight() const;

    WorkspaceChromeModel &m_model;
    Bindings m_bindings;
    qreal m_maxHeight = 10000;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_activeColumn = nullptr;
    QVBoxLayout *m_archivedColumn = nullptr;
    QWidget *m_archivedBox = nullptr;
    WorkspaceSectionDisclosure *m_disclosure = nullptr;
    QLabel *m_archivedCount = nullptr;
    std::vector<WorkspaceItemView *> m_activeRows;
    std::vector<WorkspaceItemView *> m_archivedRows;
    /// What the rows were built from: the list, the open space and whether it placed.
    std::vector<WorkspaceSummary> m_builtFrom;
    std::optional<QString> m_builtOpen;
    bool m_builtPlacing = false;
    bool m_built = false;
    /// The rows still to make, and the build they belong to.
    std::deque<WorkspaceSummary> m_pending;
    quint64 m_buildGeneration = 0;
    qint64 m_archivedTotal = 0;
};

} // namespace zelvo
