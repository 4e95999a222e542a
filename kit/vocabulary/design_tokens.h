#pragma once

#include "kit/vocabulary/design_tokens_metrics.h"
#include "kit/vocabulary/dynamic_color.h"
#include "kit/vocabulary/shadow_style.h"

#include <QList>

class QEasingCurve;
class QFont;

// The single table of visual constants. Views and canvas layers take their sizes, colours, fonts, shadows and
// timings from here and never restate them. Numbers are build-time constants; colours, fonts and curves are made
// once on first read (thread-safe) and the same object is returned afterwards.
namespace zelvo::DesignTokens {

/// A colour with its light and dark value.
DynamicColor dynamic(const QColor &light, const QColor &dark);

namespace Colors {

/// Colours of a file-type chip.
struct ChipStyle
{
    DynamicColor fg; ///< label text
    DynamicColor bg; ///< chip fill

    friend bool operator==(const ChipStyle &, const ChipStyle &) = default;
};

/// The gradient shown for a photo without a thumbnail: one location (0…1) per stop, and the gradient's direction.
struct PhotoPlaceholderStyle
{
    QList<DynamicColor> stops;
    QList<qreal> locations;
    qreal angleDegrees = 0;

    friend bool operator==(const PhotoPlaceholderStyle &, const PhotoPlaceholderStyle &) = default;
};

const DynamicColor &accent();
const DynamicColor &accentSoft();
const DynamicColor &accentSoftHover();
const DynamicColor &onAccent();
const DynamicColor &canvasBackground();
const DynamicColor &canvasDot();
const DynamicColor &islandTint();
const DynamicColor &panelBackground();
const DynamicColor &cardBackground();
const DynamicColor &scrim();
const DynamicColor &hairline();
const DynamicColor &hairlineSoft();
const DynamicColor &regionFill();
const DynamicColor &regionHoverFill();
const DynamicColor &stateFill();
const DynamicColor &textPrimary();
const DynamicColor &textSecondary();
const DynamicColor &textTertiary();
const DynamicColor &danger();
const DynamicColor &dangerSoft();
const DynamicColor &warn();
const DynamicColor &onWarn();
const DynamicColor &statusMissing();
const DynamicColor &onStatusMissing();
const DynamicColor &cardOverlapStroke();
const DynamicColor &tpLineStrong();
const DynamicColor &tpLine();
const DynamicColor &mediaPlayBadgeFill();
const DynamicColor &mediaPlayBadgeGlyph();
const DynamicColor &statusSuccess();

const ChipStyle &chipDoc();
const ChipStyle &chipPdf();
const ChipStyle &chipEtc();

/// Three gradients; a file picks one by a stable hash of its reference id.
const QList<PhotoPlaceholderStyle> &photoPlaceholders();

// Alpha and blend values.
inline constexpr qreal photoGlyphAlpha = 0.5;
inline constexpr qreal missingCardAlpha = 0.45;
inline constexpr qreal searchDimAlpha = 0.25;
inline constexpr qreal disabledFieldAlpha = 0.5;
inline constexpr qreal shelfDependentControlAlpha = 0.55;
inline constexpr qreal pendingIndicatorSoftAlpha = 0.14;
inline constexpr qreal appDockIneligibleAlpha = 0.45;
inline constexpr qreal appDockGreetBrightness = 0.06;
inline constexpr qreal appDockConfirmFlashAlpha = 0.5;
inline constexpr qreal collapsedStackNameBarTintFraction = 0.14;
inline constexpr qreal collapsedStackBorderTintAlpha = 0.45;
inline constexpr qreal flowCollapsedOverflowAlpha = 0.45;
inline constexpr qreal relatedFileInfoIdleAlpha = 0.5;
inline constexpr qreal reviewActionIdleAlpha = 0.5;
inline constexpr qreal reviewIngestInFlightAlpha = 0.4;
inline constexpr qreal actionButtonPressedAlpha = 0.85;

} // namespace Colors

// The system font by pixel size, so geometry does not follow the desktop's font settings. The digit fonts are the
// same family: its figures are already of equal width (Qt 6.4 cannot switch font features on).
namespace Fonts {

const QFont &numHero();       ///< 20, semibold, digits
const QFont &panelTitle();    ///< 15, semibold
const QFont &bodyEmphasis();  ///< 13, semibold
/// `bodyEmphasis()`'s pixel size, for geometry worked out where no font may be made (off the GUI thread).
inline constexpr int bodyEmphasisPixelSize = 13;
const QFont &body();          ///< 13
const QFont &cardTitle();     ///< 11
const QFont &caption();       ///< 11
const QFont &sectionLabel();  ///< 10.5, semibold
const QFont &digits();        ///< 13, digits
const QFont &chipLabel();     ///< 10, semibold
const QFont &captionDigits(); ///< 11, digits
const QFont &railInitial();   ///< 11, semibold
const QFont &flowStageName(); ///< 12.5, semibold

/// Letter spacing added between characters of `sectionLabel` and `chipLabel`.
inline constexpr qreal sectionLabelTracking = 0.6;
inline constexpr qreal chipLabelTracking = 0.4;

} // namespace Fonts

namespace Shadows {

inline constexpr ShadowSpec card{2, 8, 0.08f, 0.28f};
inline constexpr ShadowSpec island{8, 24, 0.08f, 0.34f};
inline constexpr ShadowSpec lifted{10, 28, 0.18f, 0.5f};

} // namespace Shadows

namespace Motion {

// Durations and delays in seconds.
inline constexpr double micro = 0.15;
inline constexpr double snap = 0.25;
inline constexpr double panel = 0.22;
inline constexpr double move = 0.3;
inline constexpr double enter = 0.25;
inline constexpr double exit = 0.25;
inline constexpr double reducedFallback = 0.1;
inline constexpr double baseStagger = 0.07;
inline constexpr double staggerBudget = 0.5;
inline constexpr double groupGravitySettleLimit = 0.6;
inline constexpr double flyoutHoverDelay = 0.3;
inline constexpr double flyoutCloseGrace = 0.2;
inline constexpr double relatedFileExplainCloseGrace = 0.16;
inline constexpr double quiesceDelay = 5;
inline constexpr double quiesceFadeOut = 0.6;
inline constexpr double quiesceFadeIn = 0.15;
inline constexpr double appDockFly = 0.24;

// Timing curves: the standard ease-out and ease-in-ease-out cubic curves.
const QEasingCurve &microCurve(); ///< ease out
const QEasingCurve &panelCurve(); ///< ease in, ease out
const QEasingCurve &moveCurve();  ///< ease out

// Scales, opacity and springs.
inline constexpr qreal enterScale = 0.95;
inline constexpr qreal exitScale = 0.95;
inline constexpr qreal collapsedGroupMemberScale = 0.72;
inline constexpr qreal stackBrowseEnterScale = 0.97;
inline constexpr qreal groupLiftScale = 1.025;
inline constexpr qreal quiescentOpacity = 0.4;
inline constexpr qreal snapSpringDamping = 0.8;
inline constexpr qreal appDockWaveStiffness = 170;
inline constexpr qreal appDockWaveDamping = 26;
inline constexpr qreal appDockFlyEndScale = 0.2;

// Group gravity: the pull a group exerts on cards and groups dragged near it.
inline constexpr qreal groupGravityCapture = 36;
inline constexpr qreal groupGravityEscape = 60;
inline constexpr qreal groupGravityPull = 0.7;
inline constexpr qreal groupGravityResist = 0.45;
inline constexpr qreal groupGravityRange = 110;
inline constexpr qreal groupGravityPrePull = 6;
inline constexpr qreal groupGravityReach = 16;
inline constexpr qreal groupGravityBumpMargin = 56;
inline constexpr qreal groupGravityInset = 4;
inline constexpr qreal groupGravityStiffness = 320;
inline constexpr qreal groupGravityBounce = 0.5;
inline constexpr qreal groupGravitySnapJump = 6;

} // namespace Motion

} // namespace zelvo::DesignTokens
