#pragma once
// Property tables: each stored name of a class, how its value is read from a
// stored description and written back, and where a new object starts.
#include "Graphics.h"
#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vcl {

// A value as written in a stored description.
struct Ident { // clRed, True, bsClear, ...
    String name;
    friend bool operator==(const Ident&, const Ident&) = default;
};
struct IdentSet {                                  // [fsBold, fsItalic]
    std::vector<String> names;
    friend bool operator==(const IdentSet&, const IdentSet&) = default;
};
using PropValue = std::variant<std::int64_t, double, String, Ident, StringList, IdentSet>; // 12, 1.5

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

// A property with a setter alone: no getter and no default, so nothing to
// read back. For what the typed forms below cannot say (Fixed, a setter that
// only checks, a test's failing setter).
template <typename T>
PropInfo<T> Property(std::string_view name, Setter<T> set)
{
    return {name, [set = std::move(set)](std::string_view rest) { return rest.empty() ? set : Setter<T>(); }};
}

namespace detail {
template <typename T, typename U>
PropInfo<T> NestedVia(std::string_view name, const PropTable<U>& (*table)(), std::function<void(T&, const Setter<U>&, const PropValue&)> apply)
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

// Dotted names ("LeftAxis.Minimum") resolved through another table, in three
// forms. A sub-object of a component, read and set whole through the component's
// getter and setter: a stored "LeftAxis.Minimum" changes a copy and hands it
// to SetLeftAxis, so it acts exactly as the same write in code.
template <typename T, typename G, typename S, typename U = std::remove_cvref_t<G>>
PropInfo<T> Nested(std::string_view name, G (T::*get)() const, void (T::*set)(S), const PropTable<U>& (*table)())
{
    static_assert(std::is_same_v<U, std::remove_cvref_t<S>>,
                  "the getter and the setter of a sub-object disagree on its type");
    return detail::NestedVia<T, U>(name, table, [get, set](T& owner, const Setter<U>& inner, const PropValue& v) {
        U changed = (owner.*get)();
        inner(changed, v);
        (owner.*set)(std::move(changed));
    });
}

// A member of a plain value (the brush of a wall): the value is what its
// owner's setter takes whole, so writing the member itself is enough.
template <typename T, typename U>
PropInfo<T> Nested(std::string_view name, U T::*member, const PropTable<U>& (*table)())
{
    return detail::NestedVia<T, U>(name, table,
                                [member](T& owner, const Setter<U>& inner, const PropValue& v) { inner(owner.*member, v); });
}

// Dotted names for settings of the object itself ("Marks.Visible").
template <typename T>
PropInfo<T> Nested(std::string_view name, const PropTable<T>& (*table)())
{
    return detail::NestedVia<T, T>(name, table,
                                [](T& owner, const Setter<T>& inner, const PropValue& v) { inner(owner, v); });
}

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
struct BoolNumberOrString {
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
struct IntegerInRange {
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
struct ColorNameOrNumber {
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
    PropInfo<T> info = Property<T>(name, [set, codec](T& obj, const PropValue& v) { set(obj, codec.Read(v)); });
    info.get = [get, codec](const T& obj) { return codec.Store(get(obj)); };
    info.def = codec.Store(def);
    info.names = codec.Names();
    return info;
}
} // namespace detail

// The one way to declare a property: its name, the class's own getter and
// setter (so the form reader and code go the same way), the value a new
// object starts with, and how it is stored when not a plain bool, number or
// String (ColorNameOrNumber{}, Enum(table, "what"), IntegerInRange<int>{lo, hi}, ...).
template <typename T, typename G, typename S, typename Codec = BoolNumberOrString<std::remove_cvref_t<G>>>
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
template <typename T, typename V, typename Codec = BoolNumberOrString<V>>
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
    return Property<T>(name, [accepted = std::move(accepted), shown](T&, const PropValue& v) {
        if (v != accepted)
            throw EReadError("only " + String(shown) + " is supported");
    });
}

} // namespace vcl
