#pragma once

#include <QStringList>

namespace zelvo::kitctl {

/// `kitctl render --mark SIZE [--scale S] [--appearance light|dark] -o out.png`: the brand mark at SIZE pixels (the
/// tray's template when SIZE is "template").
int renderMark(const QStringList &args);

} // namespace zelvo::kitctl
