/*
 * Unpacks a stored value into the type a property setter wants, raising EReadError when the
 * variant holds another kind. The string, list and set forms return references into the value
 * passed in, so it must outlive them.
 */
#include "PropertyTable.h"

#include <cstdint>

namespace vcl {

std::int64_t AsInt(const PropValue& v)
{
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    throw EReadError("an integer is expected");
}

double AsDouble(const PropValue& v)
{
    if (auto p = std::get_if<double>(&v))
        return *p;
    // A whole number is accepted too, so 3 reads as 3.0; AsInt does not take 3.0 in return.
    if (auto p = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*p);
    throw EReadError("a number is expected");
}

bool AsBool(const PropValue& v) { return AsEnum(v, Booleans, "boolean"); }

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
    // 255 gives clRed; -1 fails the range test and ends in AsIdent's "an identifier is expected".
    if (auto i = std::get_if<std::int64_t>(&v); i && *i >= 0 && *i <= UINT32_MAX)
        return static_cast<TColor>(*i);
    const auto& id = AsIdent(v);
    if (auto c = IdentToColor(id))
        return *c;
    throw EReadError("unknown colour " + id);
}

} // namespace vcl
