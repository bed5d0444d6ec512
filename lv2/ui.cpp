// The LV2 UI: the editor in an X11 child window under the host's ui:parent,
// driven by the host's ui:idleInterface calls. Values arrive through
// port_event and leave through the write function on the control ports, with
// ui:touch around each gesture where the host offers it; the rate comes from
// the host's param:sampleRate option, the scale from ui:scaleFactor.
#include "core/identity.h"
#include "core/parameters.h"
#include "editor/editor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>
#include <string>

namespace core = ostrelline::core;
namespace editor = ostrelline::editor;

namespace {

const std::string kUiUri = std::string(core::kLv2Uri) + "#ui";

struct Ui final : editor::EditorHost {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    LV2_URID_Map* map = nullptr;
    editor::Editor* view = nullptr;
    float values[core::kParameterCount];
    double scale = 1.0;

    Ui()
    {
        for (int i = 0; i < core::kParameterCount; ++i)
            values[i] = core::kParameters[i].defaultValue;
    }

    float parameterValue(int index) override { return values[index]; }
    void beginEdit(int index) override
    {
        if (touch != nullptr)
            touch->touch(touch->handle, static_cast<std::uint32_t>(index), true);
    }
    void performEdit(int index, float value) override
    {
        values[index] = value;
        write(controller, static_cast<std::uint32_t>(index), sizeof value, 0, &value);
    }
    void endEdit(int index) override
    {
        if (touch != nullptr)
            touch->touch(touch->handle, static_cast<std::uint32_t>(index), false);
    }
};

// A number option of any of the types hosts use for it.
bool optionNumber(const Ui& ui, const LV2_Options_Option& option, double& number)
{
    if (ui.map == nullptr || option.value == nullptr)
        return false;
    if (option.type == ui.map->map(ui.map->handle, LV2_ATOM__Float) && option.size == sizeof(float)) {
        number = *static_cast<const float*>(option.value);
        return true;
    }
    if (option.type == ui.map->map(ui.map->handle, LV2_ATOM__Double) && option.size == sizeof(double)) {
        number = *static_cast<const double*>(option.value);
        return true;
    }
    if (option.type == ui.map->map(ui.map->handle, LV2_ATOM__Int) && option.size == sizeof(std::int32_t)) {
        number = *static_cast<const std::int32_t*>(option.value);
        return true;
    }
    return false;
}

void takeOptions(Ui& ui, const LV2_Options_Option* options)
{
    if (ui.map == nullptr || options == nullptr)
        return;
    const LV2_URID sampleRate = ui.map->map(ui.map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID scaleFactor = ui.map->map(ui.map->handle, LV2_UI__scaleFactor);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        double number = 0.0;
        if (!optionNumber(ui, *o, number))
            continue;
        if (o->key == sampleRate && ui.view != nullptr)
            editor::setEditorSampleRate(*ui.view, number);
        else if (o->key == scaleFactor && number > 0.0) {
            ui.scale = number;
            if (ui.view != nullptr)
                editor::setEditorScale(*ui.view, number);
        }
    }
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || std::strcmp(pluginUri, core::kLv2Uri) != 0 || write == nullptr || widget == nullptr)
        return nullptr;
    void* parent = nullptr;
    const LV2_Options_Option* options = nullptr;
    auto* ui = new (std::nothrow) Ui;
    if (ui == nullptr)
        return nullptr;
    ui->write = write;
    ui->controller = controller;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        const char* uri = (*f)->URI;
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            parent = (*f)->data;
        else if (std::strcmp(uri, LV2_UI__touch) == 0)
            ui->touch = static_cast<const LV2UI_Touch*>((*f)->data);
        else if (std::strcmp(uri, LV2_UI__resize) == 0)
            ui->resize = static_cast<const LV2UI_Resize*>((*f)->data);
        else if (std::strcmp(uri, LV2_URID__map) == 0)
            ui->map = static_cast<LV2_URID_Map*>((*f)->data);
        else if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    // The scale first: it sets the size the window opens at.
    takeOptions(*ui, options);
    std::uint32_t width = static_cast<std::uint32_t>(editor::kDefaultWidth * ui->scale + 0.5);
    std::uint32_t height = static_cast<std::uint32_t>(editor::kDefaultHeight * ui->scale + 0.5);
    editor::constrainEditorSize(ui->scale, width, height);
    ui->view = editor::openEditor(*ui, reinterpret_cast<std::uintptr_t>(parent), width, height, ui->scale);
    if (ui->view == nullptr) {
        delete ui;
        return nullptr;
    }
    takeOptions(*ui, options); // the rate, now there is a view to take it
    editor::showEditor(*ui->view, true);
    if (ui->resize != nullptr)
        ui->resize->ui_resize(ui->resize->handle, static_cast<int>(width), static_cast<int>(height));
    *widget = reinterpret_cast<LV2UI_Widget>(editor::editorWindow(*ui->view));
    return ui;
}

void cleanup(LV2UI_Handle handle)
{
    auto* ui = static_cast<Ui*>(handle);
    editor::closeEditor(ui->view);
    delete ui;
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    auto* ui = static_cast<Ui*>(handle);
    if (format != 0 || size != sizeof(float) || buffer == nullptr || !core::isParameterIndex(port))
        return;
    std::memcpy(&ui->values[port], buffer, sizeof(float));
}

int idle(LV2UI_Handle handle)
{
    editor::idleEditor(*static_cast<Ui*>(handle)->view);
    return 0;
}

int resizeUi(LV2UI_Feature_Handle handle, int width, int height)
{
    auto* ui = static_cast<Ui*>(handle);
    if (width <= 0 || height <= 0)
        return 1;
    std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    editor::constrainEditorSize(ui->scale, w, h);
    editor::setEditorSize(*ui->view, w, h);
    return 0;
}

std::uint32_t getOptions(LV2_Handle, LV2_Options_Option*)
{
    return LV2_OPTIONS_ERR_UNKNOWN;
}

std::uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options)
{
    takeOptions(*static_cast<Ui*>(handle), options);
    return LV2_OPTIONS_SUCCESS;
}

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Resize kResize = {nullptr, resizeUi};
const LV2_Options_Interface kOptions = {getOptions, setOptions};

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &kIdle;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &kResize;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &kOptions;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri.c_str(), instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
