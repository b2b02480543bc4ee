/*
 * Turns a finished bank into one flat file and back again. The writer gathers header, clip list
 * and samples in a string, appends a checksum of them and hands the result to an atomic write. The
 * reader walks the same fields in the same order through Reader, which feeds the running Checksum,
 * and compares header and list with the settings and the catalogue before it allocates memory for
 * samples. The samples land in one SampleBlock, which the clips then share. Each side spells out
 * the layout for itself, so a change of layout has to touch both functions and kFormat together.
 */
#include "engine/audio/synth/sound_bank_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "recipes_version.h"

namespace vl {
namespace {

// Eight characters without a closing zero, so sizeof gives exactly the bytes that go into the
// file.
constexpr char kMagic[8] = {'V', 'L', 'S', 'O', 'U', 'N', 'D', 'S'};
// On a machine of the opposite byte order this reads back as 0x04030201 and the comparison fails.
constexpr std::uint32_t kByteOrder = 0x01020304u;
constexpr std::uint32_t kFormat = 1;
// Also the size of the reader's name buffer, so a catalogue name has to fit in it for its cache to
// be read back.
constexpr std::uint32_t kMaxNameBytes = 64;

// A 64-bit checksum over the bytes in four independent lanes (fast enough for 33 MB in a few
// milliseconds); the length goes into the result, so a file cut at a block edge still differs.
class Checksum {
  public:
    // The result depends on the bytes alone, not on how they are split into calls. That has to
    // hold because the writer adds the whole string at once while the reader adds it field by
    // field.
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        total_ += n;
        // Tops up a partly filled block first. With the 8 magic bytes pending, a 4-byte field
        // makes take = min(4, 24) = 4, pending_ becomes 12 and the call ends there.
        if (pending_ > 0) {
            const std::size_t take = std::min(n, sizeof block_ - pending_);
            std::memcpy(block_ + pending_, p, take);
            pending_ += take;
            p += take;
            n -= take;
            if (pending_ < sizeof block_) return;
            mix(block_);
            pending_ = 0;
        }
        // Whole blocks are mixed straight from the caller's memory, without a copy through block_.
        for (; n >= sizeof block_; p += sizeof block_, n -= sizeof block_) mix(p);
        // Fewer than 32 bytes are left and block_ is empty here, since the branch above either
        // returned or flushed it.
        std::memcpy(block_, p, n);
        pending_ = n;
    }
    // Call once, after the last add: padding and mixing change the state. The zero padding alone
    // could not be told from real trailing zeros; total_ makes the difference.
    std::uint64_t finish() {
        std::memset(block_ + pending_, 0, sizeof block_ - pending_);
        mix(block_);
        std::uint64_t h = total_ * kP1;
        for (std::uint64_t lane : lanes_) h = rotl(h ^ (lane * kP2), 27) * kP1 + kP3;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        return h;
    }

  private:
    static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
    static constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
    // r has to be 1 to 63, because a shift by 0 would make the other one 64 bits wide, which is
    // undefined.
    static std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
    void mix(const unsigned char* p) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t w;
            // Copied rather than cast, since p may point anywhere in the caller's data and need
            // not be aligned for a 64-bit read.
            std::memcpy(&w, p + 8 * i, 8);
            lanes_[i] = rotl(lanes_[i] + w * kP2, 31) * kP1;
        }
    }
    // The lanes start from different values, and 0 - kP1 relies on unsigned wrap-around.
    std::uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    std::uint64_t total_ = 0;
    unsigned char block_[32];
    std::size_t pending_ = 0;
};

// The samples of a whole cache in one block, on huge pages where the system gives them: the
// 33 MB then cost a few dozen page faults instead of eight thousand.
struct SampleBlock {
    static constexpr std::size_t kHugePage = 2u << 20;
    float* data = nullptr;

    explicit SampleBlock(std::size_t count) {
        // At least one float, so an empty request still gets a real allocation and null can only
        // mean failure.
        const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(float);
        // Rounded up to whole huge pages: 33,200,000 bytes become 16 pages, or 33,554,432 bytes.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = nullptr;
        // On failure data stays null, which the reader has to test. The madvise that follows is
        // only a hint, so its result is ignored and the memory is usable either way.
        if (::posix_memalign(&p, kHugePage, rounded) != 0) return;
        ::madvise(p, rounded, MADV_HUGEPAGE);
        data = static_cast<float*>(p);
    }
    ~SampleBlock() { std::free(data); }
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
};

// Writes the object's own bytes, so the type of v fixes the width in the file. The casts at the
// calls are therefore part of the format.
template <class T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads exactly n bytes; false at the end of the file or on an error.
bool readExact(int fd, void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        // One read may deliver less than was asked, so the loop goes on from where it stopped. A
        // signal (EINTR) is retried, and 0 means the end of the file.
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Owns the descriptor, so that each early return of the reader closes it.
class File {
  public:
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Reads the directory and the samples, checking each value as it comes.
struct Reader {
    // Borrowed: the File guard in readSoundBankCache closes it.
    int fd;
    Checksum sum;
    // The bare reason; describe() adds the file's name.
    std::string problem;

    // Values enter the checksum in the order they are read, so calls have to follow the writer's
    // order exactly.
    template <class T>
    bool get(T& v, const char* what) {
        if (!readExact(fd, &v, sizeof v)) return fail(std::string("it ends inside the ") + what);
        sum.add(&v, sizeof v);
        return true;
    }
    bool fail(std::string why) {
        problem = std::move(why);
        return false;
    }
};

int channelsOf(SoundKind kind) {
    return kind == SoundKind::Music ? 2 : 1;
}

int rateOf(SoundKind kind, const SoundBankSettings& s) {
    return kind == SoundKind::Music ? s.musicRate : s.effectRate;
}

std::string describe(const std::filesystem::path& file, const std::string& why) {
    return "sound bank cache \"" + file.string() + "\" not used: " + why;
}

}  // namespace

std::uint64_t soundRecipesVersion() {
    return VL_SOUND_RECIPES_VERSION;
}

std::filesystem::path soundBankCacheFile(const std::filesystem::path& folder) {
    return folder / "sounds.bank";
}

// Checks run from cheap to costly: header, clip list, file size, then samples and checksum. A
// failed one leaves bank null and a reason in problem. Only a difference in version or settings
// also sets stale, which the loader logs as information instead of a warning.
SoundCacheRead readSoundBankCache(const std::filesystem::path& file,
                                  const SoundBankSettings& settings) {
    SoundCacheRead out;
    const auto started = std::chrono::steady_clock::now();
    // The same checks as every other read: a FIFO in the file's place must not hang the start.
    storage::OpenedFile opened = storage::openForReading(file, kMaxSoundCacheBytes);
    if (opened.fd < 0) {
        if (opened.status.notFound) {
            out.missing = true;
            return out;
        }
        out.problem = describe(file, opened.status.error);
        return out;
    }
    const int fd = opened.fd;
    File guard(fd);
    const std::uint64_t size = opened.size;

    Reader r{fd, {}, {}};
    // Set r.problem first. This moves out away, so its result has to be returned at once.
    auto failed = [&] {
        out.problem = describe(file, r.problem);
        return std::move(out);
    };
    char magic[8];
    // Read without get() so that a file too short for the magic gets the same message as one with
    // other bytes; the checksum is therefore fed by hand below.
    if (!readExact(fd, magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        r.problem = "it is not a sound bank cache";
        return failed();
    }
    r.sum.add(magic, sizeof magic);
    std::uint32_t order = 0, format = 0, effectRate = 0, musicRate = 0, count = 0;
    std::uint64_t version = 0, seed = 0;
    if (!r.get(order, "header") || !r.get(format, "header") || !r.get(version, "header") ||
        !r.get(seed, "header") || !r.get(effectRate, "header") || !r.get(musicRate, "header") ||
        !r.get(count, "header"))
        return failed();
    // Checked before the other header numbers are used, as they would be byte-swapped too.
    if (order != kByteOrder) {
        r.problem = "it was written on a machine of another byte order";
        return failed();
    }
    if (format != kFormat) {
        r.problem = "its format " + std::to_string(format) + " is not " + std::to_string(kFormat);
        return failed();
    }
    if (version != soundRecipesVersion()) {
        out.stale = true;
        r.problem = "it was made by other sound recipes";
        return failed();
    }
    if (seed != settings.seed || effectRate != static_cast<std::uint32_t>(settings.effectRate) ||
        musicRate != static_cast<std::uint32_t>(settings.musicRate)) {
        out.stale = true;
        r.problem = "it was made with another seed or other sample rates";
        return failed();
    }
    const std::span<const SoundInfo> catalogue = SoundBank::catalogue();
    // From here on count equals the catalogue's size, which bounds the directory and makes
    // catalogue[i] valid for each i below.
    if (count != catalogue.size()) {
        r.problem =
            "it holds " + std::to_string(count) + " clips, not " + std::to_string(catalogue.size());
        return failed();
    }

    struct Directory {
        std::uint32_t rate;
        std::uint32_t channels;
        std::uint64_t samples;
    };
    std::vector<Directory> directory(count);
    // The fixed part: 8 bytes of magic, five u32 and two u64 in the header, and the closing
    // checksum, 52 bytes in all.
    std::uint64_t expected = sizeof kMagic + 4 * 5 + 8 * 2 + sizeof(std::uint64_t);
    for (std::uint32_t i = 0; i < count; ++i) {
        const SoundInfo& info = catalogue[i];
        std::uint32_t nameBytes = 0;
        if (!r.get(nameBytes, "list of clips")) return failed();
        // Has to come before the read, which would otherwise run past the end of name.
        if (nameBytes > kMaxNameBytes) {
            r.problem = "clip " + std::to_string(i) + " has a name of " +
                        std::to_string(nameBytes) + " bytes";
            return failed();
        }
        char name[kMaxNameBytes];
        if (!readExact(fd, name, nameBytes)) {
            r.problem = "it ends inside the list of clips";
            return failed();
        }
        r.sum.add(name, nameBytes);
        Directory& d = directory[i];
        if (!r.get(d.rate, "list of clips") || !r.get(d.channels, "list of clips") ||
            !r.get(d.samples, "list of clips"))
            return failed();
        // Counts samples over all channels: a song at 32000 Hz may have 32000 * 2 * 120 =
        // 7,680,000.
        const std::uint64_t longest = static_cast<std::uint64_t>(rateOf(info.kind, settings)) *
                                      channelsOf(info.kind) * kMaxCachedClipSeconds;
        // The order matters: channels is known to be 1 or 2 before it divides samples. The upper
        // limit on samples also keeps the byte sum below from overflowing.
        if (std::string_view(name, nameBytes) != info.name ||
            d.rate != static_cast<std::uint32_t>(rateOf(info.kind, settings)) ||
            d.channels != static_cast<std::uint32_t>(channelsOf(info.kind)) || d.samples == 0 ||
            d.samples % d.channels != 0 || d.samples > longest) {
            r.problem = "clip " + std::to_string(i) + " is not the '" + std::string(info.name) +
                        "' this build makes";
            return failed();
        }
        // A clip named "Footstep1" with 48,000 samples adds 4 + 9 + 4 + 4 + 8 + 192,000 = 192,029
        // bytes.
        expected += 4 + nameBytes + 4 + 4 + 8 + d.samples * sizeof(float);
    }
    // Compared before the allocation, so the list cannot ask for more sample memory than the size
    // found at opening accounts for.
    if (expected != size) {
        r.problem = std::to_string(size) + " bytes where its list of clips needs " +
                    std::to_string(expected);
        return failed();
    }

    std::size_t total = 0;
    for (const Directory& d : directory) total += d.samples;
    auto block = std::make_shared<SampleBlock>(total);
    if (!block->data) {
        r.problem =
            "no memory for its " + std::to_string(total * sizeof(float)) + " bytes of samples";
        return failed();
    }
    if (!readExact(fd, block->data, total * sizeof(float))) {
        r.problem = "it ends inside the samples";
        return failed();
    }
    r.sum.add(block->data, total * sizeof(float));
    std::uint64_t stored = 0;
    // Read without get(), because the stored checksum does not cover itself.
    if (!readExact(fd, &stored, sizeof stored)) {
        r.problem = "it ends before its checksum";
        return failed();
    }
    if (stored != r.sum.finish()) {
        r.problem = "its checksum does not match: the file is damaged";
        return failed();
    }

    std::vector<AudioClipPtr> clips;
    clips.reserve(count);
    // Counts floats, not bytes.
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::span<const float> samples(block->data + at, directory[i].samples);
        at += directory[i].samples;
        // The clip gets a view into the block, with block passed along to keep the samples alive
        // after this function returns.
        AudioClipPtr clip =
            AudioClip::viewOf(std::string(catalogue[i].name), static_cast<int>(directory[i].rate),
                              static_cast<int>(directory[i].channels), samples, block);
        if (!clip) {
            r.problem = "clip '" + std::string(catalogue[i].name) + "' is unusable";
            return failed();
        }
        clips.push_back(std::move(clip));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.bank = std::make_unique<SoundBank>(settings, std::move(clips), seconds);
    return out;
}

storage::WriteResult writeSoundBankCache(const std::filesystem::path& file, const SoundBank& bank) {
    const std::span<const SoundInfo> catalogue = SoundBank::catalogue();
    if (bank.clips().size() != catalogue.size()) {
        storage::WriteResult failed;
        failed.ok = false;
        failed.error =
            "sound bank cache \"" + file.string() + "\" not written: the bank is missing clips";
        return failed;
    }
    const SoundBankSettings& s = bank.settings();
    std::string bytes;
    // The extra 4096 bytes are room for the header, the clip list and the checksum; an entry takes
    // 20 bytes plus its name.
    bytes.reserve(bank.sampleBytes() + 4096);
    bytes.append(kMagic, sizeof kMagic);
    put(bytes, kByteOrder);
    put(bytes, kFormat);
    put(bytes, soundRecipesVersion());
    put(bytes, static_cast<std::uint64_t>(s.seed));
    put(bytes, static_cast<std::uint32_t>(s.effectRate));
    put(bytes, static_cast<std::uint32_t>(s.musicRate));
    put(bytes, static_cast<std::uint32_t>(catalogue.size()));
    for (const AudioClipPtr& c : bank.clips()) {
        put(bytes, static_cast<std::uint32_t>(c->name().size()));
        bytes.append(c->name());
        put(bytes, static_cast<std::uint32_t>(c->sampleRate()));
        put(bytes, static_cast<std::uint32_t>(c->channels()));
        put(bytes, static_cast<std::uint64_t>(c->samples().size()));
    }
    for (const AudioClipPtr& c : bank.clips())
        bytes.append(reinterpret_cast<const char*>(c->samples().data()),
                     c->samples().size() * sizeof(float));
    // Has to run after the last sample is appended and before the checksum itself is.
    Checksum sum;
    sum.add(bytes.data(), bytes.size());
    put(bytes, sum.finish());
    if (auto made = storage::createFolder(file.parent_path(), storage::FailureLog::Quiet); !made)
        return made;
    // A start killed while it wrote the cache leaves a temporary copy of 33 MB behind.
    storage::removeStaleTemporaryFiles(file.parent_path());
    return storage::writeFileAtomic(file, bytes, storage::FailureLog::Quiet);
}

}  // namespace vl
