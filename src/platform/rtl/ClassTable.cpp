/*
 * Keeps a registry of class tables by name, answers lookups in them and checks that they are
 * consistent. Tables are linked by parent pointers, and a lookup by property, event, field or
 * method name starts at the given class and climbs until a table answers. Registration validates a
 * table before it enters the registry, so a malformed one raises EProgrammingError and stays
 * unregistered. The read-back check is separate: it needs a live object, because it compares
 * getters and setters with the declared defaults.
 */
#include "ClassTable.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace vcl {

namespace {

std::map<std::string_view, const ClassInfo*>& classes()
{
    // Built on the first call, so the map exists whenever the first registration comes. It holds
    // pointers and does not own the tables, so a registered ClassInfo must stay alive and in
    // place.
    static std::map<std::string_view, const ClassInfo*> registry;
    return registry;
}

} // namespace

const ClassInfo& TComponent::Class()
{
    // The null parent ends every climb through the ancestors.
    static const ClassInfo info{"TComponent", nullptr, nullptr, {}, {}, {}, {}};
    return info;
}

Setter<TComponent> ClassInfo::FindProperty(std::string_view path) const
{
    // The nearest class wins; an ancestor is asked only when the tables below it resolve nothing
    // for the path.
    for (const ClassInfo* c = this; c; c = c->parent)
        if (auto set = ResolveProperty(c->properties, path))
            return set;
    return {};
}

namespace {
// One search for events, fields and methods, with the table chosen by a member pointer. The result
// points into that table, so it lasts only as long as the table does; null means no class in the
// chain has the name.
template <typename Table>
auto FindNamed(const ClassInfo* cls, Table ClassInfo::*table, std::string_view name)
    -> decltype(&(cls->*table)[0])
{
    for (const ClassInfo* c = cls; c; c = c->parent)
        for (const auto& entry : c->*table)
            if (entry.name == name)
                return &entry;
    return nullptr;
}
} // namespace

const EventInfo<TComponent>* ClassInfo::FindEvent(std::string_view event) const
{
    return FindNamed(this, &ClassInfo::events, event);
}

const FieldInfo* ClassInfo::FindField(std::string_view field) const { return FindNamed(this, &ClassInfo::fields, field); }

const MethodInfo* ClassInfo::FindMethod(std::string_view method) const
{
    return FindNamed(this, &ClassInfo::methods, method);
}

namespace {

[[noreturn]] void Fail(const ClassInfo& info, std::string_view what, std::string_view name)
{
    throw EProgrammingError("class '" + String(info.name) + "' " + String(what) + " '" + String(name) + "'");
}

// Whether an ancestor of `info` has a property or event called `name`.
bool Inherits(const ClassInfo& info, std::string_view name)
{
    for (const ClassInfo* c = info.parent; c; c = c->parent) {
        if (std::any_of(c->properties.begin(), c->properties.end(), [&](const auto& p) { return p.name == name; }) ||
            std::any_of(c->events.begin(), c->events.end(), [&](const auto& e) { return e.name == name; }))
            return true;
    }
    return false;
}

// Properties and events share the stored form's name space: each name once,
// and none hiding an inherited one.
void CheckSettable(const ClassInfo& info)
{
    std::vector<std::string_view> settable;
    for (const auto& p : info.properties)
        settable.push_back(p.name);
    for (const auto& e : info.events)
        settable.push_back(e.name);
    // Each name is sought only among those before it, where std::find returns `it` if there is
    // none. For A, B, A the third entry finds the first and is reported.
    for (auto it = settable.begin(); it != settable.end(); ++it) {
        if (std::find(settable.begin(), it, *it) != it)
            Fail(info, "declares twice the property", *it);
        if (Inherits(info, *it))
            Fail(info, "hides the inherited property", *it);
    }
}

// The names inside each sub-object's table, once each.
void CheckNestedPaths(const ClassInfo& info)
{
    // Only properties with a `paths` function have names below them; the error gives the full
    // dotted name.
    for (const auto& p : info.properties) {
        if (!p.paths)
            continue;
        const std::vector<String> below = p.paths();
        for (auto it = below.begin(); it != below.end(); ++it)
            if (std::find(below.begin(), it, *it) != it)
                Fail(info, "declares twice the property", String(p.name) + "." + *it);
    }
}

// A restated default must belong to an inherited property that has one.
void CheckDefaults(const ClassInfo& info)
{
    for (const auto& restated : info.defaults) {
        const auto& name = restated.first; // named: clang 14 cannot capture a structured binding
        bool inherited = false;
        // Starts at the parent, so a class cannot restate a default for a property it declares
        // itself. A property found without a default does not count, and the climb goes on.
        for (const ClassInfo* c = info.parent; c && !inherited; c = c->parent)
            inherited = std::any_of(c->properties.begin(), c->properties.end(),
                                    [&](const auto& p) { return p.name == name && p.def; });
        if (!inherited)
            Fail(info, "restates the default of an unknown property", name);
    }
}

template <typename Table>
void CheckUnique(const ClassInfo& info, const Table& table, std::string_view what)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        if (std::any_of(table.begin(), it, [&](const auto& other) { return other.name == it->name; }))
            Fail(info, what, it->name);
}

} // namespace

void CheckClassInfo(const ClassInfo& info)
{
    CheckSettable(info);
    CheckNestedPaths(info);
    CheckDefaults(info);
    CheckUnique(info, info.fields, "declares twice the field");
    CheckUnique(info, info.methods, "declares twice the handler");
}

void RegisterClassInfo(const ClassInfo& info)
{
    if (info.name.empty())
        throw EProgrammingError("a class table without a name");
    CheckClassInfo(info);
    // emplace leaves an existing entry alone. Registering the same table again is therefore
    // harmless, while a different table under that name throws and the first stays registered.
    auto [it, added] = classes().emplace(info.name, &info);
    if (!added && it->second != &info)
        throw EProgrammingError("class name '" + String(info.name) + "' is taken: two classes would be read by it");
}

namespace {
// The default of `p` for an object of class `of`: its own class's restated
// one, else the nearest ancestor's below `declaring`, else the declared one.
const PropValue* DefaultOf(const PropInfo<TComponent>& p, const ClassInfo* of, const ClassInfo& declaring)
{
    // Stops before `declaring`, whose own default is the fallback. For a TEdit, whose table
    // restates TabStop as True, that value is found before the one declared further up.
    for (const ClassInfo* c = of; c && c != &declaring; c = c->parent)
        for (const auto& [name, value] : c->defaults)
            if (name == p.name)
                return &value;
    return p.def ? &*p.def : nullptr;
}
} // namespace

// Covers only the properties `cls` itself declares, so inherited ones need a call with the
// ancestor's table. The object is left holding the altered values.
void CheckReadBack(const ClassInfo& cls, TComponent& obj)
{
    for (const auto& p : cls.properties) {
        if (!p.get)
            continue;
        PropValue changed = p.get(obj);
        // Must come before the write below, while the property still has its starting value.
        if (const PropValue* def = DefaultOf(p, obj.ClassType(), cls); def && changed != *def)
            throw EProgrammingError("class '" + String(cls.name) + "': '" + String(p.name) +
                                    "' does not start at its declared default");
        // Picks a value that differs from the current one, so a setter that does nothing is
        // caught: 0 becomes 1, and 7 becomes 0.
        if (auto* i = std::get_if<std::int64_t>(&changed)) {
            *i = *i == 0 ? 1 : 0;
        } else if (auto* id = std::get_if<Ident>(&changed)) {
            // The next name of its enumeration.
            const auto at = std::find(p.names.begin(), p.names.end(), id->name);
            if (at == p.names.end())
                throw EProgrammingError("class '" + String(cls.name) + "': '" + String(p.name) +
                                        "' reads a name its table does not list");
            // Wraps round after the last name, so the value written is always one the table lists.
            id->name = String(std::next(at) == p.names.end() ? p.names.front() : *std::next(at));
        } else if (auto* s = std::get_if<String>(&changed)) {
            *s += "x";
        } else if (auto* d = std::get_if<double>(&changed)) {
            *d += 1;
        }
        p.resolve({})(obj, changed);
        if (p.get(obj) != changed)
            throw EProgrammingError("class '" + String(cls.name) + "': the getter of '" + String(p.name) +
                                    "' does not read what its setter wrote");
    }
}

std::vector<const ClassInfo*> RegisteredClasses()
{
    // The map is ordered, so the tables come out sorted by class name.
    std::vector<const ClassInfo*> all;
    for (const auto& [name, info] : classes())
        all.push_back(info);
    return all;
}

const ClassInfo* FindClass(std::string_view name)
{
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

} // namespace vcl
