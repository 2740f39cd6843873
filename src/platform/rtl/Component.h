#pragma once
// Ownership: a component is made by its owner or is a tree's top, and goes
// with what it owns, last made first; the notices that link two components.
#include "SysUtils.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

// Handlers. The key is a UTF-16 code unit passed by reference; setting it to 0
// discards the character.
using TChar = char16_t;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyPressEvent = std::function<void(TObject* sender, TChar& key)>;

class Scheduler;
struct ClassInfo;

// Declares a streamable class inside its body: its type table Class(), and
// ClassType() answering with it. `Parent` is the class whose tables it
// inherits: it must be the streamable class T derives from (checked here,
// where T::ThisClass is still the parent's). Leaves the access public.
#define VCL_CLASS(T, Parent)                                                  \
public:                                                                       \
    static_assert(std::is_same_v<typename T::ThisClass, Parent>,              \
                  "VCL_CLASS(" #T ", " #Parent "): " #Parent                  \
                  " is not the streamable class " #T " derives from");        \
    static constexpr std::string_view ClassName = #T;                        \
    using ThisClass = T;                                                      \
    using Inherited = Parent;                                                 \
    static const ::vcl::ClassInfo& Class();                                   \
    const ::vcl::ClassInfo* ClassType() const override { return &Class(); }

class TComponent;
template <typename T>
class Root;

// How a component comes to be. Owned: by its owner's Make, the only call that
// can produce an owned key, so nothing owned is ever made on the stack or
// deleted by anyone but its owner. A tree's top: as a Root<T>. Neither:
// nullptr, e.g. a series on the stack; it can own nothing.
class TOwner {
public:
    TOwner(std::nullptr_t) {}
    // T(&owner) would be freed by its owner and by its own scope.
    template <typename C>
        requires std::is_base_of_v<TComponent, C>
    TOwner(C*)
    {
        static_assert(sizeof(C) == 0, "an owned component is made by its owner: owner.Make<T>(...)");
    }
    TComponent* get() const { return owner_; }

private:
    friend class TComponent;
    template <typename T>
    friend class Root;
    TOwner(TComponent* owner, bool madeByMakeOrRoot) : owner_(owner), madeByMakeOrRoot_(madeByMakeOrRoot) {}

    TComponent* owner_ = nullptr;
    bool madeByMakeOrRoot_ = false; // freed by Make's owner or a Root: may own components
};

// What a free notice tells: a component is placed with the one told
// (opInsert), or is freed or taken off again (opRemove).
enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    using ThisClass = TComponent;
    static constexpr std::string_view ClassName = "TComponent";
    static const ClassInfo& Class();
    // The table of the object's own class; every class declared with
    // VCL_CLASS answers with its own.
    virtual const ClassInfo* ClassType() const { return &Class(); }

    explicit TComponent(TOwner owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Makes a component owned by this one: T(TOwner, args...). It lives until
    // this one frees it (last made first) or it is freed with Free().
    template <typename T, typename... Args>
    T& Make(Args&&... args)
    {
        static_assert(std::is_base_of_v<TComponent, T>);
        CheckCanOwn();
        auto made = std::make_unique<T>(TOwner(this, true), std::forward<Args>(args)...);
        T& ref = *made;
        components_.push_back(std::move(made));
        return ref;
    }
    // Frees an owned component now, the same way its owner would.
    void Free();

    const String& Name() const { return name_; }
    void SetName(String name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_[static_cast<std::size_t>(i)].get(); }
    TComponent* FindComponent(std::string_view name) const;

    // The object enclosing this one in a stored description (the chart for a
    // series, the form for a control).
    virtual void SetParentComponent(TComponent* parent);

    // Asks to be told, by Notification(*other, opRemove), when `other` is
    // freed; `other` is told the same of this one. Either end going drops both.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);
    // Another component this one refers to is placed with it or goes away; one
    // going away must be forgotten here.
    virtual void Notification(TComponent& component, TOperation operation);

    // While a stored description is read into it, setters that would act
    // (start a timer, rebuild a font) only record; Loaded acts on them.
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // Ends loading and runs Loaded; the reader calls it once per object.
    void EndLoading();

    // Where timers owned here count down: asked along the owner chain, the
    // application at its top answers. Null when nobody provides one.
    virtual Scheduler* TimerScheduler() const;

protected:
    // Called once every stored property of the whole description has been
    // applied, in creation order, with Loading() false again.
    virtual void Loaded() {}
    // Called once when the component is about to be freed, still whole, before
    // what it owns goes (a thread posting to the controls stops here).
    virtual void BeforeDestruction() {}
    // The one way a component made by Make or as a Root is taken down, before
    // any of its destructors runs: the free notices, BeforeDestruction, then
    // what it owns, last made first, each the same way.
    void Dismantle();

private:
    void CheckCanOwn() const;
    void SendFreeNotices();
    void DestroyComponents();

    String name_;
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> components_; // owned, freed with us
    std::vector<TComponent*> notices_; // told when we go, and telling us when they go
    bool madeByMakeOrRoot_; // may own components, and Free takes it from its owner
    bool dismantled_ = false;
    bool loading_ = false;
};

// A component at the top of a tree, on the stack or held alone: T(TOwner,
// args...). What it owns goes before its own destructors run, so before the
// members (a window, a clock) those components may use.
template <typename T>
class Root final : public T {
public:
    template <typename... Args>
    explicit Root(Args&&... args) : T(TOwner(nullptr, true), std::forward<Args>(args)...)
    {
    }
    ~Root() override { this->Dismantle(); }
};

} // namespace vcl
