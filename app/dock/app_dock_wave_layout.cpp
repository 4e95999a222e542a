/*
 * Computes the dock row in passes: resting centres first, then widened widths, then live centres,
 * and last the focused icon. The wave and the focus both measure from the resting centres, so the
 * result depends on the arguments alone and not on an earlier layout. No state is kept between
 * calls.
 */
#include "app/dock/app_dock_wave_layout.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelvo {

AppDockWaveLayout::Layout AppDockWaveLayout::layout(const QList<AppDockWaveLayout::SlotSpec> &row,
                                                    std::optional<double> pointerX, double amplitude)
{
    namespace W = AppDockWaveLayout;
    using Kind = W::SlotSpec::Kind;
    W::Layout layout;
    // Without this return an empty row would get a width of minus one gap.
    if (row.isEmpty())
        return layout;
    const qsizetype count = row.size();

    QList<double> resting(count);
    double cursor = 0;
    for (qsizetype i = 0; i < count; ++i) {
        Q_ASSERT(row[i].baseWidth >= 0);
        resting[i] = cursor + row[i].baseWidth / 2;
        cursor += row[i].baseWidth + W::gap;
    }
    // Takes off the gap added after the last slot. Two slots of 44 have centres 22 and 74 and a
    // resting width of 96.
    const double restingWidth = cursor - W::gap;

    const double peak = amplitude > 0 ? W::peak * std::min(amplitude, 1.0) : 0;
    QList<double> widths(count);
    double total = 0;
    for (qsizetype i = 0; i < count; ++i) {
        double width = row[i].baseWidth;
        // Distances are taken from the resting centres, so that widening never feeds back into itself.
        if (row[i].kind == Kind::Icon && pointerX) {
            const double distance = std::abs(resting[i] - *pointerX);
            // The cosine term falls smoothly from the full peak to nothing: at amplitude 1 an icon
            // gains 12 at distance 0, 6 at 55 and 0 at 110.
            if (distance < W::radius)
                width += peak * (1 + std::cos(std::numbers::pi * distance / W::radius)) / 2;
        }
        widths[i] = width;
        total += width;
    }
    layout.runWidth = total + W::gap * double(count - 1);

    layout.slots.reserve(count);
    // Starts left of 0 by half the growth: a row grown from 96 to 110 starts at -7.
    cursor = restingWidth / 2 - layout.runWidth / 2;
    for (qsizetype i = 0; i < count; ++i) {
        layout.slots.append({widths[i], cursor + widths[i] / 2});
        cursor += widths[i] + W::gap;
    }

    if (pointerX) {
        // The nearest qualifying icon wins; between equally near ones the earlier keeps the focus.
        double best = std::numeric_limits<double>::max();
        for (qsizetype i = 0; i < count; ++i) {
            if (row[i].kind != Kind::Icon)
                continue;
            const double distance = std::abs(resting[i] - *pointerX);
            // The reach uses the widened width. Without a wave, a pointer at 48 is 26 from both
            // centres 22 and 74, just within 44 / 2 + 4, and the earlier icon keeps it.
            if (distance < best && distance <= widths[i] / 2 + W::focusSlack) {
                layout.focusedIndex = int(i);
                best = distance;
            }
        }
    }
    return layout;
}

} // namespace zelvo
