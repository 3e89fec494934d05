// Writes small starting inputs for every harness into OUTDIR/NAME/: pictures, animations,
// fonts and archives made with the project's own encoders (plus hand-built variants of the
// formats' rarer branches), and bankroll files. Usage: fuzz_make_seeds OUTDIR
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "play/machine.h"
#include "present/bankroll.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/hand_built.h"

namespace {

std::string out_dir;

// mkdir's result is ignored because the directory exists from the second seed on; if it could not
// be made, fopen fails and ends the program. Empty bytes give an empty file.
void write(const char* harness, const std::string& name, const Bytes& bytes) {
    std::string dir = out_dir + "/" + harness;
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The remainder keeps each index below colours, which may be at most 256 to fit a byte. With 16
// colours, x = 6, y = 0 gives 18 % 16 = 2. Palette bytes wrap at 256.
IndexedImage pattern(int32_t width, int32_t height, int32_t colours) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            image.pixels.push_back(uint8_t((x * 3 + y * 5) % colours));
    for (int32_t i = 0; i < 768; i++) image.palette[i] = uint8_t(i * 7);
    return image;
}

void pcx_seeds() {
    write("pcx", "pcx8", encode_pcx8(pattern(16, 12, 256)));
    write("pcx", "pcx8-origin", encode_pcx8(pattern(9, 5, 40), 3, 2));
    write("pcx", "pcx16-planar", encode_pcx16_planar(pattern(17, 9, 16)));
    // Runs that cross line ends, literal bytes, a count of 0, and the packed formats.
    const int32_t formats[][3] = {{2, 1, 4}, {4, 1, 8}, {1, 1, 2}, {1, 3, 2}, {8, 2, 6}};
    for (const auto& f : formats) {
        Bytes b = pcx_header(2, f[0], f[1], f[2], 0, 0, 11, 5);
        // Each group is a run (top two bits set, count in the low six, then the value) and a byte
        // below 0xC0 that stands for itself. For i = 20: count 2 of value 228, then literal 28.
        // Counts go from 0 to 8.
        for (int32_t i = 0; i < 24; i++) {
            b.push_back(uint8_t(0xC0 | (i % 9)));
            b.push_back(uint8_t(i * 37));
            b.push_back(uint8_t(i * 11 % 0xC0));
        }
        write("pcx", "packed-" + std::to_string(f[0]) + "-" + std::to_string(f[1]), b);
    }
}

void flic_seeds() {
    uint8_t palette[768];
    for (int32_t i = 0; i < 768; i++) palette[i] = uint8_t(i * 13);
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t f = 0; f < 3; f++) {
        // Frame f is filled with f * 40 and has a column of 200 at x = 0, 7 or 14, so both
        // background and column change between frames.
        std::vector<uint8_t> pixels(20 * 15, uint8_t(f * 40));
        for (int32_t y = 0; y < 15; y++) pixels[size_t(y) * 20 + (f * 7) % 20] = 200;
        frames.push_back(pixels);
    }
    write("flic", "flc-3-frames", encode_flc(20, 15, 110, palette, frames));
    write("flic", "flc-1-frame", encode_flc(7, 3, 0, palette, {std::vector<uint8_t>(21, 9)}));

    // An FLI with the chunks the encoder never writes: a prefix, COLOR_64, BLACK, FLI_COPY,
    // DELTA_FLI, a PSTAMP, and a DELTA_FLC with row skips and a last-pixel word.
    Bytes fli = flic_header(8, 4, 5, 0xAF11, 4);  // speed 5 ms: one tick
    // A chunk's size counts its own header: 4 bytes of size, 2 of type and 4 zero bytes make 10.
    Bytes prefix;
    add32(&prefix, 10);
    add16(&prefix, 0xF100);
    prefix.resize(10, 0);
    fli.insert(fli.end(), prefix.begin(), prefix.end());
    Bytes c64 = {1, 0, 3, 2, 1, 2, 3, 63, 62, 61, 70, 80, 90};
    Bytes copy(32, 7);
    // Starts at row 1 and covers 2 rows. Row 1 has two packets: skip 1 and copy 9, 8, 7, then 0xFE
    // (-2) repeats 5 twice. Row 2 has one packet, which sets x = 0 to 4.
    Bytes dfli;
    add16(&dfli, 1);
    add16(&dfli, 2);
    dfli.insert(dfli.end(), {2, 1, 3, 9, 8, 7, 0, 0xFE, 5, 1, 0, 0x01, 4});
    // The count of 2 leaves out the skipped row. Row 1 gets 0x33 in its last pixel and two literal
    // words, 5 to 8, at x = 1 to 4; in row 2, 0xFF (-1) writes the word 9, 9 once.
    Bytes dflc;
    add16(&dflc, 2);
    add16(&dflc, 0xFFFF);  // skip one row
    add16(&dflc, 0x8033);  // last pixel
    add16(&dflc, 1);
    dflc.insert(dflc.end(), {1, 2, 5, 6, 7, 8});
    add16(&dflc, 1);
    dflc.insert(dflc.end(), {0, 0xFF, 9, 9});
    Bytes run;
    // Here the signs mean the reverse of the delta chunks: 3 repeats the value 1 three times and
    // 0xFB (-5) copies five literals, which fills the 8 pixels of a row.
    for (int32_t r = 0; r < 4; r++) run.insert(run.end(), {0, 3, 1, 0xFB, 2, 3, 4, 5, 6});
    Bytes pstamp(12, 3);
    // Order matters, since deltas change only some pixels of what is already there: the copy sets
    // all 32 pixels before the delta in the same frame. The last frame has no chunks.
    for (const Bytes& f :
         {flic_frame({flic_chunk(11, c64), flic_chunk(13, {}), flic_chunk(18, pstamp)}),
          flic_frame({flic_chunk(16, copy), flic_chunk(12, dfli)}),
          flic_frame({flic_chunk(4, {1, 0, 1, 0, 255, 0, 0}), flic_chunk(7, dflc)}),
          flic_frame({flic_chunk(15, run)}), flic_frame({})}) {
        fli.insert(fli.end(), f.begin(), f.end());
    }
    write("flic", "fli-every-chunk", fli);
}

void font_seeds() {
    const int32_t sizes[][2] = {{3, 5}, {9, 7}, {17, 2}};
    for (const auto& s : sizes) {
        std::vector<Glyph> glyphs;
        for (int32_t c = 32; c < 128; c++) {
            Glyph g;
            // Multiples of 5 get width 0, among them 65, capital A, whose ink px_font_load
            // measures for the baseline. Other widths vary by up to 2: in the 17 x 2 font they run
            // from 15 to 17, so rows take 2 or 3 bytes.
            g.width = c % 5 == 0 ? 0 : s[0] - c % 3;
            g.height = s[1] - (c % 2);
            g.bits.assign(size_t((g.width + 7) / 8) * g.height, uint8_t(c * 37));
            glyphs.push_back(g);
        }
        std::string error;
        write("font", "gxf-" + std::to_string(s[0]) + "x" + std::to_string(s[1]),
              encode_gxf(glyphs, &error));
    }
}

void archive_seeds() {
    for (int32_t count : {3, 40, 70}) {
        std::vector<ArchiveMember> members;
        for (int32_t i = 0; i < count; i++) {
            ArchiveMember m;
            m.name = i == 0   ? "SLOTVAN1.PCX"
                     : i == 1 ? "MARFONT.GXF"
                              : "M" + std::to_string(i) + ".WAV";
            // Lengths cycle through 0, 3, 6, 9 and 12 bytes, so every fifth member, the first
            // included, is empty. Member 7 is M7.WAV with 6 bytes of value 7.
            m.data = Bytes(size_t(i % 5) * 3, uint8_t(i));
            m.kind = i == 0 ? 1 : 0;
            members.push_back(m);
        }
        std::string error;
        write("archive", "members-" + std::to_string(count), encode_archive(members, &error));
    }
}

// The file is four arrays of ACCOUNT_COUNT 32-bit values, one whole array after another, then the
// checksum. The negative amount is stored as two's complement.
void bankroll_seeds() {
    set_default_accounts();
    accounts.bankroll[0] = 1234;
    accounts.games[0] = 56;
    accounts.action[0] = 789;
    accounts.amount_won[0] = -5;
    Bytes b;
    for (const int32_t* a :
         {accounts.bankroll, accounts.games, accounts.action, accounts.amount_won})
        for (int32_t i = 0; i < ACCOUNT_COUNT; i++) add32(&b, uint32_t(a[i]));
    // Computed only after the account fields are set, because it takes no arguments and must match
    // the values just written.
    add32(&b, uint32_t(bankroll_checksum()));
    write("bankroll", "valid", b);
    // One byte too many and one too few, to try the lengths on either side of the valid one.
    Bytes longer = b;
    longer.push_back(0);
    write("bankroll", "valid-plus-one", longer);
    write("bankroll", "short", Bytes(b.begin(), b.end() - 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
        return 2;
    }
    out_dir = argv[1];
    // Makes only the last directory of the path, so its parent must exist; an OUTDIR that is
    // already there is reused.
    mkdir(out_dir.c_str(), 0755);
    pcx_seeds();
    flic_seeds();
    font_seeds();
    archive_seeds();
    bankroll_seeds();
    return 0;
}
