#pragma once

// Frames read back from a window on the test's own X server, as a person would see them. libX11 is
// opened at run time and its types stay opaque, so the test neither links it nor takes its macros.

#include <cstdint>
#include <dlfcn.h>
#include <optional>
#include <vector>

namespace kavel {

struct WindowFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom

    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The window's current contents, on the 24-bit TrueColor screen of the test's Xvfb (pixels
// 0xRRGGBB); empty when the server or the window cannot be read.
inline std::optional<WindowFrame> grabWindow(unsigned long window) {
    static void* const library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return std::nullopt;
    }
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    using Geometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                             unsigned*);
    using Get = void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using Pixel = unsigned long (*)(void*, int, int);
    using Destroy = int (*)(void*);
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    const auto open = reinterpret_cast<Open>(::dlsym(library, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close>(::dlsym(library, "XCloseDisplay"));
    const auto geometry = reinterpret_cast<Geometry>(::dlsym(library, "XGetGeometry"));
    const auto get = reinterpret_cast<Get>(::dlsym(library, "XGetImage"));
    const auto pixel = reinterpret_cast<Pixel>(::dlsym(library, "XGetPixel"));
    const auto destroy = reinterpret_cast<Destroy>(::dlsym(library, "XDestroyImage"));
    const auto setErrorHandler = reinterpret_cast<SetErrorHandler>(::dlsym(library, "XSetErrorHandler"));
    if (open == nullptr || close == nullptr || geometry == nullptr || get == nullptr || pixel == nullptr ||
        destroy == nullptr || setErrorHandler == nullptr) {
        return std::nullopt;
    }
    // A window that closes or leaves the screen fails the read; Xlib's own handler would end the test.
    setErrorHandler([](void*, void*) { return 0; });
    void* display = open(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<WindowFrame> frame;
    unsigned long root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    constexpr unsigned long kAllPlanes = ~0UL;
    constexpr int kZPixmap = 2;
    if (geometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0 && width > 0 &&
        height > 0 && width <= 8192 && height <= 8192) {
        if (void* image = get(display, window, 0, 0, width, height, kAllPlanes, kZPixmap)) {
            frame.emplace();
            frame->width = static_cast<int>(width);
            frame->height = static_cast<int>(height);
            frame->rgb.resize(static_cast<size_t>(width) * height * 3);
            uint8_t* out = frame->rgb.data();
            for (int row = 0; row < frame->height; ++row) {
                for (int column = 0; column < frame->width; ++column) {
                    const unsigned long p = pixel(image, column, row);
                    *out++ = static_cast<uint8_t>(p >> 16);
                    *out++ = static_cast<uint8_t>(p >> 8);
                    *out++ = static_cast<uint8_t>(p);
                }
            }
            destroy(image);
        }
    }
    close(display);
    return frame;
}

} // namespace kavel
