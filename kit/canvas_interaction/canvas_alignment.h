#pragma once

#include "kit/vocabulary/alignment_action.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace zelvo {

/// The geometry of aligning and distributing cards: frames in, the new origins of the cards that move out.
namespace CanvasAlignment {

struct Frame
{
    QString id;
    QRectF frame;
};

struct Target
{
    QString id;
    double x = 0;
    double y = 0;
    friend bool operator==(const Target &, const Target &) = default;
};

/// The cards that move, with their new origins. Alignments line the frames up on an edge or centre of their union;
/// distributions keep the outer frames and spread the inner ones with equal gaps (negative when they do not fit).
/// Moves under 0.01 are dropped; nothing is rounded.
QList<Target> targets(AlignmentAction action, const QList<Frame> &frames);

} // namespace CanvasAlignment

} // namespace zelvo
