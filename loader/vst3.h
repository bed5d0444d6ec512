// A VST 3 host, as small as a test or a tool needs: opens a module binary by
// path (one file inside a .vst3 bundle), calls its entry, reads its factory,
// and creates an audio effect with its controller, both initialised with a
// minimal host context that makes messages, connected to each other, the
// controller's edits recorded. An editor view gets a frame that on Linux is
// also the run loop. Instances are driven only through the interfaces.
// Knows nothing of what the plug-in does.
#pragma once

#include "loader/library.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::loader {

struct Vst3ClassInfo {
    Steinberg::TUID cid;
    std::string classId; // the 32 hexadecimal digits hosts show, in FUID order
    std::string category;
    std::string name;
    std::string subCategories; // from PClassInfo2, empty without it
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::int32_t cardinality = 0;
    std::uint32_t classFlags = 0;
};

class Vst3Module {
public:
    // loaded() says whether the binary opened, its entry agreed and it gave
    // a factory; error() then says why not.
    explicit Vst3Module(const std::string& path);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool loaded() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    Steinberg::IPluginFactory* factory() const { return factory_; }

    std::string vendor() const;
    std::vector<Vst3ClassInfo> classes() const;

private:
    Library library_;
    Steinberg::IPluginFactory* factory_ = nullptr;
    bool entered_ = false;
    std::string error_;
};

// An object of the host's, handed to the plug-in for the length of a call:
// it answers for its one interface and is owned by the host's code, never
// counted.
template <class Interface>
class Vst3HostObject : public Interface {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return Steinberg::kInvalidArgument;
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// A byte stream in memory, the form a host keeps component state in. Reads
// come from the start unless told otherwise.
class Vst3MemoryStream final : public Vst3HostObject<Steinberg::IBStream> {
public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<unsigned char>& bytes() const { return bytes_; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

// A parameter change as a host's automation sends it: the value from that
// frame of the block on.
struct Vst3ParameterPoint {
    Steinberg::Vst::ParamID id;
    std::int32_t offset;
    double value;
};

// The controller's edits as the host's component handler gets them, in
// order, on the thread they come from (the editor's: the main thread).
class Vst3EditRecorder final : public Vst3HostObject<Steinberg::Vst::IComponentHandler> {
public:
    enum Kind { kBegin, kPerform, kEnd };
    struct Edit {
        Kind kind;
        Steinberg::Vst::ParamID id;
        double value; // kPerform only
    };
    const std::vector<Edit>& edits() const { return edits_; }
    void clear() { edits_.clear(); }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

private:
    std::vector<Edit> edits_;
};

// The frame a host puts a view in: a resize the view asks for is granted at
// once (onSize with it), and on Linux it is the run loop the view's timers
// and fd handlers register with, which the test turns by hand.
class Vst3ViewFrame final : public Steinberg::IPlugFrame
#if defined(__linux__)
    ,
                            public Steinberg::Linux::IRunLoop
#endif
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    int resizeRequests() const { return resizeRequests_; }

#if defined(__linux__)
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval periodMs;
    };
    struct Watch {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<Watch>& watches() const { return watches_; }
    // One turn of the run loop: every timer once, then every handler whose
    // fd is ready for reading.
    void runOnce();
#endif

private:
    int resizeRequests_ = 0;
#if defined(__linux__)
    std::vector<Timer> timers_;
    std::vector<Watch> watches_;
#endif
};

class Vst3Instance {
public:
    // The module's first audio effect class and the controller it names.
    explicit Vst3Instance(const Vst3Module& module);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool created() const { return processor_ != nullptr && controller_ != nullptr; }
    const std::string& error() const { return error_; }

    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }

    // setupProcessing in real-time mode; true if accepted.
    bool setup(double sampleRate, std::int32_t maxBlock, std::int32_t symbolicSampleSize);
    // setActive, then setProcessing (or the reverse to stop); true if both agreed.
    bool activate(bool on);

    // One block on the first input and output bus, with the points queued
    // per parameter in the order given.
    Steinberg::tresult process(float* const* inputs, float* const* outputs, std::int32_t channels, std::int32_t frames,
                               const std::vector<Vst3ParameterPoint>& points = {});
    Steinberg::tresult process(double* const* inputs, double* const* outputs, std::int32_t channels,
                               std::int32_t frames, const std::vector<Vst3ParameterPoint>& points = {});

    std::vector<unsigned char> state() const;
    Steinberg::tresult setState(const std::vector<unsigned char>& bytes);
    Steinberg::tresult setControllerState(const std::vector<unsigned char>& bytes);

    // Whether the processor and the controller were connected to each other.
    bool connected() const { return connected_; }
    Vst3EditRecorder& edits() { return edits_; }

private:
    template <class Sample>
    Steinberg::tresult processBlock(Sample* const* inputs, Sample* const* outputs, std::int32_t channels,
                                    std::int32_t frames, const std::vector<Vst3ParameterPoint>& points);

    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    bool componentReady_ = false;
    bool controllerReady_ = false;
    bool connected_ = false;
    Vst3EditRecorder edits_;
    std::string error_;
};

// The 32 digits of a class ID as hosts write them.
std::string vst3ClassIdText(const Steinberg::TUID cid);

} // namespace ostrelline::loader
