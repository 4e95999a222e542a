#pragma once

#include "kit/canvas_interaction/group_gravity.h"
#include "kit/canvas_model/block_kind_descriptor.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/database/calendar_day.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/type_placeholder_layer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSet>

#include <array>
#include <memory>
#include <optional>

class QPainter;

namespace zelvo {

class AppearanceHost;
class CalendarBlockChromeLayer;
class CalendarBlockHeaderLayer;
class FlowBlockChromeLayer;
class FlowCollapsedFaceLayer;
class TextMeasurer;

/// One group or block of the canvas: the region with its label chip (name, count, destination, cleanup badge, kind
/// icon and badge, chevron), the block chrome of flow and calendar blocks, the stacked face of a collapsed group,
/// eight resize handles while selected, and the compact row form of a group inside a calendar block. Member cards
/// are card layers of their own. Coordinates are the layer's own, origin top-left.
class GroupLayer final : public Layer
{
public:
    enum class ThumbnailRole { None, ThumbnailGrid, ThumbnailStack };

    /// One thumbnail the collapsed face wants.
    struct CollapsedThumbnailRequest
    {
        int slot = 0;
        FileRefRecord ref;
        QSizeF size{67, 44};
        friend bool operator==(const CollapsedThumbnailRequest &, const CollapsedThumbnailRequest &) = default;
    };

    explicit GroupLayer(QString groupId, AnimationDriver *driver = nullptr,
                        std::shared_ptr<const TextMeasurer> measurer = nullptr);
    ~GroupLayer() override;

    const QString &groupId() const { return m_groupId; }

    /// Applies the record (collapsed possibly forced on by the canvas) and the numbers the canvas derived for it:
    /// member cards, pending moves, the block's layout result (expanded blocks) or lane counts (collapsed blocks).
    void apply(const GroupRecord &group, int cardCount, int pendingCount,
               const std::optional<FlowBlockLayout::Result> &flowLayout,
               const std::optional<QList<int>> &flowLaneCounts, ThumbnailRole thumbnailRole);
    void refreshAppearance();
    void animateCollapseTransition();
    void cancelCollapseTransition();

    /// Assigns the first four references to the face's slots; answers the assignment's generation and the
    /// thumbnails to request (slots whose reference changed, was invalidated or is still pending).
    std::pair<int, QList<CollapsedThumbnailRequest>> prepareCollapsedThumbnails(const QList<FileRefRecord> &refs,
                                                                               const QSet<QString> &invalidatedRefIds);
    /// Accepts one delivered thumbnail (or none) if it is for the current assignment.
    void applyCollapsedThumbnail(const std::optional<QImage> &image, int slot, int generation, const QString &refId);

    /// Chip parts in layer coordinates; a null rectangle when absent.
    QRectF disclosureHitRect() const;
    QRectF destinationHitRect() const;
    QRectF titleHitRect() const;

    void setSelected(bool selected);
    void setHovered(bool hovered);
    void setHighlighted(bool highlighted, bool reduceMotion);
    void setHighlightedLane(std::optional<int> lane);
    void setDragging(bool dragging, bool reduceMotion);
    /// Bulges the outline towards a dragged element; none flattens the bulge where it stands and then drops it.
    /// Within 0.3 s of a new bump, a flattening or `spring` the change springs (key "path"), later ones are at once.
    /// Collapsed or under reduce motion no bump is drawn.
    void setGravityBump(const std::optional<GroupGravity::Bump> &bump, bool spring, bool reduceMotion);
    /// The bump drawn (amplitude 0 while flattening); none without one.
    const std::optional<GroupGravity::Bump> &gravityBump() const { return m_gravityBump; }
    /// The outline shown now, in layer coordinates; none while the plain rounded region is drawn.
    std::optional<QPainterPath> gravityOutline() const;

    /// The chip's count text.
    static QString countText(int cardCount, const GroupRecord &group);

    /// Handles, chip and collapsed chrome for the current bounds; the flow chrome takes the bounds.
    void layoutSublayers();
    /// Moves and sizes the layer, then lays it out.
    void setGroupFrame(const QRectF &frame);

    void paint(QPainter &painter) const;

    const AppearanceHost *appearanceHost = nullptr;
    /// The day the block chrome marks as today; the system's day when unset (offscreen renders fix it).
    std::optional<CalendarDay> fixedToday;

    // State, for the canvas and for tests.
    bool isFlow() const { return m_isFlow; }
    const std::optional<BlockKindDescriptor> &blockDescriptor() const { return m_blockDescriptor; }
    bool resizable() const { return m_resizable; }
    bool selectedForResize() const { return m_selectedForResize; }
    bool dragging() const { return m_dragging; }
    bool hovered() const { return m_hovered; }
    bool highlighted() const { return m_highlighted; }
    bool isCollapsed() const { return m_isCollapsed; }
    ThumbnailRole thumbnailRole() const { return m_thumbnailRole; }
    const std::optional<QColor> &groupColor() const { return m_groupColor; }
    bool hasDest() const { return m_hasDest; }
    bool hasTag() const { return m_hasTag; }
    int pendingMoveCount() const { return m_pendingMoveCount; }
    GroupRecord::Action currentAction() const { return m_currentAction; }
    int collapsedThumbnailGeneration() const { return m_collapsedThumbnailGeneration; }
    const QStringList &collapsedThumbnailRefIds() const { return m_collapsedThumbnailRefIds; }
    const std::array<bool, 4> &collapsedThumbnailPending() const { return m_collapsedThumbnailPending; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QPointF shadowOffset() const { return QPointF(0, m_shadowOffsetY); }
    qreal shadowRadius() const { return m_shadowRadius; }
    bool hasShadowPath() const { return m_hasShadowPath; }

    const LayerPart &labelChip() const { return m_labelChip; }
    const LayerPart &titleLayer() const { return m_title; }
    const LayerPart &countLayer() const { return m_count; }
    const LayerPart &destLayer() const { return m_dest; }
    const LayerPart &cleanupBadge() const { return m_cleanupBadge; }
    const LayerPart &destSep() const { return m_destSep; }
    const LayerPart &tagSep() const { return m_tagSep; }
    const LayerPart &disclosure() const { return m_disclosure; }
    const LayerPart &flowKindIconTile() const { return m_flowKindIconTile; }
    const LayerPart &flowKindIcon() const { return m_flowKindIcon; }
    const LayerPart &flowKindBadge() const { return m_flowKindBadge; }
    const LayerPart &flowKindSep() const { return m_flowKindSep; }
    /// Made on first use: only flow and calendar blocks show them (a plain group's look made here shows nothing).
    const FlowBlockChromeLayer &flowChrome() const { return madeFlowChrome(); }
    const CalendarBlockHeaderLayer &calendarHeader() const { return madeCalendarHeader(); }
    const CalendarBlockChromeLayer &calendarChrome() const { return madeCalendarChrome(); }
    const FlowCollapsedFaceLayer &flowCollapsedFace() const { return *m_flowCollapsedFace; }
    const std::optional<LayerPart> &calendarRowTitle() const { return m_calendarRowTitle; }
    const std::optional<LayerPart> &calendarRowIcon() const { return m_calendarRowIcon; }
    /// The collapsed face's parts; asking for one makes the face (see `madeCollapsedFace`).
    const LayerPart &collapsedChromeLayer() const;
    const std::array<LayerPart, 2> &collapsedStackPeekLayers() const;
    const LayerPart &collapsedFaceLayer() const;
    const LayerPart &collapsedFaceContent() const;
    const LayerPart &collapsedNameBarLayer() const;
    const LayerPart &collapsedFaceDivider() const;
    const LayerPart &collapsedHighlightOverlay() const;
    const LayerPart &collapsedTitleLayer() const;
    const LayerPart &collapsedCountLayer() const;
    const LayerPart &collapsedStatusBadge() const;
    const LayerPart &collapsedKindIcon() const;
    const LayerPart &collapsedDisclosure() const;
    const std::array<LayerPart, 4> &collapsedThumbnailSlots() const;
    bool collapsedThumbnailPlaceholderHidden(int slot) const;
    /// Whether the collapsed face's parts have been made.
    bool hasCollapsedFace() const { return bool(m_collapsedFace); }
    /// The eight handle squares; empty until the first handle layout.
    const QList<QRectF> &resizeHandleRects() const { return m_handleRects; }
    bool resizeHandlesHidden() const { return m_handlesHidden; }

private:
    void applyCalendarRowForm(const GroupRecord &group, int cardCount);
    void layoutHandles();
    void relayoutChip();
    void relayoutCollapsedChrome();
    void applyCollapsedStatus();
    void applyVisualState();
    void applyCollapsedStackVisualState();
    void refreshKindIcons();
    QColor destinationColor() const;
    QColor stackBorderColor() const;
    void changed();

    QString m_groupId;
    std::shared_ptr<const TextMeasurer> m_measurer;

    LayerPart m_labelChip, m_title, m_count, m_destSep, m_dest, m_tagSep, m_cleanupBadge, m_disclosure;
    LayerPart m_flowKindIconTile, m_flowKindIcon, m_flowKindBadge, m_flowKindSep;
    /// A block's chrome and calendar header, made when a block first needs them: most groups of a space are plain.
    FlowBlockChromeLayer &madeFlowChrome() const;
    CalendarBlockHeaderLayer &madeCalendarHeader() const;
    CalendarBlockChromeLayer &madeCalendarChrome() const;
    mutable std::unique_ptr<FlowBlockChromeLayer> m_flowChrome;
    mutable std::unique_ptr<CalendarBlockHeaderLayer> m_calendarHeader;
    mutable std::unique_ptr<CalendarBlockChromeLayer> m_calendarChrome;
    std::optional<LayerPart> m_calendarRowTitle, m_calendarRowIcon;
    std::unique_ptr<FlowCollapsedFaceLayer> m_flowCollapsedFace;
    /// The parts of the collapsed face: the stack, its thumbnails and name bar. Made the first time the group is
    /// collapsed, shows member thumbnails or is asked for one of them, then kept: most groups of a space are never
    /// collapsed, and these parts are half of a group's layer. Until then nothing is drawn of them, and what the
    /// face would show is set up from the layer's state when it is made.
    struct CollapsedFace;
    CollapsedFace &madeCollapsedFace();
    const CollapsedFace &collapsedFaceParts() const;
    std::unique_ptr<CollapsedFace> m_collapsedFace;
    /// The member count the last `apply` was given; none before the first.
    std::optional<int> m_cardCount;

    bool m_isFlow = false;
    std::optional<BlockKindDescriptor> m_blockDescriptor;
    int m_collapsedThumbnailGeneration = 0;
    QStringList m_collapsedThumbnailRefIds;
    std::array<bool, 4> m_collapsedThumbnailPending{false, false, false, false};
    QList<QRectF> m_handleRects;
    bool m_handlesHidden = true;
    bool m_resizable = false;
    bool m_selectedForResize = false;
    bool m_dragging = false;
    bool m_hovered = false;
    bool m_highlighted = false;
    bool m_isCollapsed = false;
    bool m_isCalendarRow = false;
    ThumbnailRole m_thumbnailRole = ThumbnailRole::None;
    std::optional<QColor> m_groupColor;
    bool m_hasDest = false;
    bool m_hasTag = false;
    int m_pendingMoveCount = 0;
    GroupRecord::Action m_currentAction = GroupRecord::Action::Move;
    qreal m_cornerRadius = 16;
    qreal m_shadowOffsetY = 2;
    qreal m_shadowRadius = 8;
    bool m_hasShadowPath = true;
    qreal m_faceShadowOpacity = 0;
    std::optional<GroupGravity::Bump> m_gravityBump;
    /// The outline points a "path" animation runs between (`m_gravityFrom` empty without one).
    QList<QPointF> m_gravityFrom, m_gravityTo;
    quint64 m_gravityGeneration = 0;
    double m_gravitySpringUntil = -1;
    /// Expires with the layer, so a spring's completion never reaches a destroyed layer.
    std::shared_ptr<char> m_gravityAlive = std::make_shared<char>(0);
};

} // namespace zelvo
