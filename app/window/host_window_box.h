#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvo {

/// The window a view is shown in, as its owner last saw it: filled by a `HostWindowProbe`, held weakly so that it
/// clears when the window goes away. Read it when needed (on each event), not once.
class HostWindowBox final
{
public:
    QWidget *window() const { return m_window.data(); }
    void setWindow(QWidget *window) { m_window = window; }

private:
    QPointer<QWidget> m_window;
};

/// An invisible widget that writes the top-level window it is placed in into its box (through
/// `QWidget::window()`). Leaving a window leaves the box as it was.
class HostWindowProbe final : public QWidget
{
    Q_OBJECT

public:
    explicit HostWindowProbe(HostWindowBox *box, QWidget *parent = nullptr);
    ~HostWindowProbe() override;

protected:
    bool event(QEvent *event) override;

private:
    void record();

    HostWindowBox *m_box = nullptr;
};

} // namespace zelvo
