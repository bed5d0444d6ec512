#include "editor_view.h"
#include <cmath>

#include "core/limits.h"
#include "core/parameters.h"

#include <cstring>

namespace ostrelline::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

#if defined(_WIN32)
const FIDString kPlatformType = kPlatformTypeHWND;
#else
const FIDString kPlatformType = kPlatformTypeX11EmbedWindowID;
constexpr Linux::TimerInterval kTimerPeriodMs = 33; // a little faster than 30 Hz
#endif

ViewRect sizedRect(const ViewRect& from, std::uint32_t width, std::uint32_t height)
{
    return ViewRect(from.left, from.top, from.left + static_cast<int32>(width), from.top + static_cast<int32>(height));
}

// A rectangle's size as the editor takes it: none below zero.
void sizeOf(const ViewRect& rect, std::uint32_t& width, std::uint32_t& height)
{
    width = rect.getWidth() > 0 ? static_cast<std::uint32_t>(rect.getWidth()) : 0;
    height = rect.getHeight() > 0 ? static_cast<std::uint32_t>(rect.getHeight()) : 0;
}

// The nearest rectangle from the same corner that keeps the proportions.
ViewRect constrained(const ViewRect& from, double scale)
{
    std::uint32_t width = 0, height = 0;
    sizeOf(from, width, height);
    editor::constrainEditorSize(scale, width, height);
    return sizedRect(from, width, height);
}

} // namespace

EditorView::EditorView(EditController& controller, double sampleRate)
    : Vst::EditorView(&controller), sampleRate_(sampleRate)
{
    rect = ViewRect(0, 0, static_cast<int32>(editor::kDefaultWidth), static_cast<int32>(editor::kDefaultHeight));
}

EditorView::~EditorView()
{
    close();
}

void EditorView::setSampleRate(double sampleRate)
{
    sampleRate_ = sampleRate;
    if (editor_ != nullptr)
        editor::setEditorSampleRate(*editor_, sampleRate);
}

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type)
{
    if (editor_ != nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
#if !defined(_WIN32)
    // The window lives on the host's run loop, which the frame of every Linux
    // host is: without one it could neither draw nor follow the host, so
    // there is no editor.
    if (plugFrame == nullptr
        || plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop_)) != kResultOk) {
        runLoop_ = nullptr;
        return kResultFalse;
    }
#endif
    std::uint32_t width = 0, height = 0;
    sizeOf(rect, width, height);
    editor_ = editor::openEditor(*this, reinterpret_cast<std::uintptr_t>(parent), width, height, scale_);
    if (editor_ == nullptr) {
        close();
        return kResultFalse;
    }
    if (sampleRate_ > 0.0)
        editor::setEditorSampleRate(*editor_, sampleRate_);
    editor::showEditor(*editor_, true);
#if !defined(_WIN32)
    timerRegistered_ = runLoop_->registerTimer(this, kTimerPeriodMs) == kResultOk;
    const int fd = editor::editorConnectionFd(*editor_);
    handlerRegistered_ = fd >= 0 && runLoop_->registerEventHandler(this, fd) == kResultOk;
#endif
    return Vst::EditorView::attached(parent, type);
}

tresult PLUGIN_API EditorView::removed()
{
    close();
    return Vst::EditorView::removed();
}

void EditorView::close()
{
#if !defined(_WIN32)
    if (runLoop_ != nullptr) {
        if (timerRegistered_)
            runLoop_->unregisterTimer(this);
        if (handlerRegistered_)
            runLoop_->unregisterEventHandler(this);
        runLoop_->release();
        runLoop_ = nullptr;
    }
    timerRegistered_ = handlerRegistered_ = false;
#endif
    editor::closeEditor(editor_);
    editor_ = nullptr;
}

// The host has sized its window: the editor takes the nearest size that
// keeps its proportions, from the window's corner.
tresult PLUGIN_API EditorView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    rect = constrained(*newSize, scale_);
    if (editor_ != nullptr)
        editor::setEditorSize(*editor_, static_cast<std::uint32_t>(rect.getWidth()),
                              static_cast<std::uint32_t>(rect.getHeight()));
    return kResultTrue;
}

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* candidate)
{
    if (candidate == nullptr)
        return kInvalidArgument;
    *candidate = constrained(*candidate, scale_);
    return kResultTrue;
}

// The same share of the default size at the new scale; the host hears of
// the new size through its frame, and sizes its window to it. A scale no
// host could mean is refused, and the scale stays.
tresult PLUGIN_API EditorView::setContentScaleFactor(ScaleFactor factor)
{
    if (!core::isUsableEditorScale(factor))
        return kResultFalse;
    std::uint32_t width = static_cast<std::uint32_t>(rect.getWidth());
    std::uint32_t height = static_cast<std::uint32_t>(rect.getHeight());
    editor::rescaleEditorSize(scale_, factor, width, height);
    scale_ = factor;
    ViewRect resized = sizedRect(rect, width, height);
    const bool changed = resized.getWidth() != rect.getWidth() || resized.getHeight() != rect.getHeight();
    rect = resized;
    if (editor_ != nullptr) {
        editor::setEditorScale(*editor_, scale_);
        editor::setEditorSize(*editor_, width, height);
        if (changed && plugFrame != nullptr)
            plugFrame->resizeView(this, &resized);
    }
    return kResultTrue;
}

#if !defined(_WIN32)
void PLUGIN_API EditorView::onTimer()
{
    if (editor_ != nullptr)
        editor::idleEditor(*editor_);
}

void PLUGIN_API EditorView::onFDIsSet(Linux::FileDescriptor)
{
    if (editor_ != nullptr)
        editor::idleEditor(*editor_);
}
#endif

float EditorView::parameterValue(int index)
{
    return static_cast<float>(controller->getParamNormalized(static_cast<ParamID>(index)));
}

void EditorView::beginEdit(int index)
{
    controller->beginEdit(static_cast<ParamID>(index));
}

// The controller's own value first, so the editor and a generic panel read
// the edit back at once, then the host's.
void EditorView::performEdit(int index, float value)
{
    if (!core::isParameterIndex(static_cast<std::uint32_t>(index)) || std::isnan(value))
        return;
    const float kept = core::clampToRange(value, core::kParameters[index]);
    controller->setParamNormalized(static_cast<ParamID>(index), kept);
    controller->performEdit(static_cast<ParamID>(index), kept);
}

void EditorView::endEdit(int index)
{
    controller->endEdit(static_cast<ParamID>(index));
}

} // namespace ostrelline::vst3
