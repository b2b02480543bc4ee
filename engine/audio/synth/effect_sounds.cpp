// Recipes of the one-shot effects. Each is a few layers (a pitched body, a filtered noise,
// a transient) mixed, shaped and normalised; the comments name what each layer imitates.
#include <algorithm>
#include <cmath>
#include <numbers>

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
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The sharp high click on top of a punch or kick, from the recipe's third noise stream.
void addClick(Samples& s, const Context& c, float start, float decay, float cutoff, float gain) {
    Burst click;
    click.start = start;
    click.attack = 0.0f;
    click.decay = decay;
    click.mode = FilterMode::HighPass;
    click.cutoff = cutoff;
    click.gain = gain;
    click.seedKey = 3;
    addBurst(s, c, click);
}
}  // namespace

Samples footstep(const Context& c, int variant) {
    // A soft heel thump and the grit of the sole on concrete; the variants move the pitch,
    // the grit's colour and how far the toe lands after the heel.
    const float v = static_cast<float>(variant);
    Samples s = silence(c, 0.24);
    Tone thump;
    thump.from = 105.0f + 9.0f * v;
    thump.to = 52.0f + 3.0f * v;
    thump.glide = 0.045f;
    thump.attack = 0.003f;
    thump.decay = 0.09f;
    thump.gain = 0.9f;
    addTone(s, c, thump);
    Burst body;
    body.mode = FilterMode::LowPass;
    body.cutoff = 380.0f + 40.0f * v;
    body.decay = 0.07f;
    body.gain = 0.9f;
    body.pink = true;
    body.seedKey = 1;
    addBurst(s, c, body);
    for (int part = 0; part < 2; ++part) {
        Burst grit;
        grit.start = part == 0 ? 0.0f : 0.018f + 0.007f * v;
        grit.decay = part == 0 ? 0.05f : 0.07f;
        grit.cutoff = 2600.0f + 500.0f * v + 900.0f * part;
        grit.q = 1.1f;
        grit.gain = part == 0 ? 0.35f : 0.25f;
        grit.seedKey = 2 + part;
        addBurst(s, c, grit);
    }
    // Sand under the sole: sparse crackles through a bright band.
    Dust dust(c.seedFor(5), 2500.0f, static_cast<float>(c.rate));
    ResonantFilter band(FilterMode::BandPass, static_cast<float>(c.rate), 4200.0f, 1.5f);
    Decay env(0.002f, 0.11f, static_cast<float>(c.rate));
    for (float& x : s) x += 0.5f * env.next() * band.process(dust.next());
    return finish(std::move(s), c, 0.7f);
}

Samples punch(const Context& c, int variant) {
    // A short swish of the fist, then the hit: a low body thud, the slap of skin and a click.
    constexpr float kBody[3] = {150.0f, 128.0f, 172.0f};
    constexpr float kSlap[3] = {1800.0f, 1400.0f, 2300.0f};
    Samples s = silence(c, 0.38);
    Burst swish;
    swish.attack = 0.035f;
    swish.decay = 0.05f;
    swish.cutoff = 700.0f;
    swish.cutoffEnd = 2400.0f;
    swish.sweep = 0.05f;
    swish.q = 2.0f;
    swish.gain = 0.35f;
    swish.seedKey = 1;
    addBurst(s, c, swish);
    const float hit = 0.045f;
    Tone body;
    body.start = hit;
    body.from = kBody[variant];
    body.to = 52.0f;
    body.glide = 0.07f;
    body.attack = 0.001f;
    body.decay = 0.16f;
    body.gain = 1.0f;
    addTone(s, c, body);
    Burst slap;
    slap.start = hit;
    slap.decay = 0.06f;
    slap.cutoff = kSlap[variant];
    slap.q = 0.9f;
    slap.gain = 0.9f;
    slap.seedKey = 2;
    addBurst(s, c, slap);
    addClick(s, c, hit, 0.006f, 3000.0f, 0.6f);
    saturate(s, 2.0f);
    return finish(std::move(s), c, 0.9f);
}

Samples kick(const Context& c, int variant) {
    // A leg swung through the air (a longer, lower swish) landing with a heavy thud.
    const float v = static_cast<float>(variant);
    Samples s = silence(c, 0.5);
    Burst swish;
    swish.attack = 0.07f;
    swish.decay = 0.06f;
    swish.cutoff = 450.0f + 100.0f * v;
    swish.cutoffEnd = 1800.0f + 300.0f * v;
    swish.sweep = 0.09f;
    swish.q = 1.8f;
    swish.gain = 0.45f;
    swish.pink = true;
    swish.seedKey = 1;
    addBurst(s, c, swish);
    const float hit = 0.09f;
    Tone body;
    body.start = hit;
    body.from = 125.0f - 15.0f * v;
    body.to = 44.0f;
    body.glide = 0.09f;
    body.attack = 0.001f;
    body.decay = 0.24f;
    addTone(s, c, body);
    Burst smack;
    smack.start = hit;
    smack.decay = 0.08f;
    smack.cutoff = 1100.0f + 300.0f * v;
    smack.q = 0.8f;
    smack.gain = 0.9f;
    smack.seedKey = 2;
    addBurst(s, c, smack);
    addClick(s, c, hit, 0.008f, 2500.0f, 0.5f);
    saturate(s, 2.5f);
    return finish(std::move(s), c, 0.92f);
}

Samples impact(const Context& c) {
    // A hard landing: a deep boom, the crunch of the floor, loose grit settling, a small room.
    Samples s = silence(c, 1.0);
    Tone boom;
    boom.from = 78.0f;
    boom.to = 32.0f;
    boom.glide = 0.16f;
    boom.attack = 0.002f;
    boom.decay = 0.6f;
    boom.gain = 1.0f;
    addTone(s, c, boom);
    Burst crunch;
    crunch.mode = FilterMode::LowPass;
    crunch.cutoff = 1400.0f;
    crunch.cutoffEnd = 300.0f;
    crunch.sweep = 0.2f;
    crunch.decay = 0.22f;
    crunch.gain = 1.2f;
    crunch.pink = true;
    crunch.seedKey = 1;
    addBurst(s, c, crunch);
    Dust dust(c.seedFor(2), 900.0f, static_cast<float>(c.rate));
    ResonantFilter band(FilterMode::BandPass, static_cast<float>(c.rate), 2600.0f, 1.2f);
    Decay env(0.01f, 0.4f, static_cast<float>(c.rate));
    for (float& x : s) x += 0.6f * env.next() * band.process(dust.next());
    saturate(s, 1.6f);
    addReverb(s, c, 0.3f, 0.6f, 0.25f);
    return finish(std::move(s), c, 0.95f);
}

Samples hurt(const Context& c, int variant) {
    // A grunt: a buzzing voice (a saw with a little breath) whose pitch rises and falls,
    // shaped by three vowel formants ("ah" for the first, a darker "oh" for the second).
    struct Voice {
        float length, hold, f0, peak, end;
        float formants[3];
    };
    constexpr Voice kVoices[2] = {
        {0.42f, 0.16f, 175.0f, 215.0f, 135.0f, {760.0f, 1250.0f, 2650.0f}},
        {0.5f, 0.2f, 128.0f, 158.0f, 92.0f, {520.0f, 880.0f, 2450.0f}},
    };
    const Voice& v = kVoices[variant];
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, v.length);
    Oscillator buzz(Waveform::Saw, rate);
    WhiteNoise breath(c.seedFor(1));
    WhiteNoise jitter(c.seedFor(2));
    OnePoleLowPass wobble(12.0f, rate);
    ResonantFilter formant[3] = {
        {FilterMode::BandPass, rate, v.formants[0], 6.0f},
        {FilterMode::BandPass, rate, v.formants[1], 8.0f},
        {FilterMode::BandPass, rate, v.formants[2], 10.0f},
    };
    constexpr float kFormantGain[3] = {1.0f, 0.55f, 0.25f};
    const Adsr env{0.025f, 0.08f, 0.75f, v.length - v.hold - 0.02f};
    float f = v.f0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // Up to the peak pitch in the first 60 ms, then sagging to the end pitch.
        if (i % kControlFrames == 0)
            f = t < 0.06f ? sweepExp(v.f0, v.peak, t / 0.06f)
                          : sweepExp(v.peak, v.end, (t - 0.06f) / (v.length - 0.06f));
        const float rough = 1.0f + 0.04f * wobble.process(jitter.next());
        const float source = buzz.next(f * rough) + 0.25f * breath.next();
        float out = 0.0f;
        for (int k = 0; k < 3; ++k) out += kFormantGain[k] * formant[k].process(source);
        s[i] = env.level(t, v.hold) * out;
    }
    saturate(s, 1.5f);
    return finish(std::move(s), c, 0.85f);
}

Samples robotBlast(const Context& c) {
    // A melee robot's energy blast: detuned saws diving from a whine to a growl through a
    // closing resonant filter, a square sub, a burst of static, an echo off the walls.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 0.95);
    Oscillator sawA(Waveform::Saw, rate), sawB(Waveform::Saw, rate, 0.3);
    Oscillator sub(Waveform::Square, rate);
    ResonantFilter filter(FilterMode::LowPass, rate, 6000.0f, 4.0f);
    Decay env(0.004f, 0.75f, rate);
    const std::size_t dive = frameCount(0.5, c.rate);
    float f = 0.0f, subF = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i % kControlFrames == 0) {
            const float x = static_cast<float>(i) / dive;
            filter.set(sweepExp(6500.0f, 260.0f, x), 4.0f);
            f = sweepExp(1100.0f, 110.0f, x);
            subF = sweepExp(90.0f, 40.0f, x);
        }
        const float tone = 0.5f * (sawA.next(f) + sawB.next(f * 1.012f)) + 0.4f * sub.next(subF);
        s[i] = env.next() * filter.process(tone);
    }
    Burst statik;
    statik.mode = FilterMode::HighPass;
    statik.cutoff = 2000.0f;
    statik.decay = 0.18f;
    statik.gain = 0.5f;
    statik.seedKey = 1;
    addBurst(s, c, statik);
    for (float& x : s) x = bitCrush(softClip(x, 3.0f), 7);
    addEcho(s, c, 0.09f, 0.3f, 0.3f);
    return finish(std::move(s), c, 0.9f);
}

Samples gunshot(const Context& c) {
    // A ranged robot's shot: the crack of the muzzle, a laser zap diving down, a low thump,
    // and the short reverb of the arena.
    Samples s = silence(c, 0.75);
    Burst crack;
    crack.attack = 0.0f;
    crack.mode = FilterMode::HighPass;
    crack.cutoff = 1500.0f;
    crack.decay = 0.07f;
    crack.gain = 1.0f;
    crack.seedKey = 1;
    addBurst(s, c, crack);
    Tone zap;
    zap.wave = Waveform::Square;
    zap.from = 2400.0f;
    zap.to = 280.0f;
    zap.glide = 0.12f;
    zap.attack = 0.001f;
    zap.decay = 0.2f;
    zap.gain = 0.45f;
    zap.lowPass = 5000.0f;
    addTone(s, c, zap);
    Tone thump;
    thump.from = 140.0f;
    thump.to = 50.0f;
    thump.glide = 0.04f;
    thump.attack = 0.001f;
    thump.decay = 0.14f;
    thump.gain = 0.9f;
    addTone(s, c, thump);
    saturate(s, 2.0f);
    addReverb(s, c, 0.4f, 0.5f, 0.3f);
    return finish(std::move(s), c, 0.95f);
}

Samples bulletWhiz(const Context& c) {
    // A shot going past: a hiss that swells and fades as it passes the ear, falling in pitch
    // (Doppler), with a faint whistle doing the same.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 0.4);
    WhiteNoise noise(c.seedFor(1));
    ResonantFilter band(FilterMode::BandPass, rate, 4000.0f, 3.0f);
    Oscillator whistle(Waveform::Sine, rate);
    const float length = 0.36f;
    float whistleF = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float x = std::min(1.0f, t / length);
        if (i % kControlFrames == 0) {
            band.set(sweepExp(4200.0f, 1400.0f, x), 3.0f);
            whistleF = sweepExp(1150.0f, 680.0f, x);
        }
        // Loudest as it passes (40 % of the way), quicker to arrive than to leave.
        const float near = x < 0.4f ? x / 0.4f : (1.0f - x) / 0.6f;
        const float env = near * near * near;
        const float tone = whistle.next(whistleF);
        s[i] = env * (band.process(noise.next()) + 0.25f * tone);
    }
    return finish(std::move(s), c, 0.7f);
}

Samples bulletHitPlayer(const Context& c) {
    // A shot striking the player: an electric snap and crackle over a dull punch to the body.
    Samples s = silence(c, 0.5);
    Burst snap;
    snap.attack = 0.0f;
    snap.mode = FilterMode::HighPass;
    snap.cutoff = 2500.0f;
    snap.decay = 0.05f;
    snap.gain = 0.9f;
    snap.seedKey = 1;
    addBurst(s, c, snap);
    Burst crackle;
    crackle.start = 0.01f;
    crackle.mode = FilterMode::BandPass;
    crackle.cutoff = 5200.0f;
    crackle.cutoffEnd = 2200.0f;
    crackle.sweep = 0.15f;
    crackle.q = 2.5f;
    crackle.decay = 0.2f;
    crackle.gain = 0.7f;
    crackle.seedKey = 2;
    addBurst(s, c, crackle);
    Tone body;
    body.from = 160.0f;
    body.to = 55.0f;
    body.glide = 0.06f;
    body.attack = 0.001f;
    body.decay = 0.18f;
    body.gain = 1.0f;
    addTone(s, c, body);
    saturate(s, 1.8f);
    return finish(std::move(s), c, 0.9f);
}

Samples bulletHitWall(const Context& c) {
    // A shot striking the level: a sharp crack on concrete, a little grit, and the ricochet's
    // whine falling away.
    Samples s = silence(c, 0.6);
    Burst crack;
    crack.attack = 0.0f;
    crack.mode = FilterMode::BandPass;
    crack.cutoff = 3200.0f;
    crack.q = 1.2f;
    crack.decay = 0.06f;
    crack.gain = 1.0f;
    crack.seedKey = 1;
    addBurst(s, c, crack);
    Burst grit;
    grit.start = 0.015f;
    grit.mode = FilterMode::LowPass;
    grit.cutoff = 1800.0f;
    grit.decay = 0.12f;
    grit.gain = 0.4f;
    grit.pink = true;
    grit.seedKey = 2;
    addBurst(s, c, grit);
    Tone whine;
    whine.start = 0.02f;
    whine.from = 3100.0f;
    whine.to = 1700.0f;
    whine.glide = 0.35f;
    whine.attack = 0.01f;
    whine.decay = 0.4f;
    whine.gain = 0.22f;
    addTone(s, c, whine);
    addReverb(s, c, 0.3f, 0.5f, 0.2f);
    return finish(std::move(s), c, 0.8f);
}

Samples shieldHit(const Context& c) {
    // A shot stopped by the shield: a bright glassy ping with a short shimmer.
    Samples s = silence(c, 0.7);
    addClank(s, c, 0.0f, 1320.0f, 0.6f, 0.8f, 1);
    Tone ping;
    ping.from = 2640.0f;
    ping.to = 2500.0f;
    ping.glide = 0.2f;
    ping.attack = 0.001f;
    ping.decay = 0.35f;
    ping.gain = 0.5f;
    addTone(s, c, ping);
    Burst fizz;
    fizz.mode = FilterMode::HighPass;
    fizz.cutoff = 6000.0f;
    fizz.decay = 0.15f;
    fizz.gain = 0.35f;
    fizz.seedKey = 2;
    addBurst(s, c, fizz);
    addReverb(s, c, 0.5f, 0.4f, 0.3f);
    return finish(std::move(s), c, 0.85f);
}

Samples robotHit(const Context& c, int variant) {
    // A blow on a robot's armour: a metallic clank with a dull thud behind it.
    constexpr float kPitch[3] = {420.0f, 535.0f, 345.0f};
    Samples s = silence(c, 0.7);
    addClank(s, c, 0.0f, kPitch[variant], 1.0f - 0.15f * variant, 1.0f, 1);
    Tone thud;
    thud.from = 210.0f;
    thud.to = 85.0f;
    thud.glide = 0.05f;
    thud.attack = 0.001f;
    thud.decay = 0.09f;
    thud.gain = 0.8f;
    addTone(s, c, thud);
    saturate(s, 1.5f);
    return finish(std::move(s), c, 0.9f);
}

Samples robotStrike(const Context& c) {
    // A robot's close blow: a short whoosh of air, then a heavy steel fist landing: a low
    // clank over a punchy thud, driven hard.
    Samples s = silence(c, 0.6);
    Burst swing;
    swing.mode = FilterMode::BandPass;
    swing.cutoff = 700.0f;
    swing.cutoffEnd = 2400.0f;
    swing.sweep = 0.08f;
    swing.q = 1.2f;
    swing.attack = 0.03f;
    swing.decay = 0.06f;
    swing.gain = 0.45f;
    swing.seedKey = 1;
    addBurst(s, c, swing);
    constexpr float kLand = 0.07f;
    addClank(s, c, kLand, 230.0f, 0.6f, 0.8f, 2);
    Tone thud;
    thud.start = kLand;
    thud.from = 160.0f;
    thud.to = 45.0f;
    thud.glide = 0.07f;
    thud.attack = 0.001f;
    thud.decay = 0.16f;
    thud.gain = 1.0f;
    addTone(s, c, thud);
    saturate(s, 2.2f);
    return finish(std::move(s), c, 0.95f);
}

Samples robotStep(const Context& c, int variant) {
    // A robot's heavy foot: a dull metal thump with a faint ring of the plating.
    const float v = static_cast<float>(variant);
    Samples s = silence(c, 0.3);
    Tone thump;
    thump.from = 85.0f + 10.0f * v;
    thump.to = 40.0f + 4.0f * v;
    thump.glide = 0.05f;
    thump.attack = 0.002f;
    thump.decay = 0.12f;
    thump.gain = 1.0f;
    addTone(s, c, thump);
    addClank(s, c, 0.004f, 610.0f + 70.0f * v, 0.25f, 0.25f, 1 + variant);
    Burst scrape;
    scrape.mode = FilterMode::LowPass;
    scrape.cutoff = 900.0f;
    scrape.decay = 0.05f;
    scrape.gain = 0.5f;
    scrape.pink = true;
    scrape.seedKey = 3;
    addBurst(s, c, scrape);
    return finish(std::move(s), c, 0.6f);
}

Samples robotWindUp(const Context& c) {
    // A robot gathering itself for a strike or a charge: a servo whine rising under a
    // tightening filter, with a ratchet of clicks, cut off just before the blow.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 0.5);
    Oscillator saw(Waveform::Saw, rate), square(Waveform::Square, rate, 0.2);
    ResonantFilter filter(FilterMode::LowPass, rate, 500.0f, 5.0f);
    const std::size_t rise = frameCount(0.42, c.rate);
    float f = 0.0f;
    for (std::size_t i = 0; i < s.size() && i < rise; ++i) {
        const float x = static_cast<float>(i) / rise;
        if (i % kControlFrames == 0) {
            filter.set(sweepExp(500.0f, 4200.0f, x), 5.0f);
            f = sweepExp(180.0f, 720.0f, x);
        }
        const float swell = x * x * (1.0f - x * x * x * x);
        s[i] = 0.35f * swell * filter.process(saw.next(f) + 0.5f * square.next(f * 0.5f));
    }
    for (int click = 0; click < 6; ++click) {
        Burst tick;
        tick.start = 0.05f + 0.06f * click;
        tick.mode = FilterMode::HighPass;
        tick.cutoff = 3000.0f;
        tick.decay = 0.012f;
        tick.gain = 0.3f + 0.05f * click;
        tick.seedKey = 10 + click;
        addBurst(s, c, tick);
    }
    return finish(std::move(s), c, 0.7f);
}

Samples robotReload(const Context& c) {
    // A ranged robot changing its magazine: the old one drops out with a metal clack, a
    // servo hums as the new one slides up, and it locks home with a double click.
    Samples s = silence(c, 1.0);
    Burst drop;
    drop.mode = FilterMode::BandPass;
    drop.cutoff = 2200.0f;
    drop.q = 3.0f;
    drop.decay = 0.08f;
    drop.gain = 0.7f;
    drop.seedKey = 1;
    addBurst(s, c, drop);
    Tone hum;
    hum.wave = Waveform::Saw;
    hum.start = 0.25f;
    hum.from = 220.0f;
    hum.to = 440.0f;
    hum.glide = 0.35f;
    hum.attack = 0.05f;
    hum.decay = 0.45f;
    hum.gain = 0.22f;
    hum.lowPass = 1800.0f;
    addTone(s, c, hum);
    for (int click = 0; click < 2; ++click) {
        Burst lock;
        lock.start = 0.7f + 0.07f * click;
        lock.mode = FilterMode::HighPass;
        lock.cutoff = 2500.0f;
        lock.decay = 0.025f;
        lock.gain = 0.8f - 0.2f * click;
        lock.seedKey = 2 + click;
        addBurst(s, c, lock);
    }
    return finish(std::move(s), c, 0.7f);
}

Samples robotWarn(const Context& c) {
    // A robot calling the others: two falling electronic chirps, an alarm they all answer.
    Samples s = silence(c, 0.6);
    for (int chirp = 0; chirp < 2; ++chirp) {
        Tone t;
        t.wave = Waveform::Square;
        t.start = 0.2f * chirp;
        t.from = 1400.0f;
        t.to = 900.0f;
        t.glide = 0.12f;
        t.attack = 0.005f;
        t.decay = 0.16f;
        t.gain = 0.3f;
        t.lowPass = 3500.0f;
        addTone(s, c, t);
    }
    return finish(std::move(s), c, 0.6f);
}

Samples robotDeath(const Context& c) {
    // A robot powering down: its hum drops away through a closing filter, sparks crackle, and
    // the body hits the floor with a clank.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 1.9);
    Oscillator saw(Waveform::Saw, rate), square(Waveform::Square, rate, 0.25);
    ResonantFilter filter(FilterMode::LowPass, rate, 4000.0f, 6.0f);
    const Adsr env{0.01f, 0.2f, 0.8f, 0.35f};
    const float fall = 1.3f;
    float f = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float x = t / fall;
        if (i % kControlFrames == 0) {
            filter.set(sweepExp(4000.0f, 140.0f, x), 6.0f);
            f = sweepExp(330.0f, 34.0f, x);
        }
        const float tone = 0.6f * saw.next(f) + 0.4f * square.next(f * 0.5f);
        // The hum breaks up as it dies: fewer bits the lower it goes.
        const int bits = 12 - static_cast<int>(7.0f * std::min(1.0f, x));
        s[i] = env.level(t, fall - 0.2f) * bitCrush(filter.process(tone), bits);
    }
    Dust sparks(c.seedFor(1), 35.0f, rate);
    ResonantFilter bright(FilterMode::HighPass, rate, 3000.0f, 0.9f);
    OnePoleLowPass sparkTail(2500.0f, rate);
    Decay sparkEnv(0.0f, 1.4f, rate);
    float ring = 0.0f;
    for (float& x : s) {
        // Each click excites a short decaying crackle.
        ring = ring * 0.995f + sparks.next();
        x += 0.35f * sparkEnv.next() * bright.process(sparkTail.process(ring));
    }
    addClank(s, c, 1.3f, 260.0f, 0.8f, 0.7f, 2);
    Tone floor;
    floor.start = 1.3f;
    floor.from = 120.0f;
    floor.to = 45.0f;
    floor.glide = 0.08f;
    floor.attack = 0.001f;
    floor.decay = 0.3f;
    floor.gain = 0.9f;
    addTone(s, c, floor);
    saturate(s, 1.4f);
    return finish(std::move(s), c, 0.92f);
}

Samples dash(const Context& c) {
    // A whoosh: air rushing past, a resonant band of noise rising and falling with the speed.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 0.6);
    PinkNoise pink(c.seedFor(1));
    WhiteNoise white(c.seedFor(2));
    ResonantFilter band(FilterMode::BandPass, rate, 500.0f, 2.5f);
    OnePoleLowPass rumble(300.0f, rate);
    const float peakAt = 0.16f, length = 0.58f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        if (i % kControlFrames == 0) {
            const float f = t < peakAt
                                ? sweepExp(500.0f, 3500.0f, t / peakAt)
                                : sweepExp(3500.0f, 800.0f, (t - peakAt) / (length - peakAt));
            band.set(f, 2.5f);
        }
        const float up = std::min(1.0f, t / peakAt);
        const float down = std::max(0.0f, 1.0f - (t - peakAt) / (length - peakAt));
        const float env = t < peakAt ? up * up : down * down;
        s[i] = env * (band.process(0.6f * kPinkGain * pink.next() + 0.4f * white.next()) +
                      0.8f * rumble.process(kPinkGain * pink.next()));
    }
    return finish(std::move(s), c, 0.85f);
}

Samples stim(const Context& c) {
    // A rising synth: detuned saws and a square an octave down climb two octaves while a
    // resonant filter opens and a tremolo speeds up; a short echo trails it.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 1.25);
    Oscillator a(Waveform::Saw, rate), b(Waveform::Saw, rate, 0.4);
    Oscillator sub(Waveform::Square, rate);
    sub.setPulseWidth(0.35f);
    ResonantFilter filter(FilterMode::LowPass, rate, 400.0f, 5.0f);
    const Adsr env{0.05f, 0.1f, 0.85f, 0.3f};
    const float rise = 0.8f;
    double tremPhase = 0.0;
    float f = 0.0f, trem = 1.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float x = t / rise;
        if (i % kControlFrames == 0) {
            filter.set(sweepExp(400.0f, 6000.0f, x), 5.0f);
            f = sweepExp(220.0f, 880.0f, x);
            tremPhase += kControlFrames * sweepLin(6.0f, 18.0f, x) / rate;
            trem = 0.8f + 0.2f * std::sin(kTwoPi * static_cast<float>(tremPhase));
        }
        const float tone =
            0.4f * (a.next(f * 0.996f) + b.next(f * 1.004f)) + 0.35f * sub.next(0.5f * f);
        s[i] = env.level(t, rise + 0.1f) * trem * filter.process(tone);
    }
    addEcho(s, c, 0.12f, 0.35f, 0.35f);
    return finish(std::move(s), c, 0.85f);
}

Samples shield(const Context& c) {
    // A shimmer: a bright major chord of sines, each with its own slow vibrato and tremolo,
    // over a hiss that swells with it, in a large reverb.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 1.6);
    constexpr float kFreqs[5] = {880.0f, 1108.7f, 1318.5f, 1760.0f, 2217.5f};
    constexpr float kGains[5] = {1.0f, 0.8f, 0.7f, 0.5f, 0.35f};
    const Adsr env{0.12f, 0.2f, 0.8f, 0.6f};
    const float hold = 0.75f;
    Samples level(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        level[i] = env.level(static_cast<float>(i) / rate, hold);
    for (int k = 0; k < 5; ++k) {
        Oscillator osc(Waveform::Sine, rate, 0.13 * k);
        const float vib = 5.0f + 0.7f * k, trem = 7.0f + 1.3f * k;
        float f = 0.0f, g = 0.0f;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i % kControlFrames == 0) {
                const float t = static_cast<float>(i) / rate;
                f = kFreqs[k] * (1.0f + 0.004f * std::sin(kTwoPi * vib * t));
                g = kGains[k] * (0.65f + 0.35f * std::sin(kTwoPi * trem * t + k));
            }
            s[i] += g * level[i] * osc.next(f);
        }
    }
    WhiteNoise hiss(c.seedFor(1));
    ResonantFilter band(FilterMode::BandPass, rate, 6500.0f, 2.0f);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += 0.6f * level[i] * band.process(hiss.next());
    addReverb(s, c, 0.75f, 0.3f, 0.45f);
    return finish(std::move(s), c, 0.8f);
}

Samples crash(const Context& c) {
    // Time stops: a boom, then a deep sweep falling through the floor under a closing filter,
    // a sub falling with it, all in a big space.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 2.7);
    Oscillator a(Waveform::Saw, rate), b(Waveform::Saw, rate, 0.5);
    Oscillator sub(Waveform::Sine, rate);
    ResonantFilter filter(FilterMode::LowPass, rate, 5000.0f, 3.0f);
    const Adsr env{0.01f, 0.3f, 0.8f, 0.8f};
    const float fall = 1.8f;
    float f = 0.0f, subF = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        if (i % kControlFrames == 0) {
            const float x = t / fall;
            filter.set(sweepExp(5000.0f, 90.0f, x), 3.0f);
            f = sweepExp(820.0f, 30.0f, x);
            subF = sweepExp(160.0f, 26.0f, x);
        }
        const float tone = 0.5f * (a.next(f) + b.next(f * 1.01f));
        s[i] = env.level(t, fall - 0.3f) * (0.7f * filter.process(tone) + 0.8f * sub.next(subF));
    }
    Tone boom;
    boom.from = 62.0f;
    boom.to = 28.0f;
    boom.glide = 0.3f;
    boom.attack = 0.002f;
    boom.decay = 1.5f;
    boom.gain = 1.1f;
    addTone(s, c, boom);
    Burst blast;
    blast.mode = FilterMode::LowPass;
    blast.cutoff = 900.0f;
    blast.cutoffEnd = 150.0f;
    blast.sweep = 0.6f;
    blast.decay = 0.7f;
    blast.gain = 1.0f;
    blast.pink = true;
    blast.seedKey = 1;
    addBurst(s, c, blast);
    saturate(s, 1.5f);
    addReverb(s, c, 0.85f, 0.4f, 0.35f);
    fadeOut(s, frameCount(0.25, c.rate));
    return finish(std::move(s), c, 0.95f);
}

Samples pickup(const Context& c) {
    // Two quick bright notes a fifth apart, with a little echo.
    Samples s = silence(c, 0.45);
    for (int note = 0; note < 2; ++note) {
        for (Waveform w : {Waveform::Triangle, Waveform::Square}) {
            Tone t;
            t.wave = w;
            t.start = note == 0 ? 0.0f : 0.065f;
            t.from = t.to = note == 0 ? 1318.5f : 1975.5f;
            t.attack = 0.002f;
            t.decay = note == 0 ? 0.09f : 0.25f;
            t.gain = w == Waveform::Triangle ? 0.8f : 0.2f;
            t.lowPass = 6000.0f;
            addTone(s, c, t);
        }
    }
    addEcho(s, c, 0.07f, 0.3f, 0.3f);
    return finish(std::move(s), c, 0.75f);
}

Samples uiClick(const Context& c) {
    Samples s = silence(c, 0.05);
    Tone tick;
    tick.from = 1900.0f;
    tick.to = 1500.0f;
    tick.glide = 0.01f;
    tick.attack = 0.0005f;
    tick.decay = 0.03f;
    addTone(s, c, tick);
    Burst edge;
    edge.attack = 0.0f;
    edge.mode = FilterMode::HighPass;
    edge.cutoff = 4000.0f;
    edge.decay = 0.004f;
    edge.gain = 0.5f;
    edge.seedKey = 1;
    addBurst(s, c, edge);
    return finish(std::move(s), c, 0.6f);
}

Samples uiHover(const Context& c) {
    Samples s = silence(c, 0.05);
    Tone blip;
    blip.wave = Waveform::Triangle;
    blip.from = blip.to = 1200.0f;
    blip.attack = 0.002f;
    blip.decay = 0.035f;
    addTone(s, c, blip);
    return finish(std::move(s), c, 0.35f);
}

namespace {
// One note of the jingles: a soft square over a triangle, plucked.
void addJingleNote(Samples& s, const Context& c, float start, float hz, float decay, float gain) {
    for (Waveform w : {Waveform::Triangle, Waveform::Square}) {
        Tone t;
        t.wave = w;
        t.start = start;
        t.from = t.to = hz;
        t.attack = 0.004f;
        t.decay = decay;
        t.gain = gain * (w == Waveform::Triangle ? 0.8f : 0.25f);
        t.lowPass = 4000.0f;
        addTone(s, c, t);
    }
}
}  // namespace

Samples levelComplete(const Context& c) {
    // A rising C major arpeggio landing on the full chord.
    Samples s = silence(c, 2.1);
    constexpr float kNotes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (int i = 0; i < 4; ++i) addJingleNote(s, c, 0.11f * i, kNotes[i], 0.25f, 0.8f);
    for (int i = 0; i < 4; ++i)
        addJingleNote(s, c, 0.5f, kNotes[i] * (i == 0 ? 0.5f : 1.0f), 1.3f, 0.5f);
    addEcho(s, c, 0.15f, 0.3f, 0.3f);
    addReverb(s, c, 0.5f, 0.5f, 0.2f);
    return finish(std::move(s), c, 0.85f);
}

Samples levelFailed(const Context& c) {
    // The sad trombone: four falling notes of a filtered saw, each opening and closing like a
    // mute ("wah"), the last long and wavering.
    const float rate = static_cast<float>(c.rate);
    Samples s = silence(c, 2.3);
    constexpr float kNotes[4] = {392.0f, 369.99f, 349.23f, 329.63f};
    constexpr float kStarts[4] = {0.0f, 0.38f, 0.76f, 1.14f};
    constexpr float kHolds[4] = {0.3f, 0.3f, 0.3f, 0.8f};
    for (int n = 0; n < 4; ++n) {
        Oscillator saw(Waveform::Saw, rate);
        ResonantFilter mute(FilterMode::LowPass, rate, 300.0f, 4.0f);
        const Adsr env{0.03f, 0.1f, 0.8f, 0.15f};
        const std::size_t start = frameCount(kStarts[n], c.rate);
        const std::size_t length = frameCount(env.length(kHolds[n]), c.rate);
        float f = kNotes[n];
        for (std::size_t k = 0; k < length && start + k < s.size(); ++k) {
            const float t = static_cast<float>(k) / rate;
            if (k % kControlFrames == 0) {
                const float open =
                    std::sin(std::numbers::pi_v<float> * std::min(1.0f, t / (kHolds[n] + 0.1f)));
                mute.set(300.0f + 1500.0f * open, 4.0f);
                f = kNotes[n] * (n == 3 ? 1.0f + 0.012f * std::sin(kTwoPi * 5.5f * t) : 1.0f);
            }
            s[start + k] += 0.6f * env.level(t, kHolds[n]) * mute.process(saw.next(f));
        }
    }
    addReverb(s, c, 0.4f, 0.5f, 0.2f);
    return finish(std::move(s), c, 0.8f);
}

Samples jump(const Context& c) {
    // A push-off: a small thud from the legs and a short rush of air.
    Samples s = silence(c, 0.3);
    Tone push;
    push.from = 95.0f;
    push.to = 60.0f;
    push.glide = 0.05f;
    push.attack = 0.003f;
    push.decay = 0.1f;
    push.gain = 0.7f;
    addTone(s, c, push);
    Burst air;
    air.attack = 0.05f;
    air.decay = 0.15f;
    air.cutoff = 700.0f;
    air.cutoffEnd = 2200.0f;
    air.sweep = 0.2f;
    air.q = 1.5f;
    air.gain = 0.6f;
    air.pink = true;
    air.seedKey = 1;
    addBurst(s, c, air);
    Burst scuff;
    scuff.decay = 0.04f;
    scuff.cutoff = 3000.0f;
    scuff.q = 1.0f;
    scuff.gain = 0.3f;
    scuff.seedKey = 2;
    addBurst(s, c, scuff);
    return finish(std::move(s), c, 0.7f);
}

}  // namespace vl::synth::recipes
