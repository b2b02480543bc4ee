// Weak references to scene objects and components.
//
// Every scene object and component owns a small life record. A Ref shares that record and
// reads as empty once its target has been destroyed, so a component can hold on to another
// object that may disappear (a robot, a bullet, a level piece) without dangling.
#pragma once

#include <memory>

namespace vl {

struct LifeRecord {
    void* target = nullptr;  // null once destroyed
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // From a live target (or null). T must be a SceneObject or a Component type.
    Ref(T* target) {
        if (target) life_ = target->lifeRecord();
        ptr_ = target;
    }
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : life_(other.life_), ptr_(other.ptr_) {}

    T* get() const { return life_ && life_->target ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }
    void reset() {
        life_.reset();
        ptr_ = nullptr;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    template <class U>
    friend class Ref;
    std::shared_ptr<LifeRecord> life_;
    T* ptr_ = nullptr;
};

}  // namespace vl
