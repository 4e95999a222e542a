#include "app/window/host_window_box.h"

#include <QEvent>

namespace zelvo {

HostWindowProbe::HostWindowProbe(HostWindowBox *box, QWidget *parent) : QWidget(parent), m_box(box)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    record();
}

HostWindowProbe::~HostWindowProbe() = default;

bool HostWindowProbe::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        record();
    return QWidget::event(event);
}

void HostWindowProbe::record()
{
    // A probe without a parent is a window of its own, not one it was moved into.
    if (!m_box || !parentWidget())
        return;
    m_box->setWindow(window());
}

} // namespace zelvo
