// A DLL built as every plug-in of ours is (ostrelline_windows_plugin) that
// uses what of the C++ runtime keeps per-thread state: a thrown and caught
// exception, thread_local variables, std::call_once and a function-local
// static, and a static destructor that throws and catches at unload. (Not a
// thread_local with a destructor: libstdc++ then keeps the DLL loaded until
// each thread that touched it has ended.)
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

std::once_flag once;
int onceValue = 0;
thread_local const char* threadWord = nullptr;
thread_local int threadCalls = 0;

const std::string& staticText()
{
    static const std::string text("long enough to live on the heap, not in the object");
    return text;
}

// Destroyed as the DLL unloads, while its exception machinery must still work.
struct ThrowsWhenDestroyed {
    ~ThrowsWhenDestroyed()
    {
        try {
            throw std::runtime_error("at unload");
        } catch (const std::exception&) {
        }
    }
} throwsWhenDestroyed;

} // namespace

// Zero when each piece did what it should on the calling thread's first call,
// else a bit for each that did not.
extern "C" __declspec(dllexport) int exercise()
{
    std::call_once(once, [] { onceValue = 7; });
    if (threadWord == nullptr)
        threadWord = "first";
    ++threadCalls;
    bool caught = false;
    try {
        throw std::runtime_error("thrown");
    } catch (const std::exception& e) {
        caught = std::string(e.what()) == "thrown";
    }
    return (onceValue == 7 ? 0 : 1) | (std::string(threadWord) == "first" ? 0 : 2) | (threadCalls == 1 ? 0 : 4)
           | (caught ? 0 : 8) | (staticText().size() > 40 ? 0 : 16);
}
