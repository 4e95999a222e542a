// `kitctl shelf`: the top-level command whose subcommands the shelf's command files register.

#include "tools/kitctl/shelf_dispatch.h"

#include "tools/kitctl/kitctl.h"

#include <map>
#include <string>

namespace zelvo::kitctl {

namespace {

// Collects subcommands from registrar objects and runs the one named in the arguments. The map is
// a static inside this function, so it exists as soon as the first registrar needs it, whichever
// file is initialised first. The top-level command reads it when it runs, not when it is
// registered.
std::map<std::string, ShelfSubcommand> &shelfSubcommands()
{
    static std::map<std::string, ShelfSubcommand> registered;
    return registered;
}

std::string shelfUsage()
{
    std::string usage = "usage: kitctl shelf <subcommand> ...\n\nsubcommands:\n";
    // std::map iterates in name order, so the listing is alphabetical.
    for (const auto &[name, subcommand] : shelfSubcommands())
        usage += "  " + std::string(subcommand.usage) + "\n";
    return usage;
}

const Registrar shelfCommand({"shelf", "the shelf: its panel's placement arithmetic and its store",
                              [](const QStringList &args) {
                                  Subcommands runs;
                                  for (const auto &[name, subcommand] : shelfSubcommands())
                                      runs.emplace(QString::fromStdString(name), subcommand.run);
                                  return dispatchSubcommand("shelf", shelfUsage().c_str(), runs, args);
                              }});

} // namespace

ShelfSubcommandRegistrar::ShelfSubcommandRegistrar(ShelfSubcommand subcommand)
{
    // emplace keeps the first entry under a name; a second registration has no effect.
    shelfSubcommands().emplace(subcommand.name, std::move(subcommand));
}

} // namespace zelvo::kitctl
