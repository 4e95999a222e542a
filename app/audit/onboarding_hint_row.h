#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace zelvo {

class PlainRowButton;

/// A first-run hint inside a panel: the text in caption type, wrapping onto as many lines as it needs, and a close
/// button ("xmark", help "关闭") that calls `onDismiss`. It has no background of its own; the caller decides what
/// dismissing means (usually setting one of `OnboardingState`'s flags).
class OnboardingHintRow final : public QWidget
{
    Q_OBJECT
public:
    OnboardingHintRow(const QString &text, std::function<void()> onDismiss, QWidget *parent = nullptr);

    QString text() const;
    QAbstractButton *closeButton() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *m_text = nullptr;
    PlainRowButton *m_close = nullptr;
    std::function<void()> m_onDismiss;
};

} // namespace zelvo
