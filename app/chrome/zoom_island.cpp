/*
 * Shows one space's canvas zoom and changes it by command. A change of the space leads to refresh,
 * which copies the scale and the zoom limits from the view link into the label and buttons. Input
 * goes the other way: button actions and the label's double-click reach runZoom, which runs a
 * registered command and writes nothing to the label itself. The space is held weakly, so the
 * island does not keep it alive, and both paths stop early once it is gone.
 */
#include "app/chrome/zoom_island.h"

#include "app/chrome/island_accessibility.h"
#include "app/chrome/island_icon_button.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/view_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <cmath>

namespace zelvo {

ZoomIsland::ZoomIsland(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    Q_ASSERT(coordinator);
    installIslandAccessibility();
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);

    m_zoomOut = new IslandIconButton(this);
    m_zoomOut->setObjectName(QString::fromLatin1(zoomOutIdentifier));
    m_zoomOut->setAction([this] { runZoom("canvasView.zoomOut"); });
    m_percent = new QLabel(this);
    m_percent->setObjectName(QString::fromLatin1(percentIdentifier));
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setFont(DesignTokens::Fonts::digits());
    // A floor for the width, so a shorter text does not pull the zoom-in button inwards.
    m_percent->setMinimumWidth(42);
    // Tooltips can interpret their text as rich text; escaping keeps characters of a translation
    // from being read as tags.
    m_percent->setToolTip(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "双击恢复 100%")).toHtmlEscaped());
    m_percent->setAccessibleName(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "缩放比例")));
    // QLabel has no double-click signal, so the island watches the label's events in eventFilter.
    m_percent->installEventFilter(this);
    m_zoomIn = new IslandIconButton(this);
    m_zoomIn->setObjectName(QString::fromLatin1(zoomInIdentifier));
    m_zoomIn->setAction([this] { runZoom("canvasView.zoomIn"); });
    row->addWidget(m_zoomOut);
    row->addWidget(m_percent);
    row->addWidget(m_zoomIn);

    // The scale is the view link's; every observed change of the space reaches `changed` once per turn.
    SpaceParts(coordinator).onChanged(this, [this] { refresh(); });
    // Fills the label and buttons at once instead of waiting for the first change.
    refresh();
}

ZoomIsland::~ZoomIsland() = default;

// Scaling comes before rounding: 0.125 becomes 12.5 and then "13%".
QString ZoomIsland::percentText(double scale)
{
    // std::round takes halves away from zero; the scale is finite and within the canvas's limits.
    const double percent = std::round(scale * 100);
    return QString::number(qint64(percent)) + u'%';
}

void ZoomIsland::refresh()
{
    const SpaceParts space(m_coordinator.lock());
    if (!space)
        return;
    const ViewLink &link = space.viewLink();
    // The limits are negated here: the flag is set when the canvas can zoom no further in this
    // button's direction.
    m_zoomOut->setConfig({QStringLiteral("minus"), KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "缩小")), false,
                          !link.canZoomOut(), std::nullopt, std::nullopt});
    m_zoomIn->setConfig({QStringLiteral("plus"), KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "放大")), false,
                         !link.canZoomIn(), std::nullopt, std::nullopt});
    const QString percent = percentText(link.canvasScale());
    // The space also reports changes that leave the zoom alone; comparing first spares the label a
    // needless update.
    if (m_percent->text() != percent) {
        m_percent->setText(percent);
        m_percent->setAccessibleDescription(percent);
    }
    // The colour is resolved to a fixed value, so it is set again at each refresh to pick up the
    // current look.
    QPalette palette = m_percent->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::Colors::textPrimary().resolved());
    m_percent->setPalette(palette);
}

void ZoomIsland::runZoom(const char *commandId)
{
    // The strong pointer is held to the end of the method because the command's target is built on
    // a reference to the space.
    const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock();
    const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(commandId));
    // The ids are constants of this class, so an unknown one is a programming error: it stops a
    // debug build and does nothing in a release build.
    Q_ASSERT(command);
    if (!space || !command)
        return;
    CommandSpace target(*space);
    CommandRegistry::run(*command, target, nlohmann::json::object());
}

bool ZoomIsland::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click anywhere on the percentage resets the zoom; a single click does nothing.
    if (watched == m_percent && event->type() == QEvent::MouseButtonDblClick) {
        resetZoom();
        // Consumes the event, so the label does not handle the double-click as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ZoomIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The appearance is read at each paint, so a repaint is enough to follow a change of look.
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

} // namespace zelvo
