/*
 * Applies a form description to a root component while parsing it, with no tree in between, so an
 * error partway leaves what was already applied in place. ReadComponent makes a Reader, which
 * keeps one token of lookahead from its Lexer and descends recursively: ReadObject creates and
 * binds an object, and ReadBody feeds it properties and nested objects. Class tables supply the
 * creators, setters, events, fields and handlers, looked up by name. Once the whole text is read,
 * Run checks that the root's fields are bound and then ends loading on each object.
 */
#include "Streaming.h"

#include "ClassTable.h"

#include <charconv>

namespace vcl {

namespace {

enum class Tok { End, Ident, Int, Float, Str, Sym };

// Only the member that fits the kind is filled; the others keep their defaults. The line is where
// the token starts, which error messages rely on.
struct Token {
    Tok kind = Tok::End;
    String text;        // identifier, decoded string, or the symbol
    std::int64_t value = 0;
    double real = 0;
    int line = 1;
};

// Cuts the text into tokens on demand. Line breaks count as blanks, so the grammar above it is
// free of line structure: a value may stand on the line after its '='.
class Lexer {
public:
    Lexer(std::string_view src, std::string_view name) : src_(src), name_(name) {}

    // Being noreturn, it lets Next and ReadValue end in a call to it without a return statement.
    [[noreturn]] void Fail(int line, const String& what) const
    {
        throw EReadError(String(name_) + " line " + std::to_string(line) + ": " + what);
    }

    // At the end of the text it returns a token of kind End, and does so again on further calls,
    // so the Reader may look ahead without a check.
    Token Next()
    {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= src_.size())
            return t;
        const char c = src_[pos_];
        if (IsIdentStart(c)) {
            const auto start = pos_;
            // A dot is part of the identifier, so Font.Size arrives as one token. Where only a
            // plain name will do, ExpectIdent and ReadValue refuse the dot.
            while (pos_ < src_.size() && (IsIdentStart(src_[pos_]) || IsDigit(src_[pos_]) || src_[pos_] == '.'))
                ++pos_;
            t.kind = Tok::Ident;
            t.text = String(src_.substr(start, pos_ - start));
            return t;
        }
        // A sign belongs to a number only when a digit follows directly; in "- 3" the '-' ends up
        // as an unexpected character.
        if (IsDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]))) {
            ReadNumber(t);
            return t;
        }
        if (c == '\'' || c == '#') {
            t.kind = Tok::Str;
            t.text = ReadString();
            return t;
        }
        if (c == '=' || c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',') {
            ++pos_;
            t.kind = Tok::Sym;
            t.text = String(1, c);
            return t;
        }
        Fail(line_, "unexpected character '" + String(1, c) + "'");
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    void SkipDigits()
    {
        while (pos_ < src_.size() && IsDigit(src_[pos_]))
            ++pos_;
    }

    // 12, -3, 1.5, -2.25, 1E3, 1.5E-003: a fraction or an exponent makes it a real.
    void ReadNumber(Token& t)
    {
        const auto start = pos_;
        // from_chars accepts a leading '-' but not a '+', so the plus is left out of the converted
        // range. Error messages still quote from start, sign included.
        if (src_[pos_] == '+')
            ++pos_;
        const auto numStart = pos_;
        ++pos_;
        SkipDigits();
        bool real = false;
        if (pos_ < src_.size() && src_[pos_] == '.') {
            real = true;
            ++pos_;
            const auto fraction = pos_;
            SkipDigits();
            // At least one digit must follow the dot, and likewise the exponent mark: "1." and
            // "1E" are errors, not the number 1.
            if (pos_ == fraction)
                Fail(line_, "bad number: " + String(src_.substr(start, pos_ - start)));
        }
        if (pos_ < src_.size() && (src_[pos_] == 'E' || src_[pos_] == 'e')) {
            real = true;
            ++pos_;
            if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-'))
                ++pos_;
            const auto exponent = pos_;
            SkipDigits();
            if (pos_ == exponent)
                Fail(line_, "bad number: " + String(src_.substr(start, pos_ - start)));
        }
        const char* first = src_.data() + numStart;
        const char* last = src_.data() + pos_;
        std::from_chars_result r;
        if (real) {
            r = std::from_chars(first, last, t.real);
            t.kind = Tok::Float;
        } else {
            r = std::from_chars(first, last, t.value);
            t.kind = Tok::Int;
        }
        // A whole number beyond 64 bits, such as 9223372036854775808, fails here; it does not turn
        // into a real.
        if (r.ec != std::errc{} || r.ptr != last)
            Fail(line_, "number out of range: " + String(src_.substr(start, pos_ - start)));
    }
    static bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

    // The one place that counts lines. A comment stops before its '\n' so that the next pass of
    // the loop counts it.
    void SkipBlanks()
    {
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // 'quoted' pieces ('' is a quote) and #code pieces, side by side.
    String ReadString()
    {
        // Pieces join only when they touch: 'a'#10'b' is a, line feed, b. The text '''' gives a
        // single quote: the first mark opens, the next two make the quote, the last closes.
        String out;
        while (pos_ < src_.size()) {
            if (src_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A string may not run over a line end; a line feed is written as #10. This
                    // also keeps line_ right, since newlines are not counted here.
                    if (pos_ >= src_.size() || src_[pos_] == '\n')
                        Fail(line_, "unterminated string");
                    if (src_[pos_] == '\'') {
                        if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += src_[pos_++];
                }
            } else if (src_[pos_] == '#') {
                ++pos_;
                const auto start = pos_;
                while (pos_ < src_.size() && IsDigit(src_[pos_]))
                    ++pos_;
                unsigned code = 0;
                auto [p, ec] = std::from_chars(src_.data() + start, src_.data() + pos_, code);
                // Refuses '#' without digits, a number too big for unsigned, and codes outside
                // Unicode or in the surrogate range, which UTF-8 cannot encode. AppendUtf8 relies
                // on this check.
                if (start == pos_ || ec != std::errc{} || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Fail(line_, "bad character code in string");
                AppendUtf8(out, code);
            } else {
                break;
            }
        }
        return out;
    }

    // The lead byte carries the top bits and each following byte six more. #233 is 0xE9: 0xC0 | 3
    // gives C3, then 0x80 | 0x29 gives A9.
    static void AppendUtf8(String& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Both are views, so the text and the source name must outlive the Lexer.
    std::string_view src_;
    std::string_view name_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Each Read method starts with tok_ on the first token of its construct and leaves it on the first
// token after it. Keep to this when adding one, or the caller resumes in the wrong place.
class Reader {
public:
    Reader(std::string_view text, TComponent& root, std::string_view name) : lex_(text, name), root_(root)
    {
        Advance();
    }

    void Run()
    {
        // A null parent stands for the root, which already exists and is neither created nor bound
        // to a field.
        ReadObject(nullptr);
        if (tok_.kind != Tok::End)
            lex_.Fail(tok_.line, "text after the final 'end'");
        // The handlers count on every published field.
        for (const ClassInfo* c = root_.ClassType(); c; c = c->parent)
            for (const auto& f : c->fields)
                if (!f.bound(root_))
                    lex_.Fail(endLine_, "no object for the form's field '" + String(f.name) + "'");
        // Everything is applied: each object acts on its settings, in creation order.
        // What the program meets at run time too (no timer left) stays as it
        // is; a wiring mistake gets the object's line.
        for (const auto& [c, line] : loaded_) {
            // Runs only after the whole text is read, so an object can count on its siblings and
            // children being there with their properties set.
            try {
                c->EndLoading();
            } catch (const EProgrammingError& e) {
                lex_.Fail(line, e.Message());
            }
        }
    }

private:
    void Advance() { tok_ = lex_.Next(); }

    // "object" and "end" are ordinary identifiers to the Lexer and are recognised by exact case.
    // At the start of an entry in a body they win over a property of that name.
    bool IsWord(const char* w) const { return tok_.kind == Tok::Ident && tok_.text == w; }
    bool IsSym(char c) const { return tok_.kind == Tok::Sym && tok_.text[0] == c; }

    void Expect(char sym, const String& what)
    {
        if (!IsSym(sym))
            lex_.Fail(tok_.line, String("expected ") + what);
        Advance();
    }

    String ExpectIdent(const char* what)
    {
        if (tok_.kind != Tok::Ident || tok_.text.find('.') != String::npos)
            lex_.Fail(tok_.line, String("expected ") + what);
        // Copied first, because Advance overwrites tok_.
        String s = tok_.text;
        Advance();
        return s;
    }

    void ReadObject(TComponent* parent)
    {
        if (!IsWord("object"))
            lex_.Fail(tok_.line, "expected 'object'");
        const int line = tok_.line;
        // Limits the recursion through ReadBody: the root counts as 1, so the 33rd object open at
        // once fails. The count is not restored on a throw, which ends the whole read anyway.
        if (++depth_ > 32)
            lex_.Fail(line, "objects nested too deeply");
        Advance();
        const String name = ExpectIdent("a component name");
        Expect(':', "':' after the component name");
        const int classLine = tok_.line;
        const String className = ExpectIdent("a class name");

        const ClassInfo& cls = parent ? ChildClass(className, classLine) : RootClass(className, classLine);
        TComponent& comp = parent ? MakeChild(name, line, cls, className, classLine) : root_;
        comp.SetName(name);
        // Loading begins before the parent or any property is set. The object is recorded before
        // its body is read, so in loaded_ a parent comes before its children.
        comp.BeginLoading();
        loaded_.push_back({&comp, line});
        if (parent) {
            Guard(line, [&] { comp.SetParentComponent(parent); });
            Bind(line, name, comp, cls);
        }
        ReadBody(name, comp, cls);
        --depth_;
    }

    // The form itself: the description must be for its class.
    const ClassInfo& RootClass(const String& className, int classLine)
    {
        // The class comes from the root object itself, not from the registry, so a form's own
        // class need not be registered.
        const ClassInfo* cls = root_.ClassType();
        if (cls->name != className)
            lex_.Fail(classLine, "the description is for class '" + className + "', not for this form");
        return *cls;
    }

    // An object on the form: its class registered, and one that can be made by name.
    const ClassInfo& ChildClass(const String& className, int classLine)
    {
        const ClassInfo* cls = FindClass(className);
        if (!cls)
            lex_.Fail(classLine, "unknown class '" + className + "'");
        if (!cls->create)
            lex_.Fail(classLine, "class '" + className + "' cannot be created by name: it needs a constructor "
                                 "taking its owner (TOwner)");
        return *cls;
    }

    // Every child is created with the root as its owner, however deep it sits; the enclosing
    // object only becomes its parent. Names must therefore be unique over the whole form, not just
    // within one parent.
    TComponent& MakeChild(const String& name, int line, const ClassInfo& cls, const String& className, int classLine)
    {
        if (root_.FindComponent(name))
            lex_.Fail(line, "duplicate component name '" + name + "'");
        TComponent* comp = nullptr;
        Guard(classLine, [&] { comp = &cls.create(root_); });
        // The tables below are the ones asked for; the object must be of that class.
        if (!comp || comp->ClassType() != &cls)
            lex_.Fail(classLine, "class '" + className + "' creates objects of class '" +
                                     String(comp ? comp->ClassType()->name : "none") + "'");
        return *comp;
    }

    // The properties and objects inside an object, up to its 'end'.
    void ReadBody(const String& name, TComponent& comp, const ClassInfo& cls)
    {
        // Properties and nested objects may come in any order. A property after a nested object's
        // 'end' still goes to this component.
        while (!IsWord("end")) {
            if (tok_.kind == Tok::End)
                lex_.Fail(tok_.line, "missing 'end' for '" + name + "'");
            if (IsWord("object")) {
                ReadObject(&comp);
                continue;
            }
            ReadProperty(comp, cls);
        }
        // Inner objects finish first, so after parsing this holds the line of the root's 'end',
        // where Run reports a field that got no object.
        endLine_ = tok_.line;
        Advance();
    }

    // Covers one direction, that an object needs a field of its name and a fitting class; Run
    // covers the other, that a field needs an object.
    void Bind(int line, const String& name, TComponent& comp, const ClassInfo& cls)
    {
        const FieldInfo* f = root_.ClassType()->FindField(name);
        if (!f)
            lex_.Fail(line, "the form has no field named '" + name + "'");
        if (!f->bind(root_, &comp))
            lex_.Fail(line, "field '" + name + "' has another class than '" + String(cls.name) + "'");
    }

    void ReadProperty(TComponent& comp, const ClassInfo& cls)
    {
        const int line = tok_.line;
        if (tok_.kind != Tok::Ident)
            lex_.Fail(line, "expected a property name");
        const String prop = tok_.text;
        Advance();
        Expect('=', "'=' after '" + prop + "'");

        // Events are looked up before properties, so a name that is both is taken as an event.
        if (const auto* ev = cls.FindEvent(prop)) {
            const int valueLine = tok_.line;
            const String handler = ExpectIdent("a handler name");
            // The event belongs to the component's class but the handler to the root's. For
            // OnClick = FormClick inside Button1, the method is found in the form's class and
            // obtained for the form, then set on the button.
            const MethodInfo* m = root_.ClassType()->FindMethod(handler);
            if (!m)
                lex_.Fail(valueLine, "the form has no handler named '" + handler + "'");
            Guard(line, [&] { ev->set(comp, m->get(root_)); }, prop);
            return;
        }
        const Setter<TComponent> set = cls.FindProperty(prop);
        // Checked before the value is read, so an unknown property is reported even if its value
        // is malformed too.
        if (!set)
            lex_.Fail(line, String(cls.name) + " has no property '" + prop + "'");
        PropValue value = ReadValue();
        // The value goes over in the kind it was written in; whether that kind suits the property
        // is left to the setter.
        Guard(line, [&] { set(comp, value); }, prop);
    }

    PropValue ReadValue()
    {
        switch (tok_.kind) {
        case Tok::Int: {
            auto v = tok_.value;
            Advance();
            return v;
        }
        case Tok::Float: {
            auto v = tok_.real;
            Advance();
            return v;
        }
        case Tok::Str: {
            auto s = tok_.text;
            Advance();
            return s;
        }
        case Tok::Ident: {
            if (tok_.text.find('.') != String::npos)
                lex_.Fail(tok_.line, "expected a value");
            auto s = tok_.text;
            Advance();
            // Wrapped in its own type so that a bare name and a quoted string with the same
            // letters stay distinct for the setter.
            return Ident{s};
        }
        case Tok::Sym:
            if (IsSym('('))
                return ReadStringList();
            if (IsSym('['))
                return ReadSet();
            break;
        case Tok::End:
            break;
        }
        lex_.Fail(tok_.line, "expected a value");
    }

    // ("a" "b"): strings only.
    StringList ReadStringList()
    {
        Advance();
        StringList list;
        // Strings follow each other without commas. They need a blank between them: ('a' 'b')
        // holds two strings, ('a''b') just one, a'b. An unclosed list stops at the End token,
        // which is not a string.
        while (!IsSym(')')) {
            if (tok_.kind != Tok::Str)
                lex_.Fail(tok_.line, "expected a string or ')'");
            list.push_back(tok_.text);
            Advance();
        }
        Advance();
        return list;
    }

    // [a, b]: names, comma-separated.
    IdentSet ReadSet()
    {
        Advance();
        IdentSet set;
        while (!IsSym(']')) {
            // A comma is due before each element but the first, so [] is an empty set while [a b]
            // and [a,] fail. Repeated names are kept.
            if (!set.names.empty())
                Expect(',', "',' or ']'");
            set.names.push_back(ExpectIdent("a set element"));
        }
        Advance();
        return set;
    }

    template <typename F>
    void Guard(int line, F&& f, const String& prop = {})
    {
        // Whatever a setter throws, the line and the property go with it.
        try {
            f();
        } catch (const EReadError& e) {
            lex_.Fail(line, (prop.empty() ? String() : prop + ": ") + e.Message());
        } catch (const std::exception& e) {
            lex_.Fail(line, (prop.empty() ? String() : prop + ": ") + e.what());
        }
    }

    Lexer lex_;
    TComponent& root_;
    Token tok_;
    int depth_ = 0;
    int endLine_ = 1; // of the last 'end' read
    // Plain pointers that own nothing; the objects must stay alive until Run has ended loading on
    // them.
    std::vector<std::pair<TComponent*, int>> loaded_; // with the line of its 'object'
};

} // namespace

// The Reader lives only for this call, so the views need not stay valid after it returns.
void ReadComponent(std::string_view text, TComponent& root, std::string_view sourceName)
{
    Reader(text, root, sourceName).Run();
}

} // namespace vcl
