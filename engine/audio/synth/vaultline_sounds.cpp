// Developer tool: builds the sound bank and writes every clip as a 16-bit WAV file into a
// folder, with a table of each clip's length, peak, loudness and (for loops) how its end
// joins its start.
//   vaultline_sounds <folder> [--seed N]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth/signal.h"
#include "engine/audio/synth/sound_bank.h"
#include "engine/storage/files.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: vaultline_sounds <folder> [--seed N]\n"
                 "Writes every synthesised clip of the game as <folder>/<name>.wav.\n");
}

// Silence has no finite level, so it prints as -999. Half of full scale gives 20 * log10(0.5),
// about -6.02 dB.
double decibels(float level) {
    return level > 0.0f ? 20.0 * std::log10(level) : -999.0;
}

const char* kindName(vl::SoundKind kind) {
    switch (kind) {
        case vl::SoundKind::Effect:
            return "effect";
        case vl::SoundKind::Loop:
            return "loop";
        case vl::SoundKind::Music:
            return "music";
    }
    return "?";
}

}  // namespace

// Exits with 2 for a bad command line, and with 1 when the folder cannot be made or a clip is
// missing or not written.
int main(int argc, char** argv) {
    std::filesystem::path folder;
    vl::SoundBankSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A --seed at the very end, with no value after it, fails this test and ends in the usage
        // text.
        if (arg == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8.
            settings.seed = std::strtoull(argv[++i], &end, 0);
            // Text left over after the number, as in "12abc", is refused instead of being cut off.
            if (!end || *end != '\0') {
                std::fprintf(stderr, "vaultline_sounds: --seed needs a whole number, not '%s'\n",
                             argv[i]);
                return 2;
            }
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (folder.empty() && !arg.starts_with("-")) {
            // Only the first plain argument is the folder; a second one finds it set and ends in
            // the usage text.
            folder = arg;
        } else {
            usage();
            return 2;
        }
    }
    if (folder.empty()) {
        usage();
        return 2;
    }
    // Done before the build, so that an unusable path is reported without waiting for the
    // synthesis.
    if (auto made = vl::storage::createFolder(folder); !made) {
        std::fprintf(stderr, "vaultline_sounds: %s\n", made.error.c_str());
        return 1;
    }

    const vl::SoundBank bank(settings);
    std::printf("built %zu clips in %.3f s, %.1f MB of samples\n", bank.clips().size(),
                bank.buildSeconds(), bank.sampleBytes() / 1048576.0);
    std::printf("%-20s %-6s %6s %2s %7s %7s %8s %8s  %s\n", "clip", "kind", "Hz", "ch", "seconds",
                "peak", "peak dB", "RMS dB", "seam: step (max inside, rms inside)");
    int failures = 0;
    const auto catalogue = vl::SoundBank::catalogue();
    // Walks the catalogue and not bank.clips(), so that a clip whose recipe failed is counted as a
    // failure instead of going unnoticed. One failure does not stop the others from being written.
    for (const vl::SoundInfo& info : catalogue) {
        const vl::AudioClipPtr clip = bank.clip(info.name);
        if (!clip) {
            ++failures;
            continue;
        }
        const float p = vl::synth::peak(clip->samples());
        const float r = vl::synth::rms(clip->samples());
        std::printf("%-20s %-6s %6d %2d %7.3f %7.4f %8.2f %8.2f", clip->name().c_str(),
                    kindName(info.kind), clip->sampleRate(), clip->channels(), clip->length(), p,
                    decibels(p), decibels(r));
        // Only clips that repeat have a seam. Its step is printed beside the largest and the RMS
        // step inside the clip, because a jump at the join can only be judged against the clip's
        // ordinary movement.
        if (info.kind != vl::SoundKind::Effect) {
            const vl::synth::LoopSeam seam = vl::synth::loopSeam(clip->samples(), clip->channels());
            std::printf("  %.4f (%.4f, %.4f)", seam.wrapStep, seam.maxStep, seam.stepRms);
        }
        // Ends the row here, so that it closes the line with or without the seam columns.
        std::printf("\n");
        const std::filesystem::path file = folder / (clip->name() + ".wav");
        if (auto written = vl::writeWav(file, *clip); !written) {
            std::fprintf(stderr, "vaultline_sounds: %s\n", written.error.c_str());
            ++failures;
        }
    }
    if (failures > 0) {
        std::fprintf(stderr, "vaultline_sounds: %d clips missing or not written\n", failures);
        return 1;
    }
    // Reached only without failures, so the catalogue's size is the number of files written.
    std::printf("wrote %zu files to %s\n", catalogue.size(), folder.string().c_str());
    return 0;
}
