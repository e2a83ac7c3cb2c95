// Ref<T>: a reference to a scene object, a transform or a component that turns null when
// its target is destroyed, so a field set in a scene can never dangle.
#pragma once

#include <exception>
#include <memory>

#include "engine/log.h"

namespace engine {

// What using a missing target (`->` or `*` on a Ref that is null) throws. The engine catches
// it around every hook it calls: the component that used it stops, with one error line
// naming its object, its type and the field; the frame goes on. Test a Ref (`if (ref)`)
// where a missing target is part of the rule.
class MissingReference : public std::exception {
  public:
    explicit MissingReference(const void* ref) : ref_(ref) {}
    // The Ref that was used, to find the field it is.
    const void* ref() const { return ref_; }
    const char* what() const noexcept override {
        return "a reference that is not set, or whose target was destroyed, was used";
    }

  private:
    const void* ref_;
};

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
        if (!p) throw MissingReference(this);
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
