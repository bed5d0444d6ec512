#include "Components.h"

#include <mutex>
#include <new>

namespace {

// Constant-initialised, so it exists before any static constructor of a host
// that opens an instance from one.
std::mutex gComponentOpenMutex;

} // namespace

ComponentRequestArguments::ComponentRequestArguments(const ComponentParameters& request, int wordsNeeded)
    : mRequest(request)
{
    const std::size_t declared = request.paramSize;
    if (declared > sizeof request.params
        || declared < static_cast<std::size_t>(wordsNeeded) * sizeof(ComponentParameterWord))
        throw static_cast<OSStatus>(paramErr);
}

ComponentInitLocker::ComponentInitLocker()
{
    gComponentOpenMutex.lock();
}

ComponentInitLocker::~ComponentInitLocker()
{
    gComponentOpenMutex.unlock();
}

ComponentResult ComponentResultFromCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr error) {
        return error;
    } catch (...) {
        return -1;
    }
}

ComponentInstance ComponentOpenRequestInstance(const ComponentParameters& request)
{
    const ComponentRequestArguments arguments(request, 1);
    ComponentInstance instance = arguments.Pointer<ComponentInstance>(0);
    if (instance == nullptr)
        throw static_cast<OSStatus>(paramErr);
    return instance;
}
