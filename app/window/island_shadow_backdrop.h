#pragma once

#include "kit/vocabulary/view_style.h"

#include <QPointer>
#include <QWidget>

namespace zelvo {

/// The soft shadow of a floating island whose content cannot draw through a graphics effect (a web page, a video, a
/// PDF view): a sibling below the island that follows its place and visibility and draws the shadow around it, never
/// under it. Transparent to the pointer.
class IslandShadowBackdrop final : public QWidget
{
public:
    /// Follows `island` (which must have a parent) for as long as both exist.
    IslandShadowBackdrop(QWidget *island, ViewStyle::Island style);

    /// How far the shadow reaches beyond the island.
    int reach() const;
    /// The island's rectangle in this widget's coordinates.
    QRect islandRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_island;
    ViewStyle::Island m_style;
};

} // namespace zelvo
