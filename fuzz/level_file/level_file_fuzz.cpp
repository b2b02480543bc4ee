// Fuzzes the reader of ".vr" level files: any bytes go through the line reader, the
// unscramble and the level text reader. None may crash, hang or overflow; what is read holds
// only finite values within the limits, every problem is printable, unscrambling a text made
// by the game gives it back, and each record read writes and reads back as itself rounded to
// 7 significant digits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "fuzz/fuzz_support.h"
#include "level/encryptor_decryptor.h"
#include "level/level_text.h"

namespace {

constexpr const char* kTarget = "level_file_fuzz";

bool within(const vl::Vec3& v) {
    const float limit = vl::game::kMaxLevelTextValue;
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

float rounded(float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(v));
    return std::strtof(buffer, nullptr);
}

bool sameRounded(const vl::Vec3& written, const vl::Vec3& read) {
    return rounded(written.x) == read.x && rounded(written.y) == read.y &&
           rounded(written.z) == read.z;
}

void checkText(std::string_view plain) {
    using vl::fuzz::require;
    const vl::game::ParsedLevelText parsed = vl::game::parseLevelText(plain);
    require(parsed.records.size() <= static_cast<std::size_t>(parsed.commas / 10), kTarget,
            "more records than whole records", plain);
    require(!parsed.rulesComplete || parsed.objectsComplete, kTarget, "rules read past a bad record");
    // The checker's reading goes past bad records and finds at least as much.
    const vl::game::ParsedLevelText all = vl::game::parseLevelText(plain, true);
    require(all.records.size() >= parsed.records.size() && all.problems.size() >= parsed.problems.size(),
            kTarget, "the checker read less than the rebuild", plain);
    for (const vl::game::LevelObjectRecord& r : all.records)
        require(within(r.position) && within(r.rotation) && within(r.scale), kTarget,
                "the checker read a value beyond the limits", plain);
    for (const vl::game::LevelTextProblem& p : parsed.problems)
        require(vl::fuzz::printableAscii(p.message), kTarget, "a problem is not printable",
                p.message);
    for (const vl::game::LevelObjectRecord& r : parsed.records) {
        require(within(r.position) && within(r.rotation) && within(r.scale), kTarget,
                "a value beyond the limits", plain);
        std::string again;
        vl::game::appendLevelObjectRecord(again, r);
        again += '=';
        const vl::game::ParsedLevelText back = vl::game::parseLevelText(again);
        require(back.records.size() == 1 && back.records[0].number == r.number &&
                    sameRounded(r.position, back.records[0].position) &&
                    sameRounded(r.rotation, back.records[0].rotation) &&
                    sameRounded(r.scale, back.records[0].scale),
                kTarget, "a record does not write and read back", again);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    using vl::game::EncryptorDecryptor;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The file's way in: its last line when it is UTF-8 (the reader refuses other bytes).
    if (vl::isValidUtf8(bytes)) {
        const std::string line = vl::game::lastLineOf(bytes);
        require(line.find_first_of("\r\n") == std::string::npos, kTarget,
                "the line holds a line break", line);
        bool damaged = false;
        const std::string plain = EncryptorDecryptor::EncryptDecrypt(line, &damaged);
        require(vl::isValidUtf8(plain), kTarget, "the unscrambled text is not UTF-8", plain);
        checkText(plain);
        // What the game writes comes back as it was.
        if (!damaged) {
            bool again = false;
            require(EncryptorDecryptor::EncryptDecrypt(plain, &again) == line && !again, kTarget,
                    "scrambling twice does not give the line back", line);
        }
    }
    // The plain text reader on the bytes as they are (the level checker reads those too).
    checkText(bytes);
    return 0;
}
