#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zelvo {

class DesignButton;

/// The centred card shown when there is nothing to arrange: before any space is open, over an empty canvas, or when
/// access to a folder is missing. Its one button runs the caller's action and is disabled without one.
class EmptyStateView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.emptyState";

    enum class Kind { NoSession, EmptyCanvas, PermissionDenied };

    /// The texts of one kind.
    struct Copy
    {
        QString title;
        QString message;
        std::optional<QString> actionTitle;
        friend bool operator==(const Copy &, const Copy &) = default;
    };
    static Copy copy(Kind kind);
    /// The symbol the card shows for a kind.
    static QString symbolName(Kind kind);

    /// `primaryAction` empty: the button, where the kind has one, is disabled. Without the canvas background the
    /// view lets clicks and drops through to what lies below, outside its card.
    EmptyStateView(Kind kind, std::function<void()> primaryAction, bool showsCanvasBackground,
                   QWidget *parent = nullptr);
    ~EmptyStateView() override;

    Kind kind() const { return m_kind; }
    /// The card in the middle, 340 points wide.
    QWidget *card() const { return m_card; }
    /// None for a kind without an action.
    DesignButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshColors();

    Kind m_kind;
    bool m_showsCanvasBackground;
    QWidget *m_card = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    DesignButton *m_button = nullptr;
};

} // namespace zelvo
