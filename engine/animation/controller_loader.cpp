/*
 * Turns JSON into an animation ControllerDefinition, or into messages that say where the data is
 * wrong. A file path or a text is parsed first, and both end in the overload that takes a parsed
 * value; from there the read functions walk down through layers, states and transitions, sharing
 * one Reader. The Reader stores a value of the right type and otherwise records a problem, so
 * reading goes on after an error. finalize() runs only when reading found no problem, and a failed
 * load hands back an empty controller, not the half-read one.
 */
#include "engine/animation/controller_loader.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "engine/storage/json_file.h"

namespace vl {

namespace {

using nlohmann::json;

// Limit on the messages Reader::fail() records. The ones from finalize() are added without passing
// through it, so they do not count against this limit.
constexpr std::size_t kMaxErrors = 40;

// Words a value for the "got ..." part of a message. Lists and objects are named by kind only,
// since printing them could fill the log; numbers fall to the default case and appear as JSON
// writes them.
std::string describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return "the text \"" + j.get<std::string>() + "\"";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        default:
            return j.dump();
    }
}

// Reads one value after another and collects every problem with its place in the file.
class Reader {
  public:
    // Keeps a reference to the caller's list, so that list must outlive the Reader.
    explicit Reader(std::vector<std::string>& errors) : errors_(errors) {}

    // The first 40 problems are stored in full. The next one adds the closing line, which brings
    // the size to 41, and from then on neither branch matches and further problems are dropped.
    void fail(const std::string& where, const std::string& what) {
        if (errors_.size() < kMaxErrors)
            errors_.push_back(where + ": " + what);
        else if (errors_.size() == kMaxErrors)
            errors_.push_back("... and more problems");
    }

    // An object with only the given keys.
    bool object(const json& j, const std::string& where,
                std::initializer_list<std::string_view> allowed) {
        if (!j.is_object()) {
            fail(where, "must be an object, got " + describe(j));
            return false;
        }
        // An unknown key is reported but does not end the read: the result is still true, so the
        // known keys of the same object are checked in the same run and the user sees more
        // problems at once.
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (std::string_view k : allowed) known = known || it.key() == k;
            if (!known) {
                std::string list;
                for (std::string_view k : allowed)
                    list += (list.empty() ? "" : ", ") + std::string(k);
                fail(where, "unknown key '" + it.key() + "' (known keys: " + list + ")");
            }
        }
        return true;
    }

    // The pointer refers into obj and is good only while that JSON value lives. A key that is
    // present with the value null counts as found, so it is the caller's type check that rejects
    // it, with "got null".
    const json* find(const json& obj, const char* key, const std::string& where, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) fail(where, "'" + std::string(key) + "' is missing");
            return nullptr;
        }
        return &*it;
    }

    // As in the other readers of single values, out is left alone when the key is absent or of the
    // wrong type. That is how the defaults written in the definition structs survive for optional
    // keys.
    void text(const json& obj, const char* key, const std::string& where, std::string& out,
              bool required) {
        const json* v = find(obj, key, where, required);
        if (!v) return;
        if (v->is_string())
            out = v->get<std::string>();
        else
            fail(where + "." + key, "must be text, got " + describe(*v));
    }

    void number(const json& obj, const char* key, const std::string& where, float& out,
                bool required) {
        const json* v = find(obj, key, where, required);
        if (!v) return;
        if (!v->is_number()) {
            fail(where + "." + key, "must be a number, got " + describe(*v));
            return;
        }
        double d = v->get<double>();
        // Tested before the cast because converting a double outside the range of float is
        // undefined. For example 1e39 is refused here, while 1e38 passes.
        if (std::fabs(d) > std::numeric_limits<float>::max()) {
            fail(where + "." + key, "is too large: " + v->dump());
            return;
        }
        out = static_cast<float>(d);
    }

    void number(const json& obj, const char* key, const std::string& where, double& out,
                bool required) {
        float f = static_cast<float>(out);
        number(obj, key, where, f, required);
        out = f;
    }

    // Accepts a whole number in either spelling: 2 and 2.0 both give 2, while 2.5 and values
    // outside the range of int are reported. The is_number() test must come first, because toInt()
    // reads the value as a number without checking.
    void integer(const json& obj, const char* key, const std::string& where, int& out,
                 bool required) {
        const json* v = find(obj, key, where, required);
        if (!v) return;
        if (!v->is_number() || !toInt(*v, out))
            fail(where + "." + key, "must be a whole number, got " + describe(*v));
    }

    void boolean(const json& obj, const char* key, const std::string& where, bool& out) {
        const json* v = find(obj, key, where, false);
        if (!v) return;
        if (v->is_boolean())
            out = v->get<bool>();
        else
            fail(where + "." + key, "must be true or false, got " + describe(*v));
    }

    // Returns null both for an absent list and for one of the wrong type. Callers simply skip the
    // loop, as the problem, if there is one, is already recorded.
    const json* list(const json& obj, const char* key, const std::string& where, bool required) {
        const json* v = find(obj, key, where, required);
        if (!v) return nullptr;
        if (!v->is_array()) {
            fail(where + "." + key, "must be a list, got " + describe(*v));
            return nullptr;
        }
        return v;
    }

    // Writes out only on success. It expects a JSON number of some kind; other types must be
    // turned away by the caller.
    static bool toInt(const json& v, int& out) {
        if (v.is_number_integer()) {
            auto i = v.get<std::int64_t>();
            // Unsigned values need their own test, since one above the range of int64 would change
            // its value in the conversion: 18446744073709551615 would turn into -1 and pass the
            // range test below.
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<int>::max())
                return false;
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                return false;
            out = static_cast<int>(i);
            return true;
        }
        double d = v.get<double>();
        // Handles numbers written with a fraction or an exponent, such as 3.0 or 1e3. The range is
        // checked before the cast because casting a double that int cannot hold is undefined.
        if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max()) {
            out = static_cast<int>(d);
            return true;
        }
        return false;
    }

  private:
    std::vector<std::string>& errors_;
};

// Builds the place shown in messages. item("", "layers", 0) gives "layers[0]", and with that as
// where, item("layers[0]", "states", 2) gives "layers[0].states[2]".
std::string item(const std::string& where, const char* key, std::size_t i) {
    return (where.empty() ? "" : where + ".") + key + "[" + std::to_string(i) + "]";
}

// The type is read before the default because it decides which field the default goes to and which
// JSON type it must have. Bool and trigger share defaultBool.
void readParameter(Reader& r, const json& j, const std::string& w, ParameterDef& p) {
    if (!r.object(j, w, {"name", "type", "default"})) return;
    r.text(j, "name", w, p.name, true);
    std::string type;
    r.text(j, "type", w, type, true);
    if (type == "bool")
        p.type = ParameterType::Bool;
    else if (type == "float")
        p.type = ParameterType::Float;
    else if (type == "int")
        p.type = ParameterType::Int;
    else if (type == "trigger")
        p.type = ParameterType::Trigger;
    else if (j.contains("type") && j["type"].is_string())
        r.fail(w + ".type", "must be bool, float, int or trigger, got \"" + type + "\"");
    // If the type was missing or not recognised, p.type still has its initial value Float, so the
    // default is checked as a number.
    switch (p.type) {
        case ParameterType::Bool:
        case ParameterType::Trigger:
            r.boolean(j, "default", w, p.defaultBool);
            break;
        case ParameterType::Float:
            r.number(j, "default", w, p.defaultFloat, false);
            break;
        case ParameterType::Int:
            r.integer(j, "default", w, p.defaultInt, false);
            break;
    }
}

void readEvent(Reader& r, const json& j, const std::string& w, AnimationEventDef& e) {
    if (!r.object(j, w, {"time", "operation", "float", "int", "string"})) return;
    r.number(j, "time", w, e.time, true);
    r.text(j, "operation", w, e.operation, true);
    // The three argument keys are counted up front so that an event with two of them is refused as
    // a whole, rather than one winning by the order of the tests below.
    int args = static_cast<int>(j.contains("float")) + static_cast<int>(j.contains("int")) +
               static_cast<int>(j.contains("string"));
    if (args > 1) {
        r.fail(w, "an event carries at most one of 'float', 'int' and 'string'");
        return;
    }
    // The type of the local variable selects what the argument holds, which is why each key has
    // its own branch. Without any of the keys e.arg stays as it was constructed.
    if (j.contains("float")) {
        float f = 0.0f;
        r.number(j, "float", w, f, true);
        e.arg = f;
    } else if (j.contains("int")) {
        int i = 0;
        r.integer(j, "int", w, i, true);
        e.arg = i;
    } else if (j.contains("string")) {
        std::string s;
        r.text(j, "string", w, s, true);
        e.arg = std::move(s);
    }
}

void readTrack(Reader& r, const json& j, const std::string& w, TrackDef& t) {
    if (!r.object(j, w, {"node", "property", "keys"})) return;
    r.text(j, "node", w, t.node, true);
    std::string property;
    r.text(j, "property", w, property, true);
    if (property == "position")
        t.property = TrackProperty::Position;
    else if (property == "rotation")
        t.property = TrackProperty::Rotation;
    else if (property == "scale")
        t.property = TrackProperty::Scale;
    else if (j.contains("property") && j["property"].is_string())
        r.fail(w + ".property", "must be position, rotation or scale, got \"" + property + "\"");
    // The keys are taken in file order; finalize() sorts them by time later, so they need not be
    // sorted in the file.
    const json* keys = r.list(j, "keys", w, true);
    if (!keys) return;
    for (std::size_t k = 0; k < keys->size(); ++k) {
        const json& kj = (*keys)[k];
        std::string kw = item(w, "keys", k);
        if (!r.object(kj, kw, {"time", "value"})) continue;
        Keyframe key;
        r.number(kj, "time", kw, key.time, true);
        const json* v = r.find(kj, "value", kw, true);
        if (v) {
            // The size and all three element types are checked before get<float>(), because
            // nlohmann::json throws when asked for a number from an element that is, say, text.
            if (v->is_array() && v->size() == 3 && (*v)[0].is_number() && (*v)[1].is_number() &&
                (*v)[2].is_number())
                key.value = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
            else
                r.fail(kw + ".value",
                       "must be a list of three numbers [x, y, z], got " + describe(*v));
        }
        // A key with a bad time or value is still added. That does no harm, as the recorded
        // problem makes the load discard the whole definition.
        t.keys.push_back(key);
    }
}

// Only name and length are required; the rest falls back to the defaults of StateDef. Limits such
// as the shortest length are not checked here but belong to finalize().
void readState(Reader& r, const json& j, const std::string& w, StateDef& s) {
    if (!r.object(j, w, {"name", "length", "loop", "speed", "speedParameter", "events", "tracks"}))
        return;
    r.text(j, "name", w, s.name, true);
    r.number(j, "length", w, s.length, true);
    r.boolean(j, "loop", w, s.loop);
    r.number(j, "speed", w, s.speed, false);
    r.text(j, "speedParameter", w, s.speedParameter, false);
    if (const json* events = r.list(j, "events", w, false))
        for (std::size_t e = 0; e < events->size(); ++e) {
            // The element is created first and filled in place. The reference from back() stays
            // valid during the call because readEvent() sees only that one event and cannot grow
            // the vector.
            s.events.emplace_back();
            readEvent(r, (*events)[e], item(w, "events", e), s.events.back());
        }
    if (const json* tracks = r.list(j, "tracks", w, false))
        for (std::size_t t = 0; t < tracks->size(); ++t) {
            s.tracks.emplace_back();
            readTrack(r, (*tracks)[t], item(w, "tracks", t), s.tracks.back());
        }
}

// Matches the mode against a table and lets the mode decide whether a threshold belongs to the
// condition. Whether the mode suits the parameter's type cannot be judged here, as the parameter
// is still just a name.
void readCondition(Reader& r, const json& j, const std::string& w, ConditionDef& c) {
    if (!r.object(j, w, {"parameter", "mode", "threshold"})) return;
    r.text(j, "parameter", w, c.parameter, true);
    std::string mode;
    r.text(j, "mode", w, mode, true);
    static constexpr std::pair<std::string_view, ConditionMode> kModes[] = {
        {"if", ConditionMode::If},           {"ifNot", ConditionMode::IfNot},
        {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less},
        {"equals", ConditionMode::Equals},   {"notEqual", ConditionMode::NotEqual}};
    bool found = false;
    for (const auto& [text, value] : kModes)
        if (mode == text) {
            c.mode = value;
            found = true;
        }
    // A missing mode, or one that is not text, has already been reported by text(), so only an
    // unknown word is reported here. The same pattern guards the type of a parameter and the
    // property of a track.
    if (!found && j.contains("mode") && j["mode"].is_string())
        r.fail(w + ".mode",
               "must be if, ifNot, greater, less, equals or notEqual, got \"" + mode + "\"");
    // The comparing modes must have a threshold, while "if" and "ifNot" must not, so that a number
    // nobody would compare with is not accepted silently. With an unknown mode the threshold is
    // left unjudged.
    bool needsThreshold = found && c.mode != ConditionMode::If && c.mode != ConditionMode::IfNot;
    if (needsThreshold)
        r.number(j, "threshold", w, c.threshold, true);
    else if (found && j.contains("threshold"))
        r.fail(w + ".threshold", "'" + mode + "' takes no threshold");
}

void readTransition(Reader& r, const json& j, const std::string& w, TransitionDef& t) {
    if (!r.object(j, w,
                  {"from", "to", "conditions", "hasExitTime", "exitTime", "duration",
                   "fixedDuration", "offset", "toSelf"}))
        return;
    r.text(j, "from", w, t.from, true);
    r.text(j, "to", w, t.to, true);
    r.boolean(j, "hasExitTime", w, t.hasExitTime);
    r.number(j, "exitTime", w, t.exitTime, false);
    r.number(j, "duration", w, t.duration, false);
    r.boolean(j, "fixedDuration", w, t.fixedDuration);
    r.number(j, "offset", w, t.offset, false);
    r.boolean(j, "toSelf", w, t.toSelf);
    // The test for the key keeps a transition without "from" to a single message, about the
    // missing key.
    if (t.toSelf && t.from != kAnyStateName && j.contains("from"))
        r.fail(w + ".toSelf", "only applies to transitions from \"any\"");
    if (const json* conds = r.list(j, "conditions", w, false))
        for (std::size_t c = 0; c < conds->size(); ++c) {
            t.conditions.emplace_back();
            readCondition(r, (*conds)[c], item(w, "conditions", c), t.conditions.back());
        }
}

void readLayer(Reader& r, const json& j, const std::string& w, LayerDef& l) {
    if (!r.object(j, w, {"name", "weight", "defaultState", "states", "transitions"})) return;
    r.text(j, "name", w, l.name, true);
    r.number(j, "weight", w, l.weight, false);
    r.text(j, "defaultState", w, l.defaultState, false);
    // The states are required and the transitions below are optional: a layer may just play its
    // default state. Names in the transitions are stored as text here, so they may refer to states
    // in any order.
    if (const json* states = r.list(j, "states", w, true))
        for (std::size_t s = 0; s < states->size(); ++s) {
            l.states.emplace_back();
            readState(r, (*states)[s], item(w, "states", s), l.states.back());
        }
    if (const json* transitions = r.list(j, "transitions", w, false))
        for (std::size_t t = 0; t < transitions->size(); ++t) {
            l.transitions.emplace_back();
            readTransition(r, (*transitions)[t], item(w, "transitions", t), l.transitions.back());
        }
}

// Builds the result of a failed load from a fresh definition with only the name set, and puts the
// source before each message. Given no problems it returns a result that counts as ok(), so such a
// caller must add an error itself.
ControllerLoadResult failed(std::string_view name, std::string_view source,
                            std::vector<std::string> problems) {
    ControllerLoadResult result;
    result.definition = std::make_shared<ControllerDefinition>();
    result.definition->name = std::string(name);
    for (auto& p : problems) result.errors.push_back(std::string(source) + ": " + p);
    return result;
}

}  // namespace

ControllerLoadResult parseControllerDefinition(const json& value, std::string_view name,
                                               std::string_view source) {
    std::vector<std::string> problems;
    Reader r(problems);
    auto def = std::make_shared<ControllerDefinition>();
    def->name = std::string(name);
    if (!value.is_object()) {
        r.fail("the file",
               "must hold one object with 'parameters' and 'layers', got " + describe(value));
        return failed(name, source, std::move(problems));
    }
    // The return value can be ignored because the value is known to be an object by now; the call
    // is made for its check of unknown keys.
    r.object(value, "the file", {"parameters", "layers"});
    if (const json* params = r.list(value, "parameters", "the file", false))
        for (std::size_t p = 0; p < params->size(); ++p) {
            def->parameters.emplace_back();
            readParameter(r, (*params)[p], item("", "parameters", p), def->parameters.back());
        }
    if (const json* layers = r.list(value, "layers", "the file", true)) {
        // An empty list passes the type check in list(), so it needs a message of its own.
        if (layers->empty()) r.fail("layers", "a controller needs at least one layer");
        for (std::size_t l = 0; l < layers->size(); ++l) {
            def->layers.emplace_back();
            readLayer(r, (*layers)[l], item("", "layers", l), def->layers.back());
        }
    }
    // Resolving names only makes sense once every value has been read.
    if (problems.empty())
        for (std::string& p : def->finalize()) problems.push_back(std::move(p));
    // Covers problems from reading as well as from finalize(), so a definition is handed out only
    // when both steps had nothing to report.
    if (!problems.empty()) return failed(name, source, std::move(problems));
    ControllerLoadResult result;
    result.definition = std::move(def);
    return result;
}

ControllerLoadResult parseControllerDefinition(std::string_view text, std::string_view name,
                                               std::string_view source) {
    // The source is passed along as a path to name the data; the JSON itself comes from text.
    storage::JsonReadResult parsed = storage::parseJson(text, std::filesystem::path(source));
    if (!parsed.ok) {
        ControllerLoadResult result = failed(name, source, {});
        // Added after failed() has run and so without the source prefix that failed() gives to its
        // own messages.
        result.errors.push_back(parsed.error);
        return result;
    }
    return parseControllerDefinition(parsed.value, name, source);
}

ControllerLoadResult loadControllerFile(const std::filesystem::path& path) {
    // stem() removes the last extension only: "robot.json" gives "robot", and "robot.v2.json"
    // gives "robot.v2".
    std::string name = path.stem().string();
    std::string source = path.string();
    storage::JsonReadResult parsed = storage::readJsonFile(path, kMaxControllerFileBytes);
    if (!parsed.ok) {
        ControllerLoadResult result = failed(name, source, {});
        // A missing file gets its own wording with the source in front; other read errors are
        // passed on as they came.
        result.errors.push_back(parsed.notFound ? source + ": no such controller file"
                                                : parsed.error);
        return result;
    }
    return parseControllerDefinition(parsed.value, name, source);
}

}  // namespace vl
