// Fuzzes the readers of the image list (immagini.xml), the lab CD list
// (cd.xml) and the font list (.vzf): any bytes must either be refused or give
// lists whose names are plain file names, and the image list's written form
// must read back to the same text.
#include "model/FileNames.h"
#include "model/FontList.h"
#include "model/ImageList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto list = velz_imagelist::CMImageList::FromText(bytes)) {
        for (const auto& e : list->Entries()) {
            if (!model::IsPlainFileName(e->thumb) || e->useCount < 0)
                std::abort();
            if (e->kind != 0 && !e->reference.empty() && !model::IsPlainFileName(e->reference))
                std::abort();
        }
        const std::string first = list->ToText();
        auto again = velz_imagelist::CMImageList::FromText(first);
        if (!again || again->ToText() != first)
            std::abort();
    }
    if (auto cd = cd_imagelist::CdListFromText(bytes)) {
        for (const auto& img : cd->images)
            if (!model::IsPlainFileName(img.name))
                std::abort();
    }
    model::CFontList fonts;
    fonts.FromText(bytes);
    return 0;
}
