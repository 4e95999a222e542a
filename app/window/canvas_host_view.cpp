#include "app/window/canvas_host_view.h"

#include "app/window/desktop_handoff.h"
#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_keys.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_port_binding.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/view_requests/view_requests.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {

namespace {

/// A widget the user types into: focus stays there while it has it.
bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

CanvasHostView::CanvasHostView(std::shared_ptr<SessionCoordinator> coordinator,
                               std::shared_ptr<ThumbnailCache> thumbnails, const CanvasHostInputs &inputs,
                               std::shared_ptr<CanvasPreparationLot> lot, QWidget *parent)
    : QWidget(parent),
      m_coordinator(std::move(coordinator)),
      m_thumbnails(thumbnails ? std::move(thumbnails) : std::make_shared<ThumbnailCache>(privateThumbnailBudget)),
      m_inputs(inputs)
{
    Q_ASSERT(m_coordinator);
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));

    m_view = new CanvasView(m_thumbnails, nullptr, this);
    m_view->setObjectName(QString::fromLatin1(canvasIdentifier));
    m_view->setAccessibleName(QString::fromLatin1(canvasIdentifier));
    // Thumbnails are asked for once the view has its size, not for the zero frame it starts with.
    m_view->defersThumbnailRequestsUntilMounted = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The view reports gestures to the space's delegate, which the coordinator keeps; the view holds it weakly.
    m_view->delegate = SessionCanvasDelegate::forCoordinator(*m_coordinator);
    port()->setSearchRevealArea(m_inputs.searchRevealArea);
    port()->setSearchOcclusion(m_inputs.searchOcclusion);
    m_controller = std::make_unique<CanvasController>(*m_view);
    // The context menu and the keys sit in front of the controller; opening goes to the desktop and revealing to the
    // file manager, and what neither takes is said over this window. The menu is this view's own.
    m_contextMenu = std::make_unique<CanvasContextMenu>(*m_view, *m_controller);
    m_contextMenu->openFile = [this](const QString &path) {
        return DesktopHandoff::open(QUrl::fromLocalFile(path), this);
    };
    m_contextMenu->revealFiles = [this](const QStringList &paths) { DesktopHandoff::reveal(paths, this); };
    // The island and the menu bar act through the same dispatch as the context menu.
    port()->setActionPerformer([menu = m_contextMenu.get()](const CanvasActionRequest &request) {
        menu->dispatch(CanvasMenuActionBox{.kind = request.kind,
                                           .target = request.target,
                                           .leafGroupId = request.leafGroupId,
                                           .partitionDimension = request.dimension,
                                           .alignmentAction = request.alignment,
                                           .blockKind = request.blockKind,
                                           .newFileKind = request.newFileKind});
    });
    // A card tile of the stack browse panel offers the canvas's card menu, run through the same dispatch.
    m_view->stackBrowse().makeCardMenu = [alive = QPointer<CanvasContextMenu>(m_contextMenu.get())](
                                             const CanvasMenuTarget &target) -> QMenu * {
        std::unique_ptr<QMenu> menu = alive ? alive->buildActionMenu(target) : nullptr;
        if (!menu)
            return nullptr;
        QObject::connect(menu.get(), &QMenu::triggered, alive.data(), [alive](QAction *chosen) {
            if (alive && chosen)
                alive->trigger(*chosen);
        });
        return menu.release();
    };
    m_keys = std::make_unique<CanvasKeys>(*m_view, *m_controller);

    // A space left earlier comes back with its parked layers, unless its coordinator brought prepared ones.
    if (lot) {
        m_coordinator->viewLink().setParkingLot(lot);
        m_reusedParkedLayers = m_coordinator->viewLink().adoptParkedLayers(*lot);
    }
    m_coordinator->viewRequests().enableCalendarPanelHosting();
    // The view's own port: whatever the coordinator reports or asks of its view reaches this one.
    m_coordinator->attach(port());
}

CanvasHostView::~CanvasHostView()
{
    retire();
}

void CanvasHostView::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    // The coordinator parks the card layers while the view still holds them; then the view lets go of the rest.
    Q_EMIT port()->aboutToRetire();
    m_keys.reset();
    port()->setActionPerformer({});
    m_view->stackBrowse().makeCardMenu = {};
    m_contextMenu.reset();
    m_controller.reset();
    m_view->retire();
}

void CanvasHostView::setInputs(const CanvasHostInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    const bool releasesFocus = m_inputs.preservesKeyboardFocus && !inputs.preservesKeyboardFocus;
    m_inputs = inputs;
    port()->setSearchRevealArea(m_inputs.searchRevealArea);
    port()->setSearchOcclusion(m_inputs.searchOcclusion);
    m_view->stackBrowse().setInsets(stackBrowseTopInset, m_inputs.stackBrowseLeftInset);
    m_view->stackBrowse().setObstacles(m_inputs.stackBrowseObstacles);
    if (releasesFocus) {
        // The responder chain may still be changing in this turn (the search field closing): claim again after it.
        QTimer::singleShot(0, this, [guarded = QPointer<CanvasHostView>(this)] {
            if (guarded && !guarded->m_inputs.preservesKeyboardFocus)
                guarded->claimFocus();
        });
    }
    if (m_inputs.preservesKeyboardFocus)
        return;
    claimFocus();
}

bool CanvasHostView::isInWindow() const
{
    return isVisible() && window() != nullptr;
}

void CanvasHostView::claimFocus()
{
    if (m_retired || m_inputs.preservesKeyboardFocus || !isInWindow())
        return;
    QWidget *focused = window()->focusWidget();
    if (focused == m_view || (focused && isTextInput(focused)))
        return;
    m_view->setFocus(Qt::OtherFocusReason);
}

void CanvasHostView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Mounting is the first input the focus rule sees.
    if (!m_shownOnce) {
        m_shownOnce = true;
        claimFocus();
    }
}

CanvasViewPortBinding *CanvasHostView::port() const
{
    return &CanvasViewPortBinding::of(*m_view);
}

} // namespace zelvo
