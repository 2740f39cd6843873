#pragma once
#include "platform/rtl/SysUtils.h"

namespace vcl {

// A modal notice: the text, one OK button (Enter and Esc close it), no icon,
// captioned with the application's title, centred on the screen.
void ShowMessage(const String& text);

// Long texts are cut in the middle so a box always fits on the screen.
String ElideForBox(const String& text, std::size_t maxChars = 300);

} // namespace vcl
