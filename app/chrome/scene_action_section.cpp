/*
 * Keeps a row of buttons in step with the current scene and runs the chosen action on the open
 * space. setScene() compares the new scene with the stored one, then does nothing, updates the
 * buttons in place, or has rebuildRow() make a new row, which fades in only when the scene's kind
 * changed. configureControl() fills new and kept buttons alike and gives them callbacks that hold
 * the space weakly. The section has no layout of its own, so placeRows() positions the rows after
 * each change and resize.
 */
#include "app/chrome/scene_action_section.h"

#include "app/chrome/island_icon_button.h"
#include "app/chrome/island_menu_button.h"
#include "app/chrome/scene_primary_button.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace zelvo {

namespace {

// An action without an island placement gets the ellipsis symbol.
QString sceneIcon(const CanvasActionDescriptor &descriptor)
{
    return descriptor.island ? descriptor.island->icon : QStringLiteral("ellipsis");
}

QString sceneHelp(const CanvasActionDescriptor &descriptor)
{
    return descriptor.tooltip.value_or(descriptor.title);
}

QString sceneDimensionTitle(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按类型"));
    case PartitionDimension::Ext: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按扩展名"));
    case PartitionDimension::Mtime: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按修改日期"));
    }
    Q_UNREACHABLE();
    return QString();
}

// Locks the space only when the action runs: if it has gone by then the click does nothing,
// otherwise the local pointer keeps it alive until perform() returns. Plain buttons pass neither a
// dimension nor a block kind.
void scenePerform(const std::weak_ptr<SessionCoordinator> &weak, CanvasActionKind kind,
                  std::optional<PartitionDimension> dimension, std::optional<GroupRecord::Kind> blockKind)
{
    const std::shared_ptr<SessionCoordinator> space = weak.lock();
    if (!space)
        return;
    CanvasActions::ActionOptions options;
    options.dimension = dimension;
    options.blockKind = blockKind;
    CanvasActions::perform(*space, kind, options);
}

} // namespace

// Only the target's kind counts, so going from one single card to another keeps the kind and does
// not fade.
SceneActionSection::SceneKind SceneActionSection::sceneKind(const CanvasMenuTarget &target)
{
    switch (target.kind) {
    case CanvasMenuTarget::Kind::Canvas: return SceneKind::Canvas;
    case CanvasMenuTarget::Kind::SingleCard: return SceneKind::SingleCard;
    case CanvasMenuTarget::Kind::MultiCard: return SceneKind::MultiCard;
    case CanvasMenuTarget::Kind::Group: return SceneKind::Group;
    case CanvasMenuTarget::Kind::SpatialSelection: return SceneKind::SpatialSelection;
    }
    Q_UNREACHABLE();
    return SceneKind::Canvas;
}

SceneActionSection::SceneActionSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("controlIsland.sceneActions"));
    setAttribute(Qt::WA_TranslucentBackground);
}

SceneActionSection::~SceneActionSection() = default;

int SceneActionSection::fadeMilliseconds() const
{
    // The tokens are in seconds. Rounding keeps a product just below 150 from being cut to 149.
    return int(std::lround(1000 * (m_reduceMotion ? DesignTokens::Motion::reducedFallback
                                                  : DesignTokens::Motion::micro)));
}

// The order matters: partition and block creation are tested before the role, so they stay menu
// buttons even when placed as primary.
SceneActionSection::ControlType SceneActionSection::controlType(const CanvasActionDescriptor &descriptor)
{
    if (descriptor.kind == CanvasActionKind::PartitionSelection
        || descriptor.kind == CanvasActionKind::SubdividePartition)
        return ControlType::Partition;
    if (descriptor.kind == CanvasActionKind::CreateBlock)
        return ControlType::CreateBlock;
    if (descriptor.island && descriptor.island->role == IslandPlacement::Role::Primary)
        return ControlType::Primary;
    return ControlType::Icon;
}

void SceneActionSection::setScene(const CanvasMenuTarget &target, const QList<CanvasActionDescriptor> &actions,
                                  qreal width, const std::shared_ptr<SessionCoordinator> &coordinator)
{
    const SceneKind kind = sceneKind(target);
    // A space that has been destroyed locks to null, so it equals only a null coordinator.
    const bool sameSpace = m_coordinator.lock() == coordinator;
    // qFuzzyCompare() is unfit for comparing with zero, the initial width, so both sides are
    // shifted by 1.
    const bool widthChanged = !qFuzzyCompare(m_width + 1, width + 1);
    if (m_row && sameSpace && m_kind == kind && m_target == target && m_actions == actions && !widthChanged)
        return;
    // False for the first scene, whose row therefore appears without a fade.
    const bool kindChanged = m_kind.has_value() && m_kind != kind;
    // The members are stored before any button is configured, because configureControl() and
    // rebuildRow() read the target, the actions and the space from them.
    m_target = target;
    m_actions = actions;
    m_width = width;
    m_coordinator = coordinator;
    m_kind = kind;

    // The same kind with the same controls: the buttons stay (and keep their hover), only their content changes.
    bool sameControls = m_row && !kindChanged && m_controls.size() == actions.size();
    // The type must match as well as the kind: an action whose role turns primary needs another
    // widget class, and configureControl() casts by type. A button that no longer exists also
    // forces a rebuild.
    for (qsizetype i = 0; sameControls && i < actions.size(); ++i)
        sameControls = m_controls[i].widget && m_controls[i].kind == actions[i].kind
                       && m_controls[i].type == controlType(actions[i]);
    if (sameControls) {
        for (qsizetype i = 0; i < actions.size(); ++i)
            configureControl(m_controls[i].widget, m_controls[i].type, actions[i]);
        // New content can change a button's width, for example when a count appears.
        m_row->adjustSize();
    } else {
        rebuildRow(kindChanged);
    }
    updateGeometry();
    // Called directly because a row can change its width while the section keeps its size, and
    // then no resize event follows.
    placeRows();
}

// Makes the new row current first and then retires the old one, which stays a child of the section
// until its fade or its deferred deletion is over.
void SceneActionSection::rebuildRow(bool fadeOld)
{
    QWidget *old = m_row;
    m_controls.clear();
    auto *row = new QWidget(this);
    row->setObjectName(QString::fromLatin1(rowIdentifier));
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const CanvasActionDescriptor &descriptor : std::as_const(m_actions)) {
        QWidget *control = makeControl(descriptor, row);
        layout->addWidget(control, 0, Qt::AlignVCenter);
        m_controls.append({descriptor.kind, controlType(descriptor), control});
    }
    row->adjustSize();
    m_row = row;
    // A child created after its parent is already on screen stays hidden until it is shown
    // explicitly.
    row->show();
    if (old) {
        if (fadeOld) {
            fade(old, false);
            fade(row, true);
        } else {
            old->hide();
            // Deletion waits for the event loop, so a button of the old row can finish its click
            // if that click led here.
            old->deleteLater();
        }
    }
}

// Creates the button with little more than its symbol and leaves the rest to configureControl(),
// so new and reused buttons get their content in one place.
QWidget *SceneActionSection::makeControl(const CanvasActionDescriptor &descriptor, QWidget *row)
{
    QWidget *control = nullptr;
    switch (controlType(descriptor)) {
    case ControlType::Partition:
    case ControlType::CreateBlock:
        control = new IslandMenuButton(sceneIcon(descriptor), {}, {}, false, {}, row);
        break;
    case ControlType::Primary:
        control = new ScenePrimaryButton(sceneIcon(descriptor), {}, {}, {}, false, {}, row);
        break;
    case ControlType::Icon:
        control = new IslandIconButton(row);
        break;
    }
    control->setObjectName(QStringLiteral("controlIsland.scene.") + canvasActionKindName(descriptor.kind));
    configureControl(control, controlType(descriptor), descriptor);
    return control;
}

// The type must be the one the widget was created for, since the casts below are unchecked. The
// callbacks capture a weak pointer, so a button never keeps a space alive.
void SceneActionSection::configureControl(QWidget *widget, ControlType type,
                                          const CanvasActionDescriptor &descriptor)
{
    const std::weak_ptr<SessionCoordinator> weak = m_coordinator;
    const CanvasActionKind kind = descriptor.kind;
    switch (type) {
    case ControlType::Partition: {
        auto *button = static_cast<IslandMenuButton *>(widget);
        button->setSystemImage(sceneIcon(descriptor));
        button->setHelp(sceneHelp(descriptor));
        QString name = descriptor.title;
        // The menu offers every dimension of kPartitionDimensions, so a descriptor carrying a
        // single one is announced by the title of its verb instead of its own.
        if (descriptor.dimension)
            name = partitionVerbMenuTitle(kind == CanvasActionKind::PartitionSelection ? PartitionVerb::Selection
                                                                                     : PartitionVerb::Group);
        button->setAccessibilityName(name);
        button->setDisabledState(!descriptor.enabled);
        // Each entry carries its own dimension to scenePerform(). The entries are always enabled;
        // a refused action disables the button itself.
        button->setItems([weak, kind] {
            QList<IslandMenuItem> items;
            for (const PartitionDimension dimension : kPartitionDimensions)
                items.append({sceneDimensionTitle(dimension), true, std::nullopt, {},
                              [weak, kind, dimension] { scenePerform(weak, kind, dimension, std::nullopt); }});
            return items;
        });
        break;
    }
    case ControlType::CreateBlock: {
        auto *button = static_cast<IslandMenuButton *>(widget);
        button->setSystemImage(sceneIcon(descriptor));
        button->setHelp(sceneHelp(descriptor));
        button->setAccessibilityName(descriptor.title);
        button->setDisabledState(!descriptor.enabled);
        // The kinds of block the space offers at the moment the menu opens.
        button->setItems([weak, target = m_target] {
            QList<IslandMenuItem> items;
            const std::shared_ptr<SessionCoordinator> space = weak.lock();
            if (!space)
                return items;
            for (const CanvasActionDescriptor &offered : CanvasActions::descriptors(*space, target)) {
                if (offered.kind != CanvasActionKind::CreateBlock)
                    continue;
                // Taken out of the descriptor so that each entry creates the kind of block it
                // names.
                const std::optional<GroupRecord::Kind> blockKind = offered.blockKind;
                items.append({offered.title, offered.enabled, offered.tooltip, {}, [weak, blockKind] {
                                  scenePerform(weak, CanvasActionKind::CreateBlock, std::nullopt, blockKind);
                              }});
            }
            return items;
        });
        break;
    }
    case ControlType::Primary:
        static_cast<ScenePrimaryButton *>(widget)->setContent(
            sceneIcon(descriptor), descriptor.islandTitle(), sceneHelp(descriptor), descriptor.title,
            !descriptor.enabled, [weak, kind] { scenePerform(weak, kind, std::nullopt, std::nullopt); });
        break;
    case ControlType::Icon: {
        std::optional<qint64> badge;
        // The count appears only on the relocate action of the whole canvas: three loose cards
        // give 3, none gives no badge at all.
        if (kind == CanvasActionKind::Relocate && m_target.kind == CanvasMenuTarget::Kind::Canvas
            && m_target.looseCardCount >= 1)
            badge = m_target.looseCardCount;
        auto *button = static_cast<IslandIconButton *>(widget);
        // No separate reason is passed, so the help text stays in use while the button is
        // disabled.
        button->setConfig({sceneIcon(descriptor), sceneHelp(descriptor),
                           descriptor.island && descriptor.island->isActive, !descriptor.enabled, std::nullopt,
                           badge});
        button->setAction([weak, kind] { scenePerform(weak, kind, std::nullopt, std::nullopt); });
        break;
    }
    }
}

QSize SceneActionSection::sizeHint() const
{
    const int natural = m_row ? m_row->sizeHint().width() : 0;
    // The larger of the two wins: a width of 199.4 gives 200, but a row that needs 240 gives 240.
    return {std::max(int(std::ceil(m_width)), natural), 28};
}

void SceneActionSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

void SceneActionSection::placeRows()
{
    // Every row, the fading one too, stands against the trailing edge.
    for (QWidget *row : findChildren<QWidget *>(QString::fromLatin1(rowIdentifier), Qt::FindDirectChildrenOnly)) {
        const QSize size = row->sizeHint();
        // A row of 120 in a section of 200 starts at x = 80. One of 250 would start at -50 and
        // stick out on the leading side until the section has grown.
        row->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

// Animates the row's opacity through a graphics effect. A row fading in loses the effect at the
// end, and one fading out is deleted.
void SceneActionSection::fade(QWidget *row, bool in)
{
    auto *effect = new QGraphicsOpacityEffect(row);
    // Set before the animation starts, so that a new row is not painted once at full opacity.
    effect->setOpacity(in ? 0 : 1);
    row->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(row);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setDuration(fadeMilliseconds());
    animation->setEasingCurve(DesignTokens::Motion::microCurve());
    QPointer<QWidget> guard(row);
    // The effect is the connection's context, so no value reaches it once it has been deleted.
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, row, [guard, in] {
        if (!guard)
            return;
        if (in) {
            // At full opacity the effect has no more use, and without it the row is painted
            // directly again.
            guard->setGraphicsEffect(nullptr);
        } else {
            guard->hide();
            guard->deleteLater();
        }
    });
    // The fading row can still overlap the new one, so the mouse passes through it and its old
    // buttons can no longer be clicked.
    if (!in)
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zelvo
