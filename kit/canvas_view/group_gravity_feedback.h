#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

namespace zelvo {

class AnimationDriver;
class Layer;

/// The pull of group gravity on the dragged layers: they are shown displaced by an offset through an additive
/// "groupGravityPull" animation of their position, while the drag moves their model positions. Changes spring for a
/// short window after a change of target or a jump of the pull, and are held in place otherwise.
///
/// Layers are named by key and found through `layerFor` on every use, so a layer the canvas removed in between is
/// simply skipped.
class GroupGravityFeedback
{
public:
    static inline const QString animationKey = QStringLiteral("groupGravityPull");

    GroupGravityFeedback(AnimationDriver &driver, std::function<Layer *(const QString &key)> layerFor);

    /// Removes the pull from every layer and forgets the layers, the offset and the spring window.
    void reset();
    /// Shows `layers` displaced by `offset`; `snap` springs the change whatever its size.
    void setOffset(QPointF offset, const QStringList &layers, bool snap, bool reduceMotion);
    /// The drag ended: the layers spring back to rest and the feedback forgets them.
    void finish(bool reduceMotion);
    bool contains(const QString &layer) const { return m_layers.contains(layer); }

    QPointF offset() const { return m_offset; }
    const QStringList &layers() const { return m_layers; }

private:
    /// The displacement shown now by the first layer; the last offset asked for without one.
    QPointF presentedOffset() const;
    void hold(QPointF offset);
    void spring(QPointF from, QPointF to, bool keep);
    /// Whether any of the layers is moved by another animation.
    bool othersMove(const QStringList &layers) const;

    AnimationDriver &m_driver;
    std::function<Layer *(const QString &)> m_layerFor;
    QStringList m_layers;
    QPointF m_offset;
    /// Until this media time every change springs; none open when in the past.
    double m_springUntil = -1;
};

} // namespace zelvo
