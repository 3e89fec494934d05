/*
 * Builds the data files the game reads from synthetic pictures, fonts, sounds, tunes and
 * animations, and starts and ends headless sessions on them. The contents are made once per
 * process and cached; writing a data set then packs them into two archives and four loose files,
 * with each test's omissions and replacements applied on the way. Files go to the current
 * directory under relative names, so a ScratchDir must exist before the data set is written and
 * must outlive the session. Colours and sample values are chosen to differ, which lets a test tell
 * from a pixel or a sound's bytes what was shown or played.
 */
#include "tests/game/fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "play/layout.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/window.h"
#include "tools/encoders/encoders.h"

namespace {

// The machine palette: entries 10 to 245 distinct, the static ends as the system has them.
void fill_palette(uint8_t* palette, uint32_t salt) {
    // Red equals the index, so no two entries are alike whatever the salt, which alters only green
    // and blue. Entry 10 is (10, 70, 245) with salt 0 and (10, 160, 175) with salt 0x5A.
    for (uint32_t i = 0; i < 256; i++) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>((i * 7 + salt) & 0xFF);
        palette[3 * i + 2] = static_cast<uint8_t>((255 - i) ^ salt);
    }
}

IndexedImage blank_image(int32_t width, int32_t height, uint8_t colour) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::vector<uint8_t>(static_cast<size_t>(width) * height, colour);
    fill_palette(image.palette, 0);
    return image;
}

// Both ends are inclusive and nothing is clipped: the rectangle must lie inside the image, or the
// write leaves the pixel vector. A reversed range draws nothing.
void fill(IndexedImage& image, int32_t x1, int32_t x2, int32_t y1, int32_t y2, uint8_t colour) {
    for (int32_t y = y1; y <= y2; y++) {
        for (int32_t x = x1; x <= x2; x++) {
            image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
        }
    }
}

void fill(IndexedImage& image, const Rect& r, uint8_t colour) {
    fill(image, r.x1, r.x2, r.y1, r.y2, colour);
}

Bytes machine_picture() {
    IndexedImage image = blank_image(640, 480, FIXTURE_MACHINE_BACKGROUND);
    fill(image, MESSAGE_WINDOW, FIXTURE_MESSAGE_WINDOW);
    // Pressed-button images under the message window, one colour each.
    const Rect* const pressed[4] = {&ONE_COIN_PRESSED, &TWO_COINS_PRESSED, &THREE_COINS_PRESSED,
                                    &SPIN_PRESSED};
    // Later fills cover earlier ones. The pressed images lie within the message window's own
    // rectangle, so they have to be painted after it.
    for (int32_t b = 0; b < 4; b++) fill(image, *pressed[b], fixture_pressed_color(b));
    // The emblem: a block of its own colour that includes (386, 61), inside x 365..476,
    // y 32..69.
    fill(image, 380, 400, 50, 65, FIXTURE_EMBLEM);
    fill(image, 440, 470, 35, 40, FIXTURE_EMBLEM);
    fill(image, CAR_BUTTON, FIXTURE_CAR);
    // Black meter boxes.
    for (const Meter* m : {&PAID_METER, &BANKROLL_METER, &GAMES_METER, &BET_METER}) {
        fill(image, m->box, 0);
    }
    const Rect* const buttons[4] = {&ONE_COIN_BUTTON, &TWO_COINS_BUTTON, &THREE_COINS_BUTTON,
                                    &SPIN_BUTTON};
    for (int32_t b = 0; b < 4; b++) fill(image, *buttons[b], fixture_button_color(b));
    // Symbols on 255, each with a solid core two pixels in from its edges.
    const int32_t rects[6][4] = {{0, 0, 0, 0},         {330, 385, 388, 403}, {217, 272, 407, 440},
                                 {105, 160, 408, 445}, {221, 266, 342, 401}, {110, 154, 342, 401}};
    // The reel windows first go white, as the picture's background behind its symbols.
    for (int32_t left : REEL_LEFT)
        fill(image, left, left + REEL_WIDTH - 1, REEL_TOP, REEL_BOTTOM, 255);
    // Row 0 of the table is a placeholder that lets s be the symbol's number. Rows hold x1, x2,
    // y1, y2: symbol 1 is white over 330..385 by 388..403, with its core over 332..383 by
    // 390..401.
    for (int32_t s = 1; s <= 5; s++) {
        fill(image, rects[s][0], rects[s][1], rects[s][2], rects[s][3], 255);
        fill(image, rects[s][0] + 2, rects[s][1] - 2, rects[s][2] + 2, rects[s][3] - 2,
             fixture_symbol_color(s));
    }
    return encode_pcx8(image);
}

// Glyphs of blocky shapes that differ from character to character: a frame with the
// character's bits inside. Capital A has ink on its bottom row, so the baseline is its foot.
Bytes blocky_font(int32_t width, int32_t height) {
    std::vector<Glyph> glyphs;
    for (int32_t c = 32; c < 128; c++) {
        Glyph glyph;
        glyph.width = c == 32 ? width / 2 : width;
        glyph.height = height;
        // Rows are padded to whole bytes, leftmost pixel in the top bit. A glyph 10 wide takes 2
        // bytes a row, and its pixel x = 9 is bit 0x40 of the second.
        int32_t row_bytes = (glyph.width + 7) / 8;
        glyph.bits = std::vector<uint8_t>(static_cast<size_t>(row_bytes) * height, 0);
        if (c != 32) {
            for (int32_t y = 0; y < height; y++) {
                for (int32_t x = 0; x < glyph.width; x++) {
                    bool edge = y == 0 || y == height - 1 || x == 0 || x == glyph.width - 1;
                    // Seven diagonals, one for each bit of the code, are enough because codes stay
                    // below 128. The space skips this loop and remains without ink.
                    bool inner = ((c >> ((x + y) % 7)) & 1) != 0;
                    if (edge || inner) {
                        glyph.bits[static_cast<size_t>(y) * row_bytes + x / 8] |=
                            static_cast<uint8_t>(0x80 >> (x % 8));
                    }
                }
            }
        }
        glyphs.push_back(glyph);
    }
    std::string error;
    Bytes font = encode_gxf(glyphs, &error);
    if (font.empty()) throw std::runtime_error("font: " + error);
    return font;
}

// Little-endian, as WAV fields require; bits above the low 16 are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A short 8-bit mono WAV whose samples carry the sound's own value, so sounds tell apart.
Bytes wav(uint8_t value) {
    const uint32_t samples = 64;
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk, 8 for the
    // data header and 64 samples make 100.
    put32(b, 36 + samples);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);     // PCM
    put16(b, 1);     // mono
    put32(b, 8000);  // sample rate
    put32(b, 8000);  // bytes a second
    put16(b, 1);     // block align
    put16(b, 8);     // bits a sample
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, samples);
    for (uint32_t i = 0; i < samples; i++) b.push_back(static_cast<uint8_t>(value + (i & 1)));
    return b;
}

// One track: a note on and off, then the end of the track.
Bytes midi(uint8_t note) {
    // The track length of 12 covers three events of 4 bytes each, delta times included, and must
    // change with them. The note lasts 96 ticks, one quarter note at the header's division, and 96
    // still fits a one-byte delta.
    return Bytes{'M', 'T', 'h', 'd', 0,  0, 0,    6,    0,   0,  0,    1,    0, 96, 'M',  'T',  'r',
                 'k', 0,   0,   0,   12, 0, 0x90, note, 100, 96, 0x80, note, 0, 0,  0xFF, 0x2F, 0};
}

Bytes animation(int32_t width, int32_t height, int32_t frame_count, uint8_t first_colour) {
    uint8_t palette[768];
    fill_palette(palette, 0x5A);
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t f = 0; f < frame_count; f++) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height,
                                    static_cast<uint8_t>(first_colour + f));
        // A moving bar, so that deltas carry something.
        for (int32_t y = 0; y < height; y++) {
            // The bar is one column wide, moves 7 columns a frame and wraps: at width 170, frame
            // 24 has it at 168 and frame 25 at 5. A background that reached 200 would hide it.
            pixels[static_cast<size_t>(y) * width + (f * 7) % width] = 200;
        }
        frames.push_back(pixels);
    }
    return encode_flc(width, height, FIXTURE_FLC_SPEED_MS, palette, frames);
}

const char* const sound_members[8] = {"click1.wav", "click2.wav", "coins1.wav", "coins2.wav",
                                      "coins3.wav", "coins4.wav", "coins5.wav", "insert.wav"};

std::map<std::string, Bytes> make_all() {
    std::map<std::string, Bytes> all;
    all["marfont.gxf"] = blocky_font(6, 9);
    all["dotfont.gxf"] = blocky_font(10, 14);
    // Samples alternate between the value and the value plus one, so steps of 16 keep the sounds
    // apart: click1.wav uses 16 and 17, insert.wav 128 and 129.
    for (int32_t i = 0; i < 8; i++) all[sound_members[i]] = wav(static_cast<uint8_t>(16 * (i + 1)));
    IndexedImage help = blank_image(FIXTURE_HELP_WIDTH, FIXTURE_HELP_HEIGHT, FIXTURE_HELP);
    all["slothelp.pcx"] = encode_pcx8(help);
    IndexedImage farewell = blank_image(640, 480, 30);
    fill(farewell, 100, 540, 100, 380, 31);
    all["exit.pcx"] = encode_pcx8(farewell);
    IndexedImage title = blank_image(640, 480, FIXTURE_TITLE);
    fill(title, 200, 440, 200, 280, 16);
    all["vantit.pcx"] = encode_pcx8(title);
    all["slotvan1.pcx"] = machine_picture();
    all["car.FLC"] = animation(170, 109, FIXTURE_CAR_FRAMES, 50);
    all["car2.FLC"] = animation(640, 480, FIXTURE_CAR2_FRAMES, 70);
    all["chachafm.mid"] = midi(60);
    all["happyfm.mid"] = midi(67);
    return all;
}

const std::map<std::string, Bytes>& generated() {
    // Built on first use and kept until the process ends, so references handed out by
    // fixture_bytes stay valid across tests.
    static const std::map<std::string, Bytes> all = make_all();
    return all;
}

bool omitted(const FixtureOptions& options, const std::string& name) {
    return std::find(options.omit.begin(), options.omit.end(), name) != options.omit.end();
}

Bytes content(const FixtureOptions& options, const std::string& name) {
    auto replaced = options.replace.find(name);
    if (replaced != options.replace.end()) return replaced->second;
    // A name that is neither replaced nor generated throws std::out_of_range.
    return generated().at(name);
}

Bytes archive(const FixtureOptions& options, const std::vector<std::string>& names) {
    std::vector<ArchiveMember> members;
    for (const std::string& name : names) {
        // Omission is checked first, so it wins over a replacement of the same name.
        if (omitted(options, name)) continue;
        ArchiveMember member;
        member.name = name;
        member.data = content(options, name);
        // Pictures are marked kind 1 by a case-sensitive suffix; fonts and sounds get 0.
        member.kind = name.size() > 4 && name.compare(name.size() - 4, 4, ".pcx") == 0 ? 1 : 0;
        members.push_back(member);
    }
    std::string error;
    Bytes bytes = encode_archive(members, &error);
    if (bytes.empty()) throw std::runtime_error("archive: " + error);
    return bytes;
}

void write_file(const FixtureOptions& options, const std::string& name, const Bytes& bytes) {
    if (omitted(options, name)) return;
    auto replaced = options.replace.find(name);
    // Replacement works on whole archives too: an entry for "slots.gxi" supplants the packed
    // bytes, while one for "exit.pcx" changes only that member.
    const Bytes& data = replaced != options.replace.end() ? replaced->second : bytes;
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + name);
    // An empty replacement still leaves a file, of length zero, unlike an omission.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
}

}  // namespace

const Bytes& fixture_bytes(const std::string& name) { return generated().at(name); }

void write_data_set(const FixtureOptions& options) {
    std::vector<std::string> slots = {"marfont.gxf"};
    slots.insert(slots.end(), sound_members, sound_members + 8);
    slots.push_back("slothelp.pcx");
    slots.push_back("exit.pcx");
    write_file(options, "slots.gxi", archive(options, slots));
    write_file(options, "vantor.gxi",
               archive(options, {"dotfont.gxf", "vantit.pcx", "slotvan1.pcx"}));
    for (const char* name : {"car.FLC", "car2.FLC", "chachafm.mid", "happyfm.mid"}) {
        write_file(options, name, generated().at(name));
    }
}

ScratchDir::ScratchDir() {
    // mkdtemp fills in the X's in place, so this must be a writable array; the result points into
    // it and is copied to path_ before it goes out of scope.
    char pattern[] = "/tmp/vantorel-game-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
    // Saved before the change of directory, since the destructor returns there.
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    setenv("XDG_DATA_HOME", (path_ + "/data-home").c_str(), 1);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Leaves the directory before deleting it. The error_code overloads keep file system errors
    // from being thrown out of a destructor.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

HeadlessConfig fixture_config(uint32_t start_tick) {
    HeadlessConfig config;
    config.start_tick = start_tick;
    config.current_dir_writable = 1;
    return config;
}

// Returns once the game has started, without entering the main loop, so the test can call input
// handlers directly and then finish_session. The resets allow several sessions in one test, though
// files saved by an earlier one remain in the directory.
void begin_session(const HeadlessConfig& config, const char* command_line) {
    game_reset();
    headless_reset(config);
    start_game(command_line, SW_SHOWNORMAL);
}

int32_t finish_session() { return run_main_loop(); }

int32_t run_session(const HeadlessConfig& config, const std::function<void()>& script,
                    const char* command_line) {
    game_reset();
    headless_reset(config);
    // Runs after the resets, which would otherwise discard what it queues, and before win_main, so
    // it can only prepare input for the session and not act on a started game.
    script();
    return win_main(command_line, SW_SHOWNORMAL);
}
