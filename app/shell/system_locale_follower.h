#pragma once

#include <QObject>

namespace zelvo {

/// Watches the application for a change of the system locale and has the text lookups read the system's UI
/// languages again, which they otherwise keep from the first lookup on. Install one on the application object.
class SystemLocaleFollower final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zelvo
