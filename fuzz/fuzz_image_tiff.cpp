// Fuzzes the TIFF reader: header probe and decoding with every channel request and reduction.
#include "fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimg::Init();
    imaging::files::MemorySource src(std::span<const uint8_t>(data, size));
    int w = 0, h = 0;
    imaging::files::ProbeTiff(src, w, h);
    return fuzzimg::Run(data, size, imaging::files::DecodeTiff);
}
