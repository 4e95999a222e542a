#pragma once

#include "kit/vocabulary/appearance.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRectF>
#include <QTransform>

#include <list>
#include <memory>

namespace zelvo {

/// The drawn faces of card layers, one pixmap per layer, bounded by a byte budget and evicted least recently used
/// first. A face belongs to its layer through a `Slot` the layer holds: it goes when the layer goes, and the layer
/// drops it on any change to what it paints, so a stale face never outlives the change nor holds memory. The cache
/// also meters how long faces take to draw within one frame, so that a zoom re-renders faces over a few frames
/// instead of stalling one, and a moving viewport draws the faces it reveals over a few frames, showing a quick
/// stand-in for the rest meanwhile. GUI thread only (pixmaps live there).
class CardFaceCache final : public std::enable_shared_from_this<CardFaceCache>
{
    struct Entry;

public:
    /// Room for the faces in and near a full-screen viewport at twice the screen density, with headroom.
    static constexpr qint64 defaultBudgetBytes = qint64(160) << 20;
    /// Re-rendering faces at a new resolution stops for the frame once this much time went into it.
    static constexpr qint64 defaultFrameRenderBudgetNs = 4'000'000;
    /// While the viewport moves (or stand-ins wait for their faces), drawing new faces stops for the frame once
    /// this much time went into faces: the rest of the frame is blits, and the whole stays within 60 Hz.
    static constexpr qint64 defaultPacedFaceBudgetNs = 4'000'000;
    /// The time a paced frame aims at in all: its new faces get what the frame before left of it once that frame's
    /// other work (blits, stand-ins, groups) is counted, within the paced budget and never under a quarter of it.
    /// A zoom that reveals a thousand cards then draws fewer faces a frame instead of running past 60 Hz.
    static constexpr qint64 defaultFrameTargetNs = 12'000'000;

    /// How a frame may spend its time on faces.
    enum class FramePace {
        /// At rest: every face the frame needs is drawn; re-rendering at a new resolution within its budget.
        Full,
        /// Stand-ins of an earlier frame wait for their faces: new faces and re-renders share the paced budget.
        CatchingUp,
        /// The viewport moves: new faces within the paced budget, stand-ins beyond it; faces at another
        /// resolution show scaled and are re-rendered only once the viewport settles.
        Gesture,
    };

    /// One drawn face: the pixmap (at `ratio` device pixels per point), the rectangle it covers in the layer's
    /// coordinates, and what it was drawn from.
    struct Face
    {
        QPixmap pixmap;
        QRectF rect;
        qreal ratio = 1;
        quint64 contentGeneration = 0;
        Appearance appearance = Appearance::Light;
        /// For a face drawn turned (a lifted card), the device transform's linear part it was drawn under, in device
        /// pixels (`ratio` is then 1 and `rect` the layer rectangle it covers); identity for every other face.
        QTransform turned;
        /// The layer's decorations drawn into it (`Layer::decorationGeneration` when drawn), or `noDecorations` for a
        /// face drawn without any.
        quint64 decorations = noDecorations;
    };
    static constexpr quint64 noDecorations = ~quint64(0);

    /// Where one layer's face lives. Non-copyable; the face is dropped when the slot goes.
    class Slot
    {
    public:
        Slot() = default;
        ~Slot() { release(); }
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;

        /// Drops the face now (its bytes leave the budget).
        void release();
        bool hasFace() const { return !m_cache.expired(); }

    private:
        friend class CardFaceCache;
        std::weak_ptr<CardFaceCache> m_cache;
        std::list<Entry>::iterator m_entry;
    };

    static std::shared_ptr<CardFaceCache> make(qint64 budgetBytes = defaultBudgetBytes);
    /// The cache every view of the process draws through, unless it is given its own.
    static const std::shared_ptr<CardFaceCache> &shared();
    ~CardFaceCache();
    CardFaceCache(const CardFaceCache &) = delete;
    CardFaceCache &operator=(const CardFaceCache &) = delete;

    /// The slot's face when it is in this cache, counted as a use; nothing otherwise.
    const Face *face(Slot &slot);
    /// Stores the slot's face (replacing an older one, from any cache), then evicts the least recently used faces
    /// until the budget holds again; the face just stored is never evicted.
    const Face &store(Slot &slot, Face face);

    qint64 budgetBytes() const { return m_budgetBytes; }
    /// Lowers or raises the budget; faces beyond it go at once.
    void setBudgetBytes(qint64 budgetBytes);
    qint64 usedBytes() const { return m_usedBytes; }
    int faceCount() const { return int(m_entries.size()); }
    /// Drops every face.
    void clear();

    /// A new frame starts at the given pace: its render meter starts again from zero.
    void beginFrame(FramePace pace = FramePace::Full);
    FramePace framePace() const { return m_pace; }
    /// Whether this frame may still spend time re-rendering faces that exist at another resolution. A meter nobody
    /// restarted for longer than a frame or two restarts by itself, so faces always get sharp in the end.
    bool frameMayRerender();
    /// Whether this frame may still draw a face a layer lacks (or whose content changed): always at full pace,
    /// within the paced budget otherwise. The first face of a frame is always allowed while the budget is not zero.
    bool frameMayDrawNew();
    /// As `frameMayDrawNew` held to the paced budget whatever the pace: for faces a frame may leave to stand-ins
    /// because the frames after it repaint them anyway (a layer in flight).
    bool frameMayDrawNewPaced();
    void addFrameRenderTime(qint64 ns) { m_frameRenderNs += ns; }
    void setFrameRenderBudgetNs(qint64 ns) { m_frameRenderBudgetNs = ns; }
    void setPacedFaceBudgetNs(qint64 ns) { m_pacedFaceBudgetNs = ns; }
    /// 0 keeps the paced budget whatever the frames cost.
    void setFrameTargetNs(qint64 ns);
    /// The frame that began last took `frameNs` of work, its faces included.
    void endFrame(qint64 frameNs);
    /// The time new faces of a paced frame may take in the frame under way.
    qint64 pacedFaceBudgetNs() const;
    /// That time for a paced frame after one that took `lastFrameNs`, `lastFacesNs` of them on faces.
    static qint64 adaptedFaceBudgetNs(qint64 pacedBudgetNs, qint64 frameTargetNs, qint64 lastFrameNs,
                                      qint64 lastFacesNs);
    /// How long after its frame began a meter is taken to belong to no frame any more (50 ms by default). Tests
    /// that count faces per frame widen it, so a slow machine's long frame is not split in two.
    void setStaleFrameWindowMs(qint64 ms);
    /// A stand-in was drawn in place of a face this frame.
    void noteStandIn() { ++m_frameStandIns; }
    int standInsThisFrame() const { return m_frameStandIns; }

    static qint64 bytesOf(const QPixmap &pixmap);

    /// The beginning of a face that layers of one look and size draw alike (a card's body under its title): the
    /// bytes of all it is drawn from, and what must live while a drawing keyed by them is kept (a pointer among the
    /// bytes stays that one object's).
    struct SharedStart
    {
        QByteArray key;
        std::shared_ptr<const void> pin;
    };
    /// The beginnings kept at most, and their bytes at most (a few looks, sizes and resolutions show at once).
    static constexpr int sharedStartCount = 48;
    static constexpr qint64 sharedStartBudgetBytes = qint64(24) << 20;
    /// The beginning drawn for `key`, counted as a use; nothing when none is kept.
    const QPixmap *sharedStart(const QByteArray &key);
    /// Keeps `pixmap` as the beginning drawn for `key`, dropping the least recently used beyond the bounds.
    const QPixmap &storeSharedStart(SharedStart start, QPixmap pixmap);
    int sharedStartsKept() const { return int(m_starts.size()); }

private:
    struct Entry
    {
        Slot *slot;
        Face face;
        qint64 bytes;
    };

    explicit CardFaceCache(qint64 budgetBytes);
    void remove(std::list<Entry>::iterator entry);
    void restartStaleMeter();
    void evictToBudget(const Entry *keep);

    qint64 m_budgetBytes;
    qint64 m_usedBytes = 0;
    qint64 m_frameRenderNs = 0;
    qint64 m_frameRenderBudgetNs = defaultFrameRenderBudgetNs;
    qint64 m_pacedFaceBudgetNs = defaultPacedFaceBudgetNs;
    qint64 m_frameTargetNs = defaultFrameTargetNs;
    qint64 m_lastFrameNs = 0;
    qint64 m_lastFrameFacesNs = 0;
    FramePace m_pace = FramePace::Full;
    int m_frameStandIns = 0;
    qint64 m_staleFrameWindowMs = 50;
    QElapsedTimer m_frameStart;
    // Most recently used first.
    std::list<Entry> m_entries;
    struct StartEntry
    {
        SharedStart start;
        QPixmap pixmap;
        qint64 bytes;
    };
    // Most recently used first.
    std::list<StartEntry> m_starts;
    qint64 m_startBytes = 0;
};

} // namespace zelvo
