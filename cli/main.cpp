// orlimba-cli: the program's engine without windows.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/EngineSetup.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <iostream>

namespace cli {

// A function-local static exists before any CliRegistration constructor in another file runs,
// whatever order static objects are built in.
static std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}

const std::vector<Command>& commands() { return registry(); }

// Each registration object appends its command while statics are initialized. A duplicate name is
// kept too, and main runs the first one registered.
CliRegistration::CliRegistration(Command command) { registry().push_back(std::move(command)); }

// Returns 2, the status for wrong arguments, so a command can return it directly.
int usageError(const std::string& usage)
{
    std::cerr << "usage: orlimba-cli " << usage << "\n";
    return 2;
}

// Takes the first occurrence of name that has a following argument and removes both. A name given
// as the last argument stays in args, so the caller's argument-count check then fails.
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

// Removes only the first occurrence; a repeated flag stays in args.
bool takeFlag(Args& args, const std::string& name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

std::string shown(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](const char* format, unsigned value) {
        char buf[16];
        std::snprintf(buf, sizeof buf, format, value);
        out += buf;
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A continuation byte or an unknown lead byte gets length 0, which marks it invalid.
        const int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = len > 0 && text.size() - i >= size_t(len);
        // The mask 0xFF >> (len + 1) keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F
        // for three, 0x07 for four.
        char32_t cp = len == 1 ? b : char32_t(b & (0xFF >> (len + 1)));
        for (int k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + size_t(k)]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no UTF-8.
        static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0 80 decodes to 0, which is below kLeast[2] = 0x80. Only its first byte is
        // escaped, and 80 is then judged on its own.
        valid = valid && cp >= kLeast[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            escape("\\x%02X", b);
            ++i;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (cp == '\t')
            out += "\\t";
        else if (cp < 0x20 || cp == 0x7F)
            escape("\\x%02X", unsigned(cp));
        else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x200E && cp <= 0x200F)
                 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C)
            escape("\\u%04X", unsigned(cp));
        else
            out.append(text, i, size_t(len));
        i += size_t(len);
    }
    return out;
}

} // namespace cli

static void printHelp()
{
    // The registry is copied before sorting, so its registration order is left unchanged.
    std::vector<cli::Command> sorted = cli::commands();
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::cout << "usage: orlimba-cli COMMAND [ARGS]\n       orlimba-cli --version\n\ncommands:\n";
    for (const auto& c : sorted)
        std::cout << "  " << c.usage << "\n";
    std::cout << "\nexit status: 0 success; 1 failure (the reason on stderr), or a project another program is "
                 "writing; 2 wrong arguments (check: errors found; run: a script line that cannot run); "
              << cli::kCannotOpen << " a project that cannot be opened (every command that takes one)\n";
}

int main(int argc, char** argv)
{
    // Qt and the engine are set up before any argument is read, including for --version and
    // --help.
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
