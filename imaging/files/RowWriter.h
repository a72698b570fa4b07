#pragma once
// The row loop every decoder of the program's own formats shares: the file's
// rows come in file order, every n-th pixel of every n-th row is kept, the
// kept pixels are built in a BGRA row buffer and stored in the requested
// channels at their place in the image, progress is reported every 64
// stored rows, and a failure or a cancellation leaves no image behind.
//
// An averaged reduction (DecodeOptions::average) keeps every pixel of every
// row for the decoder (Factor() is then 1) and averages the blocks itself as
// the rows come (BoxReducer), so the decoders need not know.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/files/Decoders.h"

namespace imaging::files {

// Reduces BGRA rows by a factor as they come, each pixel the mean of its
// factor x factor block: colours weighted by alpha (a fully transparent
// block keeps the plain mean of its colours), alpha the plain mean. Block k
// of a row covers pixels [k n, k n + n) of the file; the pixels past the
// last whole block are left out, as a point reduction leaves them
// (ReducedSize), except that a side of fewer than 2n pixels becomes one
// pixel of all of them.
class BoxReducer {
public:
    // For a picture of width x height pixels.
    bool Begin(int width, int height, int factor);
    int Width() const { return m_outWidth; }
    int Height() const { return m_outHeight; }
    // Adds the next row (Begin's width pixels, BGRA). True when it completed
    // a reduced row: Row() holds it (Width() pixels, BGRA), RowIndex() says
    // which, counted in the order the rows came.
    bool Add(const uint8_t* bgra);
    const uint8_t* Row() const { return m_row.data(); }
    int RowIndex() const { return m_done - 1; }

private:
    int m_width = 0, m_height = 0, m_factor = 1;
    int m_outWidth = 0, m_outHeight = 0;
    int m_rowsIn = 0; // rows added so far
    int m_done = 0;   // reduced rows completed
    int m_blockRows = 0;
    std::vector<uint32_t> m_sums; // per pixel: B, G, R weighted by alpha, B, G, R, alpha
    std::vector<uint8_t> m_row;
};

class RowWriter {
public:
    // `label` names the job for the progress hook ("Loading BMP").
    RowWriter(CImage& out, const DecodeOptions& opt, const char* label, Problem& problem);

    // Creates the image for a file of width x height pixels whose rows come
    // top row first (`topDown`) or bottom row first. False (with the reason)
    // when the image cannot be made or the caller cancels at once.
    bool Begin(int width, int height, bool fileHasAlpha, bool topDown);

    int Factor() const { return m_factor; }
    int Width() const { return m_width; }   // pixels kept per row
    int Height() const { return m_height; } // rows kept
    // Whether the file row (counted in file order) is one that is kept, and
    // which kept row it is.
    bool Keeps(int fileRow) const { return fileRow % m_factor == 0 && fileRow / m_factor < m_height; }
    // (With an averaged reduction every row is kept whole and reduced here.)
    // The BGRA buffer of the kept row being built: Width() pixels; pixel k
    // is the file's pixel k * Factor() of the row.
    uint8_t* Pixels() { return m_bgra.data(); }
    // Stores the buffer as kept row `row` (0 = the first kept row in file
    // order). False when the caller of the progress hook cancelled.
    bool Store(int row);
    // Reports the end; true.
    bool Finish();
    // Releases the image and records why; false.
    bool Fail(std::string message);

private:
    CImage& m_out;
    Problem& m_problem;
    const char* m_label;
    int m_request;
    int m_factor;
    int m_width = 0;
    int m_height = 0;
    int m_channels = 3;
    bool m_topDown = false;
    std::vector<uint8_t> m_bgra;
    bool m_average = false;
    BoxReducer m_reducer; // with m_average
    int m_skipRows = 0;   // with m_average: file rows below the last whole block
};

// Reads a range of a byte source from start to end in chunks, for decoders
// that walk their data once (run-length codes).
class ByteStream {
public:
    ByteStream(const ByteSource& src, uint64_t begin, uint64_t end);
    // The next byte; false at the end of the range or on a read error.
    bool Next(uint8_t& byte)
    {
        if (m_at == m_buffer.size() && !Fill())
            return false;
        byte = m_buffer[m_at++];
        return true;
    }
    // The next n bytes.
    bool Read(uint8_t* dst, size_t n);
    // Bytes of the range not read yet.
    uint64_t Left() const { return m_end - m_pos + (m_buffer.size() - m_at); }

private:
    bool Fill();
    const ByteSource& m_src;
    uint64_t m_pos; // source offset of the next chunk
    uint64_t m_end;
    std::vector<uint8_t> m_buffer;
    size_t m_at = 0;
};

} // namespace imaging::files
