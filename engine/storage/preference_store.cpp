// The preference store: typed values in memory, a versioned JSON file on disk.
#include "engine/storage/preference_store.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/base/log.h"
#include "engine/base/text.h"
#include "engine/storage/json_file.h"

namespace vl::storage {
namespace {

// Keeps int, float and string preferences in memory by key and mirrors them in one versioned JSON
// file. The setters end in store(), which raises dirty_ when a value really changes; a successful
// write lowers it again. load() replaces the memory with what parseFile and entryFromJson accept,
// and write() sends toJson's result back through the atomic file replace. keepFile_ ties the two
// together: load() sets it when an unusable file could not be moved aside, and write() then
// refuses to replace that file. saveWhenDue and saveBeforeExit write quietly and do their own
// reporting, so a lasting failure does not flood the log.
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeString = "string";

std::string inQuotes(std::string_view text) {
    std::string out;
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Two values are the same when a save would write the same thing (so -0.0f differs from 0.0f).
bool sameValue(const PreferenceValue& a, const PreferenceValue& b) {
    // Int 1 and float 1.0f count as different, because the file records the type as well. This
    // test also protects the std::get below, which throws when b holds another type.
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        // The bytes are compared because == calls 0.0f and -0.0f equal, and a change of sign would
        // then never be marked for saving.
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

// The double that nlohmann writes as the float's shortest decimal form, so the file reads
// "0.1" rather than "0.10000000149011612". Falls back to the float's exact double in the rare
// case where going through the shorter decimal would not come back to the same float.
double floatForJson(float value) {
    char text[32];
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // float. For 0.1f that is "0.1", which the next step reads as the double 0.1.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    const auto parsed = std::from_chars(text, written.ptr, shortest);
    // The sign is checked separately because == cannot tell -0.0 from 0.0.
    if (written.ec == std::errc() && parsed.ec == std::errc() &&
        static_cast<float>(shortest) == value && std::signbit(shortest) == std::signbit(value))
        return shortest;
    return static_cast<double>(value);
}

// Reads one entry of the file; returns false and a reason when it is unusable.
bool entryFromJson(const nlohmann::json& entry, PreferenceValue& out, std::string& reason) {
    // A usable entry looks like {"type": "int", "value": 5}. On failure `out` is left alone and
    // `reason` becomes the end of the caller's warning.
    if (!entry.is_object()) {
        reason = "not an object";
        return false;
    }
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || !type->is_string() || value == entry.end()) {
        reason = "needs a \"type\" text and a \"value\"";
        return false;
    }
    const std::string& name = type->get_ref<const std::string&>();
    if (name == kTypeInt) {
        // The parser keeps non-negative whole numbers as unsigned, and is_number_integer() is true
        // for those too, so this case has to come first. Read as int64, 18446744073709551615 would
        // turn into -1 and pass the range test below. A value such as 5.0 is a float to the parser
        // and is refused.
        if (value->is_number_unsigned()) {
            const auto v = value->get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(INT32_MAX)) {
                out = static_cast<std::int32_t>(v);
                return true;
            }
        } else if (value->is_number_integer()) {
            const auto v = value->get<std::int64_t>();
            if (v >= INT32_MIN && v <= INT32_MAX) {
                out = static_cast<std::int32_t>(v);
                return true;
            }
        }
        reason = "an int value must be a whole number within 32 bits";
        return false;
    }
    if (name == kTypeFloat) {
        // Whole numbers are welcome here, so a value of 3 under type "float" loads as 3.0f.
        if (value->is_number()) {
            // Anything that rounds to a finite float is taken, so FLT_MAX written as its
            // shortest decimal (a hair above it) still reads back.
            const auto v = value->get<double>();
            // FLT_MAX is 2^128 - 2^104, and the next step up would be 2^128. Half that step,
            // 2^103, is added to get the midpoint. The midpoint itself rounds to infinity, hence
            // the strict comparison below.
            constexpr double kRoundsToFloatMax = double{FLT_MAX} + 0x1p103;
            if (std::isfinite(v) && std::fabs(v) < kRoundsToFloatMax) {
                out = static_cast<float>(v);
                return true;
            }
        }
        reason = "a float value must be a finite number within float range";
        return false;
    }
    if (name == kTypeString) {
        if (value->is_string()) {
            out = value->get<std::string>();
            return true;
        }
        reason = "a string value must be JSON text";
        return false;
    }
    reason = "unknown type " + inQuotes(name);
    return false;
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The pointer leads into values_, so it must not be kept across a change to the store. The getters
// copy the value out before they return.
const PreferenceValue* PreferenceStore::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool PreferenceStore::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

// A stored float is not converted: with 2.0f under the key the caller gets the fallback.
std::int32_t PreferenceStore::getInt(std::string_view key, std::int32_t fallback) const {
    const PreferenceValue* value = find(key);
    if (const auto* i = value ? std::get_if<std::int32_t>(value) : nullptr) return *i;
    return fallback;
}

float PreferenceStore::getFloat(std::string_view key, float fallback) const {
    const PreferenceValue* value = find(key);
    if (!value) return fallback;
    if (const auto* f = std::get_if<float>(value)) return *f;
    // Ints are converted because setFromText stores "2" as an int even when the setting is read as
    // a float. Above 2^24 the result may round: 16777217 becomes 16777216.
    if (const auto* i = std::get_if<std::int32_t>(value)) return static_cast<float>(*i);
    return fallback;
}

std::string PreferenceStore::getString(std::string_view key, std::string_view fallback) const {
    const PreferenceValue* value = find(key);
    if (const auto* s = value ? std::get_if<std::string>(value) : nullptr) return *s;
    return std::string(fallback);
}

// True means the value is now held, also when it was there already and nothing had to change.
bool PreferenceStore::store(std::string_view key, PreferenceValue value) {
    // The file is written as strict UTF-8 in one piece, so a single bad key would make the save of
    // all preferences fail.
    if (!isValidUtf8(key)) {
        log::warning("preference not set: the key is not valid UTF-8");
        return false;
    }
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
        dirty_ = true;
    } else if (!sameValue(it->second, value)) {
        it->second = std::move(value);
        dirty_ = true;
    }
    return true;
}

bool PreferenceStore::setInt(std::string_view key, std::int32_t value) {
    return store(key, value);
}

bool PreferenceStore::setFloat(std::string_view key, float value) {
    // JSON has no NaN or infinity. nlohmann would write null, which entryFromJson refuses, so the
    // preference would be lost at the next load.
    if (!std::isfinite(value)) {
        log::warning("preference " + inQuotes(key) +
                     " not set: " + (std::isnan(value) ? "NaN" : "an infinite float") +
                     " cannot be stored; the old value stays");
        return false;
    }
    return store(key, value);
}

bool PreferenceStore::setString(std::string_view key, std::string_view value) {
    if (!isValidUtf8(value)) {
        log::warning("preference " + inQuotes(key) +
                     " not set: the text is not valid UTF-8; the old value stays");
        return false;
    }
    return store(key, std::string(value));
}

// Tries int, then float, then plain text. "42" becomes an int, "4.5" and "1e3" floats, and
// "3000000000" a float because it does not fit 32 bits. "nan" and "1e99" end up as text, as
// neither gives a finite float.
bool PreferenceStore::setFromText(std::string_view key, std::string_view text) {
    // from_chars takes no leading '+'; one is allowed in front of a digit or a point.
    std::string_view number = text;
    // "+5" is read as 5. "+-5" keeps its plus, since dropping it would let the text pass as -5.
    if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+')
        number.remove_prefix(1);
    const char* first = number.data();
    const char* last = number.data() + number.size();

    std::int32_t asInt = 0;
    const auto intResult = std::from_chars(first, last, asInt);
    // The number must use up the whole text: "12abc" stops at the 'a' and falls through.
    if (!number.empty() && intResult.ec == std::errc() && intResult.ptr == last)
        return setInt(key, asInt);

    float asFloat = 0.0f;
    const auto floatResult = std::from_chars(first, last, asFloat, std::chars_format::general);
    if (!number.empty() && floatResult.ec == std::errc() && floatResult.ptr == last &&
        std::isfinite(asFloat))
        return setFloat(key, asFloat);

    // The original text is stored, so a plus removed for the number attempts is still there.
    return setString(key, text);
}

// Deleting a missing key leaves dirty_ alone, so it causes no write.
void PreferenceStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void PreferenceStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

// The callback runs in the middle of a walk over values_, so it must not add or delete
// preferences.
void PreferenceStore::forEach(
    const std::function<void(const std::string&, const PreferenceValue&)>& visit) const {
    for (const auto& [key, value] : values_) visit(key, value);
}

// Each value carries its type, for example "volume": {"type": "float", "value": 0.5}, so
// entryFromJson can restore the same kind of value.
nlohmann::json PreferenceStore::toJson() const {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        nlohmann::json entry = nlohmann::json::object();
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            entry["type"] = kTypeInt;
            entry["value"] = *i;
        } else if (const auto* f = std::get_if<float>(&value)) {
            entry["type"] = kTypeFloat;
            entry["value"] = floatForJson(*f);
        } else {
            entry["type"] = kTypeString;
            entry["value"] = std::get<std::string>(value);
        }
        values[key] = std::move(entry);
    }
    return nlohmann::json{{"version", kFileVersion}, {"values", std::move(values)}};
}

// Unsaved changes in memory are dropped first. A missing file and a file with some skipped entries
// both count as success; failure means the file as a whole could not be used.
FileResult PreferenceStore::load() {
    values_.clear();
    dirty_ = false;
    keepFile_.clear();
    const std::filesystem::path file = filePath();

    // Whatever is in an unusable file may be the player's: it is kept aside under a new name
    // and the store starts empty; when it cannot be moved, no later save replaces it.
    auto unusable = [&](const std::string& lead, const std::string& problem,
                        const char* keptAs) {
        const std::filesystem::path aside = asideName(file);
        // With Fail, a file that takes the chosen name in the meantime is not overwritten.
        FileResult moved = moveFile(file, aside, IfTargetExists::Fail);
        std::string message = lead + problem;
        if (moved.ok) {
            message += keptAs + inQuotes(aside.string());
        } else {
            message += "; it could not be kept aside (" + moved.error +
                       "), so preferences will not be saved over it";
            // Being non-empty is what makes write() refuse, and the text is quoted in its message.
            // The next load() clears it.
            keepFile_ = problem;
        }
        log::error(message);
        return FileResult{false, std::move(message)};
    };

    ReadResult read = readFile(file, kMaxFileBytes);
    if (!read.ok) {
        // No file yet is the normal first run, so the empty store is a success.
        if (read.notFound) return {};
        return unusable("preferences not loaded, starting empty: ", read.error,
                        "; the file was kept as ");
    }
    FileContents contents = parseFile(read.bytes, file);
    if (!contents.problem.empty())
        return unusable("preferences file is unusable, starting empty: ", contents.problem,
                        "; it was kept as ");

    // Entry problems: skip those entries, keep a copy of the file for whoever wants them back.
    values_ = std::move(contents.values);
    for (const std::string& warning : contents.skipped) log::warning(warning);
    if (!contents.skipped.empty()) {
        const std::filesystem::path aside = asideName(file);
        // Copied rather than moved, because the original still serves the entries that did load.
        // The next save replaces it without the skipped ones, and a failed copy does not fail the
        // load.
        FileResult copied = copyFile(file, aside, IfTargetExists::Fail);
        if (copied.ok)
            log::warning("a copy of the preferences file with the skipped entries was kept as " +
                         inQuotes(aside.string()));
    }
    return {};
}

// Sorts faults into two kinds: `problem` condemns the whole file, while `skipped` holds one
// warning for each bad entry and lets the others through. The store's own values stay untouched,
// so load() decides what to do with the result.
PreferenceStore::FileContents PreferenceStore::parseFile(std::string_view bytes,
                                                         const std::filesystem::path& source) {
    FileContents contents;
    JsonReadResult parsed = parseJson(bytes, source);
    const nlohmann::json& root = parsed.value;
    if (!parsed.ok) {
        contents.problem = parsed.error;
        return contents;
    }
    const auto values = root.is_object() ? root.find("values") : root.end();
    const auto version = root.is_object() ? root.find("version") : root.end();
    if (!root.is_object() || values == root.end() || !values->is_object()) {
        contents.problem = inQuotes(source.string()) + " has no \"values\" object";
        return contents;
    }
    // The version must be a whole number in the JSON; one written with a decimal point is refused
    // even when it is equal.
    if (version == root.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kFileVersion) {
        contents.problem = inQuotes(source.string()) + " is not version " +
                           std::to_string(kFileVersion) + " of the preferences file";
        return contents;
    }
    // parseJson has already refused repeated member names, so no entry can collide with an earlier
    // one here.
    for (const auto& [key, entry] : values->items()) {
        PreferenceValue value;
        std::string reason;
        if (entryFromJson(entry, value, reason))
            contents.values.emplace(key, std::move(value));
        else
            contents.skipped.push_back("preference " + inQuotes(key) + " in " +
                                       inQuotes(source.string()) + " skipped: " + reason);
    }
    return contents;
}

WriteResult PreferenceStore::save() {
    return write(FailureLog::Error);
}

WriteResult PreferenceStore::write(FailureLog report) {
    // The refusal lasts while the file is there. Once it has been moved or deleted, saving works
    // again without another load().
    if (!keepFile_.empty() && pathExists(filePath())) {
        WriteResult refused{false, "preferences not saved: " + inQuotes(filePath().string()) +
                                       " could not be read (" + keepFile_ +
                                       ") and is left as it is"};
        return refused;
    }
    if (FileResult folder = createFolder(folder_, report); !folder.ok) return folder;
    WriteResult written = writeJsonFile(filePath(), toJson(), JsonLayout::Pretty, report);
    // After a failure dirty_ stays set, which is what makes saveWhenDue try again.
    if (written.ok) dirty_ = false;
    return written;
}

WriteResult PreferenceStore::saveIfDirty() {
    return dirty_ ? save() : WriteResult{};
}

void PreferenceStore::noteSaveOutcome(const WriteResult& result, double now) {
    if (result.ok) {
        // This has to come before the reset below, which wipes the failure state and the count
        // used in the message.
        if (saveIsFailing())
            log::info("preferences saved to " + inQuotes(filePath().string()) + " again, after " +
                      std::to_string(failedSaves_) + " failed attempts");
        saveFailure_ = WriteResult{};
        failedSaves_ = 0;
        return;
    }
    ++failedSaves_;
    // While saving keeps failing the wait doubles up to the cap; a first wait of 1 would be
    // followed by 2 and 4.
    saveRetryDelay_ = saveIsFailing() ? std::min(saveRetryDelay_ * 2.0, kMaxSaveRetrySeconds)
                                      : kFirstSaveRetrySeconds;
    nextSaveAttempt_ = now + saveRetryDelay_;
    // saveFailure_ still holds the previous failure here, so a repeat of the same message is not
    // logged. It must be replaced after this comparison.
    if (result.error != saveFailure_.error)
        log::error(result.error +
                   "; the preferences are kept in memory and saving is tried again from time "
                   "to time");
    saveFailure_ = result;
}

// The reference may point at saveFailure_, which a later attempt changes, so a caller that wants
// to keep the result should copy it. `now` must come from the same clock on every call.
const WriteResult& PreferenceStore::saveWhenDue(double now) {
    // Answers with kept results: while saves fail this runs every frame, and a copy of the
    // failure's message would allocate each time.
    static const WriteResult kSaved;
    if (!dirty_) return kSaved;
    // Before the retry is due the kept failure is returned without touching the disk.
    if (saveIsFailing() && now < nextSaveAttempt_) return saveFailure_;
    noteSaveOutcome(write(FailureLog::Quiet), now);
    return saveIsFailing() ? saveFailure_ : kSaved;
}

// Tries at once, whatever retry wait is still running.
WriteResult PreferenceStore::saveBeforeExit() {
    if (!dirty_) return {};
    const bool wasFailing = saveIsFailing();
    WriteResult result = write(FailureLog::Quiet);
    if (result.ok) {
        // The time is not used for a success, so 0.0 will do; the call reports the recovery if
        // saves had been failing.
        noteSaveOutcome(result, 0.0);
    } else if (wasFailing && result.error == saveFailure_.error) {
        log::error(
            "preferences could not be saved before quitting (the reason above); the "
            "changes since the last save are lost");
    } else {
        log::error(result.error + "; the changes since the last save are lost");
    }
    return result;
}

}  // namespace vl::storage
