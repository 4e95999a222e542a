#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/vocabulary/card_status_presentation.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QMouseEvent;
class QToolButton;

namespace zelvo {

class Clock;
class StackBrowseGrid;

/// The two formatted texts of the stack browse panel.
namespace StackBrowseLocalization {
/// "已选 %lld 项".
QString selectedCount(qint64 count);
/// "返回 %@".
QString back(const QString &parentTitle);
} // namespace StackBrowseLocalization

/// The panel that shows the members of a group drawn as a stack: a header (back, title, count, "在画布展开",
/// close), a grid of 96-point tiles that exist only for the visible rows, and a footer (selection count and drag
/// hint). It keeps no model: the host gives it a header, the items and the selected card ids, and decides what every
/// gesture means through the callbacks. The panel draws no surface of its own; the island hosting it does.
class StackBrowseView final : public QWidget
{
public:
    struct Header
    {
        QString title;
        qint64 count = 0;
        /// The back button's title; the button hides without it.
        std::optional<QString> parentTitle;
        bool showsExpand = true;
        bool showsDragHint = true;
        friend bool operator==(const Header &, const Header &) = default;
    };

    struct Item
    {
        enum class Kind { Card, Group };
        /// A card id, or a member group's id.
        QString id;
        Kind kind = Kind::Card;
        QString name;
        std::optional<FileRefRecord> ref;
        std::optional<CardStatusPresentation> status;
        std::optional<QString> duration;
        /// A group tile's member cards.
        qint64 memberCount = 0;
        /// Whose thumbnails fill a group tile (the first four are drawn).
        QList<FileRefRecord> previewRefs;

        /// Equal as shown: the same id, kind, name, status, duration and member count, and the same file-reference
        /// keys for the reference and the previews.
        bool displayEquals(const Item &other) const;
    };

    /// A reference's id, current path, status, modification time and type joined by "|"; empty without one. An
    /// item whose file was modified, moved or changed status is another item.
    static QString fileRefKey(const std::optional<FileRefRecord> &ref);

    explicit StackBrowseView(QWidget *parent = nullptr);
    ~StackBrowseView() override;

    // Gestures, reported to the host; an absent callback makes its gesture do nothing.
    std::function<void()> onPointerInteraction;
    std::function<void()> onBack;
    std::function<void()> onExpand;
    std::function<void()> onClose;
    std::function<void(const Item &, Qt::KeyboardModifiers)> onActivate;
    std::function<void()> onClearSelection;
    std::function<void(const Item &)> onOpen;
    std::function<QMenu *(const Item &)> contextMenu;
    /// The pointer left a pressed card tile by more than 4 points; `tileRect` is in the grid's viewport.
    std::function<void(const Item &, QMouseEvent *, QWidget *source, const QRectF &tileRect)> onBeginDrag;
    std::function<std::optional<QImage>(const FileRefRecord &)> cachedThumbnail;
    /// Takes back a thumbnail request whose tile no longer wants it; harmless once the completion has run.
    using ThumbnailWithdrawal = std::function<void()>;
    /// The completion runs later on the GUI thread, with the image or nothing. The answer (which may be empty)
    /// withdraws the request: a tile that is reset or reused before its image comes calls it.
    std::function<ThumbnailWithdrawal(const FileRefRecord &, std::function<void(std::optional<QImage>)>)>
        requestThumbnail;

    /// Shows a header and the items. The grid reloads only when the items differ as shown; `resetScroll` forgets a
    /// press and scrolls to the top.
    void apply(const Header &header, const QList<Item> &items, bool resetScroll);
    /// Shows the selection; ids that are not card items are ignored.
    void updateSelection(const QSet<QString> &cardIds);
    void refreshAppearance();
    /// Hosted: the panel fills its parent and follows its size.
    bool fillsParent = false;

    /// Scrolls so that the card's tile, 12 points above and below, is visible; false when it is not shown.
    bool scrollToItem(const QString &itemId);

    const Header &header() const { return m_header; }
    const QList<Item> &items() const { return m_items; }
    const QSet<QString> &selectedIds() const { return m_selectedIds; }
    StackBrowseGrid *grid() const { return m_grid; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *expandButton() const { return m_expand; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    QLabel *selectedLabel() const { return m_selected; }
    QLabel *hintLabel() const { return m_hint; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void pointerInteraction();

    Header m_header;
    QList<Item> m_items;
    QSet<QString> m_selectedIds;
    QToolButton *m_back;
    QToolButton *m_expand;
    QToolButton *m_close;
    QLabel *m_title;
    QLabel *m_count;
    QLabel *m_selected;
    QLabel *m_hint;
    StackBrowseGrid *m_grid;
};

/// The panel's scrolling grid. It paints tiles only for the visible rows and one more above and below; tiles that
/// leave that range are reset and pooled for reuse. Late thumbnails for a tile that was reused or reset meanwhile
/// are dropped.
class StackBrowseGrid final : public QAbstractScrollArea
{
public:
    /// One tile: the item it shows and its images. `generation` rises with every reset and load, so a completion
    /// for older content finds it changed.
    struct Tile
    {
        int index = -1;
        std::optional<StackBrowseView::Item> item;
        quint64 generation = 0;
        bool hovered = false;
        QImage image;
        std::array<QImage, 4> previews;
        /// The tile's images are not cached and were not asked for yet: the grid was scrolling.
        bool awaitsRequest = false;
        /// How to take back the requests still out for this tile.
        std::vector<StackBrowseView::ThumbnailWithdrawal> withdrawals;
        /// The tile as last drawn, and what it was drawn from: a scroll only moves it.
        struct FaceKey
        {
            quint64 generation = 0;
            qint64 image = 0;
            std::array<qint64, 4> previews{};
            bool hovered = false;
            bool selected = false;
            int appearance = 0;
            qreal scale = 1;
            QSizeF size;
            friend bool operator==(const FaceKey &, const FaceKey &) = default;
        };
        QPixmap face;
        FaceKey faceKey;
        void reset();
        /// Takes back every request still out for the tile.
        void withdrawRequests();
    };

    /// Tiles that come into view while the grid scrolls show cached thumbnails at once but ask for missing ones only
    /// once the grid has rested this long, so a fast scroll does not queue work for tiles already gone.
    static constexpr int thumbnailRequestRestMs = 100;

    explicit StackBrowseGrid(StackBrowseView *owner);
    ~StackBrowseGrid() override;

    /// The clock the rest before thumbnail requests is timed on: the system clock unless set (tests).
    void setClock(std::shared_ptr<Clock> clock);

    int columns() const { return m_columns; }
    double documentHeight() const;
    /// Lays out the rows for the current width and brings the visible tiles up to date.
    void layoutDocument();
    /// Pools every tile and lays out again.
    void reload();
    void updateVisibleTiles();
    /// Drops the press in progress.
    void forgetPress();
    void scrollToTop();
    /// The live tile of an item index; null when the index is not visible.
    const Tile *tile(int index) const;
    QList<int> liveIndices() const;
    qsizetype pooledTileCount() const { return m_pool.size(); }
    /// Tiles made since the panel was built (reuse keeps this low).
    qsizetype createdTileCount() const { return m_created; }
    std::optional<int> hoveredIndex() const { return m_hovered; }
    /// The tile's rectangle in the viewport, at the current scroll position.
    QRectF viewportTileRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointF gridPoint(QPointF viewportPoint) const;
    std::optional<int> itemIndexOf(const QString &id) const;
    void configure(Tile &tile, const StackBrowseView::Item &item);
    /// Shows the tile's cached images; asks for missing ones unless `deferRequests`, which leaves them to
    /// `requestDeferredThumbnails` once the grid has rested.
    void loadImages(const std::shared_ptr<Tile> &tile, bool deferRequests);
    void loadThumbnail(const std::shared_ptr<Tile> &tile, bool deferRequests);
    void loadPreviews(const std::shared_ptr<Tile> &tile, bool deferRequests);
    /// Updates the tiles for the scroll position; with `deferRequests` (while scrolling) tiles new to the range
    /// wait for the rest before they ask for thumbnails.
    void updateTiles(bool deferRequests);
    void requestDeferredThumbnails();
    void setHovered(std::optional<int> index);
    void press(QMouseEvent *event, bool second);
    void paintTile(QPainter &painter, const Tile &tile, const QRectF &rect) const;
    /// The tile drawn at `size`, drawn again only when what it shows changed.
    const QPixmap &tileFace(Tile &tile, QSizeF size) const;

    QPointer<StackBrowseView> m_owner;
    int m_columns = 5;
    QHash<int, std::shared_ptr<Tile>> m_tiles;
    QList<std::shared_ptr<Tile>> m_pool;
    qsizetype m_created = 0;
    std::optional<int> m_hovered;
    std::optional<QString> m_downItemId;
    std::optional<QPointF> m_downPoint;
    bool m_dragged = false;
    std::optional<Qt::KeyboardModifiers> m_deferredModifiers;
    std::shared_ptr<Clock> m_clock;
    std::optional<quint64> m_requestTimer;
};

} // namespace zelvo
