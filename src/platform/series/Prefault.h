#pragma once
#include <cstddef>

namespace vcl {

// Asks the system to map the whole pages within [p, p + bytes) now; a hint
// only, ignored where it is not supported.
void Prefault(void* p, std::size_t bytes);

} // namespace vcl
