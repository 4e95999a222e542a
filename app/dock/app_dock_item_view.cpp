/*
 * Draws one application slot, fills its context menu and animates the card that flies into a slot.
 * `setItem` stores the item, width and flags and asks for a repaint only on a difference; painting
 * turns that state into a cache key and draws the picture only when the pixmap cache lacks it.
 * State that `paintContent` starts to read therefore has to go into `renderKey` as well. Clicks
 * and menu actions go to the coordinator, which is held by reference and has to outlive the slots
 * and their menus.
 */
#include "app/dock/app_dock_item_view.h"

#include "app/dock/app_dock_file_icon_provider.h"
#include "app/dock/app_dock_localization.h"
#include "app/dock/chatgpt_classic_badge.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/dock/app_dock_file_list_presentation.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>

namespace zelvo {

namespace {

const QString kDockClaudeId = QStringLiteral("com.anthropic.claudefordesktop");
const QString kDockCodexId = QStringLiteral("com.openai.codex");
const QString kDockClassicChatId = QStringLiteral("com.openai.chat");

QString dockItemViewUnavailableName(const QString &displayName)
{
    return AppDockLocalization::format(AppDockLocalization::Key::unavailableApplication, {displayName});
}

QString dockItemViewText(const char *source) { return KitTextContext::current().text(source); }

} // namespace

bool AppDockAgentIds::takesHandoffs(const QString &bundleIdentifier)
{
    return bundleIdentifier == kDockClaudeId || bundleIdentifier == kDockCodexId;
}

bool AppDockAgentIds::isClassicChat(const QString &bundleIdentifier) { return bundleIdentifier == kDockClassicChatId; }

// QT_TRANSLATE_NOOP only marks the literal for extraction and yields it unchanged. The lookup
// happens on each call, so the text follows the context current at that moment.
QString AppDockViewTexts::onlyOpensApplications() { return dockItemViewText(QT_TRANSLATE_NOOP("Kit", "只能打开应用")); }

QString AppDockViewTexts::releaseToSendToAI() { return dockItemViewText(QT_TRANSLATE_NOOP("Kit", "松手发给 AI")); }

QString AppDockViewTexts::sendToAI() { return dockItemViewText(QT_TRANSLATE_NOOP("Kit", "发给 AI…")); }

// The file section ---------------------------------------------------------------------------------------------------

void AppDockFileMenuSection::fill(QMenu &menu, SessionCoordinator &coordinator, const AppDockItem &item,
                                  const std::function<void()> &onOpenDispatched,
                                  const std::function<void()> &onHandoffRequested)
{
    using Key = AppDockLocalization::Key;
    // No return after this block: an agent application gets the file entries below its hand-off
    // entry too.
    if (AppDockAgentIds::takesHandoffs(item.bundleIdentifier)) {
        QAction *send = menu.addAction(AppDockViewTexts::sendToAI());
        send->setEnabled(item.isAvailable() && coordinator.agentHandoff().canPrepareSelectedAgentContext());
        // The item and the callback are copied, as the caller's references need not last until the
        // action triggers. The menu is the context object, so the connection ends with it.
        QObject::connect(send, &QAction::triggered, &menu, [&coordinator, item, onHandoffRequested] {
            // The callback runs only after a draft was prepared, and only if one is set: calling
            // an empty std::function throws.
            if (coordinator.agentHandoff().prepareSelectedAgentContext(item) && onHandoffRequested)
                onHandoffRequested();
        });
    }
    // Leaves before the heading, so this application's menu has no file section at all, not even
    // the entry for an empty list.
    if (AppDockAgentIds::isClassicChat(item.bundleIdentifier))
        return;

    const QList<AppDockMenuFileEntry> entries = coordinator.appDock().appDockMenuFileEntries(item);
    menu.addSection(AppDockLocalization::format(Key::openableFilesSection, {qint64(entries.size())}));
    if (entries.isEmpty()) {
        menu.addAction(AppDockLocalization::text(Key::noOpenableFiles))->setEnabled(false);
        return;
    }
    // The menu lives only while it shows; its actions hold what they open by value.
    for (const AppDockMenuFileEntry &entry : entries) {
        QAction *open = menu.addAction(AppDockFileIconProvider::icon(entry.fileURL), entry.displayName);
        open->setEnabled(item.isAvailable());
        // Only the file's id is taken from `entry`, which refers into a list that is gone once
        // `fill` returns.
        QObject::connect(open, &QAction::triggered, &menu,
                         [&coordinator, item, fileRefId = entry.fileRefId, onOpenDispatched] {
                             if (coordinator.appDock().openAppDockFileFromMenu(fileRefId, item) && onOpenDispatched)
                                 onOpenDispatched();
                         });
    }
    // With a single file this entry would only repeat the one above; three files give three
    // entries and this one.
    if (entries.size() >= 2) {
        QAction *all = menu.addAction(AppDockLocalization::format(Key::openAllFiles, {qint64(entries.size())}));
        all->setEnabled(item.isAvailable());
        QObject::connect(all, &QAction::triggered, &menu, [&coordinator, item, onOpenDispatched] {
            // A bulk open that waits for its confirmation has not been dispatched yet.
            if (coordinator.appDock().openAllAppDockFilesFromMenu(item)
                && !coordinator.appDock().pendingAppDockOpenRequest() && onOpenDispatched)
                onOpenDispatched();
        });
    }
}

// The application slot -----------------------------------------------------------------------------------------------

AppDockItemView::AppDockItemView(SessionCoordinator &coordinator, QWidget *parent)
    : QAbstractButton(parent), m_coordinator(coordinator)
{
    // A click leaves the keyboard focus where it was. The focus that the painting shows comes from
    // the flags given to `setItem`, not from Qt.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A missing application is told apart by its look; activating it only reports that it is not there.
        m_coordinator.appDock().activateAppDockApplication(m_item);
    });
}

void AppDockItemView::setItem(const AppDockItem &item, double width, const Flags &flags)
{
    // Compared before the members are overwritten below. The width is compared exactly, so a step
    // from 44 to 44.2 asks for a repaint, which may still find its picture in the cache because
    // the key holds the rounded width.
    const bool itemChanged = !(item == m_item);
    const bool changed = itemChanged || width != m_width || !(flags == m_flags);
    m_item = item;
    m_width = width;
    m_flags = flags;
    // The empty name covers the first call, when the given item may equal the default one and
    // would otherwise leave the slot unnamed.
    if (itemChanged || objectName().isEmpty()) {
        // Named once per item: the wave lays the slot out again on every pointer movement.
        setObjectName(QStringLiteral("appDock.item.") + item.bundleIdentifier);
        setAccessibleName(accessibilityLabel());
    }
    if (changed)
        update();
}

QString AppDockItemView::accessibilityLabel() const
{
    return m_item.isAvailable() ? m_item.displayName : dockItemViewUnavailableName(m_item.displayName);
}

double AppDockItemView::contentOpacity() const
{
    // Missing wins over ineligible, so the two never multiply. Flashing halves the result: 0.5
    // becomes 0.25 and 0.45 becomes 0.225.
    double opacity = !m_item.isAvailable() ? 0.5 : (m_flags.isIneligible ? 0.45 : 1.0);
    if (m_flags.isConfirmFlashing)
        opacity /= 2;
    return opacity;
}

bool AppDockItemView::hitButton(const QPoint &pos) const
{
    // The whole square takes clicks, not only the icon's opaque pixels.
    return rect().contains(pos);
}

// A null result, for a missing application or when no icon is found, makes `paintContent` draw the
// question mark instead.
QPixmap AppDockItemView::iconPixmap(int side) const
{
    if (!m_item.isAvailable())
        return {};
    const QIcon icon = AppDockFileIconProvider::applicationIcon(m_item.iconName);
    // The side is in logical pixels: 44 at a ratio of 2 asks for 88 device pixels, which keeps the
    // icon sharp.
    return icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side), devicePixelRatioF());
}

// Flags enter the key as the painting combines them: focus counts only together with reduced
// motion, and bouncing is left out because `paintContent` does not read it. The width is rounded
// as it is there, so 44.2 and 44.4 share a picture when the widget's size is the same.
QString AppDockItemView::renderKey(Appearance appearance, qreal ratio) const
{
    namespace C = DesignTokens::Colors;
    // Everything the painting reads: the slot's size and state, the item's look, and the colours it resolves (so that
    // a changed palette never shows a stale picture).
    QString key = QStringLiteral("zelvo.appDock.item|%1x%2@%3|%4|%5%6%7%8%9")
                      .arg(width())
                      .arg(height())
                      .arg(ratio)
                      .arg(std::lround(m_width))
                      .arg(int(m_flags.isDropCandidate))
                      .arg(int(m_flags.isFocused && m_flags.reduceMotion))
                      .arg(int(m_flags.isConfirmFlashing))
                      .arg(int(m_flags.isIneligible))
                      .arg(int(m_item.isAvailable()));
    key += QLatin1Char('|') + QString::number(int(appearance)) + QLatin1Char('|') + m_item.iconName + QLatin1Char('|')
           + QIcon::themeName() + QLatin1Char('|');
    // The same order of cases as the badge in `paintContent`. The count goes in only when it
    // shows, so a changed count behind a hidden badge keeps using the same picture.
    if (AppDockAgentIds::isClassicChat(m_item.bundleIdentifier))
        key += QStringLiteral("classic|");
    else if (m_item.fileCount >= 1 && m_flags.badgeVisible)
        key += QLocale().toString(m_item.fileCount) + QLatin1Char('|');
    for (const DynamicColor *color : {&C::accentSoftHover(), &C::regionHoverFill(), &C::textTertiary(),
                                      &C::panelBackground(), &C::hairline(), &C::textPrimary()})
        key += QString::number(color->resolve(appearance).rgba64(), 16) + QLatin1Char(',');
    return key;
}

void AppDockItemView::paintEvent(QPaintEvent *)
{
    // The wave lays slots out again on every pointer movement: each picture is drawn once and then only copied, as
    // antialiased strokes and fills are costly (the raster engine may even hand them to helper threads).
    const Appearance appearance = currentAppearance();
    const qreal ratio = devicePixelRatioF();
    const QString key = renderKey(appearance, ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // Sized in device pixels: a slot of 44 at a ratio of 1.25 gets 55. With the ratio set on
        // the pixmap before the painter opens, `paintContent` can work in logical coordinates.
        picture = QPixmap((QSizeF(size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, so it has to be cleared before antialiased shapes
        // are blended onto it.
        picture.fill(Qt::transparent);
        QPainter content(&picture);
        paintContent(content, appearance);
        // Painting has to end before the cache takes its copy of the pixmap.
        content.end();
        // The cache may refuse or later drop a picture. This paint still has its own copy, and a
        // later one draws it again.
        QPixmapCache::insert(key, picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

void AppDockItemView::paintContent(QPainter &painter, Appearance appearance) const
{
    namespace C = DesignTokens::Colors;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, width(), height());

    // The highlight: the running drag would be taken here, or the focused slot under reduced motion.
    if (m_flags.isDropCandidate || (m_flags.isFocused && m_flags.reduceMotion)) {
        painter.setPen(Qt::NoPen);
        // A drop candidate's colour wins when the slot is focused as well. The highlight is drawn
        // before the opacity is set, so it stays at full strength behind a dimmed icon.
        painter.setBrush(m_flags.isDropCandidate ? C::accentSoftHover().resolve(appearance)
                                                 : C::regionHoverFill().resolve(appearance));
        painter.drawRoundedRect(square, 9, 9);
    }

    // Holds for the icon, the question mark and the classic badge; the count badge sets its own
    // opacity.
    painter.setOpacity(contentOpacity());
    const int side = int(std::lround(m_width));
    const QPixmap pixmap = iconPixmap(side);
    if (!pixmap.isNull()) {
        QImage image = pixmap.toImage();
        if (m_flags.isIneligible) {
            // Grey: the application cannot open the dragged files.
            const QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
            // Greyscale has no alpha channel, so every pixel comes back opaque. The loop restores
            // the source's alpha: a pixel with 128 leaves the conversion with 255 and gets 128
            // again, without which the icon's clear surroundings would turn solid. Both images are
            // ARGB32, which is what allows their rows to be read as QRgb.
            QImage grey = alpha.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < grey.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
                const auto *source = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
                for (int x = 0; x < grey.width(); ++x)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(source[x]));
            }
            image = grey;
        }
        // Drawn into the whole square, so the image is scaled to the slot whatever pixel size the
        // icon delivered.
        painter.drawImage(square, image);
    } else {
        // No application or no icon: a rounded square with a question mark, in the tertiary text colour.
        const QColor tertiary = C::textTertiary().resolve(appearance);
        // The proportions follow the side: at 44 the inset is 5.28 on each edge, leaving a frame
        // of 33.44 in a square slot, with corners of 8.8 and a question mark of 19 pixels. Below a
        // side of 18 the text stays at 8 pixels.
        const QRectF frame = square.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
        painter.setPen(QPen(tertiary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, side * 0.2, side * 0.2);
        QFont font = DesignTokens::Fonts::bodyEmphasis();
        font.setPixelSize(std::max(8, int(side * 0.45)));
        painter.setFont(font);
        painter.drawText(frame, Qt::AlignCenter, QStringLiteral("?"));
    }

    // The badge at the bottom-trailing corner.
    if (AppDockAgentIds::isClassicChat(m_item.bundleIdentifier)) {
        const QRectF badge(square.right() - ChatGPTClassicBadge::side, square.bottom() - ChatGPTClassicBadge::side,
                           ChatGPTClassicBadge::side, ChatGPTClassicBadge::side);
        ChatGPTClassicBadge::paint(painter, badge, appearance);
    } else if (m_item.fileCount >= 1 && m_flags.badgeVisible) {
        // Replaces the content's opacity, so the count stays readable on a missing or ineligible
        // application and fades only while flashing.
        painter.setOpacity(m_flags.isConfirmFlashing ? 0.5 : 1.0);
        const QString count = QLocale().toString(m_item.fileCount);
        const QFont &font = DesignTokens::Fonts::captionDigits();
        const QFontMetricsF metrics(font);
        const double badgeHeight = std::ceil(metrics.height());
        // Never narrower than high, so a short count sits in a circle. With a height of 14, a
        // digit 5 wide would need 13 and gets 14, while digits 12.3 wide get 13 + 8 = 21.
        const double badgeWidth = std::max(badgeHeight, std::ceil(metrics.horizontalAdvance(count)) + 8);
        const QRectF capsule(square.right() - badgeWidth, square.bottom() - badgeHeight, badgeWidth, badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::panelBackground().resolve(appearance));
        painter.drawRoundedRect(capsule, badgeHeight / 2, badgeHeight / 2);
        painter.setPen(QPen(C::hairline().resolve(appearance), 0.5));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel pen is centred on its path; the inset of 0.25 keeps the whole stroke
        // inside the capsule.
        const QRectF inside = capsule.adjusted(0.25, 0.25, -0.25, -0.25);
        painter.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
        painter.setPen(C::textPrimary().resolve(appearance));
        painter.setFont(font);
        painter.drawText(capsule, Qt::AlignCenter, count);
    }
}

void AppDockItemView::fillContextMenu(QMenu &menu)
{
    AppDockFileMenuSection::fill(menu, m_coordinator, m_item, onMenuOpenDispatched, onHandoffRequested);
    menu.addSeparator();
    // Read once while the menu fills: an entry does not follow a change of the gate while the menu
    // is open.
    const bool editable = m_coordinator.editGate().canCreateOrder();
    // A local reference lets the actions below capture the coordinator without capturing the slot.
    SessionCoordinator &coordinator = m_coordinator;
    if (m_item.source == AppDockItemSource::Dynamic) {
        QAction *pin = menu.addAction(AppDockLocalization::text(AppDockLocalization::Key::pinToToolDock));
        pin->setEnabled(editable);
        // The item is copied, so the action concerns the application the menu was opened for even
        // if `setItem` gives the slot another one meanwhile.
        connect(pin, &QAction::triggered, &menu, [&coordinator, item = m_item] {
            coordinator.appDock().pinAppDockApplication(item);
        });
    } else {
        QAction *unpin = menu.addAction(AppDockLocalization::text(AppDockLocalization::Key::removeFromToolDock));
        unpin->setEnabled(editable);
        connect(unpin, &QAction::triggered, &menu, [&coordinator, id = m_item.bundleIdentifier] {
            coordinator.appDock().unpinAppDockApplication(id);
        });
    }
}

void AppDockItemView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("appDock.itemMenu"));
    fillContextMenu(menu);
    // Runs its own event loop and returns once the menu has closed, so the menu can live on the
    // stack together with its actions and their connections.
    menu.exec(event->globalPos());
    event->accept();
}

// The flying card ----------------------------------------------------------------------------------------------------

AppDockGhostView::AppDockGhostView(const AppDockGhost &ghost, QWidget *parent) : QWidget(parent), m_ghost(ghost)
{
    Q_ASSERT(parent);
    setObjectName(QStringLiteral("appDock.ghost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // Covers the parent from its origin, so the ghost's points, given in the parent's coordinates,
    // can be painted without mapping.
    setGeometry(parent->rect());
    auto *flight = new QVariantAnimation(this);
    // Doubles on purpose: integer end values would be interpolated as integers and lose the steps
    // between 0 and 1.
    flight->setStartValue(0.0);
    flight->setEndValue(1.0);
    flight->setDuration(flightMilliseconds);
    // Slow at first: halfway through the time, at 120 ms, the progress is only 0.5 cubed, or
    // 0.125.
    flight->setEasingCurve(QEasingCurve::InCubic);
    connect(flight, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(flight, &QVariantAnimation::finished, this, &AppDockGhostView::finishFlight);
    m_flight = flight;
    flight->start();
    // A child added to a parent that is already visible stays hidden until shown, and raising it
    // puts the card above its siblings.
    show();
    raise();
}

// Reached by the animation's own end and by a direct call. Stopping an animation early does not
// emit its `finished`, so a direct call reports the end itself, and `m_reported` keeps later calls
// from reporting it twice.
void AppDockGhostView::finishFlight()
{
    if (m_flight)
        m_flight->stop();
    m_progress = 1;
    update();
    if (m_reported)
        return;
    // Set before the signal, so a receiver that calls `finishFlight` again does not cause a second
    // report.
    m_reported = true;
    Q_EMIT finished(m_ghost.id);
}

void AppDockGhostView::paintEvent(QPaintEvent *)
{
    if (m_progress >= 1)
        return;
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a progress of 0.5 the scale is 0.6: the card measures 26.4 by 33.6, is centred midway
    // between the two points and is half transparent. The scale ends at 0.2.
    const double scale = 1 - 0.8 * m_progress;
    const QPointF centre = m_ghost.from + (m_ghost.to - m_ghost.from) * m_progress;
    const QSizeF size = cardSize * scale;
    const QRectF card(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    painter.setOpacity(1 - m_progress);
    painter.setPen(Qt::NoPen);
    painter.setBrush(C::cardBackground().resolve(appearance));
    painter.drawRoundedRect(card, 10 * scale, 10 * scale);
    painter.setPen(QPen(C::hairline().resolve(appearance), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half its pen's width, so it does not reach past the card's fill.
    painter.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), 10 * scale, 10 * scale);
}

} // namespace zelvo
