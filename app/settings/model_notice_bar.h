#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace zelvo {

/// The inline notice of the AI tab: a 6 px dot (danger red in the danger style, tertiary text otherwise, 4 px down),
/// the text in the caption font (primary text in the danger style, secondary otherwise) wrapping as needed, then an
/// optional trailing widget; 8 px apart and 8 px inside a rounded rectangle (radius 9) filled with the soft danger
/// colour in the danger style and the region fill otherwise. The text is plain text.
class ModelNoticeBar final : public QWidget
{
    Q_OBJECT
public:
    ModelNoticeBar(const QString &text, bool danger, QWidget *parent = nullptr);
    /// The same with `trailing` (taken over) after the text.
    ModelNoticeBar(const QString &text, bool danger, QWidget *trailing, QWidget *parent);
    ~ModelNoticeBar() override;

    QString text() const;
    void setText(const QString &text);
    bool isDanger() const { return m_danger; }
    void setDanger(bool danger);
    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *m_text = nullptr;
    bool m_danger = false;
};

} // namespace zelvo
