#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace zelvo {

class IslandCloseButton;

/// One row of the shortcut sheet: what the shortcut does and its keys as shown.
struct ShortcutCheatsheetEntry
{
    QString title;
    QString keys;
    friend bool operator==(const ShortcutCheatsheetEntry &, const ShortcutCheatsheetEntry &) = default;
};

/// A titled block of rows of the shortcut sheet.
struct ShortcutCheatsheetSection
{
    QString title;
    QList<ShortcutCheatsheetEntry> entries;
    friend bool operator==(const ShortcutCheatsheetSection &, const ShortcutCheatsheetSection &) = default;
};

/// The modal layer over the session window that lists the shortcuts: a dimmed background over the whole window that
/// closes the sheet on a click, and the panel centred above it (520 wide, as high as its sections up to 640, beyond
/// which the list scrolls). Escape and the close button close it too. The view keeps no state of its own: the
/// window gives it the sections when it shows it.
class ShortcutCheatsheetView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.shortcutCheatsheet";
    static constexpr const char *panelIdentifier = "sessionWindow.shortcutCheatsheet.panel";

    ShortcutCheatsheetView(QList<ShortcutCheatsheetSection> sections, std::function<void()> onClose,
                           QWidget *parent = nullptr);
    ~ShortcutCheatsheetView() override;

    const QList<ShortcutCheatsheetSection> &sections() const { return m_sections; }
    QWidget *panel() const { return m_panel; }
    IslandCloseButton *closeButton() const { return m_close; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildList();
    void placePanel();
    void refreshColors();
    void close();

    QList<ShortcutCheatsheetSection> m_sections;
    std::function<void()> m_onClose;
    QWidget *m_panel = nullptr;
    QLabel *m_title = nullptr;
    IslandCloseButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
};

} // namespace zelvo
