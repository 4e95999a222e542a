#pragma once

// Small widgets and helpers shared by the application's panels: the audit dock and its dialogs, the details panel and
// the space editor.

#include "kit/vocabulary/dynamic_color.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QBoxLayout;
class QLayout;

namespace zelvo {

/// What a folder chooser is asked.
struct FolderRequest
{
    /// The folder the chooser opens in.
    std::optional<QString> startDirectory;
    /// The chooser's message (its window title here).
    QString message;
    /// The text of the confirming button; the dialog's own when empty.
    QString acceptLabel;
    /// Offer the unchecked checkbox "以后也移到这个文件夹".
    bool offerRemember = false;
};

/// What the user chose: an absolute folder path and whether to remember it.
struct FolderChoice
{
    QString path;
    bool remember = false;
};

/// Asks the user for one folder; nothing when cancelled. Injected so that tests answer without a dialog.
using FolderChooser = std::function<std::optional<FolderChoice>(QWidget *parent, const FolderRequest &request)>;

/// A text in a design font and colour, plain text only. Wrapping texts grow vertically.
/// Runs `refresh` on the next event-loop turn unless a run is already asked for. `pending` is the owner's flag,
/// which `refresh` clears when it runs: a burst of changes rebuilds once, and a button is never deleted inside its
/// own click. Nothing runs once `owner` is gone.
void scheduleCoalescedRefresh(QObject *owner, bool &pending, std::function<void()> refresh);

QLabel *makeAuditLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent,
                       bool wrap = false);
/// Sets the label's text colour.
void setAuditLabelColor(QLabel *label, const DynamicColor &color);

/// A one-line text elided in the middle (or at the end) to the width it gets; the full text is its tool tip.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    /// The width of the whole text in the current font.
    int naturalWidth() const;
    QString m_full;
    Qt::TextElideMode m_mode;
    mutable std::optional<int> m_naturalWidth;
    mutable QFont m_measuredFont;
};

/// One symbol of the icon set drawn in a colour, centred in a fixed box.
class SymbolGlyph final : public QWidget
{
    Q_OBJECT
public:
    SymbolGlyph(const QString &name, qreal glyphSize, const DynamicColor &color, QSize box, QWidget *parent = nullptr);
    QString symbolName() const { return m_name; }
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_glyphSize;
    DynamicColor m_color;
    QSize m_box;
    QImage m_image;
    QColor m_imageColor;
    qreal m_imageRatio = 0;
};

/// A plain button whose face is a widget row: no bezel, the whole rectangle clickable, an optional rounded fill.
class PlainRowButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlainRowButton(QWidget *parent = nullptr);
    /// The row inside the button, to which the caller adds its content.
    QBoxLayout *row() const { return m_row; }
    void setFill(std::optional<DynamicColor> fill, qreal radius);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBoxLayout *m_row;
    std::optional<DynamicColor> m_fill;
    qreal m_radius = 0;
};

/// A borderless text button in a font and colour.
QAbstractButton *makeTextButton(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent);

/// A hairline of the given colour, 0.5 high (1 device pixel at least).
QWidget *makeHairline(const DynamicColor &color, QWidget *parent);

/// Deletes every item of a layout and the widgets in it.
void clearAuditLayout(QBoxLayout *layout);

/// Holds layouts still while widgets are added to them and shown. Each widget shown in a visible panel lays the
/// panel out again there and then, so showing many one by one costs in proportion to those already there; held, the
/// panel is laid out once, when the hold ends, before anything is painted. The layouts come innermost first: each
/// is laid out before the ones around it read its size (a hidden one when it shows). A hold within another on the
/// same layouts leaves them to it. A held layout does not notice a child widget going: take a widget out of it before
/// deleting it.
class LayoutPassHold
{
public:
    explicit LayoutPassHold(std::initializer_list<QLayout *> layouts);
    ~LayoutPassHold();
    LayoutPassHold(const LayoutPassHold &) = delete;
    LayoutPassHold &operator=(const LayoutPassHold &) = delete;

private:
    /// The layouts this hold turned off, innermost first.
    std::vector<QLayout *> m_held;
};

} // namespace zelvo
