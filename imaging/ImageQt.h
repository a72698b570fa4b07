#pragma once
// QImage views of a CImage, for code that links QtGui (the GUI). The imaging
// library itself does not need QtGui: everything here is inline.

#include <QImage>

#include "imaging/Image.h"

namespace imaging {

inline QImage::Format ToQImageFormat(ViewFormat f)
{
    switch (f) {
    case ViewFormat::Argb32: return QImage::Format_ARGB32;
    case ViewFormat::Bgr888: return QImage::Format_BGR888;
    case ViewFormat::Gray8: return QImage::Format_Grayscale8;
    default: return QImage::Format_Invalid;
    }
}

// Shares the image's memory without copying. The picture appears upside down
// (rows are stored bottom-up): draw it with a vertical flip, or use
// ToQImageCopy. Valid only while the image lives unchanged.
inline QImage ToQImageShared(const CImage& image)
{
    const ImageView v = image.View();
    if (!v.bits)
        return QImage();
    return QImage(v.bits, v.width, v.height, v.bytesPerLine, ToQImageFormat(v.format));
}

// An independent, top-down copy of the image.
inline QImage ToQImageCopy(const CImage& image)
{
    const QImage shared = ToQImageShared(image);
    if (shared.isNull())
        return QImage();
    return shared.mirrored(false, true);
}

} // namespace imaging
