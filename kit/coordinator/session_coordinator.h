#pragma once

#include <QObject>

namespace zelvo {

// The controller of one open space. Lives on the GUI thread.
class SessionCoordinator : public QObject {
    Q_OBJECT
public:
    explicit SessionCoordinator(QObject *parent = nullptr);
    ~SessionCoordinator() override;
};

} // namespace zelvo
