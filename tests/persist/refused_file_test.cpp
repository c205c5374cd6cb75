// Keeping a refused user file before the game writes over it.

#include "persist/refused_file.h"

#include "persist/atomic_file.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RefusedFile, TheBytesAreKeptWholeBesideTheFile) {
    ScopedTempDir dir("refused");
    const fs::path file = dir.path / "options.cfg";
    const fs::path copy = dir.path / "options.cfg.rejected";
    EXPECT_EQ(refusedCopyPath(file), copy);

    fs::path keptAt = "stale";
    std::string error;
    EXPECT_TRUE(keepRefusedFile(file, keptAt, error)) << "nothing there: nothing to keep";
    EXPECT_TRUE(keptAt.empty());
    EXPECT_FALSE(fs::exists(copy));

    // More than the options reader takes, with a NUL: every byte is kept.
    std::string bytes = "# mine\nsession.difficulty = 9\n";
    bytes += std::string(20000, '#') + std::string(1, '\0') + "tail";
    writeText(file, bytes);
    writeText(copy, "an older refused file");
    ASSERT_TRUE(keepRefusedFile(file, keptAt, error)) << error;
    EXPECT_EQ(keptAt, copy);
    EXPECT_EQ(readText(copy), bytes) << "a later refused file replaces the copy";
    EXPECT_EQ(readText(file), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(RefusedFile, WhatCannotBeKeptIsRefusedAtOnce) {
    ScopedTempDir dir("refused");
    const fs::path folder = dir.path / "folder.cfg";
    fs::create_directory(folder);
    const fs::path fifo = dir.path / "fifo.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path device = dir.path / "device.cfg";
    fs::create_symlink("/dev/zero", device);
    const fs::path unreadable = dir.path / "unreadable.cfg";
    fs::create_symlink("/proc/self/mem", unreadable);
    const struct {
        fs::path file;
        std::string error;
    } cases[] = {
        {folder, std::make_error_code(std::errc::is_a_directory).message()},
        {fifo, kNotRegularFileText},
        {device, kNotRegularFileText},
        {unreadable, std::make_error_code(std::errc::io_error).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto started = std::chrono::steady_clock::now();
        fs::path keptAt;
        std::string error;
        EXPECT_FALSE(keepRefusedFile(c.file, keptAt, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(keptAt.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(fs::exists(refusedCopyPath(c.file)));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 4);

    // A copy that fails part-way leaves the older copy and the file whole.
    const fs::path file = dir.path / "kv.sco";
    writeText(file, "refused scores");
    writeText(refusedCopyPath(file), "older copy");
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
        return step == AtomicWriteStep::write ? ENOSPC : 0;
    };
    fs::path keptAt;
    std::string error;
    EXPECT_FALSE(keepRefusedFile(file, keptAt, error));
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(error, std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(readText(file), "refused scores");
    EXPECT_EQ(readText(refusedCopyPath(file)), "older copy");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 6);
}

} // namespace
} // namespace kavel
