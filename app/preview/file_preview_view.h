#pragma once

#include "app/preview/quick_look_embed_view.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QFrame;
class QMenu;
class QToolButton;

namespace zelvo {

class PdfPreviewControls;

/// Previews one file inside the application's windows: a compact zoom toolbar present only while a PDF is shown
/// (zoom out, the zoom menu with the scale, zoom in), a divider under it, and the embedded preview filling the rest.
/// The view owns the PDF zoom state for as long as it lives; a host that shows another file makes a new view. Wheel
/// turns and pinches over the toolbar stop at the toolbar.
class FilePreviewView final : public QWidget
{
    Q_OBJECT
    /// Whether the preview has drawn its file (or given up on it); hosts show a spinner until then.
    Q_PROPERTY(bool drawn READ isDrawn NOTIFY drawn)

public:
    static constexpr const char *identifier = "preview.file";
    static constexpr const char *toolbarIdentifier = "preview.toolbar";
    static constexpr const char *zoomOutIdentifier = "preview.zoomOut";
    static constexpr const char *zoomMenuIdentifier = "preview.zoomMenu";
    static constexpr const char *zoomInIdentifier = "preview.zoomIn";

    FilePreviewView(const QUrl &url, std::function<void()> onExit = {},
                    QuickLookEmbedView::Services services = {}, QWidget *parent = nullptr);
    ~FilePreviewView() override;

    const QUrl &url() const { return m_url; }
    /// The same preview pointed at the file's new place (after a move or rename).
    void setURL(const QUrl &url);

    PdfPreviewControls *controls() const { return m_controls; }
    QuickLookEmbedView *embed() const { return m_embed; }
    QWidget *toolbar() const { return m_toolbar; }
    QFrame *divider() const { return m_divider; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *zoomMenuButton() const { return m_zoomMenuButton; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QMenu *zoomMenu() const { return m_zoomMenu; }

    /// A scale as the zoom menu shows it: a whole percentage in the application's language.
    static QString percentText(qreal scale);

    bool isDrawn() const { return m_drawn; }

Q_SIGNALS:
    /// The file shown last has drawn: a document loaded or failed, the fallback view's content is ready. A PDF, a
    /// player or a failure notice draws at once, and for them this is never sent.
    void drawn();

private:
    void refreshToolbar();
    /// Follows the renderer of the file just displayed until it has drawn.
    void watchUntilDrawn();
    void markDrawn(quint64 display);

    QUrl m_url;
    PdfPreviewControls *m_controls = nullptr;
    QWidget *m_toolbar = nullptr;
    QFrame *m_divider = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomMenuButton = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QMenu *m_zoomMenu = nullptr;
    QuickLookEmbedView *m_embed = nullptr;
    bool m_drawn = false;
    // Which display the watched renderer belongs to: a renderer of an earlier file reports nothing.
    quint64 m_display = 0;
};

} // namespace zelvo
