// JPEG through libjpeg-turbo: header probe, scaled decoding (1/2, 1/4, 1/8 of
// the DCT) straight into the image rows, and the writer.
//
// libjpeg reports fatal errors through error_exit, which here jumps back to
// the calling function with longjmp. The functions that call setjmp keep
// every C++ object they need outside the jumped-over frames, in a state
// object whose libjpeg structure is destroyed with it.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/TiledImage.h"
#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading JPEG";
// A progressive file of more scans than this is refused (each scan costs a
// pass over the whole image).
constexpr int kMaxScans = 500;
// Every 8 x 8 block costs at least one bit of entropy-coded data.
constexpr uint64_t kMaxPixelsPerByte = 512;

// A libjpeg object destroyed when the state that holds it goes, however the
// function using it ended (libjpeg's errors jump back to that function's
// setjmp, past the library's own frames only). Destroying an object never
// created is harmless: the state starts zeroed.
template<typename Info, void (*Destroy)(Info*)>
struct JpegObject {
    Info info;
    JpegObject() { std::memset(&info, 0, sizeof info); }
    ~JpegObject() { Destroy(&info); }
    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;
};

struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endOfFile;          // the data ran out before the end marker
    bool dataMissing;        // entropy-coded data or a restart marker was missing
    unsigned scanComponents; // components met in the scans read so far (bit per index)
    bool limitHit;           // stopped by our scan limit, not by the library
};

void OnError(j_common_ptr c)
{
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void OnMessage(j_common_ptr c, int level)
{
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    if (level < 0) {
        if (c->err->msg_code == JWRN_JPEG_EOF)
            e->endOfFile = true;
        if (c->err->msg_code == JWRN_HIT_MARKER || c->err->msg_code == JWRN_MUST_RESYNC)
            e->dataMissing = true;
        c->err->num_warnings++;
    }
}

void InitErrors(ErrorMgr& e)
{
    jpeg_std_error(&e.pub);
    e.pub.error_exit = OnError;
    e.pub.emit_message = OnMessage;
    e.message[0] = 0;
    e.endOfFile = false;
    e.dataMissing = false;
    e.scanComponents = 0;
    e.limitHit = false;
}

struct ScanLimit {
    jpeg_progress_mgr pub;
};

void OnProgress(j_common_ptr c)
{
    if (c->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(c);
        auto* e = reinterpret_cast<ErrorMgr*>(c->err);
        if (d->input_scan_number > kMaxScans) {
            e->limitHit = true;
            std::snprintf(e->message, sizeof e->message, "More than %d scans", kMaxScans);
            std::longjmp(e->jump, 1);
        }
        for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
            if (d->cur_comp_info[i] && d->cur_comp_info[i]->component_index < 32)
                e->scanComponents |= 1u << d->cur_comp_info[i]->component_index;
    }
}

// Whether a stream whose data ran out before its end marker still held the
// whole picture: no entropy-coded data was missing and every scan the
// picture needs was read (every coefficient to full precision for a
// progressive file, every component for a sequential one of several scans).
bool AllScanDataPresent(j_decompress_ptr d, const ErrorMgr& e)
{
    if (e.dataMissing)
        return false;
    if (d->progressive_mode) {
        if (!d->coef_bits)
            return false;
        for (int ci = 0; ci < d->num_components; ++ci)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (d->coef_bits[ci][k] != 0)
                    return false;
        return true;
    }
    if (jpeg_has_multiple_scans(d)) {
        for (int ci = 0; ci < d->num_components && ci < 32; ++ci)
            if (!(e.scanComponents & (1u << ci)))
                return false;
    }
    return true;
}

// Source manager that reads a ByteSource in chunks (for header probes of
// large files).
struct ChunkSource {
    jpeg_source_mgr pub;
    const ByteSource* src;
    uint64_t pos;
    uint8_t buffer[16384];
};

void ChunkInit(j_decompress_ptr) {}
void ChunkTerm(j_decompress_ptr) {}

boolean ChunkFill(j_decompress_ptr d)
{
    auto* s = reinterpret_cast<ChunkSource*>(d->src);
    const uint64_t size = s->src->Size();
    const size_t n = s->pos < size ? size_t(std::min<uint64_t>(sizeof s->buffer, size - s->pos)) : 0;
    if (n == 0 || !s->src->ReadAt(s->pos, s->buffer, n)) {
        WARNMS(d, JWRN_JPEG_EOF);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        s->pub.next_input_byte = s->buffer;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    s->pos += n;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = n;
    return TRUE;
}

void ChunkSkip(j_decompress_ptr d, long count)
{
    auto* s = reinterpret_cast<ChunkSource*>(d->src);
    if (count <= 0)
        return;
    if (size_t(count) <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    s->pos += uint64_t(count) - s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
}

void UseChunkSource(j_decompress_ptr d, ChunkSource& s, const ByteSource& src)
{
    s.pub.init_source = ChunkInit;
    s.pub.fill_input_buffer = ChunkFill;
    s.pub.skip_input_data = ChunkSkip;
    s.pub.resync_to_restart = jpeg_resync_to_restart;
    s.pub.term_source = ChunkTerm;
    s.pub.bytes_in_buffer = 0;
    s.pub.next_input_byte = nullptr;
    s.src = &src;
    s.pos = 0;
    d->src = &s.pub;
}

// Orientation from the saved APP1 markers.
int MarkerOrientation(j_decompress_ptr d)
{
    for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return ExifOrientation({m->data, m->data_length});
    }
    return 1;
}

// Everything the decoding function needs, kept out of the setjmp frame.
struct DecodeState {
    JpegObject<jpeg_decompress_struct, jpeg_destroy_decompress> cinfo;
    ErrorMgr err;
    ScanLimit limit;
    std::vector<uint8_t> storage;
    std::vector<uint8_t> cmykRow;
    bool adobe = false;
    bool damaged = false; // the data is at fault (cut short, corrupt)
};

void CmykToBgra(const uint8_t* cmyk, int count, bool inverted, bool raw, uint8_t* dst, int channels)
{
    for (int i = 0; i < count; ++i, cmyk += 4, dst += channels) {
        if (raw) {
            // Four-component files without the Adobe marker are ours: R, G, B, A.
            dst[0] = cmyk[2];
            dst[1] = cmyk[1];
            dst[2] = cmyk[0];
            if (channels == 4)
                dst[3] = cmyk[3];
            continue;
        }
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[2] = uint8_t((c * k + 127) / 255);
        dst[1] = uint8_t((m * k + 127) / 255);
        dst[0] = uint8_t((y * k + 127) / 255);
        if (channels == 4)
            dst[3] = 255;
    }
}

// The decode itself; false with st.err.message (or res.problem) set on failure.
bool RunDecode(DecodeState& st, std::span<const uint8_t> data, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    j_decompress_ptr d = &st.cinfo.info;
    d->err = &st.err.pub;
    if (setjmp(st.err.jump)) {
        // The library's own errors are faults of the data (a stream cut
        // inside a marker segment shows as one too); the scan limit is ours.
        st.damaged = !st.err.limitHit;
        if (st.err.endOfFile && !st.err.limitHit)
            std::snprintf(st.err.message, sizeof st.err.message, "Premature end of JPEG file");
        out.Release();
        return false;
    }
    jpeg_create_decompress(d);
    st.limit.pub.progress_monitor = OnProgress;
    d->progress = &st.limit.pub;
    jpeg_mem_src(d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(d, JPEG_APP0 + 1, 0xFFFF);
    if (opt.wantProfile)
        jpeg_save_markers(d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(d, TRUE);

    const int comps = d->num_components;
    const bool four = comps == 4 && (d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK);
    if (!(comps == 1 && d->jpeg_color_space == JCS_GRAYSCALE)
        && !(comps == 3 && (d->jpeg_color_space == JCS_YCbCr || d->jpeg_color_space == JCS_RGB)) && !four) {
        std::snprintf(st.err.message, sizeof st.err.message, "Unsupported JPEG colour space");
        return false;
    }
    const uint64_t pixels = uint64_t(d->image_width) * d->image_height;
    if (pixels > PixelLimit() || !PlausibleSize(pixels, data.size(), kMaxPixelsPerByte)
        || d->image_width > uint32_t(CImage::kMaxSide) || d->image_height > uint32_t(CImage::kMaxSide)) {
        res.notData = pixels > PixelLimit();
        if (res.notData)
            std::snprintf(st.err.message, sizeof st.err.message, "%s",
                          TooLarge(d->image_width, d->image_height).c_str());
        else
            std::snprintf(st.err.message, sizeof st.err.message, "JPEG image of %u x %u pixels refused", d->image_width,
                          d->image_height);
        return false;
    }
    res.fileHasAlpha = four;
    res.orientation = MarkerOrientation(d);
    if (opt.wantProfile) {
        JOCTET* icc = nullptr;
        unsigned int iccLen = 0;
        if (jpeg_read_icc_profile(d, &icc, &iccLen) && icc) {
            res.icc.assign(icc, icc + iccLen);
            std::free(icc);
        }
    }
    st.adobe = d->saw_Adobe_marker;
    const int channels = OutputChannels(opt.request, four);
    d->out_color_space = four ? JCS_CMYK : channels == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
    d->scale_num = 1;
    d->scale_denom = unsigned(opt.factor);
    jpeg_start_decompress(d);
    const int w = int(d->output_width);
    const int h = int(d->output_height);
    if (!CreateOutput(out, w, h, channels, res.problem)) {
        res.notData = true;
        return false;
    }
    if (four)
        st.cmykRow.resize(size_t(w) * 4);
    if (!Progress(0, h, kLabel)) {
        res.notData = true;
        std::snprintf(st.err.message, sizeof st.err.message, "Cancelled");
        out.Release();
        return false;
    }
    JSAMPROW rows[8];
    while (d->output_scanline < d->output_height) {
        const int y = int(d->output_scanline);
        if (four) {
            rows[0] = st.cmykRow.data();
            jpeg_read_scanlines(d, rows, 1);
            CmykToBgra(st.cmykRow.data(), w, st.adobe, !st.adobe, out.Row(h - 1 - y), channels);
        } else {
            const int n = std::min(8, h - y);
            for (int i = 0; i < n; ++i)
                rows[i] = out.Row(h - 1 - y - i);
            jpeg_read_scanlines(d, rows, JDIMENSION(n));
        }
        if ((y & 0xFF) == 0 && y && !Progress(y, h, kLabel)) {
            res.notData = true;
            std::snprintf(st.err.message, sizeof st.err.message, "Cancelled");
            out.Release();
            return false;
        }
    }
    // A stream that lacks only its end marker (cameras and transfers leave
    // such files) holds the whole picture; one cut short does not, and our
    // own reduced copies always end with the marker.
    if (st.err.endOfFile && (opt.strictEnd || !AllScanDataPresent(d, st.err))) {
        st.damaged = true;
        std::snprintf(st.err.message, sizeof st.err.message, "Premature end of JPEG file");
        out.Release();
        return false;
    }
    Progress(h, h, kLabel);
    return true;
}

struct ProbeState {
    JpegObject<jpeg_decompress_struct, jpeg_destroy_decompress> cinfo;
    ErrorMgr err;
    ChunkSource source;
};

bool RunProbe(ProbeState& st, const ByteSource& src, int& width, int& height, int& orientation)
{
    j_decompress_ptr d = &st.cinfo.info;
    d->err = &st.err.pub;
    if (setjmp(st.err.jump)) {
        if (st.err.endOfFile)
            std::snprintf(st.err.message, sizeof st.err.message, "Premature end of JPEG file");
        return false;
    }
    jpeg_create_decompress(d);
    UseChunkSource(d, st.source, src);
    jpeg_save_markers(d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(d, TRUE);
    width = int(d->image_width);
    height = int(d->image_height);
    orientation = MarkerOrientation(d);
    return width > 0 && height > 0;
}

struct WriteState {
    JpegObject<jpeg_compress_struct, jpeg_destroy_compress> cinfo;
    ErrorMgr err;
    std::vector<uint8_t> row;
    std::vector<uint8_t> tiledRow;
};

bool RunWrite(WriteState& st, const CImage& image, std::FILE* file, const JpegWriteOptions& opt)
{
    j_compress_ptr c = &st.cinfo.info;
    c->err = &st.err.pub;
    if (setjmp(st.err.jump)) {
        return false;
    }
    jpeg_create_compress(c);
    jpeg_stdio_dest(c, file);
    const int w = image.Width();
    const int h = image.Height();
    const int ch = image.Channels();
    c->image_width = JDIMENSION(w);
    c->image_height = JDIMENSION(h);
    c->input_components = ch;
    c->in_color_space = ch == 1 ? JCS_GRAYSCALE : ch == 3 ? JCS_EXT_BGR : opt.dropAlpha ? JCS_EXT_BGRX : JCS_CMYK;
    jpeg_set_defaults(c);
    const bool fourComponents = ch == 4 && !opt.dropAlpha;
    if (fourComponents) {
        // Four components stored as they are (R, G, B, A), without the Adobe
        // marker that would make readers take them for CMYK.
        jpeg_set_colorspace(c, JCS_CMYK);
        c->write_Adobe_marker = FALSE;
        st.row.resize(size_t(w) * 4);
    }
    const int quality = opt.quality < 0 ? -opt.quality : opt.quality;
    jpeg_set_quality(c, std::clamp(quality, 0, 100), TRUE);
    if (opt.quality < 0) {
        for (int i = 0; i < c->num_components; ++i) {
            c->comp_info[i].h_samp_factor = 1;
            c->comp_info[i].v_samp_factor = 1;
        }
    }
    if (opt.dpi > 0) {
        c->write_JFIF_header = TRUE;
        c->density_unit = 1;
        c->X_density = UINT16(std::min(opt.dpi, 65535));
        c->Y_density = UINT16(std::min(opt.dpi, 65535));
    }
    const auto* tiled = image.IsTiled() ? static_cast<const CTiledImage*>(&image) : nullptr;
    if (tiled)
        st.tiledRow.resize(size_t(w) * size_t(ch));
    jpeg_start_compress(c, TRUE);
    if (opt.icc && !opt.icc->empty())
        jpeg_write_icc_profile(c, opt.icc->data(), unsigned(opt.icc->size()));
    Progress(0, h, opt.label);
    while (c->next_scanline < c->image_height) {
        const int y = int(c->next_scanline);
        const uint8_t* src = image.Row(h - 1 - y);
        if (tiled) {
            // A tiled page image is written a row at a time from its tiles.
            if (!tiled->ReadRect(0, h - 1 - y, w, 1, st.tiledRow.data(), ptrdiff_t(st.tiledRow.size()))) {
                std::snprintf(st.err.message, sizeof st.err.message, "Can't read the tiled image");
                return false;
            }
            src = st.tiledRow.data();
        }
        JSAMPROW row;
        if (fourComponents) {
            for (int x = 0; x < w; ++x) {
                st.row[size_t(x) * 4] = src[size_t(x) * 4 + 2];
                st.row[size_t(x) * 4 + 1] = src[size_t(x) * 4 + 1];
                st.row[size_t(x) * 4 + 2] = src[size_t(x) * 4];
                st.row[size_t(x) * 4 + 3] = src[size_t(x) * 4 + 3];
            }
            row = st.row.data();
        } else {
            row = const_cast<JSAMPROW>(src);
        }
        jpeg_write_scanlines(c, &row, 1);
        if ((y & 0xFF) == 0xFF && !Progress(y + 1, h, opt.label)) {
            std::snprintf(st.err.message, sizeof st.err.message, "Cancelled");
            return false;
        }
    }
    jpeg_finish_compress(c);
    Progress(h, h, opt.label);
    return true;
}

} // namespace

bool ProbeJpeg(const ByteSource& src, int& width, int& height, int* orientation, Problem* why)
{
    auto st = std::make_unique<ProbeState>();
    InitErrors(st->err);
    int w = 0, h = 0, o = 1;
    if (!RunProbe(*st, src, w, h, o)) {
        if (why)
            why->Fail(st->err.message[0] ? "Damaged JPEG file (" + std::string(st->err.message) + ")"
                                         : "Not a JPEG file");
        return false;
    }
    width = w;
    height = h;
    if (orientation)
        *orientation = o;
    return true;
}

bool DecodeJpeg(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    auto st = std::make_unique<DecodeState>();
    InitErrors(st->err);
    std::span<const uint8_t> data = src.All(st->storage);
    if (data.empty())
        return res.problem.Fail("Can't read JPEG file");
    if (!RunDecode(*st, data, opt, out, res)) {
        // (a failure RunDecode reported itself, such as the size, is kept)
        if (st->damaged)
            return res.problem.Fail("Damaged JPEG file (" + std::string(st->err.message) + ")");
        return res.problem.Fail(std::string("JPEG: ") + st->err.message);
    }
    if (opt.applyOrientation && res.orientation != 1) {
        if (!ApplyOrientation(out, res.orientation, res.problem)) {
            out.Release();
            return false;
        }
    } else {
        res.orientation = 1;
    }
    return true;
}

bool WriteJpeg(const CImage& image, std::FILE* file, const JpegWriteOptions& opt, Problem& problem)
{
    if (!image.IsValid() || !file)
        return problem.Fail("JPEG: no image to write");
    auto st = std::make_unique<WriteState>();
    InitErrors(st->err);
    if (!RunWrite(*st, image, file, opt))
        return problem.Fail(std::string("JPEG: ") + st->err.message);
    return std::fflush(file) == 0 && !std::ferror(file) ? true : problem.Fail("JPEG: write error");
}

} // namespace imaging::files
