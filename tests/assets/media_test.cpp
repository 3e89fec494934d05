// The generated sound effects and music: every effect a PCM WAV that fits its use, both
// pieces standard MIDI files that a strict reader walks to the end.
#include <gtest/gtest.h>

#include "platform/byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "platform/headless.h"
#include "tests/assets/data_files.h"

namespace {

// Parses WAV and MIDI bytes and holds the game's generated audio to the limits its playback needs.
// The sound test takes each effect out of the slots.gxi library and passes it to parse_wav; the
// music test reads two files from the data directory and passes them to check_midi. Both parsers
// return a plain result struct, so the tests look at ok or error before trusting the other fields.
// The MIDI checker is itself tested first on a small hand-made file and on damaged copies of it.
typedef std::vector<uint8_t> Bytes;

// MIDI stores numbers high byte first, unlike WAV. The top byte is widened before its shift
// because 0x80 or more shifted by 24 would not fit a signed int.
uint32_t get32be(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t get16be(const uint8_t* p) { return p[0] << 8 | p[1]; }

// What a WAV file holds, or ok = false.
struct Wav {
    bool ok = false;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

Wav parse_wav(const Bytes& b) {
    Wav w;
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) || memcmp(b.data() + 8, "WAVE", 4)) return w;
    // The RIFF size counts everything after its own eight-byte header, so a file with bytes
    // missing or added at the end is refused here.
    if (get32le(b.data() + 4) != b.size() - 8) return w;
    size_t pos = 12;
    bool have_fmt = false;
    while (pos + 8 <= b.size()) {
        uint32_t size = get32le(b.data() + pos + 4);
        // The loop condition guarantees pos + 8 fits, so this subtraction cannot wrap.
        if (size > b.size() - pos - 8) return w;
        const uint8_t* body = b.data() + pos + 8;
        if (!memcmp(b.data() + pos, "fmt ", 4) && size >= 16) {
            w.format = get16le(body);
            w.channels = get16le(body + 2);
            w.rate = get32le(body + 4);
            w.bits = get16le(body + 14);
            have_fmt = true;
        }
        // Samples count only once a format chunk has been seen; a data chunk ahead of it is
        // skipped and leaves ok false.
        if (!memcmp(b.data() + pos, "data", 4) && have_fmt) {
            // Samples are read as 16-bit whatever the header says, so callers must check bits. An
            // odd last byte is dropped: size 5 gives two samples.
            for (uint32_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(int16_t(get16le(body + i)));
            w.ok = true;
        }
        // Chunks are padded to an even length, and the pad byte is not part of the stored size.
        pos += 8 + size + (size & 1);
    }
    return w;
}

// What the MIDI checker found: the track count, where every track ends, the tempo, and the
// notes; error empty when the file is sound.
struct Midi {
    std::string error;
    uint32_t format = 0, tracks = 0, division = 0;
    std::vector<uint32_t> track_end;  // tick of each track's end of track
    uint32_t tempo = 0;               // microseconds per quarter, 0 when none was set
    uint32_t notes = 0, drum_notes = 0, programs = 0;
    uint32_t last_note_off = 0;
    int32_t hanging = 0;  // notes still sounding at their track's end
};

// Reads seven bits per byte, high part first, until a byte with its top bit clear: 0x81 0x00 gives
// 128. A fourth byte that still asks for more is refused, as is reaching end.
bool read_vlq(const Bytes& b, size_t* pos, size_t end, uint32_t* out) {
    *out = 0;
    for (int32_t i = 0; i < 4; i++) {
        if (*pos >= end) return false;
        uint8_t c = b[(*pos)++];
        *out = (*out << 7) | (c & 0x7F);
        if (!(c & 0x80)) return true;
    }
    return false;
}

Midi check_midi(const Bytes& b) {
    Midi m;
    if (b.size() < 14 || memcmp(b.data(), "MThd", 4) || get32be(b.data() + 4) != 6) {
        m.error = "no header";
        return m;
    }
    m.format = get16be(b.data() + 8);
    m.tracks = get16be(b.data() + 10);
    m.division = get16be(b.data() + 12);
    size_t pos = 14;
    for (uint32_t t = 0; t < m.tracks; t++) {
        if (pos + 8 > b.size() || memcmp(b.data() + pos, "MTrk", 4)) {
            m.error = "track " + std::to_string(t) + " missing";
            return m;
        }
        uint32_t length = get32be(b.data() + pos + 4);
        // Compared with the bytes left rather than added to pos, so a huge length cannot wrap past
        // the check.
        if (length > b.size() - pos - 8) {
            m.error = "track " + std::to_string(t) + " runs past the file";
            return m;
        }
        size_t p = pos + 8, end = p + length;
        uint32_t tick = 0;
        uint8_t running = 0;
        bool ended = false;
        // Counts rather than flags, so a pitch struck twice needs two note offs. Fresh for each
        // track, so a note must end in the track that began it.
        int32_t sounding[16][128] = {};
        while (p < end && !ended) {
            uint32_t delta;
            if (!read_vlq(b, &p, end, &delta) || p >= end) {
                m.error = "bad delta time";
                return m;
            }
            tick += delta;
            uint8_t status = b[p];
            // A byte below 0x80 is already the first data byte, so p stays on it and the previous
            // channel status is reused.
            if (status & 0x80)
                p++;
            else if (running)
                status = running;
            else {
                m.error = "data byte without a status";
                return m;
            }
            if (status == 0xFF) {
                // Leaving here keeps ended false, so the check after the loop reports the track.
                if (p >= end) break;
                uint8_t type = b[p++];
                uint32_t len;
                if (!read_vlq(b, &p, end, &len) || len > end - p) {
                    m.error = "bad meta event";
                    return m;
                }
                // Three bytes, high first: 07 A1 20 is 500000 microseconds, or 120 beats a minute.
                // A later tempo event replaces an earlier one.
                if (type == 0x51 && len == 3)
                    m.tempo = uint32_t(b[p]) << 16 | b[p + 1] << 8 | b[p + 2];
                if (type == 0x2F) {
                    ended = true;
                    m.track_end.push_back(tick);
                }
                p += len;
                // Meta and sysex events cancel running status, so a data byte straight after one
                // is an error.
                running = 0;
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t len;
                if (!read_vlq(b, &p, end, &len) || len > end - p) {
                    m.error = "bad sysex";
                    return m;
                }
                p += len;
                running = 0;
                continue;
            }
            running = status;
            uint32_t kind = status & 0xF0, channel = status & 0x0F;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            uint32_t size = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (size > end - p) {
                m.error = "channel event cut short";
                return m;
            }
            uint8_t d1 = b[p], d2 = size > 1 ? b[p + 1] : 0;
            // One test covers both bytes, and also keeps d1 within the 128 entries of sounding.
            if ((d1 | d2) & 0x80) {
                m.error = "data byte above 127";
                return m;
            }
            p += size;
            if (kind == 0xC0) m.programs++;
            bool on = kind == 0x90 && d2 > 0;
            // A note on with velocity 0 is a note off, which lets files end notes under running
            // status.
            bool off = kind == 0x80 || (kind == 0x90 && d2 == 0);
            if (on) {
                m.notes++;
                // Channels count from 0 here, so 9 is General MIDI's percussion channel 10.
                if (channel == 9) m.drum_notes++;
                sounding[channel][d1]++;
            }
            // A note off with nothing sounding is ignored, so it cannot push last_note_off later.
            if (off && sounding[channel][d1] > 0) {
                sounding[channel][d1]--;
                m.last_note_off = std::max(m.last_note_off, tick);
            }
        }
        // Catches both a track that runs out without its end event and one with bytes left after
        // it.
        if (!ended || p != end) {
            m.error = "track " + std::to_string(t) + " has no end of track at its end";
            return m;
        }
        for (auto& ch : sounding)
            for (int32_t n : ch) m.hanging += n;
        pos = end;
    }
    return m;
}

TEST(MidiChecker, AcceptsSoundFilesAndRefusesDamagedOnes) {
    // One track: note on, the same note ended by running status, end of track.
    const Bytes good = {'M', 'T',  'h', 'd', 0,   0,   0,   6, 0,    0,    0,
                        1,   0,    96,  'M', 'T', 'r', 'k', 0, 0,    0,    11,
                        0,   0x90, 60,  100, 96,  60,  0,   0, 0xFF, 0x2F, 0};
    Midi m = check_midi(good);
    EXPECT_EQ(m.error, "");
    EXPECT_EQ(m.notes, 1u);
    EXPECT_EQ(m.hanging, 0);
    ASSERT_EQ(m.track_end.size(), 1u);
    EXPECT_EQ(m.track_end[0], 96u);
    // Offsets into good: the track header starts at 14, the low byte of its length is at 21 and
    // the events start at 22.
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;  // file length, 0 for unchanged
    };
    // clang-format off
    const Damage damage[] = {
        {"wrong magic", 0, 'X', 0},
        {"track length past the file", 21, 40, 0},
        {"no end of track", 31, 0x01, 0},
        {"data byte without status", 23, 0x40, 0},
        {"cut in a track", 0, 'M', 28},
    };
    // clang-format on
    for (const Damage& d : damage) {
        Bytes bad = good;
        bad[d.at] = d.value;
        if (d.cut) bad.resize(d.cut);
        EXPECT_NE(check_midi(bad).error, "") << d.what;
    }
}

TEST(Sounds, EveryEffectIsAShortPcmWav) {
    headless_reset(HeadlessConfig{});
    int32_t slots = px_lib_open(data_path("slots.gxi").c_str());
    ASSERT_GT(slots, 0);
    struct Effect {
        const char* name;
        double max_seconds;
    };
    // Coins must be over before the next coin 4 ticks (0.22 s) later.
    const Effect effects[] = {{"click1.wav", 0.1},  {"click2.wav", 0.1},  {"insert.wav", 0.8},
                              {"coins1.wav", 0.22}, {"coins2.wav", 0.22}, {"coins3.wav", 0.22},
                              {"coins4.wav", 0.22}, {"coins5.wav", 0.22}};
    std::vector<std::vector<int16_t>> seen;
    for (const Effect& e : effects) {
        int32_t size = px_lib_find(e.name, slots);
        ASSERT_GT(size, 0) << e.name;
        Bytes data(static_cast<size_t>(size));
        // The read takes no name, so the find just before it has to select the entry.
        ASSERT_EQ(px_lib_read(data.data(), size, slots), 0);
        Wav w = parse_wav(data);
        ASSERT_TRUE(w.ok) << e.name;
        EXPECT_EQ(w.format, 1u) << e.name;
        EXPECT_EQ(w.channels, 1u) << e.name;
        EXPECT_EQ(w.rate, 22050u) << e.name;
        EXPECT_EQ(w.bits, 16u) << e.name;
        // Holds for the mono, 22050 Hz format expected above: 0.22 s is 4851 samples.
        double seconds = double(w.samples.size()) / 22050;
        EXPECT_GT(seconds, 0.01) << e.name;
        EXPECT_LE(seconds, e.max_seconds) << e.name;
        int32_t peak = 0;
        for (int16_t s : w.samples) peak = std::max(peak, std::abs(int32_t(s)));
        EXPECT_GT(peak, 8000) << e.name;
        EXPECT_LT(std::abs(int32_t(w.samples.back())), 200) << e.name << " ends with a click";
        for (const auto& other : seen) EXPECT_NE(other, w.samples) << e.name << " repeats a sound";
        seen.push_back(w.samples);
    }
}

TEST(Music, BothPiecesAreFormatOneFilesThatEndOnABarLine) {
    struct Piece {
        const char* name;
        double min_seconds, max_seconds;
    };
    const Piece pieces[] = {{"chachafm.mid", 50, 75}, {"happyfm.mid", 3, 15}};
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.name);
        Midi m = check_midi(read_whole(data_path(p.name)));
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.format, 1u);
        EXPECT_GE(m.tracks, 2u);
        // Guards the track_end[0] read below.
        ASSERT_EQ(m.track_end.size(), m.tracks);
        ASSERT_GT(m.tempo, 0u);
        EXPECT_GT(m.programs, 0u);
        EXPECT_GT(m.drum_notes, 0u);
        EXPECT_GT(m.notes, m.drum_notes);
        EXPECT_EQ(m.hanging, 0);
        // All tracks end together, on a 4/4 bar line, right after the last note: the loop
        // restarts without a gap.
        uint32_t end = m.track_end[0];
        for (uint32_t e : m.track_end) EXPECT_EQ(e, end);
        // A bar is four quarters: with a division of 96, end must be a multiple of 384.
        EXPECT_EQ(end % (4 * m.division), 0u);
        // Allows up to half a quarter note of silence, 48 ticks at division 96. Adding on the left
        // avoids an unsigned subtraction that could wrap.
        EXPECT_GE(m.last_note_off + m.division / 2, end);
        // Ticks to quarters to seconds: 11520 ticks at division 96 are 120 quarters, and at 500000
        // microseconds each last 60 s. The last tempo found is applied to the whole piece.
        double seconds = double(end) / m.division * m.tempo / 1e6;
        EXPECT_GE(seconds, p.min_seconds);
        EXPECT_LE(seconds, p.max_seconds);
    }
}

}  // namespace
