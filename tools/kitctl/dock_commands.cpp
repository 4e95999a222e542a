// `kitctl dock …`: one command for the tool dock's core (project, files) and, where the application's views are
// built, its row (wave, board, texts, classify, icon).

#include "tools/kitctl/dock_commands.h"

namespace zelvo::kitctl {

namespace {

int dockCommandDispatch(const QStringList &args)
{
    return dispatchSubcommand("dock",
#ifdef ZELVO_KITCTL_DOCK_ROW
                              "usage: kitctl dock project|files|wave|board|texts|classify|icon ...",
#else
                              "usage: kitctl dock project|files ...",
#endif
                              {
                                  {QStringLiteral("project"), &dockProject},
                                  {QStringLiteral("files"), &dockFiles},
#ifdef ZELVO_KITCTL_DOCK_ROW
                                  {QStringLiteral("wave"), &dockWave},
                                  {QStringLiteral("board"), &dockBoard},
                                  {QStringLiteral("texts"), &dockTexts},
                                  {QStringLiteral("classify"), &dockClassify},
                                  {QStringLiteral("icon"), &dockIcon},
#endif
                              },
                              args);
}

const Registrar dockCommand({"dock", "the tool dock: what a space's dock shows, file menus, the row's geometry and texts",
                             dockCommandDispatch});

} // namespace

} // namespace zelvo::kitctl
