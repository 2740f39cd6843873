#pragma once
// A font's stored settings, for the classes that have one.
#include "Controls.h"

#include "platform/rtl/PropertyTable.h"

namespace vcl {

// Charset, Color, Height, Name, Style.
const PropTable<TFont>& FontProperties();

} // namespace vcl
