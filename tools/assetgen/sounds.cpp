// The sound effects, synthesised: clicks from a short noise burst and a damped tone, coins as
// struck metal (a few inharmonic partials with fast decays). Noise comes from a fixed-seed
// generator, so every build writes the same samples.
#include <algorithm>
#include <cmath>

#include "tools/assetgen/assetgen.h"

namespace {

const int32_t RATE = 22050;
const double PI = 3.14159265358979323846;

// A small linear congruential generator; values -1 to 1.
struct Noise {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 23) - 1.0;
    }
};

void put32(Bytes* b, uint32_t v) {
    for (int32_t i = 0; i < 4; i++) b->push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
// Byte by byte: a range insert of four bytes trips a false overflow warning of GCC 12 at -O3.
void put_tag(Bytes* b, const char* tag) {
    for (int32_t i = 0; i < 4; i++) b->push_back(uint8_t(tag[i]));
}

// A struck piece of metal: partials at ratios of a thin plate, each decaying faster the
// higher it is, starting at time start (seconds) with loudness amp.
void strike(std::vector<double>* out, double start, double freq, double amp, double decay) {
    static const double ratio[4] = {1.0, 2.32, 4.25, 6.63};
    static const double level[4] = {1.0, 0.6, 0.35, 0.2};
    int32_t first = int32_t(start * RATE);
    for (size_t i = size_t(std::max(0, first)); i < out->size(); i++) {
        double t = double(int32_t(i) - first) / RATE;
        double v = 0;
        for (int32_t p = 0; p < 4; p++)
            v += level[p] * sin(2 * PI * freq * ratio[p] * t) * exp(-t * decay * (1 + p * 0.7));
        // A very short attack keeps the strike from clicking at its first sample.
        double attack = std::min(1.0, t * RATE / 8.0);
        (*out)[i] += amp * v * attack;
    }
}

// A noise burst through a one-pole filter, for the impact part of clicks and drops.
void tap(std::vector<double>* out, double start, double length, double amp, double bright,
         uint32_t seed) {
    Noise noise = {seed};
    int32_t first = int32_t(start * RATE);
    int32_t n = int32_t(length * RATE);
    double low = 0;
    for (int32_t i = 0; i < n && first + i < int32_t(out->size()); i++) {
        double t = double(i) / n;
        low += bright * (noise.next() - low);
        (*out)[size_t(first + i)] += amp * low * (1 - t) * (1 - t);
    }
}

std::vector<int16_t> finish(const std::vector<double>& v, double peak) {
    double top = 1e-9;
    for (double s : v) top = std::max(top, std::fabs(s));
    std::vector<int16_t> out(v.size());
    // A short fade at the very end so the last sample is silence.
    for (size_t i = 0; i < v.size(); i++) {
        double fade = std::min(1.0, double(v.size() - 1 - i) / 64.0);
        out[i] = int16_t(std::lround(v[i] / top * peak * 32767.0 * fade));
    }
    return out;
}

std::vector<double> silence(double seconds) { return std::vector<double>(size_t(seconds * RATE)); }

}  // namespace

Bytes wav_pcm16(const std::vector<int16_t>& samples, int32_t rate) {
    Bytes b;
    uint32_t data_size = uint32_t(samples.size() * 2);
    put_tag(&b, "RIFF");
    put32(&b, 36 + data_size);
    put_tag(&b, "WAVE");
    put_tag(&b, "fmt ");
    put32(&b, 16);
    put16(&b, 1);  // PCM
    put16(&b, 1);  // mono
    put32(&b, uint32_t(rate));
    put32(&b, uint32_t(rate) * 2);
    put16(&b, 2);   // block align
    put16(&b, 16);  // bits per sample
    put_tag(&b, "data");
    put32(&b, data_size);
    for (int16_t s : samples) put16(&b, uint16_t(s));
    return b;
}

std::vector<std::pair<std::string, Bytes>> build_sounds() {
    std::vector<std::pair<std::string, Bytes>> out;

    // click1: a crisp, bright tick of a menu switch.
    std::vector<double> c1 = silence(0.035);
    tap(&c1, 0, 0.006, 1.0, 0.8, 11);
    strike(&c1, 0, 2600, 0.5, 180);
    out.push_back({"click1.wav", wav_pcm16(finish(c1, 0.7), RATE)});

    // click2: a softer, lower click.
    std::vector<double> c2 = silence(0.045);
    tap(&c2, 0, 0.01, 1.0, 0.35, 23);
    strike(&c2, 0, 1300, 0.6, 120);
    out.push_back({"click2.wav", wav_pcm16(finish(c2, 0.7), RATE)});

    // coins1 to coins5: single clinks and double clinks of coins landing on coins, each
    // over within 0.2 s so one follows the next coin cleanly.
    struct Clink {
        double freq[2], when[2], amp[2];
    };
    // clang-format off
    static const Clink clinks[5] = {
        {{2350, 0}, {0, 0}, {1, 0}},
        {{2900, 2500}, {0, 0.045}, {1, 0.6}},
        {{3300, 0}, {0, 0}, {1, 0}},
        {{2100, 2750}, {0, 0.03}, {0.8, 1}},
        {{2650, 3150}, {0, 0.06}, {1, 0.5}},
    };
    // clang-format on
    for (int32_t i = 0; i < 5; i++) {
        std::vector<double> v = silence(0.19);
        for (int32_t k = 0; k < 2; k++) {
            if (clinks[i].freq[k] == 0) continue;
            tap(&v, clinks[i].when[k], 0.004, 0.5 * clinks[i].amp[k], 0.9,
                uint32_t(31 + i * 7 + k));
            strike(&v, clinks[i].when[k], clinks[i].freq[k], clinks[i].amp[k], 28);
        }
        out.push_back({"coins" + std::to_string(i + 1) + ".wav", wav_pcm16(finish(v, 0.75), RATE)});
    }

    // insert: the coin hits the slot, rattles down the chute in quickening bounces and lands.
    std::vector<double> ins = silence(0.5);
    strike(&ins, 0, 2450, 1.0, 22);
    tap(&ins, 0, 0.005, 0.6, 0.9, 71);
    double t = 0.11, gap = 0.07, amp = 0.55;
    for (int32_t i = 0; i < 6; i++) {
        tap(&ins, t, 0.004, amp * 0.8, 0.7, uint32_t(80 + i));
        strike(&ins, t, 1800 + 170 * i, amp * 0.5, 60);
        t += gap;
        gap *= 0.72;
        amp *= 0.8;
    }
    tap(&ins, t + 0.02, 0.03, 0.9, 0.12, 97);
    strike(&ins, t + 0.02, 320, 0.5, 40);
    out.push_back({"insert.wav", wav_pcm16(finish(ins, 0.8), RATE)});
    return out;
}
