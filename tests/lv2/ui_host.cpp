#include "ui_host.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace lv2test {

struct Lv2UiHost::Features {
    LV2_URID_Map map;
    LV2UI_Touch touch;
    LV2UI_Resize resize;
    float sampleRate, scale;
    LV2_Options_Option options[3];
    LV2_Feature parent, touchFeature, resizeFeature, mapFeature, optionsFeature;
    const LV2_Feature* list[6];
};

namespace {

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& urids = *static_cast<std::vector<std::string>*>(handle);
    for (std::size_t i = 0; i < urids.size(); ++i)
        if (urids[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    urids.push_back(uri);
    return static_cast<LV2_URID>(urids.size());
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

Lv2UiHost::Lv2UiHost(const ostrelline::loader::Lv2Ui& ui, const char* pluginUri, const UiHostOptions& options) : ui_(ui)
{
    if (!ui.loaded()) {
        error_ = ui.error();
        return;
    }
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        error_ = "no X display";
        return;
    }
    const int screen = DefaultScreen(display_);
    parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 2000, 1200, 0, 0,
                                  WhitePixel(display_, screen));
    XMapWindow(display_, parent_);
    XSync(display_, False);

    features_ = new Features{};
    Features& f = *features_;
    f.map = {&urids_, mapUri};
    f.touch = {this, [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                   static_cast<Lv2UiHost*>(h)->log.push_back("touch " + std::to_string(port)
                                                             + (grabbed ? " on" : " off"));
               }};
    f.resize = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                    static_cast<Lv2UiHost*>(h)->log.push_back("resize " + std::to_string(w) + " "
                                                              + std::to_string(hgt));
                    return 0;
                }};
    f.sampleRate = static_cast<float>(options.sampleRate);
    f.scale = options.scaleFactor;
    const LV2_URID floatType = mapUri(&urids_, LV2_ATOM__Float);
    int n = 0;
    if (options.sampleRate > 0.0)
        f.options[n++] = {LV2_OPTIONS_INSTANCE, 0,         mapUri(&urids_, LV2_PARAMETERS__sampleRate),
                          sizeof(float),        floatType, &f.sampleRate};
    if (options.scaleFactor > 0.0f)
        f.options[n++] = {LV2_OPTIONS_INSTANCE, 0,         mapUri(&urids_, LV2_UI__scaleFactor),
                          sizeof(float),        floatType, &f.scale};
    f.options[n] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    f.parent = {LV2_UI__parent, reinterpret_cast<void*>(parent_)};
    f.touchFeature = {LV2_UI__touch, &f.touch};
    f.resizeFeature = {LV2_UI__resize, &f.resize};
    f.mapFeature = {LV2_URID__map, &f.map};
    f.optionsFeature = {LV2_OPTIONS__options, f.options};
    int k = 0;
    f.list[k++] = &f.parent;
    if (options.offerTouch)
        f.list[k++] = &f.touchFeature;
    f.list[k++] = &f.resizeFeature;
    f.list[k++] = &f.mapFeature;
    f.list[k++] = &f.optionsFeature;
    f.list[k] = nullptr;

    const auto write = [](LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                          const void* buffer) {
        auto* host = static_cast<Lv2UiHost*>(controller);
        if (format != 0 || size != sizeof(float) || port >= 4) {
            host->log.push_back("bad write " + std::to_string(port));
            return;
        }
        std::memcpy(&host->controls[port], buffer, sizeof(float));
        host->log.push_back("write " + std::to_string(port) + " " + number(host->controls[port]));
    };
    LV2UI_Widget widget = nullptr;
    handle_ =
        ui.descriptor()->instantiate(ui.descriptor(), pluginUri, ui.bundlePath().c_str(), write, this, &widget, f.list);
    if (handle_ == nullptr)
        error_ = "instantiate refused";
    widget_ = reinterpret_cast<std::uintptr_t>(widget);
}

Lv2UiHost::~Lv2UiHost()
{
    if (handle_ != nullptr)
        ui_.descriptor()->cleanup(handle_);
    delete features_;
    if (display_ != nullptr) {
        XDestroyWindow(display_, parent_);
        XCloseDisplay(display_);
    }
}

void Lv2UiHost::idle()
{
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(ui_.descriptor()->extension_data(LV2_UI__idleInterface));
    if (idle != nullptr && handle_ != nullptr)
        idle->idle(handle_);
}

void Lv2UiHost::sendControl(std::uint32_t port, float value)
{
    ui_.descriptor()->port_event(handle_, port, sizeof value, 0, &value);
}

bool Lv2UiHost::resizeUi(int width, int height)
{
    const auto* resize = static_cast<const LV2UI_Resize*>(ui_.descriptor()->extension_data(LV2_UI__resize));
    return resize != nullptr && resize->ui_resize(handle_, width, height) == 0;
}

namespace {

// The fields a button and a motion event share, as the server fills them.
template <typename Event>
void fillPointer(Event& e, int type, Display* display, Window window, int x, int y, unsigned state, unsigned long time)
{
    e.type = type;
    e.display = display;
    e.window = window;
    e.root = DefaultRootWindow(display);
    e.x = x, e.y = y, e.x_root = x, e.y_root = y;
    e.state = state;
    e.same_screen = True;
    e.time = time;
}

} // namespace

void Lv2UiHost::sendButton(int type, int x, int y, unsigned state, unsigned button, unsigned long time)
{
    XEvent event{};
    fillPointer(event.xbutton, type, display_, widget_, x, y, state, time);
    event.xbutton.button = button;
    XSendEvent(display_, widget_, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XSync(display_, False);
}

void Lv2UiHost::press(int x, int y, unsigned long time, unsigned state, unsigned button)
{
    sendButton(ButtonPress, x, y, state, button, time);
}

void Lv2UiHost::release(int x, int y, unsigned long time, unsigned state, unsigned button)
{
    sendButton(ButtonRelease, x, y, state, button, time);
}

void Lv2UiHost::move(int x, int y, unsigned state)
{
    XEvent event{};
    fillPointer(event.xmotion, MotionNotify, display_, widget_, x, y, state, CurrentTime);
    XSendEvent(display_, widget_, False, PointerMotionMask, &event);
    XSync(display_, False);
}

bool Lv2UiHost::widgetIsChildOfParent() const
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, widget_, &root, &parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        XFree(children);
    return parent == parent_;
}

int Lv2UiHost::widgetWidth() const
{
    XWindowAttributes a{};
    XGetWindowAttributes(display_, widget_, &a);
    return a.width;
}

int Lv2UiHost::widgetHeight() const
{
    XWindowAttributes a{};
    XGetWindowAttributes(display_, widget_, &a);
    return a.height;
}

std::vector<std::uint32_t> Lv2UiHost::capture() const
{
    const int w = widgetWidth(), h = widgetHeight();
    std::vector<std::uint32_t> pixels;
    XImage* image =
        XGetImage(display_, widget_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(0xff000000u | (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu));
    XDestroyImage(image);
    return pixels;
}

} // namespace lv2test
