// Draws the editor offscreen, as every window shows it, into a PNG: the
// picture the README shows, made by scripts/build.
//
// usage: ostrelline-editor-picture OUT.png HIGH HMID LMID BASS RATE WIDTH HEIGHT ACTIVE
#include "editor/editor.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 10) {
        std::fprintf(stderr, "usage: ostrelline-editor-picture OUT.png HIGH HMID LMID BASS RATE WIDTH HEIGHT ACTIVE\n");
        return 2;
    }
    ostrelline::editor::EditorPicture picture{};
    for (int i = 0; i < 4; ++i)
        picture.values[i] = std::strtof(argv[2 + i], nullptr);
    picture.sampleRate = std::atof(argv[6]);
    picture.sampleRateKnown = true;
    picture.width = static_cast<std::uint32_t>(std::atoi(argv[7]));
    picture.height = static_cast<std::uint32_t>(std::atoi(argv[8]));
    picture.scale = 1.0;
    picture.activeBand = std::atoi(argv[9]);
    if (picture.width == 0 || picture.height == 0 || picture.width > 8192 || picture.height > 8192) {
        std::fprintf(stderr, "ostrelline-editor-picture: no such size\n");
        return 2;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.width) * picture.height);
    ostrelline::editor::renderEditor(picture, pixels.data());
    // Opaque 0xAARRGGBB words are cairo's ARGB32 as they are.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(picture.width),
        static_cast<int>(picture.height), static_cast<int>(picture.width * 4));
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "ostrelline-editor-picture: %s: %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
