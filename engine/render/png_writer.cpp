/*
 * Builds a PNG in memory and writes it to disk. writePng checks the buffer length, has encodePng
 * produce the bytes and hands them to the atomic file write; an empty result means failure at that
 * point. encodePng emits the signature, then the IHDR, IDAT and IEND chunks in that order. Small
 * chunks go through chunk(), while IDAT is streamed straight into the output and its length filled
 * in afterwards, which avoids a second copy of the image.
 */
#include "engine/render/png_writer.h"

#include <array>
#include <cstring>

#include "engine/base/log.h"
#include "engine/storage/files.h"

namespace vl {

namespace {

const std::array<std::uint32_t, 256>& crcTable() {
    // Built once, on first use; the language makes the initialisation of a local static
    // thread-safe. Each entry is the CRC effect of one byte, taken lowest bit first.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// PNG integers are big-endian: 13 is written as 0, 0, 0, 13.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Writes a chunk: length, type, data, CRC of type and data.
void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
           std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    // Kept as an offset, not a pointer, because the inserts below may reallocate out. The CRC
    // starts here, so it leaves out the length field.
    std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, crc32(out.data() + typeAt, size + 4));
}

constexpr int kMaxSide = 1 << 24;
constexpr std::uint64_t kMaxPixelBytes = 1ull << 30;
// The largest stored deflate block.
constexpr std::size_t kMaxStored = 65535;

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    const auto& t = crcTable();
    // Inverting on entry undoes the inversion on return, so a result passed back in as crc
    // continues the same checksum over the next piece.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
    constexpr std::uint32_t kMod = 65521;
    // The low half is the running byte sum and the high half the sum of those sums. From 1, a
    // single zero byte gives a = 1 and b = 1, so even zero bytes change the result.
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow 32 bits before the modulo.
        std::size_t n = size < 5552 ? size : 5552;
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= kMod;
        b %= kMod;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int width, int height,
                                    std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    if (width <= 0 || height <= 0)
        return fail("image size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is not positive");
    // The side limit is tested first, so the 64-bit product stays at or below 2^50. An image of
    // 16384 x 16384 comes to exactly 2^30 bytes and is still accepted.
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > kMaxPixelBytes)
        return fail("image size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is too large");
    if (!rgba) return fail("no pixel data");

    // The raw image: each row is a filter byte (0, none) and the row's pixels.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t rawSize = (rowBytes + 1) * static_cast<std::size_t>(height);

    std::vector<std::uint8_t> out;
    // Rounded up to whole blocks. A 2 x 2 image has rows of 1 + 8 bytes, so rawSize is 18 and one
    // block holds it. Each block adds a 5-byte header; the 128 spare bytes cover the signature,
    // the chunk framing and the zlib header and checksum, 63 bytes in all.
    const std::size_t blocks = (rawSize + kMaxStored - 1) / kMaxStored;
    out.reserve(rawSize + blocks * 5 + 128);
    const std::uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    out.insert(out.end(), signature, signature + 8);

    std::uint8_t ihdr[13];
    const std::uint32_t w = static_cast<std::uint32_t>(width),
                        h = static_cast<std::uint32_t>(height);
    const std::uint8_t hdr[13] = {
        static_cast<std::uint8_t>(w >> 24),
        static_cast<std::uint8_t>(w >> 16),
        static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(w),
        static_cast<std::uint8_t>(h >> 24),
        static_cast<std::uint8_t>(h >> 16),
        static_cast<std::uint8_t>(h >> 8),
        static_cast<std::uint8_t>(h),
        8,  // bit depth
        6,  // colour type: RGBA
        0,  // deflate
        0,  // adaptive filtering (each row says none)
        0,  // not interlaced
    };
    std::memcpy(ihdr, hdr, sizeof ihdr);
    chunk(out, "IHDR", ihdr, sizeof ihdr);

    // IDAT: a zlib stream of stored blocks. Written in place; its length and CRC follow.
    const std::size_t idatLenAt = out.size();
    // Placeholder for the length, which is patched once the stream is complete.
    put32(out, 0);
    const std::size_t idatTypeAt = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    out.push_back(0x78);  // deflate, 32 KiB window
    out.push_back(0x01);  // no preset dictionary, lowest level; 0x7801 % 31 == 0
    std::uint32_t adler = 1;
    // Both outlive a block, since a block may end mid-row. inRow 0 means the filter byte is due;
    // otherwise inRow - 1 pixel bytes of the row are done. At width 1920 a row takes 7681 bytes,
    // so the first block holds 8 rows, a filter byte and 4086 pixel bytes, and the next resumes at
    // offset 4086.
    std::size_t row = 0, inRow = 0;  // position in the raw image
    std::size_t left = rawSize;
    while (left > 0) {
        const std::size_t n = left < kMaxStored ? left : kMaxStored;
        left -= n;
        out.push_back(left == 0 ? 1 : 0);  // BFINAL on the last block, BTYPE 00 (stored)
        // The block length and its complement go low byte first, unlike the PNG fields: 18 gives
        // 12 00 ED FF in hex.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        // Copy n bytes of the raw image: filter bytes and row pieces.
        std::size_t need = n;
        while (need > 0) {
            if (inRow == 0) {
                out.push_back(0);
                // The Adler-32 covers the raw image, filter bytes included, but not the block
                // headers.
                adler = adler32(out.data() + out.size() - 1, 1, adler);
                inRow = 1;
                --need;
                continue;
            }
            const std::size_t offset = inRow - 1;
            const std::size_t take = std::min(need, rowBytes - offset);
            const std::uint8_t* src = rgba + row * rowBytes + offset;
            out.insert(out.end(), src, src + take);
            adler = adler32(src, take, adler);
            need -= take;
            inRow += take;
            if (inRow == rowBytes + 1) {
                inRow = 0;
                ++row;
            }
        }
    }
    put32(out, adler);
    // The type's 4 bytes do not count towards the length. The 18 raw bytes of a 2 x 2 image give 2
    // + 5 + 18 + 4 = 29.
    const std::size_t idatSize = out.size() - idatTypeAt - 4;
    if (idatSize > 0x7FFFFFFFu) return fail("image data too large for one PNG chunk");
    for (int i = 0; i < 4; ++i)
        out[idatLenAt + i] = static_cast<std::uint8_t>(idatSize >> (24 - 8 * i));
    // Must come after the Adler-32 is appended, as the chunk's CRC covers it too.
    put32(out, crc32(out.data() + idatTypeAt, idatSize + 4));

    chunk(out, "IEND", nullptr, 0);
    return out;
}

bool writePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int width,
              int height, std::string* error) {
    std::string why;
    // Checked here because encodePng receives a bare pointer and cannot tell how long the buffer
    // is. Sizes that are not positive are left for it to report.
    if (width > 0 && height > 0 &&
        rgba.size() < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4)
        why = "pixel data holds " + std::to_string(rgba.size()) + " bytes, " +
              std::to_string(width) + " x " + std::to_string(height) + " RGBA needs " +
              std::to_string(static_cast<std::uint64_t>(width) * height * 4);
    std::vector<std::uint8_t> bytes;
    if (why.empty()) bytes = encodePng(rgba.data(), width, height, &why);
    if (bytes.empty()) {
        log::error("PNG '" + path.string() + "' not written: " + why);
        if (error) *error = why;
        return false;
    }
    auto result = storage::writeFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!result) {
        if (error) *error = result.error;
        return false;
    }
    return true;
}

}  // namespace vl
