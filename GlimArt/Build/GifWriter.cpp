/*
 * Turns a list of images into the bytes of one animated GIF in two passes. The first pass converts
 * the images, rejects unsuitable ones and gathers their colours. Table size and colour indices are
 * then fixed, and the second pass writes each image as indices into that shared table, compressed
 * by writeLzw. All output goes through one ByteOut in stream order, so the order of the writes is
 * itself the file format.
 */
#include "GlimArt/Build/GifWriter.hpp"

#include <map>
#include <set>
#include <string>

namespace glim::art {
namespace {

class ByteOut {
public:
    void byte(int value) { bytes.push_back(static_cast<char>(value & 0xFF)); }
    // Low byte first, as GIF stores 16-bit numbers: 300 (0x012C) is written as 2C 01. Bits above
    // the sixteenth are dropped.
    void word(int value) {
        byte(value);
        byte(value >> 8);
    }
    void text(const std::string& value) { bytes.insert(bytes.end(), value.begin(), value.end()); }

    std::vector<char> bytes;
};

// Variable-width LZW as GIF defines it, written in sub-blocks of at most 255 bytes.
void writeLzw(ByteOut& out, const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    std::vector<std::uint8_t> packed;
    std::uint32_t buffer = 0;
    int bits = 0;
    int codeSize = minimumCodeSize + 1;
    // Codes are packed from the lowest bit up and may straddle bytes. At most 7 bits wait between
    // calls and a code has at most 12, so the 32-bit buffer cannot overflow.
    const auto put = [&](int code) {
        buffer |= static_cast<std::uint32_t>(code) << bits;
        bits += codeSize;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    // Maps a known run's code plus the next index to the longer run's code. With a minimum size of
    // 2, the indices 1 1 1 give the codes 4 (clear), 1, 6 (the run "1 1") and 5 (end).
    std::map<std::pair<int, int>, int> table;
    int nextCode = endCode + 1;
    put(clearCode);
    int prefix = -1;
    for (const std::uint8_t index : indices) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        const auto found = table.find({prefix, index});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        put(prefix);
        if (nextCode < 4096) {
            table.emplace(std::pair{prefix, static_cast<int>(index)}, nextCode++);
            // A decoder adds each entry one code later than this table does, so the width grows
            // once nextCode exceeds the power of two, not when it reaches it. From 3 bits,
            // assigning code 8 makes nextCode 9 and the width 4.
            if (nextCode > (1 << codeSize) && codeSize < 12) ++codeSize;
        } else {
            // Codes end at 4095. The clear code must still go out at the old width, before the
            // table and the width are reset.
            put(clearCode);
            table.clear();
            nextCode = endCode + 1;
            codeSize = minimumCodeSize + 1;
        }
        // The index that broke the run has not been written yet, so it starts the next one.
        prefix = index;
    }
    if (prefix >= 0) put(prefix);
    put(endCode);
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
    out.byte(minimumCodeSize);
    // Each sub-block is preceded by its length, so 600 bytes become blocks of 255, 255 and 90. The
    // zero byte after the loop ends the chain.
    for (std::size_t start = 0; start < packed.size(); start += 255) {
        const std::size_t count = std::min<std::size_t>(255, packed.size() - start);
        out.byte(static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) out.byte(packed[start + i]);
    }
    out.byte(0);
}

}  // namespace

std::vector<char> encodeGif(const std::vector<QImage>& images, int delayCentiseconds) {
    if (images.empty()) throw std::invalid_argument("a GIF needs at least one image");
    const int width = images.front().width();
    const int height = images.front().height();
    std::set<QRgb> colours;
    std::vector<QImage> straight;
    for (const QImage& image : images) {
        if (image.width() != width || image.height() != height)
            throw std::invalid_argument("the images of a GIF must share one size");
        // Unpremultiplied copies are kept so that both passes read identical pixel values;
        // otherwise indexOf.at could throw in the second pass.
        straight.push_back(image.convertToFormat(QImage::Format_ARGB32));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = straight.back().pixel(x, y);
                if (qAlpha(pixel) == 255)
                    colours.insert(pixel);
                else if (qAlpha(pixel) != 0)
                    throw std::invalid_argument("a GIF pixel is neither opaque nor clear");
            }
        }
    }
    if (colours.size() > 255)
        throw std::invalid_argument("a GIF holds at most 255 colours besides the clear one");
    // Smallest power of two with room for the colours and the clear entry: 3 colours fit 2 bits, 4
    // colours need 3. The limit of 255 colours keeps this at 8 or less, so an index fits a byte.
    int tableBits = 1;
    while ((1 << tableBits) < static_cast<int>(colours.size()) + 1) ++tableBits;
    std::map<QRgb, int> indexOf;
    std::vector<QRgb> palette{0};
    for (const QRgb colour : colours) {
        indexOf[colour] = static_cast<int>(palette.size());
        palette.push_back(colour);
    }
    // The header can state the table size only as a power of two, so the unused tail has to be
    // written too.
    palette.resize(std::size_t{1} << tableBits, 0);

    ByteOut out;
    out.text("GIF89a");
    out.word(width);
    out.word(height);
    // Global table flag, colour resolution and table size, the last two stored less one: 3 bits
    // give 0xA2.
    out.byte(0x80 | ((tableBits - 1) << 4) | (tableBits - 1));
    out.byte(0);
    out.byte(0);
    for (const QRgb colour : palette) {
        out.byte(qRed(colour));
        out.byte(qGreen(colour));
        out.byte(qBlue(colour));
    }
    out.byte(0x21);
    out.byte(0xFF);
    out.byte(11);
    out.text("NETSCAPE2.0");
    out.byte(3);
    out.byte(1);
    out.word(0);
    out.byte(0);
    for (const QImage& image : straight) {
        out.byte(0x21);
        out.byte(0xF9);
        out.byte(4);
        out.byte((2 << 2) | 1);
        out.word(delayCentiseconds);
        out.byte(0);
        out.byte(0);
        out.byte(0x2C);
        out.word(0);
        out.word(0);
        out.word(width);
        out.word(height);
        out.byte(0);
        std::vector<std::uint8_t> indices;
        indices.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = image.pixel(x, y);
                indices.push_back(static_cast<std::uint8_t>(qAlpha(pixel) == 0 ? 0 : indexOf.at(pixel)));
            }
        }
        // GIF does not allow a minimum code size below 2, even for a table of two entries.
        writeLzw(out, indices, std::max(2, tableBits));
    }
    out.byte(0x3B);
    return out.bytes;
}

}  // namespace glim::art
