// The editor's frames, drawn offscreen: the same bytes on every target for a
// table of states and sizes, and the sizes a host may ask for.
#include "png_file.h"

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using namespace ostrelline::editor;

namespace {

std::uint64_t fnv1a(const std::vector<std::uint32_t>& pixels)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint32_t p : pixels)
        for (int s = 0; s < 32; s += 8) {
            hash ^= (p >> s) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    return hash;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The hashes were taken on Linux and hold unchanged on Windows x64 and x86:
// a changed picture is a changed hash on every target at once, and a frame
// that differs on one target alone is a fault of that target's arithmetic.
// When a picture changes on purpose, look at the PNGs the failure leaves
// and take the new hashes from its message.
TEST(EditorPicture, EachStateDrawsTheSameBytesOnEveryTarget)
{
    const struct {
        const char* name;
        EditorPicture picture;
        std::uint64_t hash;
    } cases[] = {
        {"neutral", {{0.5f, 0.5f, 0.5f, 0.5f}, 44100.0, true, 640, 360, 1.0, -1}, 0x8b0d45d8387371b4ull},
        {"extremes-active-high", {{1.0f, 0.0f, 1.0f, 0.0f}, 48000.0, true, 640, 360, 1.0, 0}, 0x3a5859378d36a9beull},
        {"smallest-active-bass", {{0.2f, 0.8f, 0.3f, 0.9f}, 96000.0, true, 480, 270, 1.0, 3}, 0x98d910f07890c7e6ull},
        {"double-size-192k", {{0.75f, 0.6f, 0.25f, 1.0f}, 192000.0, true, 1280, 720, 2.0, -1}, 0x9b61c06da4de3486ull},
        {"rate-assumed", {{0.5f, 0.7f, 0.5f, 0.3f}, 44100.0, false, 960, 540, 1.5, 1}, 0x50ad27a3bc737245ull},
        {"values-a-host-should-not-send",
         {{kNaN, -3.0f, 7.0f, 0.123456789f}, 44100.0, true, 641, 361, 1.0, 2},
         0xe6c3bca6c5d25f1dull},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c.picture.width) * c.picture.height, 0);
        renderEditor(c.picture, pixels.data());
        const std::uint64_t hash = fnv1a(pixels);
        if (hash != c.hash) {
            const std::string file = std::string("editor-") + c.name + ".png";
            editortest::writePng(file, pixels.data(), c.picture.width, c.picture.height);
            ADD_FAILURE() << c.name << ": hash 0x" << std::hex << hash << "ull, picture in " << file;
        }
    }
}

TEST(EditorPicture, DrawingTwiceGivesTheSameFrameAndTouchesNothingOutside)
{
    const EditorPicture picture{{0.9f, 0.1f, 0.4f, 0.6f}, 88200.0, true, 700, 394, 1.0, -1};
    const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<std::uint32_t> first(size + 64, 0x12345678u), second(size + 64, 0u);
    renderEditor(picture, first.data());
    renderEditor(picture, second.data());
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + size, second.begin()));
    for (std::size_t i = size; i < first.size(); ++i)
        ASSERT_EQ(first[i], 0x12345678u) << i;
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(first[i] >> 24, 0xffu) << "every pixel is opaque, " << i;
}

TEST(EditorSize, AnySizeAskedForBecomesTheNearestInProportionWithinItsLimits)
{
    const struct {
        double scale;
        std::uint32_t width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {1.0, kDefaultWidth, kDefaultHeight, kDefaultWidth, kDefaultHeight},
        {1.0, 1280, 720, 1280, 720},
        {1.0, 10, 10, 480, 270},           // 0.75x
        {1.0, 100000, 100000, 1920, 1080}, // 3x
        {2.0, 640, 360, 960, 540},         // 0.75x of the doubled size
        {2.0, 5000, 5000, 3840, 2160},
        {1.0, 800, 360, 762, 429}, // off proportion: the nearest point on the line
        {0.0, 640, 360, 640, 360}, // no usable scale: 1
        {std::nan(""), 0, 0, 480, 270},
    };
    for (const auto& c : cases) {
        std::uint32_t w = c.width, h = c.height;
        constrainEditorSize(c.scale, w, h);
        EXPECT_EQ(w, c.expectedWidth) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ(h, c.expectedHeight) << c.scale << " " << c.width << "x" << c.height;
        // Asked again, a size it gave stays.
        std::uint32_t w2 = w, h2 = h;
        constrainEditorSize(c.scale, w2, h2);
        EXPECT_EQ(w2, w);
        EXPECT_EQ(h2, h);
    }
}
