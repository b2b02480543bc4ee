// The PNG writer, checked by an independent reader of PNG files made of stored deflate
// blocks: signature, chunk CRCs, IHDR, the zlib header, block lengths, Adler-32 and pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/render/png_writer.h"
#include "render_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

// Checks the encoder by taking its output apart with separately written code: a big-endian reader,
// two plain checksum loops and a decoder that stops at the first broken rule. decode() walks the
// chunks, joins the image data, unpacks the stored blocks and strips the filter bytes. The tests
// feed a repeatable pixel pattern through encoding and decoding and compare the bytes. Others
// compare checksums, try sizes that must be refused, and look at what is left on disk.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// Bitwise CRC-32, written independently of the table-driven one under test.
std::uint32_t slowCrc(const std::uint8_t* data, std::size_t n) {
    // The register starts with all bits set and is inverted at the end, as CRC-32 demands; without
    // this, leading zero bytes wouldn't change the result.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        // Bits are taken lowest first. 0u - (c & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied just when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::uint32_t slowAdler(const std::uint8_t* data, std::size_t n) {
    std::uint64_t a = 1, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // b adds the a that was just updated, so the order of these two lines matters. The single
        // byte 97 gives a = 98 and b = 98, hence 0x00620062.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return static_cast<std::uint32_t>((b << 16) | a);
}

// An empty error means the whole file passed. After a failure the other fields hold just what was
// read up to that point.
struct Decoded {
    std::string error;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    int storedBlocks = 0;
};

Decoded decode(const std::vector<std::uint8_t>& png) {
    Decoded d;
    const std::uint8_t sig[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    // The comma operator stores the reason and then yields d, so each failure fits in a single
    // return.
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return d.error = "signature", d;
    std::size_t at = 8;
    std::vector<std::uint8_t> zlib;
    bool sawEnd = false, first = true;
    // A chunk without data still takes 12 bytes: four each for length, type and CRC.
    while (at + 12 <= png.size()) {
        std::uint32_t len = be32(&png[at]);
        if (at + 12 + len > png.size()) return d.error = "chunk past the end", d;
        std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const std::uint8_t* data = &png[at + 8];
        // The CRC covers type and data but not the length, so it starts at the type and runs for
        // len + 4 bytes.
        if (be32(data + len) != slowCrc(&png[at + 4], len + 4))
            return d.error = "CRC of " + type, d;
        if (first && type != "IHDR") return d.error = "IHDR not first", d;
        first = false;
        if (type == "IHDR") {
            if (len != 13) return d.error = "IHDR length", d;
            d.width = static_cast<int>(be32(data));
            d.height = static_cast<int>(be32(data + 4));
            // These bytes require 8 bits per channel, colour type 6 (RGBA), and zero for the
            // compression method, filter method and interlacing.
            if (data[8] != 8 || data[9] != 6 || data[10] || data[11] || data[12])
                return d.error = "IHDR format", d;
        } else if (type == "IDAT") {
            // Image data may be split over several chunks at any byte, so the pieces are joined
            // before the zlib stream is read.
            zlib.insert(zlib.end(), data, data + len);
        } else if (type == "IEND") {
            sawEnd = true;
            at += 12 + len;
            break;
        }
        at += 12 + len;
    }
    // The position must be exactly the end of the file after IEND, so trailing bytes count as an
    // error too.
    if (!sawEnd || at != png.size()) return d.error = "IEND", d;
    if (zlib.size() < 6) return d.error = "zlib too short", d;
    // The low four bits must be 8 for deflate, the two bytes read as one number must divide by 31,
    // and the preset dictionary bit must be clear. For example, 0x78 0x01 is 30721 = 31 × 991.
    if ((zlib[0] & 0x0F) != 8 || ((zlib[0] << 8) | zlib[1]) % 31 != 0 || (zlib[1] & 0x20))
        return d.error = "zlib header", d;
    std::vector<std::uint8_t> raw;
    std::size_t z = 2;
    // Each pass uses at least the five header bytes and checks the bounds first, so the loop ends
    // even if no block is marked as final.
    for (;;) {
        if (z + 5 > zlib.size()) return d.error = "block header past the end", d;
        std::uint8_t head = zlib[z];
        // Bit 0 marks the final block and the next two bits are the type, zero for stored. The
        // shift also requires the five padding bits to be zero.
        if ((head >> 1) != 0) return d.error = "not a stored block", d;
        std::uint16_t n = static_cast<std::uint16_t>(zlib[z + 1] | (zlib[z + 2] << 8));
        std::uint16_t nn = static_cast<std::uint16_t>(zlib[z + 3] | (zlib[z + 4] << 8));
        // The length is stored a second time with its bits inverted. The cast is needed because ~
        // works on an int and would leave the upper bits set.
        if (static_cast<std::uint16_t>(~n) != nn) return d.error = "LEN/NLEN", d;
        if (z + 5 + n > zlib.size()) return d.error = "block past the end", d;
        raw.insert(raw.end(), zlib.begin() + z + 5, zlib.begin() + z + 5 + n);
        z += 5 + n;
        ++d.storedBlocks;
        if (head & 1) break;
    }
    if (z + 4 != zlib.size()) return d.error = "Adler-32 position", d;
    // Adler-32 covers the unpacked bytes, filter bytes included, and is stored big-endian, unlike
    // the block lengths.
    if (be32(&zlib[z]) != slowAdler(raw.data(), raw.size())) return d.error = "Adler-32", d;
    // Every row starts with one filter byte, so a width of 3 takes 3 × 4 + 1 = 13 bytes.
    const std::size_t row = static_cast<std::size_t>(d.width) * 4 + 1;
    if (raw.size() != row * static_cast<std::size_t>(d.height)) return d.error = "raw size", d;
    for (int y = 0; y < d.height; ++y) {
        if (raw[y * row] != 0) return d.error = "filter byte", d;
        d.rgba.insert(d.rgba.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
    }
    return d;
}

// The same size gives the same bytes on every run. Scattered values make a shifted or swapped byte
// likely to show up in the comparison, which a flat colour would hide.
std::vector<std::uint8_t> pattern(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return px;
}

TEST(PngWriter, DecodesBackExactlyAcrossBlockSizes) {
    // Sizes around the 65535-byte stored block limit and rows that straddle blocks.
    const int sizes[][2] = {{1, 1}, {3, 2}, {127, 129}, {16383, 1}, {100, 164}, {640, 360}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        auto px = pattern(s[0], s[1]);
        std::string error;
        auto png = encodePng(px.data(), s[0], s[1], &error);
        ASSERT_FALSE(png.empty()) << error;
        Decoded d = decode(png);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, s[0]);
        EXPECT_EQ(d.height, s[1]);
        EXPECT_EQ(d.rgba, px);
        const std::size_t raw = (static_cast<std::size_t>(s[0]) * 4 + 1) * s[1];
        // Rounds up to whole blocks. 16383 x 1 has 65533 raw bytes and fits in one, 100 x 164 has
        // 65764 and needs two, and 640 x 360 has 921960 and needs 15.
        EXPECT_EQ(d.storedBlocks, static_cast<int>((raw + 65534) / 65535));
    }
}

TEST(PngWriter, ChecksumsMatchIndependentOnes) {
    auto data = pattern(300, 50);
    EXPECT_EQ(crc32(data.data(), data.size()), slowCrc(data.data(), data.size()));
    EXPECT_EQ(adler32(data.data(), data.size()), slowAdler(data.data(), data.size()));
    // Continuing a checksum over two pieces gives the checksum of the whole.
    const std::size_t half = data.size() / 2;
    // The third argument is the finished checksum of the bytes before, so a caller can feed data
    // in pieces without holding them together.
    EXPECT_EQ(crc32(data.data() + half, data.size() - half, crc32(data.data(), half)),
              crc32(data.data(), data.size()));
    EXPECT_EQ(adler32(data.data() + half, data.size() - half, adler32(data.data(), half)),
              adler32(data.data(), data.size()));
    // The check value of the standard test string.
    const char* check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(adler32(reinterpret_cast<const std::uint8_t*>(check), 9), 0x091E01DEu);
}

TEST(PngWriter, RefusesBadInputWithAReason) {
    std::vector<std::uint8_t> px(16);
    std::string error;
    struct Case {
        int w, h;
        const char* words;
    } cases[] = {{0, 1, "not positive"},
                 {-3, 4, "not positive"},
                 {1 << 25, 1, "too large"},
                 {40000, 40000, "too large"}};
    // The 16-byte buffer is far smaller than the large sizes claim, so the refusal must come
    // before any pixel is read.
    for (const Case& c : cases) {
        EXPECT_TRUE(encodePng(px.data(), c.w, c.h, &error).empty());
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
    test::TempFolder folder{"render-png"};
    const auto path = folder / "shot.png";
    // Too few bytes for the size: nothing is written, an old file stays.
    { std::ofstream(path) << "old"; }
    // 4 x 4 pixels take 4 × 4 × 4 = 64 bytes and px holds 16. The check has to come before the
    // file is opened for writing, or the old content would be lost.
    EXPECT_FALSE(writePng(path, px, 4, 4, &error));
    EXPECT_NE(error.find("needs 64"), std::string::npos) << error;
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
}

TEST(PngWriter, WritesTheFileAtomically) {
    test::TempFolder folder{"render-png"};
    const auto path = folder / "shot.png";
    auto px = pattern(20, 10);
    ASSERT_TRUE(writePng(path, px, 20, 10));
    // Binary mode keeps the bytes as they are; text mode on Windows would translate line endings
    // and break the signature.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Decoded d = decode(bytes);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.rgba, px);
    // Only the file itself is left in the folder.
    int files = 0;
    // A temporary file left behind would raise the count to 2.
    for (auto& e : std::filesystem::directory_iterator(folder.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A missing parent folder is reported as failure, and the call also shows that the error
    // pointer may be left out.
    EXPECT_FALSE(writePng(folder / "missing" / "x.png", px, 20, 10));
}

}  // namespace
}  // namespace vl
