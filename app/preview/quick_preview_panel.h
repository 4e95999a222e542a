#pragma once

#include "app/preview/quick_look_embed_view.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelvo {

/// The application's quick preview panel: a tool window of its own that shows one file of a list with the embedded
/// preview, with previous and next buttons, the position, and keys (Left and Right step, Space and Escape close). The
/// host drives it with `update` (a selection opens it or changes the file, none closes it); stepping and the person's
/// closing are reported back through `onSelectionChanged`, a close the host caused is not.
class QuickPreviewController final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *panelIdentifier = "quickPreview.panel";
    static constexpr QSize panelSize{720, 640};
    static constexpr QSize panelMinimumSize{480, 360};

    using PresentWindow = std::function<void(QWidget *panel)>;

    /// `presentWindow` shows a newly built panel; by default it shows it, raises it and activates it.
    explicit QuickPreviewController(QuickLookEmbedView::Services services = {}, PresentWindow presentWindow = {},
                                    QObject *parent = nullptr);
    ~QuickPreviewController() override;

    /// The file shown, or none when the person closed the panel.
    std::function<void(const std::optional<QUrl> &)> onSelectionChanged;

    void update(const std::optional<QUrl> &selection, const QList<QUrl> &items, QWidget *parent);
    /// Steps through the list; nothing past either end.
    void move(int step);

    QWidget *panel() const { return m_panel; }
    QuickLookEmbedView *renderer() const { return m_renderer; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QLabel *pageLabel() const { return m_pageLabel; }
    const QList<QUrl> &items() const { return m_items; }
    const std::optional<QUrl> &selectedURL() const { return m_selectedURL; }

    /// Closes the panel without a report (the host took the preview away).
    void dismantle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel(QWidget *parent);
    void displaySelection();
    void panelClosed();
    void closeQuietly();
    void cleanup();

    QuickLookEmbedView::Services m_services;
    PresentWindow m_presentWindow;
    QList<QUrl> m_items;
    std::optional<QUrl> m_selectedURL;
    QPointer<QWidget> m_panel;
    // Children of the panel, which its host window may take down with it.
    QPointer<QuickLookEmbedView> m_renderer;
    QPointer<QToolButton> m_previous;
    QPointer<QToolButton> m_next;
    QPointer<QLabel> m_pageLabel;
    bool m_isClosing = false;
};

} // namespace zelvo
