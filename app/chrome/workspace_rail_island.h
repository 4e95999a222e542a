#pragma once

#include "kit/store/workspace_summary.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractAnimation;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class ChromeSymbolButton;
class WorkspaceChromeModel;
class WorkspaceFlyout;
class WorkspaceFlyoutPresence;
class WorkspaceListDragState;

/// One square of the rail: a space's initial on the accent while it is the open space, a region fill while
/// hovered, and its pending moves as a badge in the top-trailing corner. The whole square is clickable.
class WorkspaceRailItem final : public QAbstractButton
{
    Q_OBJECT

public:
    WorkspaceRailItem(const WorkspaceSummary &summary, bool isOpen, QWidget *parent = nullptr);

    const WorkspaceSummary &summary() const { return m_summary; }
    bool isOpenSpace() const { return m_isOpen; }
    bool isHovering() const { return m_hovering; }
    /// The badge's text; empty without pending moves.
    QString badgeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    WorkspaceSummary m_summary;
    bool m_isOpen;
    bool m_hovering = false;
};

/// The column of spaces at the window's leading edge: one item for every space that is not archived, a divider and
/// the new-space item, on an island. Hovering it opens the space flyout beside it (`WorkspaceFlyoutPresence` times
/// it). The rail makes the one drag state of the space list's reordering and shows the alert when a new order cannot
/// be saved. Its height is the room the host gives it; items that do not fit scroll. Only the island and the flyout
/// take the pointer: the host applies `interactiveRegion` as its mask.
class WorkspaceRailIsland final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "rail.island";
    static constexpr const char *columnIdentifier = "rail.column";
    static constexpr const char *newSpaceIdentifier = "rail.newSpace";
    /// How far the islands' shadow reaches (the island shadow's blur and offset); the interactive region includes
    /// it so it is drawn whole.
    static constexpr int shadowReach = 32;
    /// Where the column stands inside the rail: room for the shadows on the leading, top and bottom sides. The host
    /// places the rail that much further out.
    static QMargins contentInset() { return {shadowReach, shadowReach, 0, shadowReach}; }

    /// `model` must outlive the rail.
    explicit WorkspaceRailIsland(WorkspaceChromeModel &model, QWidget *parent = nullptr);
    ~WorkspaceRailIsland() override;

    /// Reads the spaces again; items are rebuilt only when the list or the open space changed.
    void refresh();

    /// The height the rail and its flyout may take: the rail's own less its inset.
    qreal maxHeight() const;
    const std::vector<WorkspaceRailItem *> &items() const { return m_items; }
    ChromeSymbolButton *newSpaceItem() const { return m_plus; }
    QWidget *column() const { return m_column; }
    /// The flyout while it is open.
    WorkspaceFlyout *flyout() const;
    WorkspaceFlyoutPresence *presence() const { return m_presence; }
    WorkspaceListDragState *listDrag() const { return m_listDrag; }
    /// Whether the items stand in a scroll view.
    bool itemsScroll() const;
    bool archivedExpanded() const { return m_archivedExpanded; }
    /// The alert of a refused reorder while it is shown.
    QMessageBox *reorderFailedAlert() const;
    /// Where the rail draws and takes the pointer: the island and the open flyout with their shadows.
    QRegion interactiveRegion() const;
    /// Where the rail's islands stand, without their shadows: the column, united with the flyout while it is open.
    QRect occupiedRect() const;

    /// Shorter fades while the user asks for less motion.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    /// The flyout's fade while it runs.
    QAbstractAnimation *flyoutFade() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void interactiveRegionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildItems(const std::vector<WorkspaceSummary> &active, const std::optional<QString> &open);
    void layoutParts();
    void setFlyoutShown(bool shown);
    void fadeInFlyout();
    void dragStateChanged();
    void showReorderFailed();

    WorkspaceChromeModel &m_model;
    WorkspaceFlyoutPresence *m_presence = nullptr;
    WorkspaceListDragState *m_listDrag = nullptr;
    QWidget *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_itemsBox = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    QWidget *m_divider = nullptr;
    ChromeSymbolButton *m_plus = nullptr;
    /// The flyout while it is open.
    QPointer<WorkspaceFlyout> m_flyout;
    /// The flyout once made; hidden while closed.
    QPointer<WorkspaceFlyout> m_flyoutView;
    QPointer<QAbstractAnimation> m_flyoutFade;
    bool m_reduceMotion = false;
    QPointer<QMessageBox> m_reorderAlert;
    std::vector<WorkspaceRailItem *> m_items;
    std::vector<WorkspaceSummary> m_builtFrom;
    std::optional<QString> m_builtOpen;
    bool m_built = false;
    bool m_archivedExpanded = false;
    bool m_wasDragging = false;
    /// Menus of the application now open.
    int m_openMenus = 0;
};

} // namespace zelvo
