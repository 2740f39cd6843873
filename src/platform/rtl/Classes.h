#pragma once
// Component model: ownership, names, events, and the run-time type tables
// the form loader binds by name.
#include "Graphics.h"
#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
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

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const String& Name() const { return name_; }
    void SetName(String name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_[static_cast<std::size_t>(i)].get(); }
    TComponent* FindComponent(std::string_view name) const;

    // The object enclosing this one in a stored description (the chart for a
    // series, the form for a control).
    virtual void SetParentComponent(TComponent* parent);
    // Called once every stored property has been applied.
    virtual void Loaded() {}
    // The class's type table; null for classes that cannot be streamed.
    virtual const struct ClassInfo* ClassType() const { return nullptr; }

protected:
    // Frees the owned components now; toolkit-backed classes call it first in
    // their destructor, while their own window still exists.
    void DestroyComponents();

private:
    String name_;
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> components_; // owned, freed with us
};

// ---- run-time type information, just enough for streaming ----

// A value as written in a stored description.
struct Ident { String name; };                    // clRed, True, bsClear, ...
using StringList = std::vector<String>;           // ( 'a' 'b' )
struct IdentSet { std::vector<String> names; };    // [fsBold, fsItalic]
using PropValue = std::variant<std::int64_t, String, Ident, StringList, IdentSet>;

// A handler looked up on the root by name.
using MethodValue = std::variant<TNotifyEvent, TKeyPressEvent>;

struct PropInfo {
    std::string_view name; // may be dotted: "LeftAxis.Automatic"
    std::function<void(TComponent&, const PropValue&)> set; // throws EReadError on a bad value
};

struct EventInfo {
    std::string_view name;
    std::function<void(TComponent&, const MethodValue&)> set; // throws EReadError on a kind mismatch
};

// Published fields and methods of a form class, in declaration order.
struct FieldInfo {
    std::string_view name;
    std::function<bool(TComponent& root, TComponent* value)> bind; // false: wrong class
};
struct MethodInfo {
    std::string_view name;
    std::function<MethodValue(TComponent& root)> get;
};

struct ClassInfo {
    std::string_view name;
    const ClassInfo* parent; // inherited tables
    std::function<TComponent*(TComponent* owner)> create; // null for abstract classes
    std::vector<PropInfo> properties;
    std::vector<EventInfo> events;
    std::vector<FieldInfo> fields = {};
    std::vector<MethodInfo> methods = {};

    const PropInfo* FindProperty(std::string_view prop) const;
    const EventInfo* FindEvent(std::string_view event) const;
};

class EReadError : public Exception {
    using Exception::Exception;
};

// Classes the loader can create by name.
void RegisterClass(const ClassInfo& info);
const ClassInfo* FindClass(std::string_view name);

// Value conversions for property setters; each raises EReadError naming what it wanted.
std::int64_t AsInt(const PropValue& v);
bool AsBool(const PropValue& v);
const String& AsString(const PropValue& v);
const String& AsIdent(const PropValue& v);
const StringList& AsStrings(const PropValue& v);
const std::vector<String>& AsSet(const PropValue& v);
// A colour by name (clRed) or number.
TColor AsColor(const PropValue& v);
TNotifyEvent AsNotify(const MethodValue& m);
TKeyPressEvent AsKeyPress(const MethodValue& m);

} // namespace vcl
