/*
 * Rounds the buffer inward to page bounds and has madvise map those pages writable; its result is
 * ignored, so on failure the pages simply fault in on first use.
 */
#include "Prefault.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace vcl {

void Prefault(void* p, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace vcl
