#pragma once
// Pictures far larger than memory should hold, of one colour, written a
// row at a time so that a test never holds them: for tests that a reader or
// a print keeps to little memory.
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testutil {

// A side x side PNG of one colour, written row by row (each row after the
// first is "same as above"), so that the test never holds the picture.
inline bool WriteOneColourPng(const std::string& path, int side, const uint8_t rgb[3])
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (24 - 8 * i));
    };
    auto chunk = [&](const char* type, const uint8_t* data, size_t size) {
        uint8_t head[8], tail[4];
        put32(head, uint32_t(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
        if (size)
            crc = crc32(crc, data, uInt(size));
        put32(tail, uint32_t(crc));
        std::fwrite(head, 1, 8, f);
        if (size)
            std::fwrite(data, 1, size, f);
        std::fwrite(tail, 1, 4, f);
    };
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(signature, 1, 8, f);
    uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    put32(ihdr, uint32_t(side));
    put32(ihdr + 4, uint32_t(side));
    chunk("IHDR", ihdr, sizeof ihdr);
    // The zlib stream by hand around raw deflate pieces: the first row, then
    // one piece of 100 "same as above" rows written as often as needed (a
    // full flush makes each piece stand alone), then the rest.
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fclose(f);
        return false;
    }
    const size_t rowSize = size_t(side) * 3 + 1;
    constexpr int kBatch = 100;
    std::vector<uint8_t> first(rowSize, 0), same(rowSize * kBatch, 0), out(rowSize * kBatch + 1024);
    for (int x = 0; x < side; ++x)
        std::memcpy(first.data() + 1 + size_t(x) * 3, rgb, 3);
    for (int r = 0; r < kBatch; ++r)
        same[size_t(r) * rowSize] = 2; // filter "up": every byte as in the row above
    auto piece = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(size);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        return deflate(&z, flush) != Z_STREAM_ERROR && z.avail_in == 0 && z.avail_out > 0
                       ? std::vector<uint8_t>(out.begin(), out.begin() + long(out.size() - z.avail_out))
                       : std::vector<uint8_t>();
    };
    const uint8_t header[2] = {0x78, 0x01};
    chunk("IDAT", header, 2);
    uLong adler = adler32(adler32(0, nullptr, 0), first.data(), uInt(rowSize));
    const std::vector<uint8_t> head = piece(first.data(), rowSize, Z_FULL_FLUSH);
    chunk("IDAT", head.data(), head.size());
    const std::vector<uint8_t> batch = piece(same.data(), same.size(), Z_FULL_FLUSH);
    const uLong batchAdler = adler32(adler32(0, nullptr, 0), same.data(), uInt(same.size()));
    const int rest = (side - 1) % kBatch;
    for (int n = 0; n < (side - 1) / kBatch; ++n) {
        chunk("IDAT", batch.data(), batch.size());
        adler = adler32_combine(adler, batchAdler, z_off_t(same.size()));
    }
    const std::vector<uint8_t> tail = piece(same.data(), rowSize * size_t(rest), Z_FINISH);
    adler = adler32(adler, same.data(), uInt(rowSize * size_t(rest)));
    deflateEnd(&z);
    if (head.empty() || batch.empty() || tail.empty()) {
        std::fclose(f);
        return false;
    }
    chunk("IDAT", tail.data(), tail.size());
    uint8_t check[4];
    put32(check, uint32_t(adler));
    chunk("IDAT", check, 4);
    chunk("IEND", nullptr, 0);
    return std::fclose(f) == 0;
}

// A side x side RGB TIFF of one colour, deflate-compressed in strips of 16
// rows, written a row at a time.
inline bool WriteOneColourTiff(const std::string& path, int side, const uint8_t rgb[3])
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(side));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(side));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(size_t(side) * 3);
    for (int x = 0; x < side; ++x)
        std::memcpy(row.data() + size_t(x) * 3, rgb, 3);
    bool ok = true;
    for (int y = 0; y < side && ok; ++y)
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    TIFFClose(t);
    return ok;
}

} // namespace testutil
