#include "imaging/files/RowWriter.h"

#include <algorithm>
#include <cstring>

namespace imaging::files {

namespace {
constexpr size_t kChunk = size_t(1) << 16;
}

RowWriter::RowWriter(CImage& out, const DecodeOptions& opt, const char* label, Problem& problem)
    : m_out(out)
    , m_problem(problem)
    , m_label(label)
    , m_request(opt.request)
    , m_factor(opt.factor)
{}

bool RowWriter::Begin(int width, int height, bool fileHasAlpha, bool topDown)
{
    m_width = ReducedSize(width, m_factor);
    m_height = ReducedSize(height, m_factor);
    m_channels = OutputChannels(m_request, fileHasAlpha);
    m_topDown = topDown;
    if (!CreateOutput(m_out, m_width, m_height, m_channels, m_problem))
        return false;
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
    StoreBgra(m_bgra.data(), m_width, m_out.Row(m_topDown ? m_height - 1 - row : row), m_channels);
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
    if (m_end < m_pos)
        m_end = m_pos;
}

bool ByteStream::Fill()
{
    const size_t n = size_t(std::min<uint64_t>(kChunk, m_end - m_pos));
    if (n == 0)
        return false;
    m_buffer.resize(n);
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
