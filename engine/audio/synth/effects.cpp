#include "engine/audio/synth/effects.h"

#include <algorithm>
#include <cmath>

namespace vl::synth {

float hardClip(float x, float limit) {
    const float l = std::fabs(limit);
    return std::clamp(x, -l, l);
}

float bitCrush(float x, int bits) {
    const float steps = static_cast<float>(1u << (std::clamp(bits, 1, 24) - 1));
    return std::round(std::clamp(x, -1.0f, 1.0f) * steps) / steps;
}

Echo::Echo(float delay, float feedback, float damping, float sampleRate)
    : feedback_(std::clamp(feedback, 0.0f, 0.95f)), damp_(damping, sampleRate) {
    const float seconds = std::clamp(delay, 0.001f, 2.0f);
    line_.assign(static_cast<std::size_t>(std::max(1.0f, seconds * sampleRate)), 0.0f);
}

float Echo::process(float x) {
    const std::size_t pos = pos_;
    const float out = line_[pos];
    line_[pos] = x + feedback_ * damp_.process(out);
    pos_ = pos + 1 == line_.size() ? 0 : pos + 1;
    return out;
}

namespace {
// Delay lengths in samples at 44.1 kHz (mutually prime, so the echoes do not pile up on a few
// frequencies), scaled to the actual rate.
constexpr int kCombLengths[6] = {1116, 1188, 1277, 1356, 1422, 1491};
constexpr int kLeftAllpass[2] = {556, 341};
constexpr int kRightAllpass[2] = {579, 364};
constexpr float kAllpassGain = 0.5f;
// Keeps the sum of six combs at about the input's level.
constexpr float kInputGain = 0.03f;

std::vector<float> line(int length44k, float sampleRate) {
    const int n = std::max(1, static_cast<int>(std::lround(length44k * sampleRate / 44100.0f)));
    return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
}
}  // namespace

Reverb::Reverb(float size, float damping, float sampleRate) {
    feedback_ = 0.7f + 0.28f * std::clamp(size, 0.0f, 1.0f);
    damp_ = 0.05f + 0.5f * std::clamp(damping, 0.0f, 1.0f);
    for (int i = 0; i < 6; ++i) {
        combs_[i].line = line(kCombLengths[i], sampleRate);
        combs_[i].size = static_cast<std::uint32_t>(combs_[i].line.size());
    }
    for (int i = 0; i < 2; ++i) {
        left_[i].line = line(kLeftAllpass[i], sampleRate);
        left_[i].size = static_cast<std::uint32_t>(left_[i].line.size());
        right_[i].line = line(kRightAllpass[i], sampleRate);
        right_[i].size = static_cast<std::uint32_t>(right_[i].line.size());
    }
}

float Reverb::allpass(Allpass& a, float x) {
    float* line = a.line.data();
    const std::uint32_t pos = a.pos;
    const float delayed = line[pos];
    line[pos] = x + delayed * kAllpassGain;
    a.pos = pos + 1 == a.size ? 0 : pos + 1;
    return delayed - x;
}

StereoSample Reverb::process(float x) {
    const float in = x * kInputGain;
    float sum = 0.0f;
    for (Comb& c : combs_) {
        // A comb whose feedback passes a one-pole low-pass: the tail darkens as it decays.
        // Locals, because a store into the line could otherwise alias the comb's fields.
        float* line = c.line.data();
        const std::uint32_t pos = c.pos;
        const float out = line[pos];
        const float store = out + (c.store - out) * damp_;
        line[pos] = in + store * feedback_;
        c.store = store;
        c.pos = pos + 1 == c.size ? 0 : pos + 1;
        sum += out;
    }
    StereoSample s;
    s.left = allpass(left_[1], allpass(left_[0], sum));
    s.right = allpass(right_[1], allpass(right_[0], sum));
    return s;
}

}  // namespace vl::synth
