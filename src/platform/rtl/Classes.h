#pragma once
// Component model: ownership, names, events, and the run-time type tables
// the form loader binds by name.
#include "Graphics.h"
#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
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

// Runs a handler at the layer's boundary: whatever it throws goes to the
// exception reporter instead of unwinding through the toolkit.
void SafeCall(const std::function<void()>& call) noexcept;

// The reporter SafeCall hands exceptions to; the application installs its own.
using ExceptionReporter = std::function<void(const std::exception&)>;
ExceptionReporter SetExceptionReporter(ExceptionReporter reporter);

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
    TOwner(TComponent* owner, bool freesFirst) : owner_(owner), freesFirst_(freesFirst) {}

    TComponent* owner_ = nullptr;
    bool freesFirst_ = false; // freed by Make's owner or a Root: may own components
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
    bool freesFirst_;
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

// ---- run-time type information, just enough for streaming ----

// A value as written in a stored description.
struct Ident { // clRed, True, bsClear, ...
    String name;
    friend bool operator==(const Ident&, const Ident&) = default;
};
using StringList = std::vector<String>;           // ( 'a' 'b' )
struct IdentSet {                                  // [fsBold, fsItalic]
    std::vector<String> names;
    friend bool operator==(const IdentSet&, const IdentSet&) = default;
};
using PropValue = std::variant<std::int64_t, double, String, Ident, StringList, IdentSet>; // 12, 1.5

// A handler looked up on the root by name.
using MethodValue = std::variant<TNotifyEvent, TKeyPressEvent>;

// Applies one stored value to an object of type T; throws EReadError on a bad value.
template <typename T>
using Setter = std::function<void(T&, const PropValue&)>;

// One stored property of objects of type T. A plain property resolves the
// empty rest; a sub-object ("LeftAxis") resolves what follows its name
// ("Minimum") through the sub-object's own table. Null: no such property.
template <typename T>
struct PropInfo {
    std::string_view name;
    std::function<Setter<T>(std::string_view rest)> resolve;
    std::function<PropValue(const T&)> get = {}; // the value as stored; null when not readable back
    std::optional<PropValue> def = {};            // what a new object holds; a stored form leaves it out
    std::vector<std::string_view> names = {};     // an enumeration's stored names, in table order
    // A sub-object: every dotted path below it ("Brush.Color"), one per
    // plain property, repeated when its table names one twice.
    std::function<std::vector<String>()> paths = {};
};
template <typename T>
using PropTable = std::vector<PropInfo<T>>;

// "LeftAxis.Minimum": resolved segment by segment.
template <typename T>
Setter<T> ResolveProperty(const PropTable<T>& table, std::string_view path)
{
    const auto dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    const std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    for (const auto& p : table)
        if (p.name == head)
            return p.resolve(rest);
    return {};
}

// The dotted path of every plain property a table reaches, sub-objects' included.
template <typename T>
std::vector<String> PropertyPaths(const PropTable<T>& table)
{
    std::vector<String> all;
    for (const auto& p : table) {
        if (!p.paths) {
            all.emplace_back(p.name);
            continue;
        }
        for (const String& rest : p.paths())
            all.push_back(String(p.name) + "." + rest);
    }
    return all;
}

// A property set by a function of its own; no getter, no default. For what
// the typed Property below cannot say (a test's failing setter, Fixed).
template <typename T>
PropInfo<T> Prop(std::string_view name, Setter<T> set)
{
    return {name, [set = std::move(set)](std::string_view rest) { return rest.empty() ? set : Setter<T>(); }};
}

namespace detail {
template <typename T, typename U>
PropInfo<T> SubVia(std::string_view name, const PropTable<U>& (*table)(), std::function<void(T&, const Setter<U>&, const PropValue&)> apply)
{
    return {name,
            [table, apply = std::move(apply)](std::string_view rest) -> Setter<T> {
                Setter<U> inner = ResolveProperty(table(), rest);
                if (!inner)
                    return {};
                return [apply, inner = std::move(inner)](T& owner, const PropValue& v) { apply(owner, inner, v); };
            },
            {},
            {},
            {},
            [table] { return PropertyPaths(table()); }};
}
} // namespace detail

// A sub-object of a component, read and set whole through the component's
// getter and setter: a stored "LeftAxis.Minimum" changes a copy and hands it
// to SetLeftAxis, so it acts exactly as the same write in code.
template <typename T, typename G, typename S, typename U = std::remove_cvref_t<G>>
PropInfo<T> Sub(std::string_view name, G (T::*get)() const, void (T::*set)(S), const PropTable<U>& (*table)())
{
    static_assert(std::is_same_v<U, std::remove_cvref_t<S>>,
                  "the getter and the setter of a sub-object disagree on its type");
    return detail::SubVia<T, U>(name, table, [get, set](T& owner, const Setter<U>& inner, const PropValue& v) {
        U changed = (owner.*get)();
        inner(changed, v);
        (owner.*set)(std::move(changed));
    });
}

// A member of a plain value (the brush of a wall): the value is what its
// owner's setter takes whole, so writing the member itself is enough.
template <typename T, typename U>
PropInfo<T> Sub(std::string_view name, U T::*member, const PropTable<U>& (*table)())
{
    return detail::SubVia<T, U>(name, table,
                                [member](T& owner, const Setter<U>& inner, const PropValue& v) { inner(owner.*member, v); });
}

// Dotted names for settings of the object itself ("Marks.Visible").
template <typename T>
PropInfo<T> Group(std::string_view name, const PropTable<T>& (*table)())
{
    return detail::SubVia<T, T>(name, table,
                                [](T& owner, const Setter<T>& inner, const PropValue& v) { inner(owner, v); });
}

class EReadError : public Exception {
    using Exception::Exception;
};

// Value conversions for property setters; each raises EReadError naming what it wanted.
std::int64_t AsInt(const PropValue& v);
// A whole or decimal number: 3, -2.25, 1E3.
double AsDouble(const PropValue& v);
bool AsBool(const PropValue& v);
const String& AsString(const PropValue& v);
const String& AsIdent(const PropValue& v);
const StringList& AsStrings(const PropValue& v);
const std::vector<String>& AsSet(const PropValue& v);
// A colour by name (clRed) or number.
TColor AsColor(const PropValue& v);

// One table per enumeration: the name a stored form gives each value.
template <typename E>
struct EnumName {
    std::string_view name;
    E value;
};

// The value an identifier names; otherwise EReadError
// "unknown <what> <name> (one of <names>)".
template <typename E, std::size_t N>
E AsEnum(const PropValue& v, const EnumName<E> (&names)[N], std::string_view what)
{
    const String& id = AsIdent(v);
    for (const auto& n : names)
        if (n.name == id)
            return n.value;
    String allowed;
    for (const auto& n : names)
        allowed += (allowed.empty() ? "" : ", ") + String(n.name);
    throw EReadError("unknown " + String(what) + " " + id + " (one of " + allowed + ")");
}

template <typename E, std::size_t N>
std::string_view EnumToName(E value, const EnumName<E> (&names)[N])
{
    for (const auto& n : names)
        if (n.value == value)
            return n.name;
    return {};
}

inline constexpr EnumName<bool> Booleans[] = {{"False", false}, {"True", true}};

// How a property's value is stored and read back. Each is a small type with
// the value it converts (Value), both directions, and for an enumeration its
// names; a property takes one as its last argument.
namespace detail {
template <typename V>
inline constexpr bool StoredAsNumber = std::is_integral_v<V> && !std::is_same_v<V, bool>;
} // namespace detail

// bool (False/True), a whole number within its type, double, String.
template <typename V>
struct Plain {
    using Value = V;
    PropValue Store(const V& v) const
    {
        if constexpr (std::is_same_v<V, bool>)
            return Ident{String(EnumToName(v, Booleans))};
        else if constexpr (detail::StoredAsNumber<V>)
            return static_cast<std::int64_t>(v);
        else if constexpr (std::is_same_v<V, double>)
            return v;
        else
            return String(v);
    }
    V Read(const PropValue& v) const
    {
        if constexpr (std::is_same_v<V, bool>) {
            return AsBool(v);
        } else if constexpr (detail::StoredAsNumber<V>) {
            const auto i = AsInt(v);
            if (!std::in_range<V>(i))
                throw EReadError("the value is out of range");
            return static_cast<V>(i);
        } else if constexpr (std::is_same_v<V, double>) {
            return AsDouble(v);
        } else {
            static_assert(std::is_same_v<V, String>, "a plain property is a bool, a whole number, a double or a String");
            return AsString(v);
        }
    }
    std::vector<std::string_view> Names() const
    {
        if constexpr (std::is_same_v<V, bool>)
            return {Booleans[0].name, Booleans[1].name};
        else
            return {};
    }
};

// A whole number within [lo, hi]; outside, "the <what> is out of range".
template <typename V>
struct Whole {
    using Value = V;
    V lo, hi;
    std::string_view what = "value";
    PropValue Store(const V& v) const { return static_cast<std::int64_t>(v); }
    V Read(const PropValue& v) const
    {
        const auto i = AsInt(v);
        if (i < static_cast<std::int64_t>(lo) || i > static_cast<std::int64_t>(hi))
            throw EReadError("the " + String(what) + " is out of range");
        return static_cast<V>(i);
    }
    std::vector<std::string_view> Names() const { return {}; }
};

// A colour: stored by name (clRed) or number, read back as its number.
struct Colour {
    using Value = TColor;
    PropValue Store(const TColor& c) const { return static_cast<std::int64_t>(c); }
    TColor Read(const PropValue& v) const { return AsColor(v); }
    std::vector<std::string_view> Names() const { return {}; }
};

// An enumeration through its one EnumName table.
template <typename E, std::size_t N>
struct EnumOf {
    using Value = E;
    const EnumName<E> (*table)[N];
    std::string_view what;
    PropValue Store(const E& e) const { return Ident{String(EnumToName(e, *table))}; }
    E Read(const PropValue& v) const { return AsEnum(v, *table, what); }
    std::vector<std::string_view> Names() const
    {
        std::vector<std::string_view> all;
        for (const auto& n : *table)
            all.push_back(n.name);
        return all;
    }
};
template <typename E, std::size_t N>
EnumOf<E, N> Enum(const EnumName<E> (&table)[N], std::string_view what)
{
    return {&table, what};
}

// A set of an enumeration's names ([fsBold, fsItalic]), kept as the names.
template <typename E, std::size_t N>
struct EnumSetOf {
    using Value = std::vector<String>;
    const EnumName<E> (*table)[N];
    std::string_view what;
    PropValue Store(const Value& names) const { return IdentSet{names}; }
    Value Read(const PropValue& v) const
    {
        for (const String& name : AsSet(v))
            AsEnum(Ident{name}, *table, what);
        return AsSet(v);
    }
    std::vector<std::string_view> Names() const { return {}; }
};
template <typename E, std::size_t N>
EnumSetOf<E, N> EnumSet(const EnumName<E> (&table)[N], std::string_view what)
{
    return {&table, what};
}

namespace detail {
template <typename T, typename Codec, typename Get, typename Set>
PropInfo<T> Typed(std::string_view name, Get get, Set set, typename Codec::Value def, Codec codec)
{
    PropInfo<T> info = Prop<T>(name, [set, codec](T& obj, const PropValue& v) { set(obj, codec.Read(v)); });
    info.get = [get, codec](const T& obj) { return codec.Store(get(obj)); };
    info.def = codec.Store(def);
    info.names = codec.Names();
    return info;
}
} // namespace detail

// The one way to declare a property: its name, the class's own getter and
// setter (so the form reader and code go the same way), the value a new
// object starts with, and how it is stored when not a plain bool, number or
// String (Colour{}, Enum(table, "what"), Whole<int>{lo, hi}, ...).
template <typename T, typename G, typename S, typename Codec = Plain<std::remove_cvref_t<G>>>
PropInfo<T> Property(std::string_view name, G (T::*get)() const, void (T::*set)(S), typename Codec::Value def,
                     Codec codec = {})
{
    using V = std::remove_cvref_t<G>;
    static_assert(std::is_same_v<V, std::remove_cvref_t<S>>,
                  "the getter and the setter of a property disagree on its type");
    static_assert(std::is_same_v<V, typename Codec::Value>, "the property is stored as another type");
    return detail::Typed<T>(
        name, [get](const T& obj) -> V { return (obj.*get)(); },
        [set](T& obj, V v) { (obj.*set)(std::move(v)); }, std::move(def), codec);
}

// The same for a member of a plain value (an axis, a brush): the value has no
// setter of its own, its owner's takes it whole.
template <typename T, typename V, typename Codec = Plain<V>>
    requires(!std::is_function_v<V>)
PropInfo<T> Property(std::string_view name, V T::*member, typename Codec::Value def, Codec codec = {})
{
    static_assert(std::is_same_v<V, typename Codec::Value>, "the property is stored as another type");
    return detail::Typed<T>(
        name, [member](const T& obj) -> V { return obj.*member; },
        [member](T& obj, V v) { obj.*member = std::move(v); }, std::move(def), codec);
}

// A stored setting the layer does not act on (nothing draws it): accepted at
// the one value it behaves as, rejected otherwise rather than ignored.
template <typename T>
PropInfo<T> Fixed(std::string_view name, PropValue accepted, std::string_view shown)
{
    return Prop<T>(name, [accepted = std::move(accepted), shown](T&, const PropValue& v) {
        if (v != accepted)
            throw EReadError("only " + String(shown) + " is supported");
    });
}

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
