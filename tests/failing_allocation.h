// For the tests of what a plug-in does when memory runs out. A program that
// links failing_allocation.cpp replaces the global operator new (every
// ordinary and nothrow form, so a sanitizer's own never pairs with ours),
// which a plug-in library loaded into it calls too on Linux, with one that
// can be told to fail a request of this thread. Each set-up that allocates is
// then run with its first, second, ... request failing until one runs
// through.
#pragma once

namespace ostrelline::testing {

// While one lives, the request on this thread after n others fails, once;
// the test's other threads allocate freely.
class FailingAllocation {
public:
    explicit FailingAllocation(long n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the armed request came, and failed.
    bool failed() const;
};

} // namespace ostrelline::testing
