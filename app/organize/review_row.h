#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace zelvo {

/// Half transparent actions that come up to full opacity while the pointer is over their owner or one of them has
/// keyboard focus, eased out over 0.15 s. Shared by the review's rows and folder headers. The review's buttons paint
/// the opacity themselves (`paintedOpacityProperty`): a list of thousands of rows keeps no offscreen layer per row.
class ReviewActionFade final : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal restingOpacity = 0.5;
    static constexpr int easeMilliseconds = 150;
    /// The dynamic property a review button reads its opacity from (1 where it is not set).
    static constexpr const char *paintedOpacityProperty = "paintedOpacity";

    /// Fades the buttons inside `actions`; `owner`'s hover counts, and the focus of every button watched through
    /// `watch`.
    ReviewActionFade(QWidget *owner, QWidget *actions);
    void watch(QAbstractButton *button);

    bool isHovered() const { return m_hovered; }
    bool isFocused() const { return m_focused; }
    /// The opacity the actions go to, and the one they are drawn at now.
    qreal targetOpacity() const { return m_hovered || m_focused ? 1.0 : restingOpacity; }
    qreal opacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void paintAt(qreal opacity);

    QWidget *m_owner;
    QWidget *m_actions;
    QVariantAnimation *m_animation;
    qreal m_opacity = restingOpacity;
    QList<QAbstractButton *> m_buttons;
    QList<QAbstractButton *> m_faded;
    bool m_hovered = false;
    bool m_focused = false;
};

/// One line of the review: a file's icon, its title (the path as tooltip, shortened in the middle), an optional
/// subtitle and, at the trailing edge, the actions the list gives it, half transparent until the row is hovered or
/// one of them has focus.
class ReviewRow final : public QWidget
{
    Q_OBJECT
public:
    /// Builds the row's action buttons as children of `parent`; the row watches their focus.
    using Actions = std::function<QList<QAbstractButton *>(QWidget *parent)>;

    ReviewRow(const QString &path, const QString &title, const std::optional<QString> &subtitle,
              bool subtitleUsesPrimary, const Actions &actions, QWidget *parent = nullptr);
    ~ReviewRow() override;

    QString path() const { return m_path; }
    const ReviewActionFade &fade() const { return *m_fade; }
    const QList<QAbstractButton *> &actions() const { return m_actions; }

private:
    QString m_path;
    ReviewActionFade *m_fade = nullptr;
    QList<QAbstractButton *> m_actions;
};

/// The review's buttons: a text button in the accent colour (tertiary while disabled), and a symbol button.
QAbstractButton *makeReviewTextButton(const QString &title, QWidget *parent);
QAbstractButton *makeReviewSymbolButton(const QString &symbol, const QString &accessibleName, QWidget *parent);

} // namespace zelvo
