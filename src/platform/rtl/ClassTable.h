#pragma once
// Class tables: what the form reader finds by name (classes, their
// properties and events, a form's fields and handlers), built from one
// declaration per class and checked when built and registered.
#include "Component.h"
#include "PropertyTable.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vcl {

// A handler looked up on the root by name.
using MethodValue = std::variant<TNotifyEvent, TKeyPressEvent>;

template <typename T>
struct EventInfo {
    std::string_view name;
    std::function<void(T&, const MethodValue&)> set; // throws EReadError on a kind mismatch
};

// Published fields and methods of a form class, in declaration order.
struct FieldInfo {
    std::string_view name;
    std::function<bool(TComponent& root, TComponent* value)> bind; // false: wrong class
    std::function<bool(const TComponent& root)> bound;
};
struct MethodInfo {
    std::string_view name;
    std::function<MethodValue(TComponent& root)> get;
};

struct ClassInfo {
    std::string_view name;
    const ClassInfo* parent; // inherited tables
    std::function<TComponent&(TComponent& owner)> create; // made by owner.Make; null for abstract classes
    PropTable<TComponent> properties;
    std::vector<EventInfo<TComponent>> events;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    // Inherited properties that start elsewhere in this class (a button is a
    // tab stop from the start).
    std::vector<std::pair<std::string_view, PropValue>> defaults = {};

    // Own tables first, then the inherited ones.
    Setter<TComponent> FindProperty(std::string_view path) const;
    const EventInfo<TComponent>* FindEvent(std::string_view event) const;
    const FieldInfo* FindField(std::string_view field) const;
    const MethodInfo* FindMethod(std::string_view method) const;
};

// Refuses a table a stored form could read two ways: a name twice in the
// class's own tables or in a sub-object's ("LeftAxis.Minimum"), or its own
// entry hiding an inherited one. Throws EProgrammingError naming the class
// and the entry.
void CheckClassInfo(const ClassInfo& info);

// What one class adds to its parent's tables, typed on the class itself.
template <typename T>
struct ClassDecl {
    std::string_view name = {}; // the class's own name; empty: taken from VCL_CLASS
    PropTable<T> properties = {};
    std::vector<EventInfo<T>> events = {};
    std::vector<FieldInfo> fields = {};
    std::vector<MethodInfo> methods = {};
    std::vector<std::pair<std::string_view, PropValue>> defaults = {};
};

// The type table of T, from its one declaration: the parent is T::Inherited,
// and T is created by name when it can be built from an owner.
template <typename T>
ClassInfo DeclareClass(ClassDecl<T> decl)
{
    static_assert(std::is_same_v<typename T::ThisClass, T>, "declare the class with VCL_CLASS");
    static_assert(std::is_base_of_v<typename T::Inherited, T>);
    // A name pasted from another class would make stored objects of that
    // class come out as this one.
    if (!decl.name.empty() && decl.name != T::ClassName)
        throw EProgrammingError("class '" + String(T::ClassName) + "' is declared under the name '" +
                                String(decl.name) + "'");
    ClassInfo info{T::ClassName, &T::Inherited::Class(), nullptr, {}, {}, std::move(decl.fields), std::move(decl.methods),
                   std::move(decl.defaults)};
    if constexpr (std::is_constructible_v<T, TOwner> && !std::is_abstract_v<T>)
        info.create = [](TComponent& owner) -> TComponent& { return owner.Make<T>(); };
    for (auto& p : decl.properties) {
        std::function<PropValue(const TComponent&)> get;
        if (p.get)
            get = [get = std::move(p.get)](const TComponent& c) { return get(static_cast<const T&>(c)); };
        info.properties.push_back({p.name,
                                   [resolve = std::move(p.resolve)](std::string_view rest) -> Setter<TComponent> {
                                       Setter<T> set = resolve(rest);
                                       if (!set)
                                           return {};
                                       return [set = std::move(set)](TComponent& c, const PropValue& v) {
                                           set(static_cast<T&>(c), v);
                                       };
                                   },
                                   std::move(get), std::move(p.def), std::move(p.names), std::move(p.paths)});
    }
    for (auto& e : decl.events)
        info.events.push_back({e.name, [set = std::move(e.set)](TComponent& c, const MethodValue& m) {
                                   set(static_cast<T&>(c), m);
                               }});
    CheckClassInfo(info);
    return info;
}

// Classes the loader can create by name. T must be declared with VCL_CLASS,
// so its table is its own and not one inherited by omission. A name taken by
// another table is refused with EProgrammingError.
void RegisterClassInfo(const ClassInfo& info);
template <typename T>
void RegisterClass()
{
    static_assert(std::is_same_v<typename T::ThisClass, T>, "declare the class with VCL_CLASS");
    static_assert(!std::is_abstract_v<T>, "a class created by name cannot be abstract");
    static_assert(std::is_constructible_v<T, TOwner>,
                  "a class created by name needs a constructor taking its owner: T(TOwner owner)");
    RegisterClassInfo(T::Class());
}
const ClassInfo* FindClass(std::string_view name);
// Every registered table, by name.
std::vector<const ClassInfo*> RegisteredClasses();
// Checks that each readable property of `cls` on `obj` (a new object of that
// class) holds its declared default, then writes it with another value and
// reads it back; a default that is not the starting value, or a getter that
// reads something else than its setter wrote, raises EProgrammingError
// naming class and property.
void CheckReadBack(const ClassInfo& cls, TComponent& obj);

// An event whose setter takes the handler type H (TNotifyEvent, TKeyPressEvent).
template <typename T, typename H>
EventInfo<T> Event(std::string_view name, void (T::*set)(H))
{
    return {name, [set](T& c, const MethodValue& m) {
                using Handler = std::decay_t<H>;
                auto h = std::get_if<Handler>(&m);
                if (!h)
                    throw EReadError("the handler takes the wrong parameters for this event");
                (c.*set)(*h);
            }};
}

namespace detail {
template <typename M>
struct MemberOf;
template <typename C, typename V>
struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};
} // namespace detail

// A published field: the stored object of that name is bound to it when its
// class fits.
template <auto Member>
FieldInfo Field(std::string_view name)
{
    using Root = typename detail::MemberOf<decltype(Member)>::Class;
    using Pointer = typename detail::MemberOf<decltype(Member)>::Value;
    return {name, [](TComponent& root, TComponent* value) {
                auto* typed = dynamic_cast<Pointer>(value);
                if (!typed)
                    return false;
                static_cast<Root&>(root).*Member = typed;
                return true;
            },
            [](const TComponent& root) { return static_cast<const Root&>(root).*Member != nullptr; }};
}

// A published handler: a notify handler (sender) or a key handler (sender, key).
template <typename Root>
MethodInfo Method(std::string_view name, void (Root::*handler)(TObject*))
{
    return {name, [handler](TComponent& root) -> MethodValue {
                auto* r = &static_cast<Root&>(root);
                return TNotifyEvent([r, handler](TObject* sender) { (r->*handler)(sender); });
            }};
}
template <typename Root>
MethodInfo Method(std::string_view name, void (Root::*handler)(TObject*, TChar&))
{
    return {name, [handler](TComponent& root) -> MethodValue {
                auto* r = &static_cast<Root&>(root);
                return TKeyPressEvent([r, handler](TObject* sender, TChar& key) { (r->*handler)(sender, key); });
            }};
}

// Inside a form class's Class(): the field or handler of that name.
#define VCL_FIELD(name) ::vcl::Field<&ThisClass::name>(#name)
#define VCL_METHOD(name) ::vcl::Method<ThisClass>(#name, &ThisClass::name)

} // namespace vcl
