#include "engine/core/name_table.h"

namespace vl {

NameTable::Id NameTable::intern(std::string_view name) {
    if (name.empty()) return kNone;
    if (auto it = ids_.find(name); it != ids_.end()) return it->second;
    const Id id = static_cast<Id>(texts_.size());
    // Keys of an unordered_map keep their place when the table grows.
    auto [it, added] = ids_.emplace(std::string(name), id);
    texts_.push_back(it->first);
    return id;
}

NameTable::Id NameTable::find(std::string_view name) const {
    if (name.empty()) return kNone;
    auto it = ids_.find(name);
    return it == ids_.end() ? kUnknown : it->second;
}

std::string_view NameTable::text(Id id) const {
    return id < texts_.size() ? texts_[id] : std::string_view();
}

}  // namespace vl
