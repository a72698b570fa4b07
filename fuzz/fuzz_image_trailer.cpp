// Fuzzes the reduced-copy trailer: the input is written to a file that is
// then read with LoadReduced keeping a copy (trailer parsing, cutting a
// broken copy, appending a new one) and read again with LoadImage.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimg::Init();
    static std::string path = [] {
        char name[] = "/tmp/fuzz_trailerXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CImage image;
    imaging::LoadReduced(image, path,
                         {.channels = int(size % 3), .limit = 64, .keepCopy = true, .fit = (size & 8) != 0});
    imaging::LoadImage(image, path, {.channels = int(size % 3), .factor = 8});
    int w = 0, h = 0;
    imaging::DetectImageFile(path, &w, &h);
    return 0;
}
