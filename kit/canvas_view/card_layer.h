#pragma once

#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/type_placeholder_layer.h"

#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zelvo {

class AppearanceHost;
class TextMeasurer;

/// What inline playback shows over a card's thumbnail (a video's picture). Its owner keeps it; the card holds it
/// weakly and places it under the play badge.
class CardMediaLayer
{
public:
    virtual ~CardMediaLayer();
    /// Frames it to `thumbRect` (the thumbnail, in the card's coordinates) and shows it on the card.
    virtual void placeOnThumbnail(const QRectF &thumbRect) = 0;
    virtual void removeFromCard() = 0;
    virtual bool isOnCard() const = 0;
    /// The card's play badge changed its look.
    virtual void badgeChanged() = 0;
};

/// A thumbnail request a card keeps until it comes into view: the facts of its file that the request reads and the
/// card's display mode. Not the file's whole record: nearly every card of a large space waits so, and each would keep
/// a copy of its record (and, after the snapshot is read again, of the strings the new one no longer shares).
struct PendingThumbnailRequest
{
    QString refId;
    QString currentPath;
    std::optional<double> aspectRatio;
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    CardRecord::DisplayMode displayMode = CardRecord::DisplayMode::Normal;

    static PendingThumbnailRequest of(const FileRefRecord &ref, CardRecord::DisplayMode displayMode);
    /// A record of the file with those facts, the rest left empty.
    FileRefRecord ref() const;
};

/// One card of the canvas: a rounded card with its thumbnail (or type placeholder) above a 30-point title strip, a
/// compact calendar row, or an 80 × 80 thumbnail tile; with its status badge, reference glyph, space and link pills,
/// overlap peeks, link port, emphasis overlays and play badge. Decorations are created on first use and taken out of
/// the drawn tree while hidden. Coordinates are the layer's own, origin top-left.
class CardLayer final : public Layer
{
public:
    enum class InteractionState : quint8 { Normal, Hover, Selected, Dragging };

    CardLayer(QString cardId, const QString &title, AnimationDriver *driver = nullptr,
              std::shared_ptr<const TextMeasurer> measurer = nullptr);
    ~CardLayer() override;

    const QString &cardId() const { return m_cardId; }

    /// The full apply: the file, the card's display mode, whether a move is pending, the calendar-row form (with its
    /// size, 126 × 28 without one) and the tile form (with its duration text). Unchanged inputs on a card that
    /// already shows a thumbnail or placeholder only refresh opacity.
    void apply(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove, bool calendarRow,
               std::optional<QSizeF> calendarRowSize, bool thumbnailTile, std::optional<QString> tileDuration);
    void setCardGeometry(double width, double thumbHeight);
    void setThumbHeight(double thumbHeight) { setCardGeometry(162, thumbHeight); }

    void refreshAppearance();
    void setInteraction(InteractionState state, bool reduceMotion);
    void setAssociationPeer(bool on);
    void setAppDockCoverageEmphasis(bool on);
    void setPortVisible(bool visible);
    void setSearchDimmed(bool dimmed);
    void clearStaleThumbnail();
    /// Shows `image` as thumbnail; the same image again changes nothing.
    void setThumbnail(const QImage &image);
    void applySpaceCount(int count);
    void applyReferenceCount(int count);
    void applyAssociationCount(int count);
    void setOverlapCount(int count);
    void setTileNameTagVisible(bool visible);
    void applyMediaAffordance(bool available);
    void setMediaPlaying(bool playing);
    bool isMediaPlaying() const { return m_isMediaPlaying; }
    QRectF mediaPlayBadgeRect() const;
    bool mediaPlayBadgeVisible() const { return parts().playBadge && parts().playBadge->visible(); }
    static constexpr qreal mediaPlayBadgeZPosition = 1;
    /// Shows `media` over the thumbnail, replacing an earlier one; the same one again changes nothing.
    void attachMediaLayer(const std::shared_ptr<CardMediaLayer> &media);
    void detachMediaLayer();
    bool hasAttachedMediaLayer() const;
    std::shared_ptr<CardMediaLayer> mediaLayer() const { return parts().mediaLayer.lock(); }
    /// The play badge alone, in the thumbnail's coordinates (drawn again over a playing picture).
    void paintMediaBadge(QPainter &painter) const;

    // Read-only views of the state.
    CardRecord::DisplayMode displayMode() const { return CardRecord::DisplayMode(m_displayMode); }
    bool isThumbnailTile() const { return m_isThumbnailTile; }
    bool isPending() const { return m_isPending; }
    bool hasThumbnail() const { return m_hasThumbnail; }
    const std::optional<QString> &tileDuration() const { return parts().tileDuration; }
    const std::optional<QString> &calendarFilePath() const { return parts().calendarFilePath; }
    const std::optional<FileType> &calendarFileType() const { return parts().calendarFileType; }
    int overlapPeekCount() const { return m_overlapPeekCount; }
    int overlapPeekLayerCount() const { return int(parts().peeks.size()); }
    int spaceCount() const { return m_spaceCount; }
    int associationCount() const { return m_associationCount; }
    /// Holds no count of links and shows no pill for one: telling it none changes nothing.
    bool showsNoAssociationCount() const
    {
        return m_associationCount == 0 && (!parts().linkPill || (parts().linkPill->hidden && !parts().linkPill->inTree));
    }
    InteractionState currentInteraction() const { return m_currentInteraction; }
    float statusOpacity() const { return m_statusOpacity; }
    std::optional<CardStatusPresentation> currentStatusPresentation() const
    {
        return m_hasStatusPresentation ? std::optional(CardStatusPresentation(m_statusPresentation)) : std::nullopt;
    }
    bool searchDimmed() const { return m_searchDimmed; }
    bool hasAppliedKey() const { return m_hasAppliedKey; }
    Appearance renderedAppearance() const { return Appearance(m_renderedAppearance); }
    QPointF shadowOffset() const { return QPointF(0, m_shadowOffsetY); }
    qreal shadowRadius() const { return m_shadowRadius; }
    /// The outline the shadow follows: the card and its visible peeks.
    QPainterPath shadowPath() const;
    /// How many full applies did more than the opacity refresh.
    int fullApplyCount() const { return m_fullApplyCount; }
    /// Of those, how many changed only what the file's state shows (its badge, dimming and playback): the geometry
    /// and the placeholder stood.
    int statusApplyCount() const { return m_statusApplyCount; }
    /// Whether applying `ref` would keep the layer's frame: it was applied before, at the same aspect ratio.
    bool keepsFrameFor(const FileRefRecord &ref) const
    {
        return m_hasAppliedKey && m_appliedKey.aspectRatio() == ref.aspectRatio;
    }

    /// The thumbnail request the card keeps until it comes into view. A request for the file and display mode the
    /// card shows (nearly every waiting card's) is held as a flag over the applied facts; only another one is kept
    /// as a copy of its own, and a request over facts the card then leaves keeps them.
    bool hasPendingThumbnailRequest() const { return m_pendingThumbnailFromKey || m_pendingThumbnail; }
    std::optional<PendingThumbnailRequest> pendingThumbnailRequest() const;
    void setPendingThumbnailRequest(const PendingThumbnailRequest &request);
    void clearPendingThumbnailRequest();

    // State the canvas view reads and writes directly.
    int thumbnailGeneration = 0;
    /// The cache key of the thumbnail the card shows, once one landed; kept with the picture, apart from the layer.
    const std::optional<QString> &appliedThumbnailKey() const;
    void setAppliedThumbnailKey(const QString &key);
    void clearAppliedThumbnailKey();
    const AppearanceHost *appearanceHost = nullptr;
    void setTitle(const QString &title);
    QString title() const { return m_titleText; }

    // Parts, for drawing and for tests. The optional ones are absent until first use. The four every card draws
    // (its body, thumbnail area, divider and title) are made when asked from the few values that differ per card.
    LayerPart contentContainer() const;
    LayerPart thumbLayer() const;
    LayerPart dividerLayer() const;
    LayerPart titleLayer() const;
    const OptionalLayerPart &calendarIcon() const { return parts().calendarIcon; }
    const std::vector<LayerPart> &overlapPeekLayers() const { return parts().peeks; }
    const OptionalLayerPart &referenceGlyph() const { return parts().referenceGlyph; }
    const OptionalLayerPart &badgeLayer() const { return parts().badge; }
    const OptionalLayerPart &statusGlyphLayer() const { return parts().statusGlyph; }
    const OptionalLayerPart &selectionOverlay() const { return parts().selectionOverlay; }
    const OptionalLayerPart &spacePillLayer() const { return parts().spacePill; }
    const OptionalLayerPart &spacePillCount() const { return parts().spacePillCount; }
    const OptionalLayerPart &linkPillLayer() const { return parts().linkPill; }
    const OptionalLayerPart &linkPillCount() const { return parts().linkPillCount; }
    const OptionalLayerPart &portLayer() const { return parts().port; }
    const OptionalLayerPart &peerOverlay() const { return parts().peerOverlay; }
    const OptionalLayerPart &dockCoverageOverlay() const { return parts().dockOverlay; }
    const OptionalLayerPart &playBadgeLayer() const { return parts().playBadge; }
    const OptionalLayerPart &playBadgeGlyph() const { return parts().playGlyph; }
    const OptionalLayerPart &tileNameTag() const { return parts().tileNameTag; }
    const OptionalLayerPart &tileNameText() const { return parts().tileNameText; }
    const OptionalLayerPart &tileDurationBackground() const { return parts().tileDurationBackground; }
    const OptionalLayerPart &tileDurationText() const { return parts().tileDurationText; }
    const TypePlaceholderLayer *typePlaceholder() const { return m_placeholder.get(); }
    bool typePlaceholderHidden() const { return m_placeholderHidden; }

    /// Paints the layer in its own coordinates (the item applies position, transform and opacity).
    void paint(QPainter &painter) const;
    /// A quick outline of the card (its body, divider and rim, square and unsmoothed) that a moving viewport shows
    /// until the card's face is drawn.
    void paintStandIn(QPainter &painter) const;
    /// The card, its peeks and their shadows, and the link port: all `paint` reaches.
    QRectF faceRect() const override;
    /// The shadows of the card and its peeks: the first thing `paint` draws.
    void paintShadow(QPainter &painter) const;
    /// All `paint` draws over the shadows.
    void paintBody(QPainter &painter) const;
    /// All `paint` draws beneath the decorations: `paint` is this and then `paintDecorations`.
    void paintBeneathDecorations(QPainter &painter) const;
    /// What `paint` draws last, over the rest: the selection ring, the tile's name tag, the peer and dock outlines
    /// and the link port. Changing them leaves what lies beneath as it is (`Layer::markDecorationsChanged`).
    void paintDecorations(QPainter &painter) const;
    bool hasDecorations() const override;
    CardFaceCache::Slot *decoratedFaceSlot() const override { return m_extras ? &m_extras->decoratedFace : nullptr; }
    /// While dragged: the lifted card's shadow animates, and its body stays as it is for the whole drag.
    bool paintsShadowApart() const override;
    /// The card and its peeks, and the link port: all `paintBody` reaches.
    QRectF bodyFaceRect() const override;

    /// `paint` in two, where the first part is alike on every card of one look and size: the shadow and the body up
    /// to the title (its fill, thumbnail area and placeholder, and divider), and then the rest. What the start is
    /// drawn from, or nothing while it is the card's own (a thumbnail, a visible peek or a play badge shows in it).
    std::optional<CardFaceCache::SharedStart> sharedFaceStart() const;
    void paintFaceStart(QPainter &painter) const;
    /// `paint` after `paintFaceStart`, and `paintShadow` with `paintBeneathDecorations` after it.
    void paintAfterFaceStart(QPainter &painter) const;
    void paintBeneathAfterFaceStart(QPainter &painter) const;

    // The glyph images, shared by all cards per symbol and look.
    static std::optional<QImage> referenceGlyphImage();

private:
    /// What the card last drew from its file and record. Packed, as every card holds one: the proportions and the
    /// calendar row's size are 0 where there is none, so that keys compare equal exactly when their facts are.
    struct AppliedKey
    {
        QString path;
        QString refId;
        double aspect = 0;
        QSizeF calendarRowSize{0, 0};
        quint8 status = 0;
        quint8 fileType = 0;
        quint8 displayMode = 0;
        bool hasAspect = false;
        bool hasCalendarRowSize = false;
        bool isPendingMove = false;
        bool calendarRow = false;
        bool thumbnailTile = false;

        static AppliedKey of(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove,
                             bool calendarRow, const std::optional<QSizeF> &calendarRowSize, bool thumbnailTile);
        std::optional<double> aspectRatio() const { return hasAspect ? std::optional<double>(aspect) : std::nullopt; }
        FileRefRecord::Status refStatus() const { return FileRefRecord::Status(status); }
        CardRecord::DisplayMode mode() const { return CardRecord::DisplayMode(displayMode); }
        friend bool operator==(const AppliedKey &, const AppliedKey &) = default;
    };
    /// Whether `next` differs from `applied` in the file's state alone (its status, a pending move).
    static bool sameButStatus(const AppliedKey &applied, const AppliedKey &next);
    /// What the file's state shows: the status badge, the dimming of a missing file, the playback affordance.
    void applyStatus(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove, bool tile);

    /// What only some cards show or hold: the decorations made on first use, the overlap peeks, inline playback,
    /// the calendar-row and tile facts. Most cards of a large space have none of them, so they live apart, made with
    /// the first of them, and a card without any holds a null pointer in their place.
    struct Extras
    {
        OptionalLayerPart calendarIcon;
        OptionalLayerPart referenceGlyph;
        OptionalLayerPart badge;
        OptionalLayerPart statusGlyph;
        OptionalLayerPart selectionOverlay;
        OptionalLayerPart spacePill, spacePillGlyph, spacePillCount;
        OptionalLayerPart linkPill, linkPillGlyph, linkPillCount;
        OptionalLayerPart port;
        OptionalLayerPart peerOverlay;
        OptionalLayerPart dockOverlay;
        OptionalLayerPart playBadge, playGlyph;
        OptionalLayerPart tileNameTag, tileNameText;
        OptionalLayerPart tileDurationBackground, tileDurationText;
        std::vector<LayerPart> peeks;
        std::weak_ptr<CardMediaLayer> mediaLayer;
        std::optional<QString> tileDuration;
        std::optional<QString> calendarFilePath;
        std::optional<FileType> calendarFileType;
        /// The face with the decorations over it; only a card that has them holds one.
        mutable CardFaceCache::Slot decoratedFace;
    };
    /// Whether `request` asks for what `key` shows: then the card keeps it as a flag.
    static bool requestsAppliedFacts(const PendingThumbnailRequest &request, const AppliedKey &key);
    /// A pending request held as a flag takes a copy of the applied facts, which are about to change.
    void detachPendingThumbnailRequest();
    /// Stores the facts the card now shows; a pending request held as a flag over the old ones keeps its own copy.
    void setAppliedKey(const AppliedKey &key);

    /// The extras to read: the card's own, or an empty set while it has none.
    const Extras &parts() const { return m_extras ? *m_extras : noExtras(); }
    /// The extras to write, made on first use.
    Extras &extras();
    static const Extras &noExtras();

    void applyCalendarRow(const std::optional<QSizeF> &size);
    void applyTileGeometry();
    void layoutTileDuration();
    void layoutTileNameTag();
    void layoutPlayBadge();
    void layoutPill(LayerPart &pill, LayerPart &glyph, LayerPart &count, bool rightSide);
    void showPill(bool show, bool link);
    void relayoutPeeks();
    void refreshOpacity();
    void refreshStatusIcon();
    void refreshCalendarIcon();
    void setCornerRadius(qreal radius);
    LayerPart &ensureSelectionOverlay();
    LayerPart &ensureOverlay(OptionalLayerPart &overlay, qreal z);
    LayerPart &ensurePort();
    void ensurePlaceholderShown();
    qreal thumbHeight() const { return m_thumbFrame.height(); }
    /// The thumbnail area's bottom edge, half a point high.
    QRectF dividerFrame() const;
    ImageGravity thumbGravity() const;
    void changed();
    void decorationsChanged();
    /// Where the card's own painting is clipped: the card and its peeks, a point beyond.
    QRectF bodyClipRect() const;
    /// What of `paintBeneathDecorations` to paint: all of it, the face's start only, or all after the start.
    enum class Span { Whole, Start, Rest };
    void paintBeneath(QPainter &painter, Span span) const;
    /// The body's fill, the thumbnail area with what it holds and its border, and the divider.
    void paintBodyUnderTitle(QPainter &painter) const;

    // Wide members first and the flags together: a large space holds one layer a card.
    QString m_cardId;
    std::shared_ptr<const TextMeasurer> m_measurer;
    /// Meaningful while `m_hasAppliedKey`.
    AppliedKey m_appliedKey;
    // The shadow's and the corners' measures and the border's width are whole points or halves of one, which a
    // float holds exactly.
    float m_shadowOffsetY = 2;
    float m_shadowRadius = 8;
    int m_overlapPeekCount = 0;
    int m_spaceCount = 1;
    int m_associationCount = 0;
    float m_statusOpacity = 1;
    int m_fullApplyCount = 0;
    int m_statusApplyCount = 0;
    // The enumerations in a byte each, beside the flags.
    quint8 m_displayMode = quint8(CardRecord::DisplayMode::Normal);
    quint8 m_fileType = quint8(FileType::Other);
    quint8 m_renderedAppearance = 0;
    /// Meaningful while `m_hasStatusPresentation`.
    quint8 m_statusPresentation = 0;
    InteractionState m_currentInteraction = InteractionState::Normal;
    bool m_hasStatusPresentation = false;
    bool m_isThumbnailTile = false;
    bool m_hasThumbnail = false;
    bool m_isPending = false;
    bool m_searchDimmed = false;
    bool m_isMediaPlaying = false;
    bool m_placeholderHidden = true;
    /// A pending thumbnail request for the applied facts; `m_pendingThumbnail` holds any other.
    bool m_pendingThumbnailFromKey = false;
    bool m_hasAppliedKey = false;

    // The body, thumbnail area, divider and title as values: a whole part each would hold several times as many
    // bytes, most of them alike on every card. The thumbnail area shares the body's fill; the divider is the
    // thumbnail area's bottom edge in the thumbnail's rim colour.
    QRectF m_bodyFrame;
    QRectF m_thumbFrame;
    QRectF m_titleFrame;
    QString m_titleText;
    QColor m_borderColor;
    /// The fill, rim and title colours and the title's font: alike on every card of one look, so held once per look.
    struct Look;
    const Look *m_look = nullptr;
    float m_cornerRadius = 10;
    float m_thumbCornerRadius = 10;
    float m_borderWidth = 0.5;
    float m_bodyOpacity = 1;
    Qt::Alignment m_titleAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    ImageGravity m_thumbGravity = ImageGravity::ResizeAspectFill;
    bool m_thumbTopCornersOnly = true;
    bool m_dividerHidden = false;
    bool m_titleHidden = false;
    bool m_titleWraps = false;
    /// Shared by every card whose placeholder is alike (one per type chip or photo tint, and look): nearly every card
    /// of a large space shows one. Changed by putting another in its place.
    std::shared_ptr<const TypePlaceholderLayer> m_placeholder;
    std::unique_ptr<Extras> m_extras;
    std::unique_ptr<const PendingThumbnailRequest> m_pendingThumbnail;
    /// The thumbnail and the key it was cached under. Most cards of a large space never show one (they never come
    /// into view), so they live apart, made with the first of them.
    struct Thumbnail
    {
        std::optional<QImage> image;
        std::optional<QString> appliedKey;
    };
    const std::optional<QImage> &thumbImage() const;
    /// The thumbnail to write, made on first use.
    Thumbnail &thumbnail();
    /// Lets the thumbnail go once it holds neither a picture nor a key.
    void releaseEmptyThumbnail();
    std::unique_ptr<Thumbnail> m_thumbnail;
};

} // namespace zelvo
