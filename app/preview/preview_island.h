#pragma once

#include "app/preview/quick_look_embed_view.h"
#include "app/window/preview_island_content.h"

#include <functional>
#include <memory>

class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zelvo {

class FilePreviewView;
class IslandHeader;
class PreviewUnavailableView;
class SessionCoordinator;

/// The floating card beside the inspector that shows the one selected file large: a header with the file's name and
/// a close button, optionally a row back to a calendar's file list, and the file preview (or the unavailable notice
/// for a file that is missing or in the Trash) filling the rest. It keeps no state of its own: the space's coordinator
/// decides whether it is shown and which file it shows.
class PreviewIsland final : public PreviewIslandContent
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "preview.island";
    static constexpr const char *backRowIdentifier = "preview.island.back";
    static constexpr qreal canvasWidth = 480;
    static constexpr qreal calendarWidth = 330;

    struct Actions
    {
        /// Closes the island (the close button, Escape inside a document).
        std::function<void()> close;
        /// Back to the calendar's file list; only with the back row.
        std::function<void()> showCalendarFiles;
    };

    PreviewIsland(Actions actions, qreal width, bool showsCalendarBack, QuickLookEmbedView::Services services = {},
                  QWidget *parent = nullptr);
    ~PreviewIsland() override;

    /// The island of the canvas area, wired to the space's coordinator: what the shell hands the window.
    static PreviewIslandContent *forCanvasArea(const std::shared_ptr<SessionCoordinator> &coordinator,
                                               QWidget *parent);

    /// The island of the calendar column, in place of the day list: narrower, with the row back to the list.
    static PreviewIslandContent *forCalendarPanel(const std::shared_ptr<SessionCoordinator> &coordinator,
                                                  QWidget *parent);
    /// What a compare tile shows of its file: the unavailable notice for a missing or trashed file, else the file's
    /// preview (no exit action).
    static QWidget *compareTileContent(const FileRefRecord &ref, QWidget *parent);

    /// A preview's identity: the reference's id, "|" and its modification time (−1 without one).
    static QString previewIdentity(const FileRefRecord &ref);

    void showRef(const FileRefRecord &ref) override;

    const std::optional<FileRefRecord> &ref() const { return m_ref; }
    IslandHeader *header() const { return m_header; }
    QPushButton *backRow() const { return m_backRow; }
    FilePreviewView *preview() const { return m_preview; }
    PreviewUnavailableView *unavailable() const { return m_unavailable; }

    QSize sizeHint() const override;

    /// The small spinner behind the preview, shown until the preview has drawn its file.
    bool showsSpinner() const { return m_spinning; }
    /// Where the spinner turns: the middle of the area below the header.
    QRect spinnerRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showHeader(const QString &title);
    /// Starts the spinner and stops it once the new preview has drawn (or failed).
    void spinUntilDrawn();
    void setSpinning(bool spinning);

    Actions m_actions;
    qreal m_width;
    QuickLookEmbedView::Services m_services;
    std::optional<FileRefRecord> m_ref;
    QVBoxLayout *m_layout = nullptr;
    QPushButton *m_backRow = nullptr;
    IslandHeader *m_header = nullptr;
    FilePreviewView *m_preview = nullptr;
    QString m_previewIdentity;
    PreviewUnavailableView *m_unavailable = nullptr;
    bool m_spinning = false;
    int m_spinnerAngle = 0;
    QTimer *m_spinnerTimer = nullptr;
};

} // namespace zelvo
