/*
 * Builds a PDF from JPEG files without encoding them again. Each file is probed for its size and
 * read whole into malloc'ed memory. The bytes are attached as JPEG MIME data to a blank cairo
 * image surface of that size, and the PDF surface embeds them as the picture's stream.
 * WritePdfPages checks every page before creating anything, then writes to the output path with
 * ".part" appended. It gives each later page its own size before drawing, paints a page's pictures
 * left to right, and renames the file into place only when every step succeeded; on any failure
 * the partial file is removed.
 */
#include "render/PdfPages.h"

#include "imaging/ImageFile.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace render {

namespace {

// The bytes of a file in malloc'ed memory, which cairo frees with the surface.
unsigned char* ReadWhole(const std::filesystem::path& path, size_t& size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    // The length comes from seeking to the end. An empty file, or a failed tellg that returns -1,
    // gives length <= 0 and no buffer, so zero bytes are never attached.
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0)
        return nullptr;
    in.seekg(0);
    // malloc rather than new, because the buffer is handed to cairo with std::free as its destroy
    // function.
    auto* data = static_cast<unsigned char*>(std::malloc(size_t(length)));
    if (!data)
        return nullptr;
    // On a short read the buffer is freed here, since nothing else owns it yet.
    if (!in.read(reinterpret_cast<char*>(data), length)) {
        std::free(data);
        return nullptr;
    }
    // size is written only on success; on every failure path it keeps the caller's value.
    size = size_t(length);
    return data;
}

// These deleters let unique_ptr release cairo objects through cairo's own destroy calls instead of
// delete.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// An image surface of the JPEG's size carrying the JPEG stream: the PDF
// surface embeds the stream itself. The pixels are never drawn, so the
// (zeroed) memory behind them is not touched.
Surface JpegSurface(const std::filesystem::path& path, int& width, int& height, std::string& error)
{
    const imaging::ImageFileProbe probe = imaging::ProbeImageFile(path.string());
    // Both JPEG kinds the probe reports are accepted. When the probe succeeds on another format
    // the reason is "not a JPEG file"; when the probe itself fails, its own error is passed on.
    if (!probe || (probe.type != imaging::kImageJpeg && probe.type != imaging::kImageJpegThumbFirst)) {
        error = probe ? "not a JPEG file: " + path.string() : probe.error;
        return nullptr;
    }
    width = probe.width;
    height = probe.height;
    size_t size = 0;
    unsigned char* data = ReadWhole(path, size);
    if (!data) {
        error = "cannot read " + path.string();
        return nullptr;
    }
    // cairo reports a failed allocation through the surface status rather than a null pointer, so
    // the status is checked before the surface is used.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        // data is not owned by cairo yet, so it is freed by hand, while the surface goes with its
        // unique_ptr.
        std::free(data);
        error = "no memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return nullptr;
    }
    // On success cairo owns data and calls std::free(data) when the surface is destroyed. On
    // failure ownership stays here, hence the free below.
    if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, data, size, std::free, data)
        != CAIRO_STATUS_SUCCESS) {
        std::free(data);
        error = "cannot attach " + path.string();
        return nullptr;
    }
    return surface;
}

} // namespace

bool WritePdfPages(const std::vector<SPdfPage>& pages, const std::filesystem::path& out, const std::string& title,
                   std::string* error)
{
    // fail stores the reason only when the caller asked for one and always returns false, so each
    // early return takes one line.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (pages.empty())
        return fail("no pages for the PDF");
    for (const SPdfPage& p : pages)
        if (p.widthMm <= 0 || p.heightMm <= 0 || p.images.empty())
            return fail("a page of the PDF has no size or no picture");
    std::filesystem::path temporary = out;
    temporary += ".part";
    // cairo takes the first page's size at creation; later pages get theirs from
    // cairo_pdf_surface_set_size. Example: 210 × 297 mm gives about 595.3 × 841.9 points.
    const double w0 = pages[0].widthMm * kPointsPerMm, h0 = pages[0].heightMm * kPointsPerMm;
    Surface pdf(cairo_pdf_surface_create(temporary.c_str(), w0, h0));
    if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
        return fail("cannot write " + out.string());
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, "Orlimba");
    std::string why;
    bool ok = true;
    {
        // The context lives in this block, so it is destroyed before the surface is finished
        // below.
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(pdf.get()));
        for (size_t i = 0; i < pages.size() && ok; ++i) {
            const SPdfPage& page = pages[i];
            const double pw = page.widthMm * kPointsPerMm, ph = page.heightMm * kPointsPerMm;
            // The size must be set before anything is drawn on the new page, so page 0 skips this
            // and keeps its creation size.
            if (i > 0)
                cairo_pdf_surface_set_size(pdf.get(), pw, ph);
            std::vector<Surface> images;
            std::vector<int> widths, heights;
            // total is the sum of the pictures' pixel widths. It is a long long so that several
            // wide pictures cannot overflow an int.
            long long total = 0;
            for (const auto& path : page.images) {
                int w = 0, h = 0;
                Surface s = JpegSurface(path, w, h, why);
                // why already holds JpegSurface's reason. Breaking with ok false skips the drawing
                // and show_page for this page.
                if (!s) {
                    ok = false;
                    break;
                }
                images.push_back(std::move(s));
                widths.push_back(w);
                heights.push_back(h);
                total += w;
            }
            if (!ok)
                break;
            double x = 0;
            for (size_t k = 0; k < images.size(); ++k) {
                // Each picture's width is its share of the summed pixel widths. On a 600-point
                // page, pictures 2000 and 1000 pixels wide get 400 and 200 points and start at x 0
                // and 400.
                const double share = pw * double(widths[k]) / double(total);
                cairo_save(cr.get());
                cairo_translate(cr.get(), x, 0);
                // x and y are scaled separately, so the w × h picture exactly fills its strip of
                // share × ph points. save/restore keeps one picture's transform out of the next.
                cairo_scale(cr.get(), share / widths[k], ph / heights[k]);
                cairo_set_source_surface(cr.get(), images[k].get(), 0, 0);
                cairo_paint(cr.get());
                cairo_restore(cr.get());
                x += share;
            }
            // An error from any drawing call stays in the context status, so checking it once
            // after show_page covers the whole page.
            cairo_show_page(cr.get());
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
                why = cairo_status_to_string(cairo_status(cr.get()));
                ok = false;
            }
        }
    }
    // Finishing flushes the PDF into the temporary file. It runs even after a failure, so the file
    // is closed before it is removed.
    cairo_surface_finish(pdf.get());
    // A finish error is recorded only when no earlier reason exists, so the first reason is the
    // one returned.
    if (ok && cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS) {
        why = "cannot write " + out.string() + ": " + cairo_status_to_string(cairo_surface_status(pdf.get()));
        ok = false;
    }
    // The surface is released before rename and remove, so no cairo handle on the temporary file
    // remains.
    pdf.reset();
    std::error_code ec;
    if (ok) {
        // The rename is inside the same folder, so out is replaced only by a complete file.
        std::filesystem::rename(temporary, out, ec);
        if (ec) {
            why = "cannot write " + out.string() + ": " + ec.message();
            ok = false;
        }
    }
    if (!ok) {
        // The error_code overload keeps a failed remove from throwing. Its failure is ignored and
        // the earlier reason is returned.
        std::filesystem::remove(temporary, ec);
        return fail(why);
    }
    return true;
}

} // namespace render
