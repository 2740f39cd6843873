#pragma once
// Reads a stored form description into an existing root component:
//
//   object Form1: TForm1
//     Caption = 'text'
//     OnClick = FormClick
//     object Button1: TButton
//       Left = 8
//     end
//   end
//
// Children are created from the class registry, bound to the root's field of
// the same name, and events bound to the root's handler of the given name.
// Every problem is an EReadError naming the source, the line and the name.
#include "Component.h"

#include <string_view>

namespace vcl {

void ReadComponent(std::string_view text, TComponent& root, std::string_view sourceName = "form");

} // namespace vcl
