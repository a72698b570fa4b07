// Fuzzes the project file reader: any bytes must either be refused or give an
// album whose written form reads back to the same text.
#include "model/Nodes.h"
#include "model/ProjectFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto root = model::TreeFromText(bytes, nullptr);
    if (!root)
        return 0;
    const std::string first = model::TreeToText(*root);
    auto again = model::TreeFromText(first, nullptr);
    if (!again)
        std::abort(); // our own output must always read back
    if (model::TreeToText(*again) != first)
        std::abort(); // and be stable
    return 0;
}
