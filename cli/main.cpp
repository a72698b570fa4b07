// orlimba-cli: the program's engine without windows.
#include "cli/CliCommand.h"

#include "app/core/EngineSetup.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <iostream>

namespace cli {

static std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}

const std::vector<Command>& commands() { return registry(); }

CliRegistration::CliRegistration(Command command) { registry().push_back(std::move(command)); }

int usageError(const std::string& usage)
{
    std::cerr << "usage: orlimba-cli " << usage << "\n";
    return 2;
}

bool takeOption(Args& args, const std::string& name, std::string& value)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            value = args[i + 1];
            args.erase(args.begin() + i, args.begin() + i + 2);
            return true;
        }
    }
    return false;
}

bool takeFlag(Args& args, const std::string& name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

} // namespace cli

static void printHelp()
{
    std::vector<cli::Command> sorted = cli::commands();
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::cout << "usage: orlimba-cli COMMAND [ARGS]\n       orlimba-cli --version\n\ncommands:\n";
    for (const auto& c : sorted)
        std::cout << "  " << c.usage << "\n";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Calvodis");
    QCoreApplication::setApplicationName("Orlimba");
    app::InitEngine();

    if (argc < 2) {
        printHelp();
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--version") {
        std::cout << "Orlimba " << ORLIMBA_VERSION_TEXT << "\n";
        return 0;
    }
    if (name == "--help" || name == "-h") {
        printHelp();
        return 0;
    }
    for (const auto& c : cli::commands()) {
        if (c.name == name)
            return c.run(cli::Args(argv + 2, argv + argc));
    }
    std::cerr << "orlimba-cli: unknown command '" << name << "'\n";
    printHelp();
    return 2;
}
