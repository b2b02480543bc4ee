// A small PNG writer for screenshots: 8-bit RGBA, no filtering, and the image data in
// uncompressed ("stored") deflate blocks inside the zlib stream, so no compression library
// is needed. Files are about 4 bytes per pixel. CRC-32 and Adler-32 are computed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl {

// CRC-32 (the PNG/zip polynomial) of data, continuing from crc (0 to start).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
// Adler-32 of data, continuing from adler (1 to start).
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1);

// The PNG file bytes of a width x height RGBA image, rows top first. Empty when the sizes
// are not positive, too large (over 2^24 pixels a side or 1 GiB of pixels), or rgba is
// shorter than width * height * 4; error (when given) says which.
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int width, int height,
                                    std::string* error = nullptr);

// Encodes and replaces path atomically. False (with the reason in error and a log line)
// on bad input or a failed write; an existing file is then left as it was.
bool writePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int width,
              int height, std::string* error = nullptr);

}  // namespace vl
