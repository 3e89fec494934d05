// PNG writing and reading on zlib: chunks with big-endian lengths and CRCs, scan lines with one
// filter byte each, one zlib stream over all IDAT chunks.
#include "tools/encoders/png_io.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t COLOUR_GREY = 0;
constexpr uint8_t COLOUR_RGB = 2;
constexpr uint8_t COLOUR_INDEXED = 3;
constexpr uint8_t COLOUR_RGBA = 6;

// Bytes a pixel of an 8-bit picture of the colour type; 0 for types the reader does not take.
size_t bytes_per_pixel(uint8_t colour) {
    switch (colour) {
    case COLOUR_GREY: return 1;
    case COLOUR_RGB: return 3;
    case COLOUR_INDEXED: return 1;
    case COLOUR_RGBA: return 4;
    default: return 0;
    }
}
// The format caps a chunk's length at 2^31 - 1.
constexpr uint32_t MAX_CHUNK = 0x7FFFFFFFu;
// Writers put the image data in pieces of this size.
constexpr size_t IDAT_PIECE = 1 << 16;
// Deflate's best case: one 258-byte match per two bits or so.
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;

// Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t get32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The shift is signed so that the loop can end, at -8, after the lowest byte.
void put32be(Bytes* out, uint32_t v) {
    for (int32_t shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// The CRC covers the type and the data but not the length, so start is taken after the length has
// been written. An empty chunk still has a CRC, over its 4 type bytes.
void put_chunk(Bytes* out, const char type[4], const uint8_t* data, size_t size) {
    put32be(out, uint32_t(size));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (size) out->insert(out->end(), data, data + size);
    uLong crc = crc32(0, out->data() + start, uInt(size + 4));
    put32be(out, uint32_t(crc));
}

// Picks whichever of a, b and c lies nearest to a + b - c. With a = 10, b = 30, c = 12 the
// estimate is 28, the distances are 18, 2 and 16, and b wins. Ties go to a, then b, then c; the
// format fixes that order, and another one would restore wrong pixels.
int32_t paeth(int32_t a, int32_t b, int32_t c) {
    int32_t p = a + b - c;
    int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The byte the filter predicts for position i of a row, from the byte bpp to the left (a),
// the byte above (b) and the byte above-left (c).
uint8_t predict(int32_t filter, const uint8_t* row, const uint8_t* above, size_t i, size_t bpp) {
    // Neighbours outside the picture count as 0. Both row and above must hold unfiltered bytes, in
    // the writer as well as in the reader, or the two would predict different values.
    int32_t a = i >= bpp ? row[i - bpp] : 0;
    int32_t b = above ? above[i] : 0;
    int32_t c = above && i >= bpp ? above[i - bpp] : 0;
    switch (filter) {
    case PNG_FILTER_SUB: return uint8_t(a);
    case PNG_FILTER_UP: return uint8_t(b);
    // The sum is taken in 32 bits and so keeps its carry: 200 and 100 give 150, not 22.
    case PNG_FILTER_AVERAGE: return uint8_t((a + b) / 2);
    case PNG_FILTER_PAETH: return uint8_t(paeth(a, b, c));
    default: return 0;
    }
}

// Filters one row into out (filter byte first).
void filter_row(int32_t filter, const uint8_t* row, const uint8_t* above, size_t n, size_t bpp,
                uint8_t* out) {
    // Needs room for n + 1 bytes in out. Differences wrap modulo 256: 5 with a prediction of 10 is
    // stored as 251, and the reader's 251 + 10 wraps back to 5.
    out[0] = uint8_t(filter);
    for (size_t i = 0; i < n; ++i)
        out[1 + i] = uint8_t(row[i] - predict(filter, row, above, i, bpp));
}

// Rows of n bytes each, filtered and deflated into IDAT chunks, between IHDR (+ PLTE) and IEND.
Bytes encode(int32_t width, int32_t height, uint8_t colour_type, const uint8_t* pixels, size_t bpp,
             const uint8_t* palette, int32_t palette_entries, PngFilter filter) {
    // The pixels must already match width, height and bpp, since the public encoders check them
    // and nothing here does. Every row takes n + 1 bytes in raw, the extra one for its filter
    // number.
    size_t n = size_t(width) * bpp;
    Bytes raw((n + 1) * size_t(height));
    std::vector<uint8_t> trial(n + 1);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * n;
        // Points at the source pixels of the row before, not at its filtered form in raw.
        const uint8_t* above = y ? row - n : nullptr;
        uint8_t* out = raw.data() + size_t(y) * (n + 1);
        if (filter != PNG_FILTER_ADAPTIVE) {
            filter_row(filter, row, above, n, bpp, out);
            continue;
        }
        // Starting from the maximum makes filter 0 always land in out first. A later filter
        // replaces it only with a strictly smaller sum, so ties keep the lower filter number.
        uint64_t best = UINT64_MAX;
        for (int32_t f = PNG_FILTER_NONE; f <= PNG_FILTER_PAETH; ++f) {
            filter_row(f, row, above, n, bpp, trial.data());
            uint64_t sum = 0;
            // Bytes count as signed distances from 0: 251 is -5 and adds 5, while 128 is -128 and
            // adds 128.
            for (size_t i = 1; i <= n; ++i) sum += uint64_t(std::abs(int32_t(int8_t(trial[i]))));
            if (sum < best) {
                best = sum;
                std::memcpy(out, trial.data(), n + 1);
            }
        }
    }
    // compress2 reads packed_size as the room available and overwrites it with the length used.
    // compressBound gives the worst case, and the buffer is cut to the real length afterwards.
    uLongf packed_size = compressBound(uLong(raw.size()));
    Bytes packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
    packed.resize(packed_size);

    Bytes out(SIGNATURE, SIGNATURE + 8);
    Bytes ihdr;
    put32be(&ihdr, uint32_t(width));
    put32be(&ihdr, uint32_t(height));
    // Bit depth 8, the colour type, then compression method, filter method and interlacing, all 0.
    // With the two sides this makes the 13 bytes that decode insists on.
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
    put_chunk(&out, "IHDR", ihdr.data(), ihdr.size());
    // The palette has to come before the image data; decode refuses the other order. RGB pictures
    // pass a null palette and get no PLTE chunk.
    if (palette) put_chunk(&out, "PLTE", palette, size_t(palette_entries) * 3);
    // The last piece may be shorter: 150000 packed bytes become chunks of 65536, 65536 and 18928.
    for (size_t at = 0; at < packed.size(); at += IDAT_PIECE)
        put_chunk(&out, "IDAT", packed.data() + at, std::min(IDAT_PIECE, packed.size() - at));
    put_chunk(&out, "IEND", nullptr, 0);
    return out;
}

// The signed tests come first, so a negative side is refused before the casts could turn it into a
// large unsigned number.
bool sides_valid(int32_t width, int32_t height) {
    return width > 0 && height > 0 && uint32_t(width) <= PNG_MAX_SIDE &&
           uint32_t(height) <= PNG_MAX_SIDE;
}

// Returns false so that a caller can store the reason and leave in one statement. The error
// pointer must not be null.
bool refuse(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

// Inflates the zlib stream into exactly out->size() bytes; more or fewer is an error.
bool inflate_exact(const Bytes& packed, Bytes* out, std::string* error) {
    // Zeroed fields select zlib's own allocator and must be set before inflateInit.
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return refuse(error, "cannot start the decompressor");
    // zlib declares its input pointer without const unless told otherwise, but inflate does not
    // write through it.
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int rc = inflate(&z, Z_FINISH);
    // Taken before the probe below sets avail_out to 1, which would otherwise make a full picture
    // look unfilled.
    bool filled = z.avail_out == 0;
    if (filled && (rc == Z_OK || rc == Z_BUF_ERROR)) {
        // The output is full but the stream goes on: it must end without a further byte.
        uint8_t extra;
        z.next_out = &extra;
        z.avail_out = 1;
        // The end of the stream and its checksum may still be unread when the last pixel byte is
        // out. This call consumes them and gives Z_STREAM_END with no byte written; if extra gets
        // filled, the stream holds too much.
        rc = inflate(&z, Z_FINISH);
        if (z.avail_out == 0) {
            inflateEnd(&z);
            return refuse(error, "the image data holds more than the picture's size");
        }
    }
    // Copied before inflateEnd releases the stream; z.msg is null when zlib has no text for the
    // result.
    std::string message = z.msg ? z.msg : "zlib error";
    inflateEnd(&z);
    // Success needs both a finished stream, whose checksum zlib has verified, and a full output. A
    // finished stream without a full output is too short, and one that stops without an end mark
    // has run out of input.
    if (rc == Z_STREAM_END && filled) return true;
    if (rc == Z_STREAM_END) return refuse(error, "the image data ends before the picture does");
    if (rc == Z_OK || rc == Z_BUF_ERROR) return refuse(error, "the image data is cut short");
    return refuse(error, "the image data is damaged (" + message + ")");
}

}  // namespace

// Checks all that encode takes for granted. The pixel test mirrors the one in decode: with 16
// entries the highest index accepted is 15, so a picture written here is not refused there for its
// colours.
Bytes encode_png_indexed(const IndexedImage& image, int32_t palette_entries, PngFilter filter) {
    if (!sides_valid(image.width, image.height)) return {};
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) return {};
    if (palette_entries < 1 || palette_entries > 256) return {};
    for (uint8_t v : image.pixels)
        if (v >= palette_entries) return {};
    return encode(image.width, image.height, COLOUR_INDEXED, image.pixels.data(), 1, image.palette,
                  palette_entries, filter);
}

// The buffer must hold exactly three bytes per pixel with no padding between rows, because encode
// steps from row to row by width * 3.
Bytes encode_png_rgb(int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                     PngFilter filter) {
    if (!sides_valid(width, height)) return {};
    if (rgb.size() != size_t(width) * size_t(height) * 3) return {};
    return encode(width, height, COLOUR_RGB, rgb.data(), 3, nullptr, 0, filter);
}

namespace {

// Reads a PNG; true-colour pictures only when truecolour is set.
bool decode(const uint8_t* data, size_t size, bool truecolour, PngPicture* out,
            std::string* error) {
    // Collects and checks the chunks, inflates the joined image data, undoes the filters, then
    // fills *out. Nothing is written to *out until every check has passed.
    if (size < 8 || std::memcmp(data, SIGNATURE, 8) != 0) return refuse(error, "not a PNG picture");
    uint32_t width = 0, height = 0;
    uint8_t colour = 0;
    bool have_header = false, have_end = false;
    int32_t entries = 0;
    uint8_t palette[768] = {};
    Bytes packed;
    size_t at = 8;
    while (!have_end) {
        // A chunk takes at least 12 bytes: length, type and CRC. The subtraction cannot wrap,
        // because at starts at 8 within the data and moves on only by chunks found to fit.
        if (size - at < 12)
            return refuse(error, "truncated at byte " + std::to_string(size) +
                                     " (a chunk or IEND is missing)");
        uint32_t length = get32be(data + at);
        const uint8_t* type = data + at + 4;
        std::string name(reinterpret_cast<const char*>(type), 4);
        // Keeps error messages printable. A replaced byte cannot produce a known name, as none
        // contains a question mark, and the critical-chunk test below reads the raw type byte.
        for (char& c : name)
            if (uint8_t(c) < 32 || uint8_t(c) > 126) c = '?';
        // The 12 can be subtracted because the test above guarantees it. With 100 bytes and a
        // chunk at 33, the body may take at most 55.
        if (length > MAX_CHUNK || length > size - at - 12)
            return refuse(error, "truncated at byte " + std::to_string(size) + ": chunk " + name +
                                     " at byte " + std::to_string(at) + " says " +
                                     std::to_string(length) + " bytes");
        const uint8_t* body = type + 4;
        uint32_t stored_crc = get32be(body + length);
        // Type and body lie side by side, so one call covers both; the cap on length keeps length
        // + 4 within zlib's 32-bit count.
        if (uint32_t(crc32(0, type, uInt(length + 4))) != stored_crc)
            return refuse(error, "chunk " + name + " at byte " + std::to_string(at) +
                                     " has a bad CRC (damaged)");
        // Moves on before the chunk is handled, so the continue after IHDR goes straight to the
        // next one. From here body and type still point at the current chunk, but at does not.
        at += size_t(length) + 12;

        if (name == "IHDR") {
            if (have_header) return refuse(error, "more than one IHDR chunk");
            if (length != 13)
                return refuse(error,
                              "the IHDR chunk is " + std::to_string(length) + " bytes, not 13");
            width = get32be(body);
            height = get32be(body + 4);
            uint8_t depth = body[8];
            colour = body[9];
            if (width == 0 || height == 0) return refuse(error, "the picture has no pixels");
            // The pixel cap applies on top of the side cap: 16384 x 16384 is exactly 2^28 and
            // passes, while 65535 x 65535 passes by its sides and fails by its pixels.
            if (width > PNG_MAX_SIDE || height > PNG_MAX_SIDE ||
                uint64_t(width) * height > PNG_MAX_PIXELS)
                return refuse(error, "the picture is too large (" + std::to_string(width) + " x " +
                                         std::to_string(height) + ")");
            bool taken = colour == COLOUR_INDEXED || (truecolour && bytes_per_pixel(colour) > 0);
            if (!taken || depth != 8)
                return refuse(error,
                              "not an 8-bit indexed picture (colour type " +
                                  std::to_string(colour) + ", bit depth " + std::to_string(depth) +
                                  "); save it with an indexed palette of at most 256 colours");
            if (body[10] != 0 || body[11] != 0)
                return refuse(error, "unknown compression or filter method");
            if (body[12] != 0)
                return refuse(error,
                              "interlaced pictures are not accepted; save it without interlacing");
            have_header = true;
            continue;
        }
        if (!have_header) return refuse(error, "the first chunk is not IHDR");
        if (name == "PLTE") {
            // The entry count doubles as the mark that a palette was seen, which works because an
            // empty PLTE is refused below.
            if (entries) return refuse(error, "more than one PLTE chunk");
            if (colour == COLOUR_GREY) return refuse(error, "a grey picture with a PLTE chunk");
            if (!packed.empty()) return refuse(error, "the PLTE chunk follows the image data");
            if (length == 0 || length % 3 != 0)
                return refuse(error, "the PLTE chunk's length is not a multiple of 3");
            // Keeps the copy within the 768-byte palette.
            if (length > 768)
                return refuse(error, "the palette has " + std::to_string(length / 3) +
                                         " entries; at most 256 fit");
            // An RGB or RGBA picture may carry a palette too; it is checked here but not used for
            // the pixels.
            std::memcpy(palette, body, length);
            entries = int32_t(length / 3);
        } else if (name == "IDAT") {
            if (!entries && colour == COLOUR_INDEXED)
                return refuse(error, "the image data comes before the palette (no PLTE chunk)");
            // Chunk borders may fall anywhere in the zlib stream, so the bodies are joined before
            // inflating.
            packed.insert(packed.end(), body, body + length);
        } else if (name == "IEND") {
            // Ends the loop; bytes after IEND are not looked at.
            have_end = true;
        } else if (!(type[0] & 0x20)) {
            // Ancillary chunks (lower-case first letter) may be skipped; critical ones may not.
            return refuse(error, "unknown critical chunk " + name);
        }
    }
    if (packed.empty()) return refuse(error, "no image data (IDAT chunk)");

    // Both sides are capped, so the filtered size fits easily. Deflate packs at most about
    // 1032 bytes into one, so a stream too short for the picture is refused before the
    // picture's memory is taken.
    size_t bpp = bytes_per_pixel(colour);
    size_t n = size_t(width) * bpp;
    uint64_t raw_size = (uint64_t(n) + 1) * height;
    // For 1000 x 1000 indexed pixels raw_size is 1001000, and divided by 1032 that is 969; with
    // the slack of 64, fewer than 905 packed bytes are refused.
    if (raw_size / MAX_DEFLATE_RATIO > packed.size() + 64)
        return refuse(error, "truncated: " + std::to_string(packed.size()) +
                                 " bytes of image data cannot hold " + std::to_string(width) +
                                 " x " + std::to_string(height) + " pixels");
    Bytes raw((n + 1) * size_t(height));
    if (!inflate_exact(packed, &raw, error)) return false;

    std::vector<uint8_t> pixels(n * size_t(height));
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = raw.data() + y * (n + 1);
        uint8_t* row = pixels.data() + y * n;
        const uint8_t* above = y ? row - n : nullptr;
        int32_t filter = in[0];
        // PNG_FILTER_ADAPTIVE is a choice for the writer and not a stored filter, so 5 is refused
        // like any higher number.
        if (filter > PNG_FILTER_PAETH)
            return refuse(error, "row " + std::to_string(y) + " has an unknown filter " +
                                     std::to_string(filter));
        // Must run left to right and top to bottom: predict reads bytes of row and above that
        // earlier steps have restored. The sum wraps modulo 256, undoing filter_row.
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(in[1 + i] + predict(filter, row, above, i, bpp));
    }
    if (colour != COLOUR_INDEXED) {
        size_t count = size_t(width) * height;
        out->indexed = false;
        out->rgb.resize(count * 3);
        // With one byte per pixel the grey value is repeated into all three channels; for RGBA the
        // step of 4 passes over the alpha byte.
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels.data() + i * bpp;
            uint8_t* q = out->rgb.data() + i * 3;
            q[0] = p[0];
            q[1] = bpp >= 3 ? p[1] : p[0];
            q[2] = bpp >= 3 ? p[2] : p[0];
        }
        out->image.width = int32_t(width);
        out->image.height = int32_t(height);
        return true;
    }
    // Indexed pixels take one byte, so n equals the width and i % n and i / n are the pixel's
    // column and row.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] >= entries)
            return refuse(error, "pixel (" + std::to_string(i % n) + ", " + std::to_string(i / n) +
                                     ") is colour " + std::to_string(pixels[i]) +
                                     " but the palette has " + std::to_string(entries) +
                                     " entries");
    }
    out->indexed = true;
    out->image.width = int32_t(width);
    out->image.height = int32_t(height);
    out->image.pixels = std::move(pixels);
    // The local palette started zeroed, so entries past the PLTE chunk are copied as black.
    std::memcpy(out->image.palette, palette, sizeof palette);
    out->palette_entries = entries;
    return true;
}

}  // namespace

bool decode_png_indexed(const uint8_t* data, size_t size, IndexedImage* image,
                        int32_t* palette_entries, std::string* error) {
    // Decodes into a local picture and moves it out on success, so a failure leaves the caller's
    // image and count as they were. Passing false for truecolour means a success has filled the
    // indexed fields.
    PngPicture picture;
    if (!decode(data, size, false, &picture, error)) return false;
    *image = std::move(picture.image);
    *palette_entries = picture.palette_entries;
    return true;
}

bool decode_png(const uint8_t* data, size_t size, PngPicture* picture, std::string* error) {
    // The local also starts from defaults, so nothing from an earlier picture in *picture survives
    // a successful read.
    PngPicture decoded;
    if (!decode(data, size, true, &decoded, error)) return false;
    *picture = std::move(decoded);
    return true;
}

bool read_png_header(const uint8_t* data, size_t size, PngHeader* header, std::string* error) {
    if (size < 8 || std::memcmp(data, SIGNATURE, 8) != 0) return refuse(error, "not a PNG picture");
    // 29 bytes reach to the end of the IHDR body: signature, length and type, then 13 bytes. The
    // start of a file is therefore enough, without the CRC.
    if (size < 8 + 8 + 13 || get32be(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return refuse(error, "the first chunk is not a 13-byte IHDR");
    const uint8_t* body = data + 16;
    // The fields are passed on as stored: sides of 0 or above the limits, and depths or colour
    // types that decode refuses, still return true.
    header->width = get32be(body);
    header->height = get32be(body + 4);
    header->bit_depth = body[8];
    header->colour_type = body[9];
    return true;
}
