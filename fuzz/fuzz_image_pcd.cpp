// Fuzzes the Photo CD reader. The inputs are short, so the image pack is
// placed at its place in a pack of the right length: input byte i is byte
// 2048 + i of the pack (after the magic), repeated to fill the levels.
#include <vector>

#include "fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimg::Init();
    // Truncation at any point: the first byte picks the pack length.
    const size_t full = 96 * 2048 + 768 * 512 * 3 / 2;
    const size_t length = size ? (full * data[0]) / 255 : 0;
    std::vector<uint8_t> pack(length, 0);
    const char magic[] = "PCD_IPI";
    for (size_t i = 0; i < 7 && 2048 + i < pack.size(); ++i)
        pack[2048 + i] = uint8_t(magic[i]);
    for (size_t i = 2055, j = 1; i < pack.size() && size > 1; ++i, j = j + 1 < size ? j + 1 : 1)
        pack[i] = data[j];
    return fuzzimg::Run(pack.data(), pack.size(), imaging::files::DecodePhotoCd);
}
