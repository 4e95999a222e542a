#pragma once

#include "app/shelf/shelf_put_back_policy.h"
#include "kit/shelf/shelf_store.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMenu;
class QVariantAnimation;

namespace zelvo {

/// The remove button of a shelf row: an "xmark" in a 20 × 20 circle, shown and clickable only while its row is
/// hovered, filled while the pointer is over it. The row's named remove action stands for it in accessibility.
class ShelfRowRemoveButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShelfRowRemoveButton(QWidget *row);

    /// Whether the row is hovered: the button is then visible and takes clicks.
    void setRevealed(bool revealed, bool animated);
    bool isRevealed() const { return m_revealed; }
    bool isRemoveHovering() const { return m_hovering; }
    /// The opacity drawn now (0 hidden … 1 shown), multiplied with the row's own.
    qreal revealOpacity() const { return m_opacity; }
    void setRowOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_revealed = false;
    bool m_hovering = false;
    qreal m_opacity = 0;
    qreal m_rowOpacity = 1;
    QVariantAnimation *m_animation = nullptr;
};

/// What a shelf row does on its own: the hover flags, its opacity while dragged, the remove button over its
/// trailing edge and a drag surface between its content and that button.
class ShelfRowBase : public QWidget
{
    Q_OBJECT
public:
    bool isHovering() const { return m_hovering; }
    bool isRemoveHovering() const { return m_removeButton->isRemoveHovering(); }
    ShelfRowRemoveButton *removeButton() const { return m_removeButton; }
    /// The platform view over the row that takes presses and starts drags; the row keeps it under the remove
    /// button and sized to itself. The row owns it from then on; a later one replaces it.
    void setDragSurface(QWidget *surface);
    QWidget *dragSurface() const { return m_surface; }
    /// Whether hover changes animate (off with reduce motion).
    void setAnimated(bool animated) { m_animated = animated; }
    /// The opacity the row is drawn at (0.35 while dragged).
    qreal rowOpacity() const { return m_opacity; }
    /// How far the row has faded in or out of the list (0 … 1); it multiplies the row's opacity.
    void setPresence(qreal presence);
    qreal presence() const { return m_presence; }
    /// The row's context menu as it is now; the caller owns it.
    virtual QMenu *buildMenu(QWidget *parent) = 0;
    /// The accessibility actions in order, by name, and running one of them.
    virtual QStringList accessibilityActionNames() const = 0;
    virtual void runAccessibilityAction(const QString &name) = 0;
    /// The accessibility label and hint.
    virtual QString accessibilityLabel() const = 0;
    virtual QString accessibilityHint() const = 0;
    virtual bool isAccessiblySelected() const { return false; }

protected:
    explicit ShelfRowBase(QWidget *parent);

    void setDragging(bool dragging);
    /// The remove callback of the row's inputs.
    virtual void remove() = 0;
    /// The opacity the row paints at: its own times its presence in the list.
    qreal drawnOpacity() const { return m_opacity * m_presence; }
    /// The hover fill's visibility now, animated with the hover (0 … 1).
    qreal hoverFill() const { return m_hoverFill; }
    /// The leading edge and width of the row's body inside the outer padding.
    QRectF bodyRect(qreal height, qreal leadingIndent) const;

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovering(bool hovering);
    void layoutOverlays();

    ShelfRowRemoveButton *m_removeButton = nullptr;
    QPointer<QWidget> m_surface;
    bool m_hovering = false;
    bool m_dragging = false;
    bool m_animated = true;
    qreal m_opacity = 1;
    qreal m_presence = 1;
    qreal m_hoverFill = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QVariantAnimation *m_opacityAnimation = nullptr;
};

/// One file held on the shelf: its icon, name and folder on a card, the selection or hover fill behind them, the
/// remove button while hovered, a menu (reveal, put back, remove) and the same actions for accessibility.
class ShelfItemRow final : public ShelfRowBase
{
    Q_OBJECT
public:
    struct Inputs
    {
        ShelfStore::Entry entry;
        bool isSelected = false;
        /// The item belongs to a group section: indented 8 more on the leading side.
        bool isGrouped = false;
        /// Part of the drag in progress: drawn at 0.35.
        bool isDragging = false;
        ShelfPutBackPolicy::MenuState putBackMenuState;
        std::function<void()> onRemove;
        std::function<void()> onPutBack;
        /// The accessibility default action: this item alone becomes the selection.
        std::function<void()> onSelectOnly;
        /// Shows the file in the desktop's file manager; the default asks the file manager over D-Bus.
        std::function<void(const QString &path)> reveal;
    };

    explicit ShelfItemRow(Inputs inputs, QWidget *parent = nullptr);

    /// Rebuilt from new fields; the hover flags stay.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    QString itemId() const { return m_inputs.entry.item.id; }

    /// The file name and folder shown, from the reference's current path.
    QString fileName() const;
    QString folderPath() const;
    /// The leading edge of the card (4, or 12 for a grouped item).
    qreal cardLeading() const;

    QMenu *buildMenu(QWidget *parent) override;
    QStringList accessibilityActionNames() const override;
    void runAccessibilityAction(const QString &name) override;
    QString accessibilityLabel() const override;
    QString accessibilityHint() const override;
    bool isAccessiblySelected() const override { return m_inputs.isSelected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void remove() override;

private:
    void revealFile() const;

    Inputs m_inputs;
};

/// The header above the files of a group put on the shelf as a whole: the group symbol, its name and member count,
/// the hover fill, the remove button while hovered, a menu that removes the whole group, and that action for
/// accessibility. It has no selection and no preview.
class ShelfGroupHeaderRow final : public ShelfRowBase
{
    Q_OBJECT
public:
    struct Payload
    {
        QString itemID;
        QUrl url;
        friend bool operator==(const Payload &, const Payload &) = default;
    };
    struct Inputs
    {
        QString name;
        /// The group's files found on the shelf, in member order, as dragged.
        QList<Payload> payloads;
        /// At least one member is part of the drag in progress.
        bool isDragging = false;
        /// Removes every member of the group.
        std::function<void()> onRemove;
    };

    explicit ShelfGroupHeaderRow(Inputs inputs, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    /// "%lld 项" with the number of payloads.
    QString memberCountText() const;

    QMenu *buildMenu(QWidget *parent) override;
    QStringList accessibilityActionNames() const override;
    void runAccessibilityAction(const QString &name) override;
    QString accessibilityLabel() const override;
    QString accessibilityHint() const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void remove() override;

private:
    Inputs m_inputs;
};

} // namespace zelvo
