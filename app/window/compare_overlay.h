#pragma once

#include "app/window/host_window_box.h"
#include "kit/database/file_ref_record.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace zelvo {

class IslandHeader;
class ViewRequests;

/// One file of the compare overlay: its name in a bar above the file's content. A content that tells when it has
/// drawn (a `drawn` property with a change signal) has a small spinner turning over its middle until then; the
/// content is clipped to the tile's rounded corners.
class CompareTile final : public QWidget
{
    Q_OBJECT

public:
    /// Makes what shows the file below the name bar.
    using ContentFactory = std::function<QWidget *(const FileRefRecord &ref, QWidget *parent)>;

    CompareTile(const FileRefRecord &ref, const ContentFactory &makeContent, QWidget *parent = nullptr);

    const FileRefRecord &ref() const { return m_ref; }
    /// The name the bar shows: the last component of the file's current path.
    QString name() const;
    QWidget *content() const { return m_content; }

    /// The content without a factory: the unavailable texts for a missing or trashed file, else nothing.
    static QWidget *defaultContent(const FileRefRecord &ref, QWidget *parent);

    /// Whether the spinner turns: the content has not drawn yet.
    bool showsSpinner() const;
    QWidget *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void contentDrawn();

private:
    void placeSpinner();
    void clipContent();

    FileRefRecord m_ref;
    QWidget *m_content = nullptr;
    QWidget *m_spinner = nullptr;
};

/// Two to six files side by side over the whole canvas area, on a dimmed background. It only reads the space's list
/// of compared files and closes through the space: a click on the background, the header's close button, or Escape
/// or Shift+Space (not repeated) pressed in its own window. Keys of other windows pass untouched.
class CompareOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "compare.overlay";
    static constexpr int margin = 28;
    static constexpr int spacing = 12;

    /// `requests` are the open space's view requests, held weakly.
    CompareOverlay(std::weak_ptr<ViewRequests> requests, CompareTile::ContentFactory makeContent,
                   QWidget *parent = nullptr);
    ~CompareOverlay() override;

    /// Shows these files: the header count and the rows follow; tiles of files still listed are kept.
    void setRefs(const QList<FileRefRecord> &refs);

    QWidget *panel() const { return m_panel; }
    IslandHeader *header() const { return m_header; }
    /// The tiles, row by row.
    QList<QList<CompareTile *>> rows() const { return m_rows; }
    bool monitorsKeys() const { return m_monitoring; }
    /// Islands of the window that float over this overlay (in its coordinates): the panel keeps clear of them on the
    /// top and leading sides, where they stand, and keeps its margin elsewhere.
    void setFloatingObstacles(const QList<QRect> &obstacles);
    HostWindowBox &hostWindow() { return m_hostWindow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placePanel();
    /// Asks the space to close the overlay.
    void requestClose();
    void installKeyMonitor();
    void removeKeyMonitor();
    /// Whether the event came to a widget or window of the overlay's own window.
    bool inOwnWindow(QObject *watched) const;

    std::weak_ptr<ViewRequests> m_requests;
    CompareTile::ContentFactory m_makeContent;
    HostWindowBox m_hostWindow;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_grid = nullptr;
    IslandHeader *m_header = nullptr;
    QList<FileRefRecord> m_refs;
    QList<QList<CompareTile *>> m_rows;
    bool m_monitoring = false;
    QList<QRect> m_obstacles;
};

} // namespace zelvo
