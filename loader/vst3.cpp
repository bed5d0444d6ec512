#include "vst3.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cstring>
#include <map>

#if defined(__linux__)
#include <poll.h>
#endif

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

// An object the plug-in gets from the host and releases when done.
template <class Interface>
class Counted : public Interface {
public:
    virtual ~Counted() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++count_; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --count_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> count_{1};
};

// Numbers, text and bytes by name, as a message carries them.
class AttributeList final : public Counted<IAttributeList> {
public:
    tresult PLUGIN_API setInt(AttrID id, int64 value) override { return keep(id, ints_, value); }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override { return find(id, ints_, value); }
    tresult PLUGIN_API setFloat(AttrID id, double value) override { return keep(id, floats_, value); }
    tresult PLUGIN_API getFloat(AttrID id, double& value) override { return find(id, floats_, value); }
    tresult PLUGIN_API setString(AttrID id, const TChar* text) override
    {
        if (text == nullptr)
            return kInvalidArgument;
        std::u16string kept;
        for (const TChar* c = text; *c != 0; ++c)
            kept.push_back(static_cast<char16_t>(*c));
        return keep(id, strings_, kept);
    }
    tresult PLUGIN_API getString(AttrID id, TChar* text, uint32 sizeInBytes) override
    {
        std::u16string kept;
        if (text == nullptr || sizeInBytes < sizeof(TChar) || find(id, strings_, kept) != kResultOk)
            return kResultFalse;
        const std::size_t room = sizeInBytes / sizeof(TChar) - 1;
        const std::size_t n = std::min(room, kept.size());
        for (std::size_t i = 0; i < n; ++i)
            text[i] = static_cast<TChar>(kept[i]);
        text[n] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 size) override
    {
        if (data == nullptr && size > 0)
            return kInvalidArgument;
        const auto* bytes = static_cast<const unsigned char*>(data);
        return keep(id, binaries_, std::vector<unsigned char>(bytes, bytes + size));
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& size) override
    {
        if (id == nullptr)
            return kInvalidArgument;
        const auto found = binaries_.find(id);
        if (found == binaries_.end())
            return kResultFalse;
        data = found->second.data();
        size = static_cast<uint32>(found->second.size());
        return kResultOk;
    }

private:
    template <class Map, class Value>
    tresult keep(AttrID id, Map& map, const Value& value)
    {
        if (id == nullptr)
            return kInvalidArgument;
        map[id] = value;
        return kResultOk;
    }
    template <class Map, class Value>
    tresult find(AttrID id, const Map& map, Value& value) const
    {
        if (id == nullptr)
            return kInvalidArgument;
        const auto found = map.find(id);
        if (found == map.end())
            return kResultFalse;
        value = found->second;
        return kResultOk;
    }

    std::map<std::string, int64> ints_;
    std::map<std::string, double> floats_;
    std::map<std::string, std::u16string> strings_;
    std::map<std::string, std::vector<unsigned char>> binaries_;
};

class Message final : public Counted<IMessage> {
public:
    ~Message() override { attributes_->release(); }
    FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override { id_ = id != nullptr ? id : ""; }
    IAttributeList* PLUGIN_API getAttributes() override { return attributes_; }

private:
    std::string id_;
    AttributeList* attributes_ = new AttributeList;
};

// What the plug-in may ask of its host at initialize: a name, and the
// messages and attribute lists the two halves talk with.
class HostContext final : public Vst3HostObject<IHostApplication> {
public:
    tresult PLUGIN_API getName(String128 name) override
    {
        UString(name, 128).fromAscii("Ostrelline test host");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        FUnknown* made = nullptr;
        if (FUnknownPrivate::iidEqual(cid, IMessage::iid))
            made = new Message;
        else if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid))
            made = new AttributeList;
        else
            return kResultFalse;
        const tresult result = made->queryInterface(iid, obj);
        made->release();
        return result;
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
    if (!controllerReady_) {
        error_ = "the controller refused to initialise";
        return;
    }
    controller_->setComponentHandler(&edits_);
    // As hosts do: each half's connection point given the other's.
    IConnectionPoint* processorPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    if (component_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&processorPoint)) == kResultOk
        && controller_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint))
               == kResultOk) {
        connected_ = processorPoint->connect(controllerPoint) == kResultOk
                     && controllerPoint->connect(processorPoint) == kResultOk;
    }
    if (processorPoint != nullptr)
        processorPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
}

Vst3Instance::~Vst3Instance()
{
    if (connected_) {
        IConnectionPoint* processorPoint = nullptr;
        IConnectionPoint* controllerPoint = nullptr;
        component_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&processorPoint));
        controller_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        processorPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(processorPoint);
        processorPoint->release();
        controllerPoint->release();
    }
    if (controller_ != nullptr) {
        if (controllerReady_)
            controller_->setComponentHandler(nullptr);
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

tresult PLUGIN_API Vst3EditRecorder::beginEdit(ParamID id)
{
    edits_.push_back({kBegin, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API Vst3EditRecorder::performEdit(ParamID id, ParamValue value)
{
    edits_.push_back({kPerform, id, value});
    return kResultOk;
}

tresult PLUGIN_API Vst3EditRecorder::endEdit(ParamID id)
{
    edits_.push_back({kEnd, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API Vst3ViewFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
#if defined(__linux__)
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
#endif
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3ViewFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    ++resizeRequests_;
    return view->onSize(newSize);
}

#if defined(__linux__)
tresult PLUGIN_API Vst3ViewFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    watches_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API Vst3ViewFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto before = watches_.size();
    watches_.erase(
        std::remove_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.handler == handler; }),
        watches_.end());
    return watches_.size() != before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3ViewFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    timers_.push_back({handler, milliseconds});
    return kResultOk;
}

tresult PLUGIN_API Vst3ViewFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto before = timers_.size();
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; }),
                  timers_.end());
    return timers_.size() != before ? kResultOk : kInvalidArgument;
}

void Vst3ViewFrame::runOnce()
{
    // Copies: a handler may register or unregister.
    const std::vector<Timer> due = timers_;
    for (const Timer& timer : due)
        timer.handler->onTimer();
    const std::vector<Watch> watched = watches_;
    for (const Watch& watch : watched) {
        pollfd ready = {watch.fd, POLLIN, 0};
        if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0)
            watch.handler->onFDIsSet(watch.fd);
    }
}
#endif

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
