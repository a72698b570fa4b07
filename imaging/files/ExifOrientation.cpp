// Orientation of a photograph from the EXIF block of a JPEG (libexif).

#include <libexif/exif-data.h>

#include "imaging/files/Decoders.h"

namespace imaging::files {

int ExifOrientation(std::span<const uint8_t> app1)
{
    if (app1.size() < 14 || app1.size() > 0xFFFF)
        return 1;
    ExifData* ed = exif_data_new();
    if (!ed)
        return 1;
    // Read only: no fixing up or adding of entries.
    exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(ed, app1.data(), unsigned(app1.size()));
    int orientation = 1;
    ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2)
        orientation = exif_get_short(e->data, exif_data_get_byte_order(ed));
    exif_data_unref(ed);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

} // namespace imaging::files
