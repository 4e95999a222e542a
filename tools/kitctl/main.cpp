#include "tools/kitctl/kitctl.h"

#include "kit/base/version.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace zelvo::kitctl {

namespace {

std::map<std::string, Command> &registry()
{
    static std::map<std::string, Command> commands;
    return commands;
}

void printUsage()
{
    std::fputs("usage: kitctl <command> [arguments]\n\ncommands:\n", stderr);
    for (const auto &[name, command] : registry())
        std::fprintf(stderr, "  %-10s %s\n", name.c_str(), command.summary);
}

const Registrar versionCommand({"version", "prints the version", [](const QStringList &) {
                                    printLine(applicationVersion());
                                    return 0;
                                }});

} // namespace

Registrar::Registrar(Command command)
{
    registry().emplace(command.name, std::move(command));
}

int failWith(const QString &message, const QString &kind)
{
    nlohmann::json error = {{"error", {{"kind", kind.toStdString()}, {"message", message.toStdString()}}}};
    std::fprintf(stderr, "%s\n", error.dump().c_str());
    return 1;
}

void printLine(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void printLine(const QString &text)
{
    printLine(text.toStdString());
}

} // namespace zelvo::kitctl

int main(int argc, char *argv[])
{
    using namespace zelvo::kitctl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(zelvo::kApplicationIdentifier));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
        printUsage();
        return args.isEmpty() ? 2 : 0;
    }
    const std::string name = args.takeFirst().toStdString();
    auto it = registry().find(name);
    if (it == registry().end()) {
        printUsage();
        return failWith(QStringLiteral("unknown command: %1").arg(QString::fromStdString(name)), QStringLiteral("usage"));
    }
    try {
        return it->second.run(args);
    } catch (const std::exception &error) {
        return failWith(QString::fromUtf8(error.what()));
    }
}
