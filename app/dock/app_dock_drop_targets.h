#pragma once

// What the tool dock does with drops: cards from the canvas open with the application under the pointer (or go to an
// agent application), applications dragged in from another program are pinned and folders brought into the space.
// The controllers hold no state of their own; they write the dock's pointer, wave and outline through its setters.

#include "kit/dock/app_dock_items.h"

#include <QList>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QDropEvent;
class QMimeData;

namespace zelvo {

class SessionCoordinator;

/// What a drag over the dock would do when dropped.
enum class AppDockDropProposal { Copy, Move, Forbidden };

/// Brings dropped folders into the space as an external drop does; true when something was taken.
using AppDockFolderIngest = std::function<bool(const QList<QUrl> &folders)>;

/// The drop delegate of the whole dock strip. Locations are in the dock's coordinates.
class AppDockDropController final
{
public:
    struct Bindings
    {
        std::function<void(std::optional<double>)> setPointerX;
        std::function<void(bool)> setWaveActive;
        std::function<void(bool)> setShellTargeted;
        /// The application slot under a point of the dock, or none.
        std::function<std::optional<std::pair<int, AppDockItem>>(QPointF)> resolveFocus;
        /// Plays the drop feedback of a slot at a drop point.
        std::function<void(int, QPointF)> acceptedOpenFeedback;
    };

    AppDockDropController(SessionCoordinator &coordinator, bool reduceMotion, double runOriginX, Bindings bindings,
                          AppDockFolderIngest ingestFolders);

    /// May the drag be considered at all: it carries file URLs or a dragged group of the canvas.
    static bool validate(const QMimeData &mime);
    void entered(QPointF location, const QDropEvent &event);
    AppDockDropProposal updated(QPointF location, const QDropEvent &event);
    void exited();
    /// Whether the drop was taken. Clears the transient state on every path.
    bool perform(QPointF location, const QDropEvent &event);

private:
    bool editsAvailable() const;
    bool fromCanvas() const;
    void clearTransientState();

    SessionCoordinator &m_coordinator;
    bool m_reduceMotion = false;
    double m_runOriginX = 0;
    Bindings m_bindings;
    AppDockFolderIngest m_ingestFolders;
};

/// Shared by the dock and its placeholder: the proposal for a drag from another program, and its drop (pin the
/// applications, bring in the folders, or nothing).
namespace AppDockExternalDrop {
AppDockDropProposal proposal(SessionCoordinator &coordinator, const QDropEvent &event);
/// The drag is read afresh from its data, never from the memo.
bool perform(SessionCoordinator &coordinator, const QMimeData &mime, const AppDockFolderIngest &ingestFolders);
} // namespace AppDockExternalDrop

/// Applies a proposal to a drag event: the action it names accepted, or the event ignored.
void applyAppDockDropProposal(QDropEvent &event, AppDockDropProposal proposal);

/// The slot shown instead of an empty dock while an application is dragged towards it: "松手固定" in an
/// accent-outlined island, brightened while the drag is over it.
class AppDockDropPlaceholder final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int placeholderHeight = 52;

    AppDockDropPlaceholder(SessionCoordinator &coordinator, AppDockFolderIngest ingestFolders,
                           QWidget *parent = nullptr);
    bool isTargeted() const { return m_isTargeted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);

    SessionCoordinator &m_coordinator;
    AppDockFolderIngest m_ingestFolders;
    bool m_isTargeted = false;
};

/// The placeholder's drop delegate.
class AppDockPlaceholderDropController final
{
public:
    AppDockPlaceholderDropController(SessionCoordinator &coordinator, std::function<void(bool)> setTargeted,
                                     AppDockFolderIngest ingestFolders);
    static bool validate(const QMimeData &mime);
    void entered(const QDropEvent &event);
    AppDockDropProposal updated(const QDropEvent &event);
    void exited();
    bool perform(const QDropEvent &event);

private:
    SessionCoordinator &m_coordinator;
    std::function<void(bool)> m_setTargeted;
    AppDockFolderIngest m_ingestFolders;
};

} // namespace zelvo
