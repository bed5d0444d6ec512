// The Linux side of the probe; see path_probe.h for what each build counts.
#include "path_probe_counts.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PROBE_SANITIZER_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
#define PROBE_SANITIZER_LOCKS 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PROBE_SANITIZER_ALLOCATOR 1
#endif
#if __has_feature(thread_sanitizer)
#define PROBE_SANITIZER_LOCKS 1
#endif
#endif

using namespace reliability::probe;

namespace {

std::atomic<pthread_t> armedThread{};

} // namespace

bool reliability::probe::onArmedThread()
{
    return pthread_equal(armedThread.load(std::memory_order_relaxed), pthread_self()) != 0;
}

namespace reliability {

#if defined(PROBE_SANITIZER_ALLOCATOR)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {
void sanitizerMallocHook(const volatile void*, std::size_t)
{
    countAllocation();
}
void sanitizerFreeHook(const volatile void*)
{
    countRelease();
}
} // namespace
#endif

bool probeSeesLocks()
{
#if defined(PROBE_SANITIZER_LOCKS)
    return false;
#else
    return true;
#endif
}

void watchModule(void*) {}

void armProbe()
{
#if defined(PROBE_SANITIZER_ALLOCATOR)
    static std::atomic<bool> hooksInstalled{false};
    if (!hooksInstalled.exchange(true))
        __sanitizer_install_malloc_and_free_hooks(sanitizerMallocHook, sanitizerFreeHook);
#endif
    clearCounts();
    armedThread.store(pthread_self());
    armed.store(true);
}

PathCounts disarmProbe()
{
    return disarmAndCount();
}

} // namespace reliability

#if !defined(PROBE_SANITIZER_ALLOCATOR)
// The C library's own entry points stay reachable under these names, so the
// replacements below are complete allocators without any state of their own.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

void* malloc(std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc(size);
}

void free(void* block) noexcept
{
    if (block != nullptr)
        countRelease();
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    countAllocation();
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    countAllocation();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept
{
    countAllocation();
    return __libc_pvalloc(size);
}
} // extern "C"

// operator new is replaced as well, so an allocation is counted once, here,
// even where a C++ runtime would reach the heap some other way.
namespace {
void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    countAllocation();
    if (size == 0)
        size = 1;
    void* block = alignment <= alignof(std::max_align_t) ? __libc_malloc(size) : __libc_memalign(alignment, size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void release(void* block)
{
    if (block != nullptr)
        countRelease();
    __libc_free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateOrThrow(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateOrThrow(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    release(block);
}
#endif

#if !defined(PROBE_SANITIZER_LOCKS)
// Every public way into a blocking primitive. The C library's own pointer is
// looked up on first use; a function-local static would itself take the
// guard lock that these functions may be called from.
namespace {
template <typename Function>
Function nextDefinition(std::atomic<void*>& cache, const char* name)
{
    void* found = cache.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = dlsym(RTLD_NEXT, name);
        cache.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}
} // namespace

#define PROBE_LOCK_ENTRY(result, name, parameters, arguments)                                                          \
    extern "C" result name parameters noexcept                                                                         \
    {                                                                                                                  \
        static std::atomic<void*> next{nullptr};                                                                       \
        countLock();                                                                                                   \
        return nextDefinition<result(*) parameters>(next, #name) arguments;                                            \
    }

PROBE_LOCK_ENTRY(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
PROBE_LOCK_ENTRY(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
PROBE_LOCK_ENTRY(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
PROBE_LOCK_ENTRY(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))
PROBE_LOCK_ENTRY(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
PROBE_LOCK_ENTRY(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t),
                 (c, m, t))
PROBE_LOCK_ENTRY(int, pthread_once, (pthread_once_t * once, void (*routine)()), (once, routine))
PROBE_LOCK_ENTRY(int, sem_wait, (sem_t * s), (s))
PROBE_LOCK_ENTRY(int, sem_trywait, (sem_t * s), (s))
PROBE_LOCK_ENTRY(int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
#endif
