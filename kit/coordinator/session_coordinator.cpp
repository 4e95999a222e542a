#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

SessionCoordinator::SessionCoordinator(QObject *parent) : QObject(parent) {}

SessionCoordinator::~SessionCoordinator() = default;

} // namespace zelvo
