// The two music pieces as standard MIDI files (format 1: a tempo track, then one track per
// instrument, General MIDI programs, drums on channel 10). Note data are written here as
// short texts, one bar of eighth notes at a time.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "tools/assetgen/assetgen.h"

namespace {

const int32_t DIVISION = 480;  // ticks per quarter note
const int32_t EIGHTH = DIVISION / 2;
const int32_t BAR = 4 * DIVISION;  // 4/4 throughout

struct Event {
    int32_t tick;
    int32_t order;  // at equal ticks: note-offs (0) before anything else (1)
    Bytes bytes;
};

struct Track {
    std::string name;
    std::vector<Event> events;
    void note(int32_t channel, int32_t key, int32_t start, int32_t length, int32_t velocity) {
        if (key < 0 || length <= 0) return;
        events.push_back({start, 1, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
        // Note-on with velocity 0 ends the note, so runs of notes share one status byte.
        events.push_back({start + length, 0, {uint8_t(0x90 | channel), uint8_t(key), 0}});
    }
    void program(int32_t channel, int32_t number) {
        events.push_back({0, 1, {uint8_t(0xC0 | channel), uint8_t(number)}});
    }
    void control(int32_t channel, int32_t number, int32_t value) {
        events.push_back({0, 1, {uint8_t(0xB0 | channel), uint8_t(number), uint8_t(value)}});
    }
};

void put_vlq(Bytes* b, uint32_t v) {
    uint8_t tmp[5];
    int32_t n = 0;
    tmp[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) b->push_back(tmp[--n]);
}

void put_be32(Bytes* b, uint32_t v) {
    for (int32_t i = 3; i >= 0; i--) b->push_back(uint8_t(v >> (8 * i)));
}

// One track chunk: its name, the events in time order with running status, and the end of
// track exactly at end_tick.
Bytes track_chunk(Track track, int32_t end_tick) {
    std::stable_sort(track.events.begin(), track.events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes body;
    put_vlq(&body, 0);
    body.push_back(0xFF);
    body.push_back(0x03);
    put_vlq(&body, uint32_t(track.name.size()));
    body.insert(body.end(), track.name.begin(), track.name.end());
    int32_t now = 0;
    uint8_t running = 0;
    for (const Event& e : track.events) {
        int32_t tick = std::min(e.tick, end_tick);
        put_vlq(&body, uint32_t(tick - now));
        now = tick;
        uint8_t status = e.bytes[0];
        bool channel_event = status >= 0x80 && status < 0xF0;
        if (channel_event && status == running) {
            body.insert(body.end(), e.bytes.begin() + 1, e.bytes.end());
            continue;
        }
        running = channel_event ? status : 0;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    put_vlq(&body, uint32_t(end_tick - now));
    body.push_back(0xFF);
    body.push_back(0x2F);
    body.push_back(0x00);
    Bytes chunk = {'M', 'T', 'r', 'k'};
    put_be32(&chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes midi_file(const std::vector<Track>& tracks, int32_t bpm, int32_t end_tick) {
    Track tempo;
    tempo.name = "tempo";
    uint32_t us = uint32_t(60000000 / bpm);
    tempo.events.push_back(
        {0, 1, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}});
    tempo.events.push_back({0, 1, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
    Bytes out = {'M', 'T', 'h', 'd'};
    put_be32(&out, 6);
    out.push_back(0);
    out.push_back(1);  // format 1
    out.push_back(0);
    out.push_back(uint8_t(tracks.size() + 1));
    out.push_back(uint8_t(DIVISION >> 8));
    out.push_back(uint8_t(DIVISION & 0xFF));
    Bytes t0 = track_chunk(tempo, end_tick);
    out.insert(out.end(), t0.begin(), t0.end());
    for (const Track& t : tracks) {
        Bytes chunk = track_chunk(t, end_tick);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// A key number from a name like "C5", "Bb4" or "F#3" (C4 = 60); -1 for "r" (a rest).
int32_t key_of(const std::string& name) {
    if (name.empty() || name[0] == 'r') return -1;
    static const int32_t steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int32_t key = steps[name[0] - 'A'];
    size_t i = 1;
    if (i < name.size() && name[i] == 'b') key--, i++;
    if (i < name.size() && name[i] == '#') key++, i++;
    int32_t octave = std::atoi(name.c_str() + i);
    return 12 * (octave + 1) + key;
}

// Plays a line of "key:eighths" tokens from tick start; returns the tick after it.
int32_t play_line(Track* t, int32_t channel, const char* line, int32_t start, int32_t velocity,
                  int32_t transpose, double legato) {
    std::istringstream in(line);
    std::string token;
    int32_t tick = start;
    while (in >> token) {
        size_t colon = token.find(':');
        int32_t eighths = std::atoi(token.c_str() + colon + 1);
        int32_t key = key_of(token.substr(0, colon));
        int32_t length = eighths * EIGHTH;
        if (key >= 0) t->note(channel, key + transpose, tick, int32_t(length * legato), velocity);
        tick += length;
    }
    return tick;
}

// Chord tones from a name: root and quality ("F", "Dm", "Gm7", "C7", "Bb", "G7").
std::vector<int32_t> chord_tones(const std::string& name, int32_t* root) {
    std::string r = name.substr(0, name.size() > 1 && name[1] == 'b' ? 2 : 1);
    std::string q = name.substr(r.size());
    *root = key_of(r + "3");
    std::vector<int32_t> tones = {0, !q.empty() && q[0] == 'm' ? 3 : 4, 7};
    if (q.find('7') != std::string::npos) tones.push_back(10);
    return tones;
}

// General MIDI percussion keys.
enum Drum {
    KICK = 36,
    CLAVES = 75,
    COWBELL = 56,
    MUTE_CONGA = 62,
    OPEN_CONGA = 63,
    LOW_CONGA = 64,
    HIGH_TIMBALE = 65,
    SHORT_GUIRO = 73,
    LONG_GUIRO = 74,
    CRASH = 49,
    SNARE = 38,
    LOW_TOM = 41,
};

}  // namespace

// The cha-cha: F major at 128 beats a minute, A A B A of eight bars each, 32 bars = 60 s.
// The last bar's pickup leads back into the first, and every track ends on the final bar
// line, so the piece loops without a gap.
Bytes build_chacha() {
    static const char* const chords_a[8] = {"F", "Dm", "Gm7", "C7", "F", "Dm", "Gm7", "F"};
    static const char* const chords_b[8] = {"Bb", "Bb", "F", "F", "G7", "G7", "C7", "C7"};
    static const char* const melody_a =
        "C5:3 A4:1 C5:2 D5:1 C5:1  A4:4 r:2 F4:1 A4:1  Bb4:3 G4:1 Bb4:2 C5:1 Bb4:1  "
        "G4:4 r:2 E4:1 G4:1  C5:3 A4:1 C5:2 F5:1 E5:1  D5:4 r:2 A4:1 D5:1  "
        "C5:2 Bb4:2 A4:2 G4:2  F4:5 r:1 A4:1 Bb4:1";
    static const char* const melody_b =
        "D5:3 F5:1 D5:2 Bb4:2  C5:1 D5:1 F5:2 D5:2 Bb4:2  C5:3 A4:1 F4:2 A4:2  "
        "C5:4 r:2 C5:1 D5:1  B4:3 D5:1 F5:2 D5:2  G5:4 F5:2 D5:2  E5:3 C5:1 Bb4:2 G4:2  "
        "C5:4 r:2 A4:1 Bb4:1";
    const int32_t bars = 32;
    const int32_t end = bars * BAR;

    Track piano{"piano"}, bass{"bass"}, flute{"flute"}, strings{"strings"}, drums{"percussion"};
    piano.program(0, 0);     // acoustic grand
    bass.program(1, 32);     // acoustic bass
    flute.program(2, 73);    // flute
    strings.program(3, 48);  // string ensemble
    piano.control(0, 10, 50);
    bass.control(1, 10, 64);
    flute.control(2, 10, 72);
    strings.control(3, 10, 84);
    strings.control(3, 7, 70);

    // Sections: 0 = A (flute alone), 1 = A with strings, 2 = B, 3 = A with strings.
    for (int32_t section = 0; section < 4; section++) {
        int32_t start = section * 8 * BAR;
        bool b = section == 2;
        const char* const* chords = b ? chords_b : chords_a;
        play_line(&flute, 2, b ? melody_b : melody_a, start, 96, 0, 0.9);
        if (b) play_line(&strings, 3, melody_b, start, 70, -12, 0.95);
        for (int32_t bar = 0; bar < 8; bar++) {
            int32_t t0 = start + bar * BAR;
            int32_t root = 0;
            std::vector<int32_t> tones = chord_tones(chords[bar], &root);
            // Bar 7 of A holds two chords: Gm7 then C7 on beat 3.
            bool split = !b && bar == 6;
            int32_t root2 = root;
            std::vector<int32_t> tones2 = tones;
            if (split) tones2 = chord_tones("C7", &root2);
            // Bass: root on 1, fifth on the "and" of 2, the cha-cha-cha on 4, and, 1.
            bass.note(1, root - 12, t0, 3 * EIGHTH - 20, 100);
            bass.note(1, root2 - 12 + 7, t0 + 3 * EIGHTH, 2 * EIGHTH - 20, 90);
            bass.note(1, root2 - 12, t0 + 6 * EIGHTH, EIGHTH - 20, 95);
            bass.note(1, root2 - 12, t0 + 7 * EIGHTH, EIGHTH - 20, 95);
            // Piano montuno: chord stabs on a syncopated eighth pattern.
            static const int32_t hits[6] = {0, 2, 3, 5, 6, 7};
            for (int32_t h : hits) {
                const std::vector<int32_t>& tt = h >= 4 ? tones2 : tones;
                int32_t rr = h >= 4 ? root2 : root;
                for (int32_t tone : tt)
                    piano.note(0, rr + 12 + tone, t0 + h * EIGHTH, EIGHTH - 30, h == 0 ? 78 : 66);
            }
            // Strings hold the chord in the later A sections.
            if (section == 1 || section == 3) {
                for (int32_t tone : tones)
                    strings.note(3, root + 12 + tone, t0, split ? 2 * DIVISION - 10 : BAR - 10, 52);
                if (split)
                    for (int32_t tone : tones2)
                        strings.note(3, root2 + 12 + tone, t0 + 2 * DIVISION, 2 * DIVISION - 10,
                                     52);
            }
            // Percussion: cowbell on the beats, guiro long-short-short, conga tumbao, a
            // light kick, and a timbale fill into each new section.
            for (int32_t beat = 0; beat < 4; beat++)
                drums.note(9, COWBELL, t0 + beat * DIVISION, EIGHTH, beat % 2 == 0 ? 92 : 70);
            static const int32_t guiro[6][2] = {{0, LONG_GUIRO},  {2, SHORT_GUIRO},
                                                {3, SHORT_GUIRO}, {4, LONG_GUIRO},
                                                {6, SHORT_GUIRO}, {7, SHORT_GUIRO}};
            for (const auto& g : guiro) drums.note(9, g[1], t0 + g[0] * EIGHTH, EIGHTH, 64);
            drums.note(9, MUTE_CONGA, t0 + 2 * EIGHTH, EIGHTH, 80);
            drums.note(9, OPEN_CONGA, t0 + 6 * EIGHTH, EIGHTH, 88);
            drums.note(9, LOW_CONGA, t0 + 7 * EIGHTH, EIGHTH, 90);
            drums.note(9, KICK, t0, EIGHTH, 70);
            drums.note(9, CLAVES, t0 + 3 * EIGHTH, EIGHTH, 50);
            if (bar == 7) {
                drums.note(9, HIGH_TIMBALE, t0 + 6 * EIGHTH, EIGHTH / 2, 90);
                drums.note(9, HIGH_TIMBALE, t0 + 6 * EIGHTH + EIGHTH / 2, EIGHTH / 2, 80);
                drums.note(9, HIGH_TIMBALE, t0 + 7 * EIGHTH, EIGHTH / 2, 96);
            }
        }
    }
    return midi_file({piano, bass, flute, strings, drums}, 128, end);
}

// The jackpot fanfare: C major at 120 beats a minute, four bars of brass over drums and
// cymbals, 8 s, ending on a held chord.
Bytes build_fanfare() {
    const int32_t end = 4 * BAR;
    Track trumpet{"trumpet"}, brass{"brass"}, drums{"percussion"};
    trumpet.program(0, 56);  // trumpet
    brass.program(1, 61);    // brass section
    trumpet.control(0, 10, 60);
    brass.control(1, 10, 70);
    play_line(&trumpet, 0,
              "G4:1 C5:1 E5:1 G5:1 E5:1 G5:3  A5:2 G5:1 F5:1 E5:2 D5:2  "
              "E5:1 F5:1 G5:2 D5:1 E5:1 F5:1 B4:1  C6:8",
              0, 110, 0, 0.92);
    // Brass chords: one per half bar, the last held to the end.
    static const char* const chords = "C:4 C:4 F:4 C:4 C:2 G7:2 G7:4 C:8";
    std::istringstream in(chords);
    std::string token;
    int32_t tick = 0;
    while (in >> token) {
        size_t colon = token.find(':');
        int32_t root = 0;
        std::vector<int32_t> tones = chord_tones(token.substr(0, colon), &root);
        int32_t length = std::atoi(token.c_str() + colon + 1) * EIGHTH;
        for (int32_t tone : tones) brass.note(1, root + 12 + tone, tick, length - 20, 92);
        brass.note(1, root, tick, length - 20, 92);
        tick += length;
    }
    // Crash on each bar, kick on the beats, a snare roll into the last bar.
    for (int32_t bar = 0; bar < 4; bar++) {
        int32_t t0 = bar * BAR;
        drums.note(9, CRASH, t0, DIVISION, bar == 3 ? 120 : 100);
        for (int32_t beat = 0; beat < 4; beat++)
            drums.note(9, KICK, t0 + beat * DIVISION, EIGHTH, 90);
    }
    // The roll fills the last beat of bar 3 in sixteen strokes.
    for (int32_t i = 0; i < 16; i++)
        drums.note(9, SNARE, 2 * BAR + 3 * DIVISION + i * DIVISION / 16, DIVISION / 16, 50 + 4 * i);
    drums.note(9, LOW_TOM, 3 * BAR, DIVISION, 110);
    return midi_file({trumpet, brass, drums}, 120, end);
}
