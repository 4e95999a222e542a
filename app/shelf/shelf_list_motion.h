#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// How the rows of the shelf list move when the list changes. A row that keeps its id but lands elsewhere springs
/// from where it was drawn to its new place; a new row fades in where it lands; a row that left fades out where it
/// was. The spring has a response of 0.25 s and a damping fraction of 0.8, and the fades follow it. With reduced
/// motion nothing springs: rows take their places at once and only fade, over 0.1 s eased in and out.
///
/// Pure arithmetic over times in seconds that the caller passes in, so the list drives it from its clock and tests
/// from a manual one.
class ShelfListMotion final
{
public:
    static constexpr double springResponse = 0.25;
    static constexpr double springDampingFraction = 0.8;
    static constexpr double reducedFadeDuration = 0.1;

    /// The spring's stiffness (2π / response)² and damping 4π · fraction / response, for unit mass.
    static double springStiffness();
    static double springDamping();
    /// The time the spring takes to settle; the fades without reduced motion take as long.
    static double springDuration();

    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }

    /// The rows now, in order, with the top of each. The first call, and any call while `animated` is false,
    /// places every row at once; later calls animate what changed.
    void setRows(const QStringList &ids, const QList<int> &tops, double now, bool animated = true);

    /// Where a row is drawn now: its own top once it has arrived; a leaving row stays where it was.
    double top(const QString &id, double now) const;
    /// How visible a row is now (0 … 1): 1 once it has faded in, falling to 0 while it leaves; 0 for an id the
    /// motion does not know.
    double opacity(const QString &id, double now) const;
    /// Rows that left the list and are still fading out, in the order they left.
    QStringList leavingIds() const { return m_leavingOrder; }
    bool isLeaving(const QString &id) const { return m_leaving.contains(id); }
    /// Whether anything still moves or fades at `now`.
    bool isAnimating(double now) const;
    /// Forgets what has finished by `now`: arrived moves, completed fades, rows that have faded out.
    void settle(double now);

private:
    struct Track
    {
        double fromTop = 0;
        double toTop = 0;
        double moveStart = -1; ///< none when negative
        double fromOpacity = 1;
        double toOpacity = 1;
        double fadeStart = -1; ///< none when negative
    };

    double moveProgress(const Track &track, double now) const;
    double fadeProgress(const Track &track, double now) const;
    double fadeDuration() const;
    double presentedTop(const Track &track, double now) const;
    double presentedOpacity(const Track &track, double now) const;
    bool trackAnimating(const Track &track, double now) const;

    bool m_reduceMotion = false;
    bool m_placed = false;
    QHash<QString, Track> m_rows;
    QHash<QString, Track> m_leaving;
    QStringList m_leavingOrder;
};

} // namespace zelvo
