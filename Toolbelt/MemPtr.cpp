#include "Toolbelt/MemPtr.h"

#include <cstdlib>
#include <new>

namespace toolbelt {

void* MemPtr::alloc(std::int64_t size)
{
    if (size < 0)
        return nullptr;
    // malloc(0) may answer nullptr; one byte keeps "absent" meaning "failed".
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

MemPtr MemPtr::calloc(std::int64_t size)
{
    void* block
        = size < 0 ? nullptr : std::calloc(size == 0 ? 1 : static_cast<std::size_t>(size), 1);
    if (!block)
        throw std::bad_alloc();
    return MemPtr(block);
}

void MemPtr::free(void* block) { std::free(block); }

} // namespace toolbelt
