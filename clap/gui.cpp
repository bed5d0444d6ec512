// The editor (editor/editor.h) behind CLAP's gui extension.
#include <cmath>
//
// The host creates the gui, may set a scale and a size, gives it a parent
// window, shows and hides it, and destroys it, all on its main thread; any
// of those steps but create and destroy may be left out, and destroy may
// come in any state. Sizes are physical pixels: the default size times the
// scale, kept in proportion between 0.75 and 3 times that.
//
// Edits: the editor's gestures change the instance's value at once (the next
// block plays it) and queue the gesture and value events for the host, which
// takes them from process, or from a flush the editor asks for while the
// host is not processing. On Linux the host's timer (30 Hz) and its fd loop
// on the editor's X11 connection drive the window.
#include "gui.h"

#include "core/limits.h"
#include "editor/editor.h"

#include <cstring>
#include <new>

namespace ostrelline::clap_plugin {

namespace {

#if defined(_WIN32)
constexpr const char* kPlatformApi = clap::kWindowApiWin32;
#else
constexpr const char* kPlatformApi = clap::kWindowApiX11;
#endif
constexpr std::uint32_t kTimerPeriodMs = 33; // a little faster than 30 Hz

// What the editor asks of the instance, on the main thread.
class InstanceEditorHost final : public editor::EditorHost {
public:
    explicit InstanceEditorHost(Instance& self) : self_(self) {}

    float parameterValue(int index) override
    {
        return core::isParameterIndex(static_cast<std::uint32_t>(index))
                   ? self_.values[index].load(std::memory_order_relaxed)
                   : 0.0f;
    }
    void beginEdit(int index) override { queue({EditEvent::kBegin, static_cast<std::uint32_t>(index), 0.0}); }
    void performEdit(int index, float value) override
    {
        if (!core::isParameterIndex(static_cast<std::uint32_t>(index)) || std::isnan(value))
            return;
        const float kept = core::clampToRange(value, core::kParameters[index]);
        self_.values[index].store(kept, std::memory_order_relaxed);
        queue({EditEvent::kValue, static_cast<std::uint32_t>(index), kept});
    }
    void endEdit(int index) override { queue({EditEvent::kEnd, static_cast<std::uint32_t>(index), 0.0}); }

    // What waits goes to the host: from the next block while the host
    // processes, else through a flush it is asked for.
    void askForFlush()
    {
        if (!self_.edits.settle() || self_.processing.load(std::memory_order_relaxed))
            return;
        const auto* params =
            self_.host != nullptr && self_.host->get_extension != nullptr
                ? static_cast<const clap::HostParams*>(self_.host->get_extension(self_.host, clap::kExtParams))
                : nullptr;
        if (params != nullptr && params->request_flush != nullptr)
            params->request_flush(self_.host);
    }

private:
    void queue(const EditEvent& event)
    {
        if (!core::isParameterIndex(event.index))
            return;
        self_.edits.push(event);
        askForFlush();
    }

    Instance& self_;
};

} // namespace

struct Gui {
    explicit Gui(Instance& self) : editorHost(self) {}
    InstanceEditorHost editorHost;
    editor::Editor* editor = nullptr;
    double scale = 1.0;
    std::uint32_t width = editor::kDefaultWidth;
    std::uint32_t height = editor::kDefaultHeight;
    bool visible = true; // an embedded window shows once parented, unless hidden
    const clap::HostTimerSupport* timers = nullptr;
    clap::Id timer = clap::kInvalidId;
    const clap::HostPosixFdSupport* fds = nullptr;
    int fd = -1;
};

namespace {

Gui* guiOf(const clap::Plugin* plugin)
{
    Instance* self = instanceOf(plugin);
    return self != nullptr ? self->gui : nullptr;
}

template <class Table>
const Table* hostTable(const Instance& self, const char* id)
{
    if (self.host == nullptr || self.host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Table*>(self.host->get_extension(self.host, id));
}

bool CLAP_CALL isApiSupported(const clap::Plugin*, const char* api, bool isFloating)
{
    return api != nullptr && !isFloating && std::strcmp(api, kPlatformApi) == 0;
}

bool CLAP_CALL preferredApi(const clap::Plugin*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = kPlatformApi;
    *isFloating = false;
    return true;
}

// On Linux the window lives on the host's timer: without one it could not
// show what the host changes, so there is no editor.
bool CLAP_CALL create(const clap::Plugin* plugin, const char* api, bool isFloating)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr || self->gui != nullptr || !isApiSupported(plugin, api, isFloating))
        return false;
    const auto* timers = hostTable<clap::HostTimerSupport>(*self, clap::kExtTimerSupport);
    if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;
#if !defined(_WIN32)
    if (timers == nullptr)
        return false;
#endif
    Gui* gui = new (std::nothrow) Gui(*self);
    if (gui == nullptr)
        return false;
    gui->timers = timers;
#if !defined(_WIN32)
    gui->fds = hostTable<clap::HostPosixFdSupport>(*self, clap::kExtPosixFdSupport);
    if (gui->fds != nullptr && (gui->fds->register_fd == nullptr || gui->fds->unregister_fd == nullptr))
        gui->fds = nullptr;
#endif
    self->gui = gui;
    return true;
}

void CLAP_CALL destroy(const clap::Plugin* plugin)
{
    if (Instance* self = instanceOf(plugin))
        destroyGui(*self);
}

// A new scale keeps the window's zoom: the same share of the default size.
// One no host could mean is refused, and the scale stays.
bool CLAP_CALL setScale(const clap::Plugin* plugin, double scale)
{
    Instance* self = instanceOf(plugin);
    Gui* gui = guiOf(plugin);
    if (gui == nullptr || !core::isUsableEditorScale(scale))
        return false;
    std::uint32_t width = gui->width, height = gui->height;
    editor::rescaleEditorSize(gui->scale, scale, width, height);
    const bool resized = width != gui->width || height != gui->height;
    gui->scale = scale;
    gui->width = width;
    gui->height = height;
    if (gui->editor != nullptr) {
        editor::setEditorScale(*gui->editor, scale);
        editor::setEditorSize(*gui->editor, width, height);
        const auto* hostGui = hostTable<clap::HostGui>(*self, clap::kExtGui);
        if (resized && hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize(self->host, width, height);
    }
    return true;
}

bool CLAP_CALL getSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height)
{
    const Gui* gui = guiOf(plugin);
    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;
    *width = gui->width;
    *height = gui->height;
    return true;
}

bool CLAP_CALL canResize(const clap::Plugin* plugin)
{
    return guiOf(plugin) != nullptr;
}

bool CLAP_CALL resizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints)
{
    if (guiOf(plugin) == nullptr || hints == nullptr)
        return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = editor::kDefaultWidth;
    hints->aspect_ratio_height = editor::kDefaultHeight;
    return true;
}

bool CLAP_CALL adjustSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height)
{
    const Gui* gui = guiOf(plugin);
    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;
    editor::constrainEditorSize(gui->scale, *width, *height);
    return true;
}

// A size out of proportion or range becomes the nearest one that is not,
// which the answer tells apart: true only when the size asked is the size
// now.
bool CLAP_CALL setSize(const clap::Plugin* plugin, std::uint32_t width, std::uint32_t height)
{
    Gui* gui = guiOf(plugin);
    if (gui == nullptr)
        return false;
    std::uint32_t w = width, h = height;
    editor::constrainEditorSize(gui->scale, w, h);
    gui->width = w;
    gui->height = h;
    if (gui->editor != nullptr)
        editor::setEditorSize(*gui->editor, w, h);
    return w == width && h == height;
}

// One parent for the gui's life; another would need a new gui.
bool CLAP_CALL setParent(const clap::Plugin* plugin, const clap::Window* window)
{
    Instance* self = instanceOf(plugin);
    Gui* gui = guiOf(plugin);
    if (gui == nullptr || gui->editor != nullptr || window == nullptr || window->api == nullptr
        || std::strcmp(window->api, kPlatformApi) != 0)
        return false;
#if defined(_WIN32)
    const auto parent = reinterpret_cast<std::uintptr_t>(window->win32);
#else
    const auto parent = static_cast<std::uintptr_t>(window->x11);
#endif
    if (parent == 0)
        return false;
    gui->editor = editor::openEditor(gui->editorHost, parent, gui->width, gui->height, gui->scale);
    if (gui->editor == nullptr)
        return false;
    if (self->activatedBefore)
        editor::setEditorSampleRate(*gui->editor, self->sampleRate);
    editor::showEditor(*gui->editor, gui->visible);
    if (gui->timers != nullptr && !gui->timers->register_timer(self->host, kTimerPeriodMs, &gui->timer))
        gui->timer = clap::kInvalidId;
    const int fd = editor::editorConnectionFd(*gui->editor);
    if (gui->fds != nullptr && fd >= 0 && gui->fds->register_fd(self->host, fd, clap::kPosixFdRead))
        gui->fd = fd;
    return true;
}

bool CLAP_CALL setTransient(const clap::Plugin*, const clap::Window*)
{
    return false; // only floating windows have one
}

void CLAP_CALL suggestTitle(const clap::Plugin*, const char*) {}

bool showOrHide(const clap::Plugin* plugin, bool visible)
{
    Gui* gui = guiOf(plugin);
    if (gui == nullptr)
        return false;
    gui->visible = visible;
    if (gui->editor != nullptr)
        editor::showEditor(*gui->editor, visible);
    return true;
}

bool CLAP_CALL show(const clap::Plugin* plugin)
{
    return showOrHide(plugin, true);
}

bool CLAP_CALL hide(const clap::Plugin* plugin)
{
    return showOrHide(plugin, false);
}

// The host's run loop: the window's events and redraws, and edits that
// still wait for a flush.
void idle(const clap::Plugin* plugin)
{
    Gui* gui = guiOf(plugin);
    if (gui == nullptr)
        return;
    if (gui->editor != nullptr)
        editor::idleEditor(*gui->editor);
    gui->editorHost.askForFlush();
}

void CLAP_CALL onTimer(const clap::Plugin* plugin, clap::Id timer)
{
    const Gui* gui = guiOf(plugin);
    if (gui != nullptr && timer == gui->timer)
        idle(plugin);
}

#if !defined(_WIN32)
void CLAP_CALL onFd(const clap::Plugin* plugin, int fd, std::uint32_t)
{
    const Gui* gui = guiOf(plugin);
    if (gui != nullptr && fd == gui->fd)
        idle(plugin);
}
#endif

} // namespace

const clap::PluginGui kGui = {isApiSupported, preferredApi, create,       destroy,    setScale,
                              getSize,        canResize,    resizeHints,  adjustSize, setSize,
                              setParent,      setTransient, suggestTitle, show,       hide};
const clap::PluginTimerSupport kTimerSupport = {onTimer};
#if !defined(_WIN32)
const clap::PluginPosixFdSupport kPosixFdSupport = {onFd};
#endif

void destroyGui(Instance& self)
{
    Gui* gui = self.gui;
    if (gui == nullptr)
        return;
    if (gui->fd >= 0)
        gui->fds->unregister_fd(self.host, gui->fd);
    if (gui->timer != clap::kInvalidId)
        gui->timers->unregister_timer(self.host, gui->timer);
    editor::closeEditor(gui->editor);
    // Edits the host has not taken yet still go: the instance keeps them.
    gui->editorHost.askForFlush();
    self.gui = nullptr;
    delete gui;
}

void showSampleRate(Instance& self)
{
    if (self.gui != nullptr && self.gui->editor != nullptr)
        editor::setEditorSampleRate(*self.gui->editor, self.sampleRate);
}

void sendEdits(Instance& self, const clap::OutputEvents* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;
    while (const EditEvent* edit = self.edits.front()) {
        bool sent = false;
        if (edit->kind == EditEvent::kValue) {
            clap::EventParamValue event = {};
            event.header = {sizeof event, 0, clap::kCoreEventSpace, clap::kEventParamValue, 0};
            event.param_id = edit->index;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = edit->value;
            sent = out->try_push(out, &event.header);
        } else {
            clap::EventParamGesture event = {};
            event.header = {
                sizeof event, 0, clap::kCoreEventSpace,
                edit->kind == EditEvent::kBegin ? clap::kEventParamGestureBegin : clap::kEventParamGestureEnd, 0};
            event.param_id = edit->index;
            sent = out->try_push(out, &event.header);
        }
        if (!sent)
            return;
        self.edits.pop();
    }
}

} // namespace ostrelline::clap_plugin
