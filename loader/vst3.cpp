#include "vst3.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cstring>

namespace ostrelline::loader {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
#if defined(_WIN32)
using InitProc = bool (*)();
using ExitProc = bool (*)();
#else
using EntryProc = bool (*)(void*);
using ExitProc = bool (*)();
#endif

// What the plug-in may ask of its host at initialize: a name, and nothing
// it could create.
class HostContext final : public Vst3HostObject<IHostApplication> {
public:
    tresult PLUGIN_API getName(String128 name) override
    {
        UString(name, 128).fromAscii("Ostrelline test host");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        if (obj != nullptr)
            *obj = nullptr;
        return kResultFalse;
    }
};

HostContext hostContext;

class PointQueue final : public Vst3HostObject<IParamValueQueue> {
public:
    explicit PointQueue(ParamID id) : id_(id) {}
    std::vector<std::pair<int32, ParamValue>> points;

    ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        sampleOffset = points[static_cast<std::size_t>(index)].first;
        value = points[static_cast<std::size_t>(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

private:
    ParamID id_;
};

class PointQueues final : public Vst3HostObject<IParameterChanges> {
public:
    // One queue per parameter, in the order the parameters first appear.
    explicit PointQueues(const std::vector<Vst3ParameterPoint>& points)
    {
        for (const Vst3ParameterPoint& point : points) {
            auto queue = std::find_if(queues_.begin(), queues_.end(),
                                      [&](PointQueue& q) { return q.getParameterId() == point.id; });
            if (queue == queues_.end())
                queue = queues_.insert(queues_.end(), PointQueue(point.id));
            queue->points.emplace_back(point.offset, point.value);
        }
    }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues_.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues_[static_cast<std::size_t>(index)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }

private:
    std::vector<PointQueue> queues_;
};

template <std::size_t N>
std::string text(const char8 (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace

std::string vst3ClassIdText(const TUID cid)
{
    char8 digits[33] = {};
    FUID::fromTUID(cid).toString(digits);
    return digits;
}

Vst3Module::Vst3Module(const std::string& path) : library_(path)
{
    if (!library_.loaded()) {
        error_ = library_.error();
        return;
    }
#if defined(_WIN32)
    const auto enter = library_.function<InitProc>("InitDll");
    entered_ = enter == nullptr || enter();
#else
    const auto enter = library_.function<EntryProc>("ModuleEntry");
    entered_ = enter != nullptr && enter(library_.handle());
#endif
    if (!entered_) {
        error_ = path + ": the module entry is missing or refused";
        return;
    }
    const auto getFactory = library_.function<GetFactoryProc>("GetPluginFactory");
    factory_ = getFactory != nullptr ? getFactory() : nullptr;
    if (factory_ == nullptr)
        error_ = path + ": no factory from GetPluginFactory";
}

Vst3Module::~Vst3Module()
{
    if (factory_ != nullptr)
        factory_->release();
    if (entered_) {
#if defined(_WIN32)
        const auto leave = library_.function<ExitProc>("ExitDll");
#else
        const auto leave = library_.function<ExitProc>("ModuleExit");
#endif
        if (leave != nullptr)
            leave();
    }
}

std::string Vst3Module::vendor() const
{
    PFactoryInfo info;
    if (factory_ == nullptr || factory_->getFactoryInfo(&info) != kResultOk)
        return {};
    return text(info.vendor);
}

std::vector<Vst3ClassInfo> Vst3Module::classes() const
{
    std::vector<Vst3ClassInfo> found;
    if (factory_ == nullptr)
        return found;
    IPluginFactory2* second = nullptr;
    if (factory_->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&second)) != kResultOk)
        second = nullptr;
    for (int32 i = 0; i < factory_->countClasses(); ++i) {
        Vst3ClassInfo entry;
        PClassInfo2 full;
        if (second != nullptr && second->getClassInfo2(i, &full) == kResultOk) {
            std::memcpy(entry.cid, full.cid, sizeof entry.cid);
            entry.category = text(full.category);
            entry.name = text(full.name);
            entry.subCategories = text(full.subCategories);
            entry.vendor = text(full.vendor);
            entry.version = text(full.version);
            entry.sdkVersion = text(full.sdkVersion);
            entry.cardinality = full.cardinality;
            entry.classFlags = full.classFlags;
        } else {
            PClassInfo basic;
            if (factory_->getClassInfo(i, &basic) != kResultOk)
                continue;
            std::memcpy(entry.cid, basic.cid, sizeof entry.cid);
            entry.category = text(basic.category);
            entry.name = text(basic.name);
            entry.cardinality = basic.cardinality;
        }
        entry.classId = vst3ClassIdText(entry.cid);
        found.push_back(entry);
    }
    if (second != nullptr)
        second->release();
    return found;
}

tresult PLUGIN_API Vst3MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    const std::size_t count = std::min(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
    if (count > 0)
        std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    const auto* from = static_cast<const unsigned char*>(buffer);
    if (bytes_.size() < position_ + static_cast<std::size_t>(numBytes))
        bytes_.resize(position_ + static_cast<std::size_t>(numBytes));
    std::copy(from, from + numBytes, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += static_cast<std::size_t>(numBytes);
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(position_);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(bytes_.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    const int64 target = base + pos;
    if (target < 0 || target > static_cast<int64>(bytes_.size()))
        return kResultFalse;
    position_ = static_cast<std::size_t>(target);
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

Vst3Instance::Vst3Instance(const Vst3Module& module)
{
    if (!module.loaded()) {
        error_ = module.error();
        return;
    }
    IPluginFactory* factory = module.factory();
    for (const Vst3ClassInfo& info : module.classes()) {
        if (info.category != kVstAudioEffectClass)
            continue;
        if (factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component_)) != kResultOk)
            component_ = nullptr;
        break;
    }
    if (component_ == nullptr) {
        error_ = "no audio effect could be created";
        return;
    }
    componentReady_ = component_->initialize(&hostContext) == kResultOk;
    if (!componentReady_) {
        error_ = "the component refused to initialise";
        return;
    }
    if (component_->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor_)) != kResultOk) {
        processor_ = nullptr;
        error_ = "the component has no IAudioProcessor";
        return;
    }
    TUID controllerId;
    if (component_->getControllerClassId(controllerId) != kResultOk
        || factory->createInstance(controllerId, IEditController::iid, reinterpret_cast<void**>(&controller_))
               != kResultOk) {
        controller_ = nullptr;
        error_ = "no controller for the component";
        return;
    }
    controllerReady_ = controller_->initialize(&hostContext) == kResultOk;
    if (!controllerReady_)
        error_ = "the controller refused to initialise";
}

Vst3Instance::~Vst3Instance()
{
    if (controller_ != nullptr) {
        if (controllerReady_)
            controller_->terminate();
        controller_->release();
    }
    if (processor_ != nullptr)
        processor_->release();
    if (component_ != nullptr) {
        if (componentReady_)
            component_->terminate();
        component_->release();
    }
}

bool Vst3Instance::setup(double sampleRate, std::int32_t maxBlock, std::int32_t symbolicSampleSize)
{
    ProcessSetup setup{kRealtime, symbolicSampleSize, maxBlock, sampleRate};
    return processor_->setupProcessing(setup) == kResultOk;
}

bool Vst3Instance::activate(bool on)
{
    if (on)
        return component_->setActive(true) == kResultOk && processor_->setProcessing(true) == kResultOk;
    const bool stopped = processor_->setProcessing(false) == kResultOk;
    return component_->setActive(false) == kResultOk && stopped;
}

template <class Sample>
tresult Vst3Instance::processBlock(Sample* const* inputs, Sample* const* outputs, std::int32_t channels,
                                   std::int32_t frames, const std::vector<Vst3ParameterPoint>& points)
{
    constexpr bool wide = sizeof(Sample) == sizeof(Sample64);
    AudioBusBuffers in;
    AudioBusBuffers out;
    in.numChannels = out.numChannels = channels;
    if constexpr (wide) {
        in.channelBuffers64 = const_cast<Sample64**>(inputs);
        out.channelBuffers64 = const_cast<Sample64**>(outputs);
    } else {
        in.channelBuffers32 = const_cast<Sample32**>(inputs);
        out.channelBuffers32 = const_cast<Sample32**>(outputs);
    }
    PointQueues queues(points);
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = wide ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &queues;
    return processor_->process(data);
}

tresult Vst3Instance::process(float* const* inputs, float* const* outputs, std::int32_t channels, std::int32_t frames,
                              const std::vector<Vst3ParameterPoint>& points)
{
    return processBlock(inputs, outputs, channels, frames, points);
}

tresult Vst3Instance::process(double* const* inputs, double* const* outputs, std::int32_t channels, std::int32_t frames,
                              const std::vector<Vst3ParameterPoint>& points)
{
    return processBlock(inputs, outputs, channels, frames, points);
}

std::vector<unsigned char> Vst3Instance::state() const
{
    Vst3MemoryStream stream;
    if (component_->getState(&stream) != kResultOk)
        return {};
    return stream.bytes();
}

tresult Vst3Instance::setState(const std::vector<unsigned char>& bytes)
{
    Vst3MemoryStream stream(bytes);
    return component_->setState(&stream);
}

tresult Vst3Instance::setControllerState(const std::vector<unsigned char>& bytes)
{
    Vst3MemoryStream stream(bytes);
    return controller_->setComponentState(&stream);
}

} // namespace ostrelline::loader
