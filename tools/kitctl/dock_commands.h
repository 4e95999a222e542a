#pragma once

#include "tools/kitctl/kitctl.h"

namespace zelvo::kitctl {

// The subcommands of `kitctl dock`: the dock's core (always built) and its row (with the application's views).
int dockProject(const QStringList &args);
int dockFiles(const QStringList &args);
int dockWave(const QStringList &args);
int dockBoard(const QStringList &args);
int dockTexts(const QStringList &args);
int dockClassify(const QStringList &args);
int dockIcon(const QStringList &args);

} // namespace zelvo::kitctl
