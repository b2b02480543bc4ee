// JSON records on disk, built on the atomic file replace of files.h.
#include "engine/storage/json_file.h"

#include <iterator>
#include <vector>

#include "engine/base/log.h"

namespace vl::storage {
namespace {

using nlohmann::json;

std::string inQuotes(const std::filesystem::path& path) {
    std::string out;
    out += '"';
    out += path.native();
    out += '"';
    return out;
}

// Line and column (both from 1) of the byte at `offset`.
void lineAndColumn(std::string_view text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Walks the text for the parser and notes how far it has read, so that a rule broken inside
// an event of the builder below can be placed in the file.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        if (at_ > *furthest_) *furthest_ = at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    const char** furthest_;
};

// Builds the value from the parser's events, refusing what parseJson's rules forbid. The
// containers being filled are kept on an explicit stack, so nothing here recurses.
class BoundedBuilder {
  public:
    explicit BoundedBuilder(const char** furthest) : furthest_(furthest) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
    bool string(json::string_t& v) { return put(std::move(v)); }
    bool binary(json::binary_t& v) { return put(json::binary_t(std::move(v))); }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        if (open_.back()->contains(name))
            return refuse("the member \"" + name + "\" appears twice in one object");
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const json::exception& e) {
        offset_ = position > 0 ? position - 1 : 0;
        reason_ = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
        if (auto bracket = reason_.find("] "); bracket != std::string::npos)
            reason_ = reason_.substr(bracket + 2);
        if (reason_.rfind("parse error", 0) == 0)
            if (auto colon = reason_.find(": "); colon != std::string::npos)
                reason_ = reason_.substr(colon + 2);
        return false;
    }

    json& value() { return root_; }
    const std::string& reason() const { return reason_; }
    std::size_t offset() const { return offset_; }
    // False when the text is not JSON at all; true when it is but breaks one of our rules.
    bool brokeRule() const { return brokeRule_; }

  private:
    bool put(json v) {
        place(std::move(v));
        return true;
    }
    json* place(json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(v));
            return &container.back();
        }
        json& slot = container[key_];
        slot = std::move(v);
        return &slot;
    }
    bool open(json::value_t type) {
        if (open_.size() >= kMaxJsonDepth)
            return refuse("arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) +
                          " levels");
        // A container's place in its parent stays put while the container is being filled.
        open_.push_back(place(json(type)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    bool refuse(std::string reason) {
        reason_ = std::move(reason);
        brokeRule_ = true;
        const std::ptrdiff_t read = *furthest_ - start_;
        offset_ = read > 0 ? static_cast<std::size_t>(read - 1) : 0;
        return false;
    }

    const char** furthest_;
    const char* start_ = *furthest_;
    json root_;
    std::vector<json*> open_;
    json::string_t key_;
    std::string reason_;
    std::size_t offset_ = 0;
    bool brokeRule_ = false;
};

}  // namespace

JsonReadResult parseJson(std::string_view text, const std::filesystem::path& source) {
    JsonReadResult result;
    const char* furthest = text.data();
    BoundedBuilder builder(&furthest);
    try {
        CountingIterator first(text.data(), &furthest);
        CountingIterator last(text.data() + text.size(), &furthest);
        result.ok = json::sax_parse(first, last, &builder);
    } catch (const std::exception& e) {
        result.error = "cannot parse " + inQuotes(source) + ": " + e.what();
        return result;
    }
    if (result.ok) {
        result.value = std::move(builder.value());
        return result;
    }
    size_t line = 0;
    size_t column = 0;
    lineAndColumn(text, builder.offset(), line, column);
    result.error = inQuotes(source) + (builder.brokeRule() ? " is refused" : " is not valid JSON") +
                   ": line " + std::to_string(line) + ", column " + std::to_string(column) +
                   " (byte " + std::to_string(builder.offset()) + "): " + builder.reason();
    return result;
}

JsonReadResult readJsonFile(const std::filesystem::path& path, std::size_t maxBytes) {
    ReadResult file = readFile(path, maxBytes);
    if (!file.ok) {
        JsonReadResult result;
        result.error = std::move(file.error);
        result.notFound = file.notFound;
        return result;
    }
    return parseJson(file.bytes, path);
}

WriteResult writeJsonFile(const std::filesystem::path& path, const nlohmann::json& value,
                          JsonLayout layout, FailureLog report) {
    std::string text;
    try {
        // Strict UTF-8: a value that cannot be written faithfully is refused, never mangled.
        text = layout == JsonLayout::Pretty ? value.dump(2) + "\n" : value.dump();
    } catch (const std::exception& e) {
        std::string message = "cannot write " + inQuotes(path) + ": " + e.what();
        if (report == FailureLog::Error) log::error(message);
        return WriteResult{false, std::move(message)};
    }
    return writeFileAtomic(path, text, report);
}

}  // namespace vl::storage
