/*
 * Maps controller names to shared definitions, reading each from its JSON file on the first
 * request. Both ways in, get and add, end in store, which logs any problems and writes the cache
 * entry. Failures are cached like successes, so get neither reads nor logs a broken name again
 * until its entry is cleared or replaced.
 */
#include "engine/animation/animation_library.h"

#include "engine/animation/controller_loader.h"
#include "engine/base/log.h"

namespace vl {

namespace {

bool isPlainName(std::string_view name) {
    // A lone "." must be listed here because the search for ".." below cannot catch it. That
    // search also refuses inner dots, as in "a..b".
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return name.find("..") == std::string_view::npos;
}

}  // namespace

AnimationLibrary::AnimationLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::shared_ptr<const ControllerDefinition> AnimationLibrary::get(std::string_view name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second.definition;
    Entry entry;
    if (!isPlainName(name)) {
        auto empty = std::make_shared<ControllerDefinition>();
        empty->name = std::string(name);
        entry.definition = std::move(empty);
        entry.errors.push_back(std::string(name).insert(0, 1, '\'') +
                               "' is not a controller name (a file name without folders)");
    } else {
        ControllerLoadResult loaded = loadControllerFile(folder_ / (std::string(name) + ".json"));
        entry.definition = std::move(loaded.definition);
        entry.errors = std::move(loaded.errors);
    }
    return store(std::string(name), std::move(entry));
}

std::shared_ptr<const ControllerDefinition> AnimationLibrary::add(ControllerDefinition definition) {
    Entry entry;
    // Copied first: success moves the definition away, and the name is still needed as the cache
    // key.
    std::string name = definition.name;
    std::vector<std::string> problems = definition.finalize();
    if (problems.empty()) {
        entry.definition = std::make_shared<ControllerDefinition>(std::move(definition));
    } else {
        auto empty = std::make_shared<ControllerDefinition>();
        empty->name = name;
        entry.definition = std::move(empty);
        for (auto& p : problems) entry.errors.push_back("controller '" + name + "': " + p);
    }
    return store(std::move(name), std::move(entry));
}

std::shared_ptr<const ControllerDefinition> AnimationLibrary::store(std::string name, Entry entry) {
    if (!entry.errors.empty()) {
        std::string text = "animation controller '" + name + "' is unusable and plays nothing:";
        for (const auto& e : entry.errors) text += "\n  " + e;
        log::error(text);
    }
    // Taken before the entry moves into the map, which leaves its pointer null.
    auto definition = entry.definition;
    cache_.insert_or_assign(std::move(name), std::move(entry));
    return definition;
}

// Looks only in the cache, so a name not yet requested also gives an empty list.
std::vector<std::string> AnimationLibrary::errors(std::string_view name) const {
    auto it = cache_.find(name);
    return it == cache_.end() ? std::vector<std::string>{} : it->second.errors;
}

}  // namespace vl
