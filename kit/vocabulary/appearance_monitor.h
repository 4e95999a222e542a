#pragma once

#include "kit/vocabulary/appearance.h"

#include <QObject>

namespace zelvo {

/// Announces changes of the application's look. One instance per process, living on the GUI thread and owned by the
/// application object; views and canvas layers connect to it and re-resolve their colours.
class AppearanceMonitor final : public QObject
{
    Q_OBJECT

public:
    /// Made on first use on the GUI thread; nothing before a GUI application exists.
    static AppearanceMonitor *instance();
    ~AppearanceMonitor() override;

    Appearance appearance() const;

Q_SIGNALS:
    void appearanceChanged(zelvo::Appearance appearance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppearanceMonitor(QObject *parent);
    void refresh();
};

} // namespace zelvo
