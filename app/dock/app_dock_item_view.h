#pragma once

// The small views the tool dock composes: one application slot, the file section of an application's menus, and the
// card that flies into a slot after a drop opened files there. None holds model state: the dock computes every flag
// and every action goes to the open space's coordinator.

#include "kit/dock/app_dock_items.h"
#include "kit/vocabulary/appearance.h"

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QPainter;
class QVariantAnimation;

namespace zelvo {

class SessionCoordinator;

/// The agent applications the dock knows by desktop id.
namespace AppDockAgentIds {
/// "com.anthropic.claudefordesktop" and "com.openai.codex": they take hand-offs.
bool takesHandoffs(const QString &bundleIdentifier);
/// "com.openai.chat": opens no canvas files and carries its badge.
bool isClassicChat(const QString &bundleIdentifier);
} // namespace AppDockAgentIds

/// The texts of the dock's views that its text table does not hold, looked up by their Chinese source.
namespace AppDockViewTexts {
/// "只能打开应用": over the classic chat application during a drag of cards.
QString onlyOpensApplications();
/// "松手发给 AI": over an agent application that takes the drag.
QString releaseToSendToAI();
/// "发给 AI…": the hand-off entry of an agent application's menu.
QString sendToAI();
} // namespace AppDockViewTexts

/// The file section of one dock application's menu: the hand-off entry of an agent application, else the space's
/// files the application opens with an entry that opens them all. Built afresh each time a menu opens.
class AppDockFileMenuSection final
{
public:
    AppDockFileMenuSection() = delete;

    /// Adds the section to `menu`. `onOpenDispatched` runs after an open was dispatched through it (not when a bulk
    /// open waits for its confirmation); `onHandoffRequested` after "发给 AI…" left a draft waiting for its sheet.
    static void fill(QMenu &menu, SessionCoordinator &coordinator, const AppDockItem &item,
                     const std::function<void()> &onOpenDispatched, const std::function<void()> &onHandoffRequested);
};

/// One application slot: the icon with its file-count badge (or the classic chat application's "C"), over a
/// highlight when it would take the running drag or is focused under reduced motion; a click starts the application,
/// a secondary click opens its menu.
class AppDockItemView final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Flags
    {
        bool isFocused = false;
        bool isDropCandidate = false;
        bool isBouncing = false;
        bool isConfirmFlashing = false;
        bool badgeVisible = false;
        bool isIneligible = false;
        bool reduceMotion = false;
        friend bool operator==(const Flags &, const Flags &) = default;
    };

    AppDockItemView(SessionCoordinator &coordinator, QWidget *parent = nullptr);

    /// What the slot shows and how wide it is laid out (44 at rest, up to 56 under the pointer).
    void setItem(const AppDockItem &item, double width, const Flags &flags);
    const AppDockItem &item() const { return m_item; }
    const Flags &flags() const { return m_flags; }
    double slotWidth() const { return m_width; }

    /// The item's name, or "%@（未安装）" filled with it when the application is missing.
    QString accessibilityLabel() const;
    /// 1 for an available item, 0.45 when it cannot take the running drag, 0.5 when missing; halved while flashing.
    double contentOpacity() const;
    /// Adds the context menu's entries to `menu`: the file section, a separator, and the pin or unpin entry.
    void fillContextMenu(QMenu &menu);

    /// Called when the item's menu dispatched an open; set by the dock.
    std::function<void()> onMenuOpenDispatched;
    /// Called when the item's menu left a hand-off draft waiting for its sheet; set by the dock.
    std::function<void()> onHandoffRequested;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QPixmap iconPixmap(int side) const;
    /// Names what `paintContent` would draw now, for the picture cache.
    QString renderKey(Appearance appearance, qreal ratio) const;
    void paintContent(QPainter &painter, Appearance appearance) const;

    SessionCoordinator &m_coordinator;
    AppDockItem m_item;
    double m_width = 44;
    Flags m_flags;
};

/// The card flying from a drop point into a slot; both points in the dock's coordinates.
struct AppDockGhost
{
    int id = 0;
    QPointF from;
    QPointF to;
    friend bool operator==(const AppDockGhost &, const AppDockGhost &) = default;
};

/// Draws one flight of an `AppDockGhost` over its parent (the dock): from full size at `from` to a fifth of it, faded
/// out, at `to`, ease-in over 0.24 s. Reports the ghost's id once, when the flight is over. Never takes the mouse.
class AppDockGhostView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSizeF cardSize{44, 56};
    static constexpr int flightMilliseconds = 240;

    AppDockGhostView(const AppDockGhost &ghost, QWidget *parent);
    const AppDockGhost &ghost() const { return m_ghost; }
    /// Where the flight is, 0 at the start and 1 at the end.
    double progress() const { return m_progress; }
    /// Ends the flight at once, as if its time had passed (the dock going away, and tests).
    void finishFlight();

Q_SIGNALS:
    void finished(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppDockGhost m_ghost;
    double m_progress = 0;
    bool m_reported = false;
    QPointer<QVariantAnimation> m_flight;
};

} // namespace zelvo
