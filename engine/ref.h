// Ref<T>: a reference to a scene object, a transform or a component that turns null when
// its target is destroyed, so a field set in a scene can never dangle.
#pragma once

#include <memory>

#include "engine/log.h"

namespace engine {

// Every scene object and component owns one of these; a Ref watches it.
using LifeToken = std::shared_ptr<const char>;

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), alive_(target ? TokenOf(*target) : LifeToken{}) {}
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    // The target, or nullptr once it has been destroyed (or was never set).
    T* get() const { return alive_.expired() ? nullptr : ptr_; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        ENGINE_ASSERT(p, "a reference that is not set, or whose target was destroyed, was used");
        return p;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<const char> alive_;
};

}  // namespace engine
