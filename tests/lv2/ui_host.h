// The project's LV2 UI host, as a host embeds an X11 UI: its own display
// connection and parent window, the features a full host offers (ui:parent,
// ui:resize, ui:touch, urid:map, the rate and scale options), idle calls,
// control values sent with port_event, and a record of every write, touch
// and size the UI reports. Free of GoogleTest, like every test host here.
#pragma once

#include "loader/lv2_ui.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace lv2test {

struct UiHostOptions {
    double sampleRate = 48000.0; // 0: no rate option
    float scaleFactor = 0.0f;    // 0: no scale option
    bool offerTouch = true;
};

class Lv2UiHost {
public:
    Lv2UiHost(const ostrelline::loader::Lv2Ui& ui, const char* pluginUri, const UiHostOptions& options);
    ~Lv2UiHost();
    Lv2UiHost(const Lv2UiHost&) = delete;
    Lv2UiHost& operator=(const Lv2UiHost&) = delete;

    bool opened() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // One idle call, as a host's timer makes it.
    void idle();
    void sendControl(std::uint32_t port, float value);
    // The UI's resize interface, as a host uses it when its window changes.
    bool resizeUi(int width, int height);

    // The pointer, as the X server would report it to the UI's window; time
    // is the server's clock in milliseconds.
    void press(int x, int y, unsigned long time, unsigned state = 0, unsigned button = 1);
    void move(int x, int y, unsigned state = 0);
    void release(int x, int y, unsigned long time, unsigned state = 0, unsigned button = 1);

    std::uintptr_t parent() const { return parent_; }
    std::uintptr_t widget() const { return widget_; }
    // Whether the widget's parent window is ours.
    bool widgetIsChildOfParent() const;
    int widgetWidth() const;
    int widgetHeight() const;
    // The widget's pixels as the server has them, 0xAARRGGBB with alpha 0xff.
    std::vector<std::uint32_t> capture() const;

    // "write 3 0.75", "touch 3 on", "touch 3 off", "resize 640 360", in order.
    std::vector<std::string> log;
    float controls[4] = {0.5f, 0.5f, 0.5f, 0.5f}; // as written by the UI

private:
    void sendButton(int type, int x, int y, unsigned state, unsigned button, unsigned long time);

    const ostrelline::loader::Lv2Ui& ui_;
    std::string error_;
    Display* display_ = nullptr;
    std::uintptr_t parent_ = 0, widget_ = 0;
    void* handle_ = nullptr;
    std::vector<std::string> urids_;
    struct Features;
    Features* features_ = nullptr;
};

} // namespace lv2test
