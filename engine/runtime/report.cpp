/*
 * Gathers a run's state into one JSON tree and writes it to disk. buildReport copies the clocks,
 * scene objects, component fields and preferences into the tree, then hashes that same tree, so
 * the hash describes what a reader of the report sees. Component fields arrive through a small
 * writer that turns variant values into JSON. Components hand over their fields by name and need
 * to know nothing of JSON.
 */
#include "engine/runtime/report.h"

#include <cmath>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/storage/files.h"

namespace vl {
namespace {

// The visitor needs an overload for each type FieldValue can hold; a new alternative that none of
// them accepts stops the build here.
nlohmann::json toJson(const FieldValue& v) {
    struct Visitor {
        nlohmann::json operator()(bool b) const { return b; }
        nlohmann::json operator()(std::int64_t i) const { return i; }
        nlohmann::json operator()(double d) const {
            // JSON has no NaN or infinity; say it in words rather than write a broken file.
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
            return d;
        }
        nlohmann::json operator()(const std::string& s) const { return s; }
        nlohmann::json operator()(const Vec3& p) const { return {p.x, p.y, p.z}; }
        // The braces make a JSON array, so readers depend on this order: x, y, z and then w.
        nlohmann::json operator()(const Quat& q) const { return {q.x, q.y, q.z, q.w}; }
        nlohmann::json operator()(const Color& c) const { return {c.r, c.g, c.b, c.a}; }
        nlohmann::json operator()(const std::vector<std::string>& l) const { return l; }
    };
    return std::visit(Visitor{}, v);
}

// Fills a JSON object owned by the caller, which must outlive the writer. A name written twice
// keeps the later value.
class JsonFieldWriter : public FieldWriter {
public:
    explicit JsonFieldWriter(nlohmann::json& out) : out_(out) {}
    void write(std::string_view name, FieldValue value) override {
        out_[std::string(name)] = toJson(value);
    }

private:
    nlohmann::json& out_;
};

// Checks the components one by one, so a pose with a NaN x still gives three entries: ["NaN", 0.0,
// 0.0].
nlohmann::json vec(const Vec3& v) {
    auto finite = [](float f) -> nlohmann::json {
        if (std::isfinite(f)) return f;
        return std::isnan(f) ? "NaN" : (f > 0 ? "Infinity" : "-Infinity");
    };
    return {finite(v.x), finite(v.y), finite(v.z)};
}

}  // namespace

nlohmann::json buildReport(Engine& engine) {
    nlohmann::json r;
    Time& t = engine.time();
    r["frames"] = t.frameCount();
    r["time"] = t.frameTime();
    r["unscaledTime"] = t.unscaledTime();
    r["timeScale"] = t.timeScale();
    r["fixedStep"] = t.fixedDeltaTime();
    r["scene"] = {{"index", engine.scene().buildIndex()}, {"name", engine.scene().name()}};
    // Made an array explicitly, so that a scene without objects reports [] and not null.
    nlohmann::json objects = nlohmann::json::array();
    for (SceneObject* o : engine.scene().objects()) {
        nlohmann::json j;
        j["path"] = o->path();
        j["active"] = o->activeInHierarchy();
        if (o->tag() != "Untagged") j["tag"] = o->tag();
        j["position"] = vec(o->position());
        j["euler"] = vec(o->euler());
        nlohmann::json comps = nlohmann::json::array();
        for (const auto& c : o->components()) {
            // A destroyed component can still be in the object's list; it is no longer part of the
            // state.
            if (c->destroyed()) continue;
            nlohmann::json fields = nlohmann::json::object();
            JsonFieldWriter w(fields);
            c->reportFields(w);
            // Components that reported nothing are left out, and below so is the "components" key
            // when none remain.
            if (fields.empty()) continue;
            comps.push_back({{"type", std::string(c->typeName())},
                             {"enabled", c->enabled()},
                             {"fields", std::move(fields)}});
        }
        if (!comps.empty()) j["components"] = std::move(comps);
        objects.push_back(std::move(j));
    }
    r["objects"] = std::move(objects);
    r["preferences"] = engine.prefs().toJson()["values"];
    char hex[17];
    // The hash is taken before its own key is added. It is stored as 16 hex digits of text because
    // many JSON readers hold numbers as doubles, which cannot carry 64 bits exactly.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stateHash(r)));
    r["stateHash"] = hex;
    return r;
}

// Clocks, frame count and scene name stay out of the hash. Object keys come in sorted order, so
// the order in which fields were written does not matter.
std::uint64_t stateHash(const nlohmann::json& report) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& s) {
        for (unsigned char ch : s) {
            h ^= ch;
            h *= 1099511628211ull;
        }
        // Ends each string with a byte that UTF-8 text cannot contain, so "ab", "c" and "a", "bc"
        // hash differently.
        h ^= 0xff;
        h *= 1099511628211ull;
    };
    // Round numbers so that the hash survives printing and re-reading.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_number_float()) {
            double d = j.get<double>();
            // 1.23456 becomes 12346, and so does 1.23459.
            mix(std::to_string(std::llround(d * 10000.0)));
        } else if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                mix(it.key());
                walk(it.value());
            }
        } else if (j.is_array()) {
            for (const auto& e : j) walk(e);
        } else {
            // Integers, booleans, null and strings; dump() keeps the quotes, so the text "1" and
            // the number 1 differ.
            mix(j.dump());
        }
    };
    if (report.contains("objects")) walk(report["objects"]);
    if (report.contains("preferences")) walk(report["preferences"]);
    return h;
}

// runHeadless turns a false result into exit code 1.
bool writeReport(const nlohmann::json& report, const std::filesystem::path& file) {
    auto result = storage::writeFileAtomic(file, report.dump(2) + "\n");
    if (!result.ok) {
        log::error("report not written: " + result.error);
        return false;
    }
    return true;
}

}  // namespace vl
