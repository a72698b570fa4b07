/*
 * Collects decoded image rows into a CImage and reads byte ranges in buffered pieces. RowWriter is
 * used as Begin, then Store once per row after the caller fills its BGRA row buffer, then Finish.
 * In averaging mode it passes each whole-resolution row to a BoxReducer, which stores one output
 * row per finished block. ByteStream serves reads from a range of a ByteSource through a buffer of
 * up to 64 KiB.
 */
#include "imaging/files/RowWriter.h"

#include <algorithm>
#include <cstring>

namespace imaging::files {

namespace {
// The most bytes ByteStream::Fill reads in one call.
constexpr size_t kChunk = size_t(1) << 16;
}

// Each output column keeps seven sums: three alpha-weighted colour sums, three plain colour sums
// and the alpha total. Sizes below 1 are raised to 1. The method returns false only when
// allocation fails.
bool BoxReducer::Begin(int width, int height, int factor)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_factor = std::max(1, factor);
    m_outWidth = ReducedSize(m_width, m_factor);
    m_outHeight = ReducedSize(m_height, m_factor);
    m_rowsIn = m_done = m_blockRows = 0;
    try {
        m_sums.assign(size_t(m_outWidth) * 7, 0);
        m_row.assign(size_t(m_outWidth) * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BoxReducer::Add(const uint8_t* bgra)
{
    // Every row given is counted, including rows after the last whole block, which change nothing.
    const int y = m_rowsIn++;
    if (m_done >= m_outHeight)
        return false; // past the last whole block
    for (int k = 0; k < m_outWidth; ++k) {
        const int x0 = k * m_factor;
        // With a single output column the block spans the whole width, so a width of 7 at factor 4
        // averages all 7 pixels. Otherwise the block is cut at the picture's edge.
        const int x1 = k + 1 == m_outWidth && m_outWidth == 1 ? m_width : std::min(m_width, x0 + m_factor);
        uint32_t* s = &m_sums[size_t(k) * 7];
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = bgra + size_t(x) * 4;
            const uint32_t a = p[3];
            s[0] += p[0] * a;
            s[1] += p[1] * a;
            s[2] += p[2] * a;
            s[3] += p[0];
            s[4] += p[1];
            s[5] += p[2];
            s[6] += a;
        }
    }
    ++m_blockRows;
    // The block ends after factor rows, or with the picture when it is the
    // only one.
    const bool last = m_outHeight == 1 ? y + 1 == m_height : m_blockRows == m_factor;
    if (!last)
        return false;
    for (int k = 0; k < m_outWidth; ++k) {
        const int x0 = k * m_factor;
        const int x1 = k + 1 == m_outWidth && m_outWidth == 1 ? m_width : std::min(m_width, x0 + m_factor);
        const uint32_t n = uint32_t(x1 - x0) * uint32_t(m_blockRows);
        uint32_t* s = &m_sums[size_t(k) * 7];
        uint8_t* o = &m_row[size_t(k) * 4];
        const uint32_t alpha = s[6];
        // Colour is weighted by alpha, so transparent pixels add no colour. For red 200 at alpha
        // 255 plus red 0 at alpha 0, the result is 51000 / 255 = 200, and the alpha is (255 + 1) /
        // 2 = 128. A fully transparent block falls back to the plain mean.
        for (int c = 0; c < 3; ++c)
            o[c] = uint8_t(alpha > 0 ? (s[c] + alpha / 2) / alpha : (s[3 + c] + n / 2) / n);
        o[3] = uint8_t((alpha + n / 2) / n);
        // Clearing the sums makes the next block start from zero.
        std::fill(s, s + 7, 0u);
    }
    m_blockRows = 0;
    ++m_done;
    return true;
}

RowWriter::RowWriter(CImage& out, const DecodeOptions& opt, const char* label, Problem& problem)
    : m_out(out)
    , m_problem(problem)
    , m_label(label)
    , m_request(opt.request)
    , m_factor(opt.factor)
    , m_average(opt.average && opt.factor > 1)
{}

bool RowWriter::Begin(int width, int height, bool fileHasAlpha, bool topDown)
{
    m_channels = OutputChannels(m_request, fileHasAlpha);
    m_topDown = topDown;
    if (m_average) {
        // The decoder delivers every row whole; the reducer makes the image's.
        // Blocks start at the picture's top row whatever the file's order: a
        // bottom-up file first gives the rows below the last whole block.
        const int kept = ReducedSize(height, m_factor);
        // Rows at the start of a bottom-up file that fall below the last whole block are dropped.
        // For example, height 10 with factor 3 and 3 kept rows skips 10 - 9 = 1 row.
        m_skipRows = !topDown && kept > 1 ? height - kept * m_factor : 0;
        if (!m_reducer.Begin(width, height - m_skipRows, m_factor))
            return m_problem.Fail("Insufficient memory to load image");
        if (!CreateOutput(m_out, m_reducer.Width(), m_reducer.Height(), m_channels, m_problem))
            return false;
        // The file's rows arrive at full size, so the row buffer and the progress count use the
        // whole dimensions.
        m_factor = 1;
        m_width = width;
        m_height = height;
    } else {
        m_width = ReducedSize(width, m_factor);
        m_height = ReducedSize(height, m_factor);
        if (!CreateOutput(m_out, m_width, m_height, m_channels, m_problem))
            return false;
    }
    try {
        m_bgra.assign(size_t(m_width) * 4, 0);
    } catch (const std::bad_alloc&) {
        return Fail("Insufficient memory to load image");
    }
    if (!Progress(0, m_height, m_label))
        return Fail(std::string(m_label) + ": cancelled");
    return true;
}

bool RowWriter::Store(int row)
{
    // Image rows are bottom-up in memory: a bottom-up file fills them in
    // order, a top-down one from the last.
    if (m_average) {
        // Add returns true only when a block completes, so most rows store nothing.
        if (row >= m_skipRows && m_reducer.Add(m_bgra.data())) {
            const int j = m_reducer.RowIndex(), h = m_reducer.Height();
            StoreBgra(m_reducer.Row(), m_reducer.Width(), m_out.Row(m_topDown ? h - 1 - j : j), m_channels);
        }
    } else {
        StoreBgra(m_bgra.data(), m_width, m_out.Row(m_topDown ? m_height - 1 - row : row), m_channels);
    }
    // Progress is reported after every 64th row, and cancelling it releases the output.
    if ((row & 63) == 63 && !Progress(row + 1, m_height, m_label))
        return Fail(std::string(m_label) + ": cancelled");
    return true;
}

bool RowWriter::Finish()
{
    Progress(m_height, m_height, m_label);
    return true;
}

bool RowWriter::Fail(std::string message)
{
    m_out.Release();
    return m_problem.Fail(std::move(message));
}

ByteStream::ByteStream(const ByteSource& src, uint64_t begin, uint64_t end)
    : m_src(src)
    , m_pos(std::min(begin, src.Size()))
    , m_end(std::min(end, src.Size()))
{
    // A range whose end lies before its start becomes empty.
    if (m_end < m_pos)
        m_end = m_pos;
}

bool ByteStream::Fill()
{
    const size_t n = size_t(std::min<uint64_t>(kChunk, m_end - m_pos));
    if (n == 0)
        return false;
    m_buffer.resize(n);
    // After a failed read the end is pulled back to the position, so every later Fill returns
    // false.
    if (!m_src.ReadAt(m_pos, m_buffer.data(), n)) {
        m_buffer.clear();
        m_at = 0;
        m_end = m_pos;
        return false;
    }
    m_pos += n;
    m_at = 0;
    return true;
}

bool ByteStream::Read(uint8_t* dst, size_t n)
{
    // This returns true only when all n bytes were copied. On failure, part of dst may already be
    // written.
    while (n > 0) {
        if (m_at == m_buffer.size() && !Fill())
            return false;
        const size_t take = std::min(n, m_buffer.size() - m_at);
        std::memcpy(dst, m_buffer.data() + m_at, take);
        m_at += take;
        dst += take;
        n -= take;
    }
    return true;
}

} // namespace imaging::files
