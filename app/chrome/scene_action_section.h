#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zelvo {

class SessionCoordinator;

/// The trailing part of the control island: one row of buttons for the island actions of the current scene (the
/// whole canvas, one card, several cards, one group, a spatial selection), performed through the open space. The
/// section is `width` wide whatever the scene, with its row against the trailing edge; a row wider than that is
/// never wrapped or shortened (the section grows to show it). A change of the scene's kind fades the old row out and
/// the new one in (0.15 s, 0.1 s with reduced motion); the same kind updates the row's buttons in place.
class SceneActionSection final : public QWidget
{
    Q_OBJECT

public:
    enum class SceneKind { Canvas, SingleCard, MultiCard, Group, SpatialSelection };
    static SceneKind sceneKind(const CanvasMenuTarget &target);

    static constexpr const char *rowIdentifier = "controlIsland.sceneRow";

    explicit SceneActionSection(QWidget *parent = nullptr);
    ~SceneActionSection() override;

    void setScene(const CanvasMenuTarget &target, const QList<CanvasActionDescriptor> &actions, qreal width,
                  const std::shared_ptr<SessionCoordinator> &coordinator);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

    /// The row of the current scene, and its kind; none before the first scene.
    QWidget *row() const { return m_row; }
    std::optional<SceneKind> kind() const { return m_kind; }
    qreal sectionWidth() const { return m_width; }
    /// How long a change of kind fades.
    int fadeMilliseconds() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class ControlType { Partition, CreateBlock, Primary, Icon };
    struct Control
    {
        CanvasActionKind kind;
        ControlType type;
        QPointer<QWidget> widget;
    };
    static ControlType controlType(const CanvasActionDescriptor &descriptor);
    QWidget *makeControl(const CanvasActionDescriptor &descriptor, QWidget *row);
    void configureControl(QWidget *widget, ControlType type, const CanvasActionDescriptor &descriptor);
    void rebuildRow(bool fade);
    void placeRows();
    void fade(QWidget *row, bool in);

    CanvasMenuTarget m_target;
    QList<CanvasActionDescriptor> m_actions;
    qreal m_width = 0;
    std::weak_ptr<SessionCoordinator> m_coordinator;
    std::optional<SceneKind> m_kind;
    QPointer<QWidget> m_row;
    QList<Control> m_controls;
    bool m_reduceMotion = false;
};

} // namespace zelvo
