// The intro movie: any file loads with a consistent index or fails cleanly and leaves the video
// empty; the first frames of a loaded movie decode or fail with a message.
// sample-world: .avi
// fuzz-link: kavel_intro

#include "import/intro/intro_video.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, opened by path like a file on disk.
int memoryFile() {
    static const int fd = memfd_create("intro.avi", 0);
    return fd;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    kavel::IntroVideo video;
    std::string error;
    if (!video.loadFile(path, error)) {
        check(!error.empty() && !video.readAhead && !video.file && video.frames.empty() &&
              video.audioChunks.empty() && video.width == 0);
        return 0;
    }
    check(error.empty() && video.readAhead && !video.frames.empty());
    check(video.width >= 1 && video.width <= kavel::kAviMaxDimension && video.height >= 1 &&
          video.height <= kavel::kAviMaxDimension);
    for (const kavel::PcmChunkSpan& span : video.frames) {
        check(span.bytes >= 1 && span.bytes <= kavel::kAviMaxFrameBytes && span.offset + span.bytes <= size);
    }
    for (const kavel::PcmChunkSpan& span : video.audioChunks) {
        check(span.offset + span.bytes <= size && span.bytes % (video.audioChannels * 2u) == 0);
    }
    kavel::RgbaImage image;
    for (uint64_t i = 0; i < video.frames.size() && i < 3; ++i) {
        if (video.decodeFrame(i, image, error)) {
            check(image.width == video.width && image.height == video.height &&
                  image.pixels.size() == static_cast<size_t>(video.width) * video.height * 4);
        } else {
            check(!error.empty() && image.pixels.empty() && image.width == 0);
        }
    }
    return 0;
}
