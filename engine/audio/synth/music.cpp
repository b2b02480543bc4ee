// The three songs: a small step sequencer over drum, bass, lead, pad and arpeggio patterns.
//
// A song is a list of sections; each section names the patterns that play in it. Patterns are
// strings with one character per sixteenth note (16 per bar):
//   drums   'X' accent, 'x' normal, 'o' soft, '.' rest;
//   bass    '0' the chord's root, '1' its octave, '3' its third, '5' its fifth, '-' hold,
//           '.' rest;
//   lead    '1'..'9' and 'A'..'C' scale degrees 1..12 counted from the key's root an octave
//           up, '0' the degree below the root, '-' hold, '.' rest;
//   arp     '0' '1' '2' the chord's notes, '3' its root an octave up, '.' rest.
// Chords are triads of the song's minor scale built on the progression's degrees, one per
// bar. Each distinct note is rendered once and mixed in wherever it plays; everything is
// mixed round the loop (what runs past the end sounds at the start), and the echoes and the
// reverb are run round it, so the last bar flows into the first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/audio/synth/effects.h"
#include "engine/audio/synth/envelope.h"
#include "engine/audio/synth/filter.h"
#include "engine/audio/synth/layers.h"
#include "engine/audio/synth/noise.h"
#include "engine/audio/synth/oscillator.h"
#include "engine/audio/synth/recipes.h"
#include "engine/audio/synth/signal.h"

namespace vl::synth::recipes {

namespace {

constexpr int kStepsPerBar = 16;
constexpr int kMinorScale[7] = {0, 2, 3, 5, 7, 8, 10};

struct DrumBar {
    const char* kick;
    const char* snare;
    const char* hat;
    const char* openHat;
};

struct Section {
    int bars;
    int drums;  // index into drums, -1 none
    int fill;   // drum bar of the section's last bar, -1 as the others
    int bass;   // index into bass, -1 none
    int lead;   // index into lead, -1 none
    bool pad;
    bool arp;
};

enum class LeadVoice { Saw, Square, Soft };

struct SongPlan {
    float bpm;
    int root;            // MIDI note of the key's root (the pad's octave)
    int bassRoot;        // MIDI note of the bass's root
    int progression[4];  // scale degrees (1-based), one per bar, repeating
    std::vector<DrumBar> drums;
    std::vector<const char*> bass;
    std::vector<const char*> lead;  // several bars each (16 characters per bar)
    const char* arp;
    std::vector<Section> sections;
    LeadVoice leadVoice;
    float kickDrive;
    float bassDrive;
    float bassCutoff;
    float pump;  // how far the kick ducks bass and pad, 0..1
    float reverbSize;
    float reverbSend;
    float hatLevel;
};

// clang-format off
const SongPlan kNeonRun{
    124.0f, 57, 33, {1, 6, 3, 7},
    {
        {"x...x...x...x...", "....x.......x...", "x.o.x.o.x.o.x.oo", "..............x."},
        {"x...............", "", "o.o.o.o.o.o.o.oo", ""},
        {"x...x...x...x.x.", "....x.....o.xoxX", "x.x.x.x.x.x.....", ""},
    },
    {"0.0.1.0.0.0.1.0.", "0---0-.05---5-3-"},
    {"1-3-5---6-5-3-2-" "1-----3-2-1-0---" "3-5-8---7-5-3-5-" "7---5-4-5-------",
     "8-------7-------" "6-------5-------" "5-------3-------" "4-------5---2---"},
    "",
    {
        {4, 0, -1, 0, -1, true, false},
        {8, 0, -1, 0, 0, true, false},
        {4, 1, -1, -1, 1, true, false},
        {4, 0, 2, 1, 0, true, false},
    },
    LeadVoice::Saw, 1.5f, 1.8f, 500.0f, 0.45f, 0.55f, 0.22f, 0.22f,
};

const SongPlan kSteelPulse{
    128.0f, 52, 40, {1, 1, 6, 7},
    {
        {"x...x...x...x...", "....x.......x...", "xoxoxoxoxoxoxoxo", "..x...x...x...x."},
        {"x.........x.....", "........x.......", "x.x.x.x.x.x.x.x.", ""},
        {"x...x...x.x.x.x.", "....x...x.x.xxXX", "xoxoxoxo........", ""},
    },
    {"0010001000100010", "0-------5-------"},
    {"1.1.3.1.5.4.3.1." "1.1.3.1.0.1.----" "3.3.5.3.6.5.3.2." "4.4.5.4.2.0.1---",
     "5-------4---3---" "1-----------0---" "3-------5---6---" "7-------5-------"},
    "",
    {
        {4, 0, -1, 0, -1, false, false},
        {8, 0, -1, 0, 0, false, false},
        {4, 1, -1, 1, 1, true, false},
        {4, 0, 2, 0, 0, true, false},
    },
    LeadVoice::Square, 2.5f, 3.0f, 700.0f, 0.5f, 0.45f, 0.15f, 0.2f,
};

const SongPlan kNightCircuit{
    112.0f, 50, 38, {1, 6, 4, 5},
    {
        {"x.....x...x.....", "....x.......x...", "x.o.x.o.x.o.x.oo", ""},
        {"x.....x...x...x.", "....x.......x.oo", "x.o.x.o.x.o.x.o.", ""},
    },
    {"0-----0---0-5---"},
    {"5---4-3-1-------" "3---2-1-0-------" "4---5-6-8-------" "7---5---4-3-2---",
     "8-------9-------" "6-------5-------" "4---5---6---8---" "7-------5-------"},
    "0123012301230123",
    {
        {4, 0, -1, -1, -1, true, true},
        {8, 0, -1, 0, 0, true, true},
        {4, 1, -1, 0, 1, true, true},
    },
    LeadVoice::Soft, 1.2f, 1.2f, 400.0f, 0.25f, 0.8f, 0.35f, 0.16f,
};
// clang-format on

float midiHz(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// Semitones above the key's root of scale degree d (1-based, may pass 7 or go below 1).
int degreeSemitones(int d) {
    const int i = d - 1;
    const int octave = i >= 0 ? i / 7 : -((-i + 6) / 7);
    return 12 * octave + kMinorScale[i - 7 * octave];
}

// The character of a pattern at step s; patterns shorter than a bar rest for the remainder.
char stepOf(std::string_view pattern, int s) {
    return s < static_cast<int>(pattern.size()) ? pattern[s] : '.';
}

float drumVelocity(char c) {
    switch (c) {
        case 'X':
            return 1.0f;
        case 'x':
            return 0.75f;
        case 'o':
            return 0.45f;
        default:
            return 0.0f;
    }
}

// A note in a pattern: where it starts (steps from the bar's start) and how long it holds.
struct Note {
    int step;
    int length;
    char symbol;
};

std::vector<Note> notesOf(std::string_view pattern) {
    std::vector<Note> notes;
    for (int i = 0; i < static_cast<int>(pattern.size()); ++i) {
        const char ch = pattern[i];
        if (ch == '-' && !notes.empty() && notes.back().step + notes.back().length == i) {
            ++notes.back().length;
        } else if (ch != '.' && ch != '-') {
            notes.push_back({i, 1, ch});
        }
    }
    return notes;
}

// Renders each instrument's sounds; a note of the same pitch and length is rendered once.
class Instruments {
  public:
    Instruments(const Context& c, const SongPlan& plan, double stepSeconds)
        : c_(c), plan_(plan), step_(stepSeconds), rate_(static_cast<float>(c.rate)) {}

    const Samples& kick() {
        return cached({0, 0, 0}, [&] {
            Samples s = silence(c_, 0.45);
            Tone body;
            body.from = 165.0f;
            body.to = 47.0f;
            body.glide = 0.07f;
            body.attack = 0.0015f;
            body.decay = 0.38f;
            addTone(s, c_, body);
            Burst click;
            click.attack = 0.0005f;
            click.mode = FilterMode::HighPass;
            click.cutoff = 3000.0f;
            click.decay = 0.006f;
            click.gain = 0.35f;
            click.seedKey = 101;
            addBurst(s, c_, click);
            saturate(s, plan_.kickDrive);
            return s;
        });
    }

    const Samples& snare() {
        return cached({1, 0, 0}, [&] {
            Samples s = silence(c_, 0.3);
            Tone body;
            body.wave = Waveform::Triangle;
            body.from = 230.0f;
            body.to = 180.0f;
            body.glide = 0.03f;
            body.attack = 0.001f;
            body.decay = 0.12f;
            body.gain = 0.5f;
            addTone(s, c_, body);
            Burst rattle;
            rattle.attack = 0.0005f;
            rattle.cutoff = 2600.0f;
            rattle.q = 0.6f;
            rattle.decay = 0.2f;
            rattle.gain = 0.9f;
            rattle.seedKey = 102;
            addBurst(s, c_, rattle);
            Burst snap;
            snap.attack = 0.0005f;
            snap.mode = FilterMode::HighPass;
            snap.cutoff = 6000.0f;
            snap.decay = 0.1f;
            snap.gain = 0.4f;
            snap.seedKey = 103;
            addBurst(s, c_, snap);
            return s;
        });
    }

    const Samples& hat(bool open) {
        return cached({2, open ? 1 : 0, 0}, [&] {
            Samples s = silence(c_, open ? 0.4 : 0.08);
            Burst metal;
            metal.attack = 0.0005f;
            metal.mode = FilterMode::HighPass;
            metal.cutoff = 7500.0f;
            metal.q = 0.9f;
            metal.decay = open ? 0.3f : 0.045f;
            metal.seedKey = open ? 104 : 105;
            addBurst(s, c_, metal);
            Burst sheen;
            sheen.attack = 0.0005f;
            sheen.cutoff = 10500.0f;
            sheen.q = 2.0f;
            sheen.decay = open ? 0.25f : 0.035f;
            sheen.gain = 0.5f;
            sheen.seedKey = open ? 106 : 107;
            addBurst(s, c_, sheen);
            return s;
        });
    }

    // A bass note: a saw and a sine under a resonant low-pass that snaps open and closes.
    const Samples& bass(int midi, int steps) {
        return cached({3, midi, steps}, [&] {
            const float hold = std::max(0.04f, static_cast<float>(steps * step_) - 0.02f);
            const Adsr env{0.003f, 0.15f, 0.65f, 0.04f};
            Samples s = silence(c_, env.length(hold) + 0.01);
            Oscillator saw(Waveform::Saw, rate_), sine(Waveform::Sine, rate_);
            ResonantFilter filter(FilterMode::LowPass, rate_, plan_.bassCutoff, 3.5f);
            Decay snap(0.0f, 0.25f, rate_);
            const float f = midiHz(static_cast<float>(midi));
            for (std::size_t i = 0; i < s.size(); ++i) {
                const float t = static_cast<float>(i) / rate_;
                const float open = snap.next();
                if (i % kControlFrames == 0)
                    filter.set(plan_.bassCutoff * (1.0f + 5.0f * open), 3.5f);
                const float tone = 0.7f * filter.process(saw.next(f)) + 0.6f * sine.next(f);
                s[i] = env.level(t, hold) * softClip(tone, plan_.bassDrive);
            }
            return s;
        });
    }

    const Samples& lead(int midi, int steps) {
        return cached({4, midi, steps}, [&] {
            const float hold = std::max(0.05f, static_cast<float>(steps * step_) - 0.03f);
            const Adsr env = plan_.leadVoice == LeadVoice::Soft ? Adsr{0.03f, 0.2f, 0.7f, 0.3f}
                                                                : Adsr{0.008f, 0.2f, 0.6f, 0.12f};
            Samples s = silence(c_, env.length(hold) + 0.01);
            Oscillator a(plan_.leadVoice == LeadVoice::Square ? Waveform::Square : Waveform::Saw,
                         rate_);
            Oscillator b(plan_.leadVoice == LeadVoice::Soft ? Waveform::Triangle : Waveform::Saw,
                         rate_, 0.37);
            a.setPulseWidth(0.3f);
            ResonantFilter filter(FilterMode::LowPass, rate_,
                                  plan_.leadVoice == LeadVoice::Soft ? 2200.0f : 3400.0f, 1.4f);
            const float f = midiHz(static_cast<float>(midi));
            float vib = 1.0f;
            for (std::size_t i = 0; i < s.size(); ++i) {
                const float t = static_cast<float>(i) / rate_;
                if (i % kControlFrames == 0) {
                    // Vibrato that sets in on held notes.
                    const float depth = 0.006f * std::clamp((t - 0.18f) / 0.2f, 0.0f, 1.0f);
                    vib = 1.0f + depth * std::sin(2.0f * std::numbers::pi_v<float> * 5.5f * t);
                }
                const float tone =
                    plan_.leadVoice == LeadVoice::Soft
                        ? 0.35f * a.next(f * vib) + 0.8f * b.next(f * vib * 1.002f)
                        : 0.5f * a.next(f * vib * 0.997f) + 0.5f * b.next(f * vib * 1.003f);
                float out = filter.process(tone);
                if (plan_.leadVoice == LeadVoice::Square) out = softClip(out, 2.0f);
                s[i] = env.level(t, hold) * out;
            }
            return s;
        });
    }

    // A bar-long chord: two detuned saws per note through a soft low-pass, slow to swell.
    const Samples& pad(int degree, int bars) {
        return cached({5, degree, bars}, [&] {
            const float hold = static_cast<float>(bars * kStepsPerBar * step_);
            const Adsr env{0.25f, 0.3f, 0.8f, 0.45f};
            Samples s = silence(c_, env.length(hold) + 0.01);
            for (int k = 0; k < 3; ++k) {
                const int midi = plan_.root + degreeSemitones(degree + 2 * k);
                const float f = midiHz(static_cast<float>(midi));
                for (float detune : {0.996f, 1.004f}) {
                    Oscillator saw(Waveform::Saw, rate_, 0.21 * k + (detune > 1.0f ? 0.5 : 0.0));
                    for (float& x : s) x += saw.next(f * detune);
                }
            }
            // One filter and one envelope for the whole chord (both act on the sum alike).
            ResonantFilter filter(FilterMode::LowPass, rate_, 1300.0f, 0.8f);
            for (std::size_t i = 0; i < s.size(); ++i) {
                const float t = static_cast<float>(i) / rate_;
                s[i] = 0.25f * env.level(t, hold) * filter.process(s[i]);
            }
            return s;
        });
    }

    // A plucked note of the arpeggio: a saw whose filter closes fast.
    const Samples& pluck(int midi) {
        return cached({6, midi, 0}, [&] {
            Samples s = silence(c_, 0.35);
            Oscillator saw(Waveform::Saw, rate_), square(Waveform::Square, rate_, 0.25);
            ResonantFilter filter(FilterMode::LowPass, rate_, 4000.0f, 2.0f);
            Decay env(0.002f, 0.3f, rate_), close(0.0f, 0.12f, rate_);
            const float f = midiHz(static_cast<float>(midi));
            for (std::size_t i = 0; i < s.size(); ++i) {
                const float shut = close.next();
                if (i % kControlFrames == 0) filter.set(400.0f + 3600.0f * shut, 2.0f);
                s[i] =
                    env.next() * filter.process(0.6f * saw.next(f) + 0.3f * square.next(f * 2.0f));
            }
            fadeOut(s, frameCount(0.02, c_.rate));
            return s;
        });
    }

  private:
    using Key = std::tuple<int, int, int>;
    template <class Make>
    const Samples& cached(Key key, Make&& make) {
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, make()).first;
        return it->second;
    }

    const Context& c_;
    const SongPlan& plan_;
    double step_;
    float rate_;
    std::map<Key, Samples> cache_;
};

// The song's buses, each a mono loop the length of the song (the arpeggio's only when the
// song has one); the frames where a kick starts are kept for the pumping.
struct Buses {
    Buses(std::size_t n, bool arpeggio)
        : drums(n), snare(n), bass(n), lead(n), pad(n), arp(arpeggio ? n : 0), kicks(n, 0) {}
    Samples drums, snare, bass, lead, pad, arp;
    std::vector<std::uint8_t> kicks;
};

// The effects of the mixdown, fed one frame at a time so that they can be run round the loop:
// echoes of the lead (a dotted eighth to the left, twice that to the right) and of the
// arpeggio, the reverb of snare, lead, pad and arpeggio, and the pumping of bass and pad
// (ducked at each kick, recovering over about a third of a beat).
//
// The reverb runs at half the song's rate (its tail is dark anyway): each pair of frames feeds
// it once and its output is interpolated between pairs. The loop has an even length, so the
// pairs line up the same way each time round.
class Mixdown {
  public:
    Mixdown(const SongPlan& plan, const Buses& bus, double stepSeconds, float rate)
        : plan_(plan),
          bus_(bus),
          n_(bus.drums.size()),
          haas_(frameCount(0.013, static_cast<int>(rate))),
          leadLeft_(static_cast<float>(3 * stepSeconds), 0.35f, 3000.0f, rate),
          leadRight_(static_cast<float>(6 * stepSeconds), 0.3f, 2500.0f, rate),
          arpEcho_(static_cast<float>(3 * stepSeconds), 0.4f, 2500.0f, rate),
          reverb_(plan.reverbSize, 0.5f, 0.5f * rate),
          recover_(std::exp(-1.0f / (0.12f * rate))) {}

    StereoSample frame(std::size_t i) {
        if (bus_.kicks[i]) duck_ = 1.0f;
        const float pumped = 1.0f - plan_.pump * duck_;
        duck_ *= recover_;
        const float lead = bus_.lead[i];
        const float arp = bus_.arp.empty() ? 0.0f : bus_.arp[i];
        StereoSample rev;
        if ((i & 1) == 0) {
            const std::size_t j = i + 1 < n_ ? i + 1 : 0;
            reverbBefore_ = reverbNow_;
            reverbNow_ = reverb_.process(0.5f * (send(i) + send(j)));
            rev.left = 0.5f * (reverbBefore_.left + reverbNow_.left);
            rev.right = 0.5f * (reverbBefore_.right + reverbNow_.right);
        } else {
            rev = reverbNow_;
        }
        const float drums = bus_.drums[i] + bus_.snare[i];
        const float bass = pumped * bus_.bass[i];
        const float padLeft = pumped * bus_.pad[i];
        const float padRight = pumped * bus_.pad[i >= haas_ ? i - haas_ : i + n_ - haas_];
        StereoSample out;
        out.left = drums + bass + lead + 0.45f * leadLeft_.process(lead) + padLeft + arp + rev.left;
        out.right = drums + bass + lead + 0.4f * leadRight_.process(lead) + padRight + 0.6f * arp +
                    0.6f * arpEcho_.process(arp) + rev.right;
        return out;
    }

  private:
    float send(std::size_t i) const {
        const float arp = bus_.arp.empty() ? 0.0f : bus_.arp[i];
        return 0.55f * bus_.snare[i] + plan_.reverbSend * (bus_.lead[i] + bus_.pad[i] + arp);
    }

    const SongPlan& plan_;
    const Buses& bus_;
    std::size_t n_;
    std::size_t haas_;  // the pad a touch later on the right, for width
    Echo leadLeft_, leadRight_, arpEcho_;
    Reverb reverb_;
    StereoSample reverbBefore_, reverbNow_;
    float recover_;
    float duck_ = 0.0f;
};

}  // namespace

Samples song(const Context& c, int which) {
    const SongPlan& plan = which == 0 ? kNeonRun : which == 1 ? kSteelPulse : kNightCircuit;
    const double stepSeconds = 60.0 / plan.bpm / 4.0;
    const double stepFrames = stepSeconds * c.rate;
    int totalBars = 0;
    for (const Section& s : plan.sections) totalBars += s.bars;
    // An even number of frames (see Mixdown); the half frame it may move is inaudible.
    const std::size_t n =
        2 * static_cast<std::size_t>(std::llround(totalBars * kStepsPerBar * stepFrames / 2.0));
    auto frameOf = [&](int step) {
        return static_cast<std::size_t>(std::llround(step * stepFrames));
    };

    Instruments inst(c, plan, stepSeconds);
    Buses bus(n, plan.arp[0] != '\0');
    int bar = 0;
    for (const Section& section : plan.sections) {
        for (int b = 0; b < section.bars; ++b, ++bar) {
            const int barStep = bar * kStepsPerBar;
            const int degree = plan.progression[bar % 4];
            const int chordRoot = degreeSemitones(degree);
            // --- Drums ---
            const int drumIndex =
                section.fill >= 0 && b == section.bars - 1 ? section.fill : section.drums;
            if (drumIndex >= 0) {
                const DrumBar& d = plan.drums[drumIndex];
                for (int s = 0; s < kStepsPerBar; ++s) {
                    const std::size_t at = frameOf(barStep + s);
                    if (float v = drumVelocity(stepOf(d.kick, s)); v > 0.0f) {
                        mixCircular(bus.drums, inst.kick(), v, at);
                        bus.kicks[at % n] = 1;
                    }
                    if (float v = drumVelocity(stepOf(d.snare, s)); v > 0.0f) {
                        mixCircular(bus.snare, inst.snare(), 0.55f * v, at);
                    }
                    if (float v = drumVelocity(stepOf(d.hat, s)); v > 0.0f) {
                        mixCircular(bus.drums, inst.hat(false), plan.hatLevel * v, at);
                    }
                    if (float v = drumVelocity(stepOf(d.openHat, s)); v > 0.0f) {
                        mixCircular(bus.drums, inst.hat(true), plan.hatLevel * v, at);
                    }
                }
            }
            // --- Bass ---
            if (section.bass >= 0) {
                for (const Note& note : notesOf(plan.bass[section.bass])) {
                    int offset = 0;
                    switch (note.symbol) {
                        case '1':
                            offset = 12;
                            break;
                        case '3':
                            offset = degreeSemitones(degree + 2) - chordRoot;
                            break;
                        case '5':
                            offset = 7;
                            break;
                        default:
                            break;
                    }
                    const int midi = plan.bassRoot + chordRoot % 12 + offset;
                    mixCircular(bus.bass, inst.bass(midi, note.length), 0.55f,
                                frameOf(barStep + note.step));
                }
            }
            // --- Lead (phrases span several bars; the section repeats them) ---
            if (section.lead >= 0) {
                const std::string_view phrase = plan.lead[section.lead];
                const int phraseBars = std::max(1, static_cast<int>(phrase.size()) / kStepsPerBar);
                const std::size_t from = static_cast<std::size_t>((b % phraseBars) * kStepsPerBar);
                const std::string_view line =
                    phrase.substr(std::min(phrase.size(), from)).substr(0, kStepsPerBar);
                for (const Note& note : notesOf(line)) {
                    int d = 0;
                    if (note.symbol >= '1' && note.symbol <= '9') d = note.symbol - '0';
                    if (note.symbol >= 'A' && note.symbol <= 'C') d = 10 + note.symbol - 'A';
                    const int midi = plan.root + 12 + degreeSemitones(d);
                    const Samples& s = inst.lead(midi, note.length);
                    const std::size_t at = frameOf(barStep + note.step);
                    mixCircular(bus.lead, s, 0.32f, at);
                }
            }
            // --- Pad ---
            if (section.pad) {
                const Samples& s = inst.pad(degree, 1);
                mixCircular(bus.pad, s, 0.3f, frameOf(barStep));
            }
            // --- Arpeggio ---
            if (section.arp && !bus.arp.empty()) {
                for (int s = 0; s < kStepsPerBar; ++s) {
                    const char ch = stepOf(plan.arp, s);
                    if (ch < '0' || ch > '3') continue;
                    const int k = ch - '0';
                    const int semis = k == 3 ? chordRoot + 12 : degreeSemitones(degree + 2 * k);
                    const Samples& p = inst.pluck(plan.root + 12 + semis);
                    mixCircular(bus.arp, p, 0.2f, frameOf(barStep + s));
                }
            }
        }
    }

    // --- Mixdown, run round the loop: the effects hear the song's end before its start ---
    Mixdown mixdown(plan, bus, stepSeconds, static_cast<float>(c.rate));
    const std::size_t warmup = std::min(n, 2 * frameCount(1.5, c.rate));
    for (std::size_t i = n - warmup; i < n; ++i) mixdown.frame(i);
    Samples out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const StereoSample f = mixdown.frame(i);
        out[2 * i] = softClip(f.left, 1.2f);
        out[2 * i + 1] = softClip(f.right, 1.2f);
    }
    normalise(out, 0.89f);
    return out;
}

}  // namespace vl::synth::recipes
