#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace zelvo {

class IslandCloseButton;

/// The title row at the top of floating islands and sheets: the title (one line, elided in the middle), a spacer and
/// a close button that never shrinks, with a soft hairline along the bottom edge.
class IslandHeader final : public QWidget
{
    Q_OBJECT

public:
    IslandHeader(const QString &title, const QString &closeHelp, std::function<void()> onClose,
                 QWidget *parent = nullptr);
    ~IslandHeader() override;

    QString title() const { return m_title; }
    /// The title as shown at the current width.
    QString shownTitle() const;
    IslandCloseButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshColors();
    void refreshTitle();

    QString m_title;
    QLabel *m_titleLabel = nullptr;
    IslandCloseButton *m_close = nullptr;
};

} // namespace zelvo
