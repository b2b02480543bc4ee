/*
 * Builds the game's whole set of sounds when the bank is constructed, then hands clips out by
 * name. A constant table pairs each sound's name and kind with the recipe that makes it. The
 * constructor checks the sample rates, sorts the table's indices by kind and lets several threads
 * take them from a shared counter, each result going into the slot of its table entry. Once the
 * threads have joined, the finished clips are listed in table order and indexed by name. A second
 * constructor skips the synthesis and wraps clips that already exist.
 */
#include "engine/audio/synth/sound_bank.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <system_error>
#include <thread>

#include "engine/audio/synth/recipes.h"
#include "engine/base/log.h"

namespace vl {

namespace {

using synth::Samples;
using synth::recipes::Context;
namespace r = synth::recipes;

// A plain function pointer keeps the table constexpr; the lambdas that fix a variant number
// convert to it because they capture nothing.
struct Entry {
    SoundInfo info;
    Samples (*make)(const Context&);
};

// clang-format off
constexpr Entry kEntries[] = {
    {{"Footstep1", SoundKind::Effect}, [](const Context& c) { return r::footstep(c, 0); }},
    {{"Footstep2", SoundKind::Effect}, [](const Context& c) { return r::footstep(c, 1); }},
    {{"Footstep3", SoundKind::Effect}, [](const Context& c) { return r::footstep(c, 2); }},
    {{"Footstep4", SoundKind::Effect}, [](const Context& c) { return r::footstep(c, 3); }},
    {{"Punch1", SoundKind::Effect}, [](const Context& c) { return r::punch(c, 0); }},
    {{"Punch2", SoundKind::Effect}, [](const Context& c) { return r::punch(c, 1); }},
    {{"Punch3", SoundKind::Effect}, [](const Context& c) { return r::punch(c, 2); }},
    {{"Kick1", SoundKind::Effect}, [](const Context& c) { return r::kick(c, 0); }},
    {{"Kick2", SoundKind::Effect}, [](const Context& c) { return r::kick(c, 1); }},
    {{"Impact", SoundKind::Effect}, r::impact},
    {{"Hurt1", SoundKind::Effect}, [](const Context& c) { return r::hurt(c, 0); }},
    {{"Hurt2", SoundKind::Effect}, [](const Context& c) { return r::hurt(c, 1); }},
    {{"RobotBlast", SoundKind::Effect}, r::robotBlast},
    {{"Gunshot", SoundKind::Effect}, r::gunshot},
    {{"BulletWhiz", SoundKind::Effect}, r::bulletWhiz},
    {{"BulletHitPlayer", SoundKind::Effect}, r::bulletHitPlayer},
    {{"BulletHitWall", SoundKind::Effect}, r::bulletHitWall},
    {{"ShieldHit", SoundKind::Effect}, r::shieldHit},
    {{"RobotHit1", SoundKind::Effect}, [](const Context& c) { return r::robotHit(c, 0); }},
    {{"RobotHit2", SoundKind::Effect}, [](const Context& c) { return r::robotHit(c, 1); }},
    {{"RobotHit3", SoundKind::Effect}, [](const Context& c) { return r::robotHit(c, 2); }},
    {{"RobotDeath", SoundKind::Effect}, r::robotDeath},
    {{"RobotStrike", SoundKind::Effect}, r::robotStrike},
    {{"RobotStep1", SoundKind::Effect}, [](const Context& c) { return r::robotStep(c, 0); }},
    {{"RobotStep2", SoundKind::Effect}, [](const Context& c) { return r::robotStep(c, 1); }},
    {{"RobotWindUp", SoundKind::Effect}, r::robotWindUp},
    {{"RobotReload", SoundKind::Effect}, r::robotReload},
    {{"RobotWarn", SoundKind::Effect}, r::robotWarn},
    {{"Dash", SoundKind::Effect}, r::dash},
    {{"Stim", SoundKind::Effect}, r::stim},
    {{"Shield", SoundKind::Effect}, r::shield},
    {{"Crash", SoundKind::Effect}, r::crash},
    {{"Pickup", SoundKind::Effect}, r::pickup},
    {{"UiClick", SoundKind::Effect}, r::uiClick},
    {{"UiHover", SoundKind::Effect}, r::uiHover},
    {{"LevelComplete", SoundKind::Effect}, r::levelComplete},
    {{"LevelFailed", SoundKind::Effect}, r::levelFailed},
    {{"Jump", SoundKind::Effect}, r::jump},
    {{"Slide", SoundKind::Loop}, r::slideLoop},
    {{"Wallrun", SoundKind::Loop}, r::wallrunLoop},
    {{"Zipline", SoundKind::Loop}, r::ziplineLoop},
    {{"Wind", SoundKind::Loop}, r::windLoop},
    {{"Neon Run", SoundKind::Music}, [](const Context& c) { return r::song(c, 0); }},
    {{"Steel Pulse", SoundKind::Music}, [](const Context& c) { return r::song(c, 1); }},
    {{"Night Circuit", SoundKind::Music}, [](const Context& c) { return r::song(c, 2); }},
};
// clang-format on

constexpr auto kCatalogue = [] {
    // Copies the infos out of kEntries at compile time, in the same order, because catalogue()
    // needs them side by side without the recipe pointers between them.
    std::array<SoundInfo, std::size(kEntries)> infos{};
    for (std::size_t i = 0; i < infos.size(); ++i) infos[i] = kEntries[i].info;
    return infos;
}();

// FNV-1a of the clip's name: each clip draws from its own stream of the bank's seed, so adding
// or reordering clips changes no other clip.
std::uint64_t nameHash(std::string_view name) {
    // The hash feeds the clip's seed, so renaming a sound changes its seed, and changing these
    // constants changes the seeds of all of them.
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (char ch : name) {
        h ^= static_cast<unsigned char>(ch);
        h *= 0x100000001B3ULL;
    }
    return h;
}

// Both limits are accepted. A rate outside them is logged and replaced rather than clamped to the
// nearer limit.
int checkedRate(int rate, int fallback, const char* what) {
    if (rate >= AudioClip::kMinSampleRate && rate <= AudioClip::kMaxSampleRate) return rate;
    log::warning("sound bank: " + std::string(what) + " rate " + std::to_string(rate) +
                 " Hz is outside " + std::to_string(AudioClip::kMinSampleRate) + ".." +
                 std::to_string(AudioClip::kMaxSampleRate) + "; using " + std::to_string(fallback));
    return fallback;
}

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run and needs
// no bank to exist.
std::span<const SoundInfo> SoundBank::catalogue() {
    return kCatalogue;
}

SoundBankSettings SoundBank::checked(SoundBankSettings settings) {
    // A default-constructed settings object supplies the fallbacks, so the default rates are
    // written in one place only.
    const SoundBankSettings defaults;
    settings.effectRate = checkedRate(settings.effectRate, defaults.effectRate, "effect");
    settings.musicRate = checkedRate(settings.musicRate, defaults.musicRate, "music");
    return settings;
}

SoundBank::SoundBank(SoundBankSettings settings, unsigned threads) : settings_(checked(settings)) {
    const auto started = std::chrono::steady_clock::now();
    constexpr std::size_t kCount = std::size(kEntries);
    // The songs take longest: they go first, so that the threads finish together.
    std::array<std::size_t, kCount> order{};
    // One pass per kind, keeping table order within it: order starts 42, 43, 44 (the songs), then
    // 38 to 41 (the loops), then 0, 1, 2. Every kind used in the table must be listed here;
    // otherwise the tail of order stays 0 and several threads would write slot 0.
    std::size_t n = 0;
    for (SoundKind kind : {SoundKind::Music, SoundKind::Loop, SoundKind::Effect})
        for (std::size_t i = 0; i < kCount; ++i)
            if (kEntries[i].info.kind == kind) order[n++] = i;
    // Indexed by table position, not by order of completion, so the final list does not depend on
    // thread timing.
    std::array<AudioClipPtr, kCount> made;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add gives each k to exactly one thread, so no two threads write the same slot and
        // made needs no lock. A thread stops when its k reaches kCount.
        for (std::size_t k; (k = next.fetch_add(1)) < kCount;) {
            const Entry& e = kEntries[order[k]];
            Context c;
            c.rate = e.info.kind == SoundKind::Music ? settings_.musicRate : settings_.effectRate;
            // Depends only on the bank's seed and the name, not on which thread builds the clip or
            // when.
            c.seed = settings_.seed ^ nameHash(e.info.name);
            const int channels = e.info.kind == SoundKind::Music ? 2 : 1;
            made[order[k]] =
                AudioClip::create(std::string(e.info.name), c.rate, channels, e.make(c));
        }
    };
    // hardware_concurrency may return 0 when the count is unknown. The floor of 1 also keeps
    // threads - 1 below from wrapping round.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, kCount);
    std::vector<std::thread> helpers;
    // Room for every helper is set aside first, so emplace_back never has to move running threads
    // to a larger block.
    helpers.reserve(threads - 1);
    // Starts at 1 because the constructing thread is itself a worker: 8 threads means 7 helpers.
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error& e) {
            // At the process's thread limit: the threads running share what is left.
            log::warning("sound bank: could not start a thread (" + std::string(e.what()) +
                         "); building on " + std::to_string(t));
            break;
        }
    }
    // The calling thread works through the same queue, so the bank gets built even if no helper
    // could start.
    work();
    // Joining comes before made is read: it makes the helpers' writes visible here, and the lambda
    // refers to locals of this constructor. A std::thread destroyed while still joinable would end
    // the program.
    for (std::thread& t : helpers) t.join();

    clips_.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        // A failed clip is logged and left out, so clips_ can be shorter than the catalogue and
        // its indices need not match.
        if (!made[i]) {
            log::error("sound bank: '" + std::string(kEntries[i].info.name) +
                       "' could not be made");
            continue;
        }
        // The map takes its copy first, because the next line moves the pointer out of the slot.
        byName_.emplace(made[i]->name(), made[i]);
        clips_.push_back(std::move(made[i]));
    }
    buildSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Takes the settings as given, without the rate check, and stores seconds as the build time.
SoundBank::SoundBank(SoundBankSettings settings, std::vector<AudioClipPtr> clips, double seconds)
    : settings_(settings), clips_(std::move(clips)), buildSeconds_(seconds) {
    for (const AudioClipPtr& c : clips_)
        if (c) byName_.emplace(c->name(), c);
}

AudioClipPtr SoundBank::clip(std::string_view name) const {
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    {
        // The lock covers only the set of names already reported. The block ends before the log
        // call, so other threads don't wait on logging, and a missing name is reported once
        // however often it is asked for.
        std::lock_guard lock(warnedMutex_);
        if (!warned_.emplace(name).second) return nullptr;
    }
    log::warning("sound bank: no sound named '" + std::string(name) + "'");
    return nullptr;
}

std::size_t SoundBank::sampleBytes() const {
    std::size_t bytes = 0;
    // Counts sample data only, not the clip objects, names or map.
    for (const AudioClipPtr& c : clips_) bytes += c->samples().size() * sizeof(float);
    return bytes;
}

}  // namespace vl
