// SPDX-License-Identifier: MIT
#include "png.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

// Builds a PNG file in memory and writes it in one go. SavePng flattens the picture to rows of
// bytes, Stored wraps them as a zlib stream without compressing, and Chunk frames each part with
// its length and the checksum from Crc. The order of the chunks is fixed: header, pixels, end.
std::uint32_t Crc(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One step per bit, lowest first, which is why the polynomial is in its reflected
            // form.
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverted here and again on return, so an earlier result can be passed in as crc to carry on
    // from it.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, as PNG and the zlib checksum both want.
void Put32(TBytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void Chunk(TBytes& out, const char* type, const TBytes& data) {
    // The length counts the data alone, while the checksum also covers the four type letters.
    Put32(out, static_cast<std::uint32_t>(data.size()));
    TBytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, Crc(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks.
TBytes Stored(const TBytes& raw) {
    TBytes out{0x78, 0x01};
    // The two sums of Adler-32, taken over the raw bytes and not over the block headers.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // Runs at least once, so that empty input still gets its final block.
    do {
        const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
        // 1 marks the last block. For 70000 bytes the blocks hold 65535 and 4465, flagged 0 and 1.
        out.push_back(at + size == raw.size() ? 1 : 0);
        // The length and then its complement, lowest byte first, unlike the other numbers in the
        // file.
        out.push_back(static_cast<unsigned char>(size));
        out.push_back(static_cast<unsigned char>(size >> 8));
        out.push_back(static_cast<unsigned char>(~size));
        out.push_back(static_cast<unsigned char>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    Put32(out, b << 16 | a);
    return out;
}

} // namespace

bool SavePng(const TPicture& picture, const std::string& path) {
    TBytes raw;
    for (int y = 0; y < picture.Height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < picture.Width; ++x) {
            // Red, green and blue are taken from bits 16, 8 and 0; the top byte is dropped.
            const std::uint32_t pixel = picture.Pixel(x, y);
            raw.push_back(static_cast<unsigned char>(pixel >> 16));
            raw.push_back(static_cast<unsigned char>(pixel >> 8));
            raw.push_back(static_cast<unsigned char>(pixel));
        }
    }
    TBytes header;
    Put32(header, static_cast<std::uint32_t>(picture.Width));
    Put32(header, static_cast<std::uint32_t>(picture.Height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    TBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}
