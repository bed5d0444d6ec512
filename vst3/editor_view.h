// The controller's editor view: the editor (editor/editor.h) embedded in the
// host's window, an X11 window on Linux and an HWND on Windows. Edits go to
// the host as the controller's beginEdit, performEdit and endEdit; the
// host's own changes come in through the controller's parameters, which the
// editor reads. On Linux the host's run loop drives the window: a 30 Hz
// timer and the editor's X11 connection.
#pragma once

#include "editor/editor.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace ostrelline::vst3 {

class EditorView final : public Steinberg::Vst::EditorView,
                         public Steinberg::IPlugViewContentScaleSupport,
#if !defined(_WIN32)
                         public Steinberg::Linux::ITimerHandler,
                         public Steinberg::Linux::IEventHandler,
#endif
                         private editor::EditorHost {
public:
    // sampleRate 0: none known yet.
    EditorView(Steinberg::Vst::EditController& controller, double sampleRate);
    ~EditorView() override;

    // The processor's rate, as it arrives.
    void setSampleRate(double sampleRate);

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

#if !defined(_WIN32)
    // Linux::ITimerHandler, Linux::IEventHandler
    void PLUGIN_API onTimer() SMTG_OVERRIDE;
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE;
#endif

    OBJ_METHODS(EditorView, Steinberg::Vst::EditorView)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
#if !defined(_WIN32)
    DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
    DEF_INTERFACE(Steinberg::Linux::IEventHandler)
#endif
    END_DEFINE_INTERFACES(Steinberg::Vst::EditorView)
    REFCOUNT_METHODS(Steinberg::Vst::EditorView)

private:
    // editor::EditorHost
    float parameterValue(int index) override;
    void beginEdit(int index) override;
    void performEdit(int index, float value) override;
    void endEdit(int index) override;

    void close();

    editor::Editor* editor_ = nullptr;
    double scale_ = 1.0;
    double sampleRate_;
#if !defined(_WIN32)
    Steinberg::Linux::IRunLoop* runLoop_ = nullptr;
    bool timerRegistered_ = false;
    bool handlerRegistered_ = false;
#endif
};

} // namespace ostrelline::vst3
