// `kitctl settings …`: the settings window's group. Its verbs come from files of their own, each with the library it
// needs (`settings render` comes with the settings window, ZELVO_BUILD_APP).

#include "tools/kitctl/kitctl.h"

namespace zelvo::kitctl {

namespace {

const char *const kSettingsUsage = "usage: kitctl settings render|about …\n";

int settingsDispatch(const QStringList &args)
{
    // Every verb registers itself into this group from its own file.
    static const Subcommands own;
    return dispatchSubcommand("settings", kSettingsUsage, own, args);
}

const Registrar settingsCommand({"settings", "the settings window: its tabs drawn offscreen, the About tab's facts",
                                 settingsDispatch, true});

} // namespace

} // namespace zelvo::kitctl
