#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

// Requests left on this thread before the one that fails; -1 while none is
// armed, -2 once it has failed.
thread_local long requestsBeforeFailure = -1;

void* allocate(std::size_t size)
{
    if (requestsBeforeFailure >= 0 && requestsBeforeFailure-- == 0) {
        requestsBeforeFailure = -2;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace ostrelline::testing {

FailingAllocation::FailingAllocation(long n)
{
    requestsBeforeFailure = n;
}

FailingAllocation::~FailingAllocation()
{
    requestsBeforeFailure = -1;
}

bool FailingAllocation::failed() const
{
    return requestsBeforeFailure == -2;
}

} // namespace ostrelline::testing

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
