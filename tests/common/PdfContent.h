#pragma once
// Reading back what Qt's PDF writer (QPrinter in PDF mode, QPdfWriter)
// drew: the images of every page with their place, and the page sizes.
#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

namespace testpdf {

// Where an image was drawn, in device pixels from the paper's top-left
// corner, and the image's own size in pixels.
struct DrawnImage {
    double x, top, width, height;
    int pixelWidth, pixelHeight;
};

// The images per page in page order. Qt draws an image as
// "sx 0 0 sy x y cm  w 0 0 -h 0 h cm /ImN Do" inside the page's flipped
// point space, in a content stream of its own per page (zlib-compressed).
inline QList<QList<DrawnImage>> ImagesPerPage(const QByteArray& pdf)
{
    QList<QList<DrawnImage>> pages;
    const QRegularExpression draw(R"(([-0-9.]+) 0 0 ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) cm\s*([0-9]+) 0 0 -([0-9]+) 0 )"
                                  R"([0-9]+ cm\s*/Im[0-9]+\s+Do)");
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        const qsizetype begin = at + 7, end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        if (!pdf.mid(qMax<qsizetype>(0, at - 120), 120).contains("FlateDecode"))
            continue;
        QByteArray packed(4, '\0');
        packed[1] = 0x10; // a size hint (1 MiB); qUncompress grows it as needed
        packed += pdf.mid(begin, end - begin);
        const QString text = QString::fromLatin1(qUncompress(packed));
        if (!text.contains(" cm"))
            continue;
        QList<DrawnImage> images;
        for (auto it = draw.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            images.append({m.captured(3).toDouble(), m.captured(4).toDouble(),
                           m.captured(1).toDouble() * m.captured(5).toDouble(),
                           m.captured(2).toDouble() * m.captured(6).toDouble(), m.captured(5).toInt(),
                           m.captured(6).toInt()});
        }
        pages.append(images);
    }
    return pages;
}

// Every page's MediaBox, in points, in the order the file holds them.
inline QList<QSizeF> MediaBoxes(const QByteArray& pdf)
{
    QList<QSizeF> boxes;
    const QRegularExpression box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    for (auto it = box.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        boxes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return boxes;
}

} // namespace testpdf
