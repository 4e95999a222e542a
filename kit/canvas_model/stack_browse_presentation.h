#pragma once

#include <QRectF>
#include <QString>

namespace zelvo {

/// The stack being browsed and its frame on the canvas.
struct StackBrowsePresentation
{
    QString groupId;
    QRectF frame;
    friend bool operator==(const StackBrowsePresentation &, const StackBrowsePresentation &) = default;
};

} // namespace zelvo
