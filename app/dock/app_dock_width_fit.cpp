/*
 * Builds the same row of slots the dock would show and lets the wave layout measure it at rest.
 */
#include "app/dock/app_dock_width_fit.h"

#include "app/dock/app_dock_wave_layout.h"

namespace zelvo {

double AppDockWidthFit::boardWidth(int visiblePinned, int visibleDynamic, bool showsOverflow)
{
    using Spec = AppDockWaveLayout::SlotSpec;
    QList<Spec> row;
    for (int i = 0; i < visiblePinned; ++i)
        row.append({Spec::Kind::Icon, iconWidth});
    if (visiblePinned > 0 && (visibleDynamic > 0 || showsOverflow))
        row.append({Spec::Kind::Fixed, dividerWidth});
    for (int i = 0; i < visibleDynamic; ++i)
        row.append({Spec::Kind::Icon, iconWidth});
    if (showsOverflow)
        row.append({Spec::Kind::Fixed, overflowWidth});
    if (row.isEmpty())
        return boardMargin;
    // Two pinned icons, one dynamic icon and the overflow button give 178 of slots, 32 of gaps and
    // 8 of margin: 218.
    return AppDockWaveLayout::layout(row, std::nullopt, 0).runWidth + boardMargin;
}

} // namespace zelvo
