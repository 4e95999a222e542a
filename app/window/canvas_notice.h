#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QTextEdit;

namespace zelvo {

class IslandCloseButton;

/// The capsule card behind every notice over the canvas: a message, an optional detail line (two lines at most), an
/// optional green dot, inline text buttons and an optional round close button. It keeps no state: its creator builds
/// a new card whenever what it shows changes.
class CanvasNotice final : public QWidget
{
    Q_OBJECT

public:
    enum class DetailTone { Secondary, Warn };

    struct Action
    {
        QString title;
        std::optional<QString> help;
        bool isDisabled = false;
        std::optional<QString> disabledHelp;
        std::optional<QString> accessibilityIdentifier;
        std::function<void()> perform;

        /// The tooltip: the disabled help while disabled (when there is one), otherwise the help, possibly none.
        std::optional<QString> tooltip() const;
    };

    struct Content
    {
        QString message;
        std::optional<QString> detail;
        DetailTone detailTone = DetailTone::Secondary;
        bool leadingDot = false;
        QList<Action> actions;
        /// Empty: no close button.
        std::function<void()> onClose;
        /// Tooltip and accessible name of the close button; empty without one.
        QString closeHelp;
        /// The detail in full, wrapped anywhere and selectable (an address or a path to copy), in place of the
        /// two-line detail.
        bool selectableDetail = false;
    };

    /// The widest a card grows; a longer message wraps within it.
    static constexpr int maximumWidth = 560;

    explicit CanvasNotice(Content content, QWidget *parent = nullptr);
    ~CanvasNotice() override;

    const Content &content() const { return m_content; }
    /// The action buttons in list order; two actions of the same title are still two buttons.
    QList<QAbstractButton *> actionButtons() const { return m_actionButtons; }
    IslandCloseButton *closeButton() const { return m_closeButton; }
    QLabel *messageLabel() const;
    /// The detail as shown (at most two lines, the last one ending in an ellipsis when cut; a selectable detail
    /// whole); empty without detail.
    QString shownDetail() const;
    /// The selectable detail's view; null unless the content asks for one.
    QTextEdit *selectableDetailView() const { return m_selectableDetail; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshColors();

    Content m_content;
    QWidget *m_dot = nullptr;
    class MessageLabel;
    MessageLabel *m_message = nullptr;
    class DetailLabel;
    DetailLabel *m_detail = nullptr;
    QTextEdit *m_selectableDetail = nullptr;
    QList<QAbstractButton *> m_actionButtons;
    IslandCloseButton *m_closeButton = nullptr;
};

} // namespace zelvo
