#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

struct CanvasMenuTarget;
struct CanvasSnapshot;

/// The fixed width of the control island's scene actions: the widest of four representative scenes (the whole
/// canvas, one card, two cards, one group), at least 200, so the island keeps its size while the selection changes.
/// Measuring happens only when the canvas's loose-card count changes; a one-entry cache answers otherwise.
class ControlIslandSceneLayout final
{
public:
    ControlIslandSceneLayout() = delete;

    /// The width model of one control of the row.
    struct Slot
    {
        enum class Kind { Primary, Icon, Badged };
        Kind kind = Kind::Icon;
        QString icon;
        /// Of a primary button.
        QString title;
        /// Of a badged button.
        qint64 count = 0;

        static Slot primary(QString icon, QString title) { return {Kind::Primary, std::move(icon), std::move(title), 0}; }
        static Slot iconOnly(QString icon) { return {Kind::Icon, std::move(icon), {}, 0}; }
        static Slot badged(QString icon, qint64 count) { return {Kind::Badged, std::move(icon), {}, count}; }
        friend bool operator==(const Slot &, const Slot &) = default;
    };
    using Scene = QList<Slot>;

    /// How texts and symbols are measured; the default uses the fonts' metrics.
    struct Measurer
    {
        std::function<qreal(const QString &text, const QFont &font)> textWidth;
        std::function<qreal(const QString &symbol, const QFont &font)> symbolWidth;
        static Measurer fontMetrics();
    };

    static constexpr qreal minimumWidth = 200;
    static constexpr qreal slotSpacing = 4;
    static constexpr qreal iconSlotWidth = 28;

    /// The section width for the scene's target: the loose cards are the target's own count on the canvas, else
    /// the snapshot's cards in no group. Cached by that count.
    static qreal sectionWidth(const CanvasMenuTarget &target, const CanvasSnapshot &snapshot);
    /// The four scenes' island actions as slots for that many loose cards.
    static QList<Scene> representativeScenes(int looseCardCount);
    /// The widest scene, at least 200.
    static qreal sectionWidth(const QList<Scene> &scenes, const Measurer &measurer = Measurer::fontMetrics());
    /// The width of a symbol at the font's size, rounded up, plus 1.
    static qreal symbolWidth(const QString &name, const QFont &font);

    /// The last computed width and the loose-card count it was computed for.
    static std::optional<std::pair<int, qreal>> cached();
    /// Forgets the cached width (tests, and a change of the fonts).
    static void resetCache();
};

} // namespace zelvo
