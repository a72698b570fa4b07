// orlimba-cli info / decode / reduce: the image file loader from the command line.

#include <iostream>
#include <string>

#include "cli/CliCommand.h"
#include "imaging/ImageFile.h"

namespace {

// stoi skips leading whitespace and takes a sign. Bad text and overflow both throw and give false,
// while used < size rejects a tail: "8x" gives used 1 and fails.
bool ParseInt(const std::string& text, int& value)
{
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// What the loader met without failing (a broken reduced copy removed, a
// colour profile that could not be used).
void ShowNotes(const imaging::ImageFileResult& result)
{
    for (const std::string& note : result.notes)
        std::cerr << "orlimba-cli: warning: " << note << "\n";
}

int Fail(const std::string& what, const imaging::ImageFileResult& result)
{
    // stdout is flushed first, so whatever was already printed comes out before the error when
    // both streams reach one terminal.
    std::cout << std::flush;
    ShowNotes(result);
    std::cerr << "orlimba-cli: " << what;
    if (!result.error.empty())
        std::cerr << ": " << result.error;
    std::cerr << "\n";
    return 1;
}

const char* kInfoUsage = "info FILE";
const char* kDecodeUsage = "decode FILE OUT.tif [--channels 0|1|2] [--reduce 1|2|4|8] [--convert]";
const char* kReduceUsage = "reduce FILE OUT.jpg --limit N [--keep-copy] [--fit] [--convert]";

int RunInfo(const cli::Args& args)
{
    if (args.size() != 1)
        return cli::usageError(kInfoUsage);
    int w = 0, h = 0;
    const int type = imaging::DetectImageFile(args[0], &w, &h);
    if (type < 0) {
        // An unrecognised file prints -1 and exits 1; a recognised one prints its type code, width
        // and height.
        std::cout << "-1\n";
        return 1;
    }
    std::cout << type << " " << w << " " << h << "\n";
    return 0;
}

int RunDecode(const cli::Args& input)
{
    cli::Args args = input;
    std::string value;
    int channels = 0, factor = 1;
    // channels must be 0, 1 or 2 and factor one of 1, 2, 4 or 8; anything else prints the usage
    // and exits 2.
    if (cli::takeOption(args, "--channels", value) && (!ParseInt(value, channels) || channels < 0 || channels > 2))
        return cli::usageError(kDecodeUsage);
    if (cli::takeOption(args, "--reduce", value)
        && (!ParseInt(value, factor) || !(factor == 1 || factor == 2 || factor == 4 || factor == 8)))
        return cli::usageError(kDecodeUsage);
    const bool convert = cli::takeFlag(args, "--convert");
    // The options and flags are taken out first, so only FILE and OUT may remain, in that order.
    if (args.size() != 2)
        return cli::usageError(kDecodeUsage);
    CImage image;
    const imaging::ImageLoadResult read =
            imaging::LoadImage(image, args[0], {.channels = channels, .factor = factor, .convert = convert});
    if (!read)
        return Fail("cannot decode", read);
    ShowNotes(read);
    // The output is always TIFF, whatever extension OUT has.
    const imaging::ImageFileResult saved = imaging::SaveImage(image, args[1], imaging::kImageTiff);
    if (!saved)
        return Fail("cannot write", saved);
    return 0;
}

int RunReduce(const cli::Args& input)
{
    cli::Args args = input;
    std::string value;
    int limit = 0;
    // --limit is required and must be at least 1; without it, reduce is a usage error.
    if (!cli::takeOption(args, "--limit", value) || !ParseInt(value, limit) || limit < 1)
        return cli::usageError(kReduceUsage);
    const bool keepCopy = cli::takeFlag(args, "--keep-copy");
    const bool fit = cli::takeFlag(args, "--fit");
    const bool convert = cli::takeFlag(args, "--convert");
    if (args.size() != 2)
        return cli::usageError(kReduceUsage);
    CImage image;
    const imaging::ImageLoadResult read = imaging::LoadReduced(
            image, args[0], {.channels = 0, .limit = limit, .keepCopy = keepCopy, .fit = fit, .convert = convert});
    if (!read)
        return Fail("cannot read", read);
    ShowNotes(read);
    // Converted colours are sRGB, and the copy carries the profile that says so.
    const imaging::ImageFileResult saved = imaging::SaveJpeg(image, args[1], {90, 0, convert});
    if (!saved)
        return Fail("cannot write", saved);
    return 0;
}

// These objects run at static initialisation, so each command is registered before main dispatches
// on the command name.
cli::CliRegistration g_info({"info", kInfoUsage, RunInfo});
cli::CliRegistration g_decode({"decode", kDecodeUsage, RunDecode});
cli::CliRegistration g_reduce({"reduce", kReduceUsage, RunReduce});

} // namespace
