/*
 * Keeps the component tree's ownership and lifetime, finds class tables and their entries by name,
 * and converts stored values for property setters. A component joins its owner's list when
 * constructed and is freed through that list, or takes itself off it when deleted directly. Entry
 * lookups start at a class's own table and climb the parent links until something matches. The
 * exception reporter and the class registry are process-wide statics, built on first use so that
 * static initialisers elsewhere can already call in.
 */
#include "Classes.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vcl {

namespace {

ExceptionReporter& reporter()
{
    static ExceptionReporter r = [](const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    };
    return r;
}

std::map<std::string_view, const ClassInfo*>& classes()
{
    // The keys are views, so the text of a registered name must outlive its entry.
    static std::map<std::string_view, const ClassInfo*> registry;
    return registry;
}

} // namespace

void SafeCall(const std::function<void()>& call) noexcept
{
    try {
        call();
    } catch (const std::exception& e) {
        try {
            reporter()(e);
        } catch (...) {
            // A report that fails itself must not recurse or escape into the toolkit.
            std::fprintf(stderr, "%s\n", e.what());
        }
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}

ExceptionReporter SetExceptionReporter(ExceptionReporter r)
{
    // After the swap r holds the previous reporter, so the caller can put it back later.
    std::swap(reporter(), r);
    return r;
}

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner)
        owner->components_.emplace_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            // This destructor is already running, so the owner's pointer must let go first;
            // otherwise erase would delete the object a second time.
            it->release();
            siblings.erase(it);
        }
    }
}

void TComponent::DestroyComponents()
{
    // Last-created first, so nothing outlives what it was attached to.
    while (!components_.empty()) {
        auto last = std::move(components_.back());
        components_.pop_back();
        // The child has already left the list; without an owner its destructor skips the search
        // for itself there.
        last->owner_ = nullptr;
        last.reset();
    }
}

// Looks at directly owned components only, not at theirs. Of two with the same name, the one
// created first is found.
TComponent* TComponent::FindComponent(std::string_view name) const
{
    for (const auto& c : components_)
        if (c->name_ == name)
            return c.get();
    return nullptr;
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::EndLoading()
{
    // Cleared before Loaded runs, so setters called from there act instead of only recording.
    loading_ = false;
    Loaded();
}

Scheduler* TComponent::TimerScheduler() const { return owner_ ? owner_->TimerScheduler() : nullptr; }

const ClassInfo& TComponent::Class()
{
    // The null parent ends every climb through the inherited tables.
    static const ClassInfo info{"TComponent", nullptr, nullptr, {}, {}, {}, {}};
    return info;
}

Setter<TComponent> ClassInfo::FindProperty(std::string_view path) const
{
    // A sub-object lacking the rest of the path yields a null setter, so the search goes on to the
    // parent's entry of the same name.
    for (const ClassInfo* c = this; c; c = c->parent)
        if (auto set = ResolveProperty(c->properties, path))
            return set;
    return {};
}

namespace {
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

void RegisterClassInfo(const ClassInfo& info) { classes()[info.name] = &info; }

const ClassInfo* FindClass(std::string_view name)
{
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

std::int64_t AsInt(const PropValue& v)
{
    // A double is refused even when whole: 2 passes, 2.0 does not.
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    throw EReadError("an integer is expected");
}

double AsDouble(const PropValue& v)
{
    if (auto p = std::get_if<double>(&v))
        return *p;
    // A whole number is stored as an integer, so 3 has to be accepted here as 3.0.
    if (auto p = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*p);
    throw EReadError("a number is expected");
}

bool AsBool(const PropValue& v)
{
    // Only the bare identifier counts, in this exact case; a quoted 'True' or a 1 is refused.
    if (auto p = std::get_if<Ident>(&v)) {
        if (p->name == "True")
            return true;
        if (p->name == "False")
            return false;
    }
    throw EReadError("True or False is expected");
}

// The result refers into v and is valid only as long as v is.
const String& AsString(const PropValue& v)
{
    if (auto p = std::get_if<String>(&v))
        return *p;
    throw EReadError("a quoted string is expected");
}

const String& AsIdent(const PropValue& v)
{
    if (auto p = std::get_if<Ident>(&v))
        return p->name;
    throw EReadError("an identifier is expected");
}

const StringList& AsStrings(const PropValue& v)
{
    if (auto p = std::get_if<StringList>(&v))
        return *p;
    throw EReadError("a list of strings is expected");
}

const std::vector<String>& AsSet(const PropValue& v)
{
    if (auto p = std::get_if<IdentSet>(&v))
        return p->names;
    throw EReadError("a set in brackets is expected");
}

TColor AsColor(const PropValue& v)
{
    // 255 is taken as a number; -1 or 4294967296 falls through to AsIdent, which reports that an
    // identifier is expected.
    if (auto i = std::get_if<std::int64_t>(&v); i && *i >= 0 && *i <= UINT32_MAX)
        return static_cast<TColor>(*i);
    const auto& id = AsIdent(v);
    if (auto c = IdentToColor(id))
        return *c;
    throw EReadError("unknown colour " + id);
}

} // namespace vcl
