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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What the file at path is now, as a reader that opened it sees it.
FileIdentity identityAt(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const FileIdentity identity = fileIdentityOf(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return identity;
}

// A reader of these tests: refuses a file that does not start with "good".
int judged = 0;
bool judgeByText(const fs::path& file, FileIdentity& identity) {
    ++judged;
    identity = identityAt(file);
    return readText(file).rfind("good", 0) != 0;
}

RefusedFile refusedAt(const fs::path& file) {
    return RefusedFile{true, identityAt(file)};
}

TEST(RefusedFile, TheBytesAreKeptWholeBesideTheFile) {
    ScopedTempDir dir("refused");
    const fs::path file = dir.path / "options.cfg";
    const fs::path copy = dir.path / "options.cfg.rejected";
    EXPECT_EQ(refusedCopyPath(file), copy);

    fs::path keptAt = "stale";
    std::string error;
    RefusedFile refused{true, {}};
    EXPECT_TRUE(keepRefusedFile(file, refused, judgeByText, keptAt, error)) << "nothing there: nothing to keep";
    EXPECT_TRUE(keptAt.empty());
    EXPECT_FALSE(fs::exists(copy));

    // More than the options reader takes, with a NUL: every byte is kept.
    std::string bytes = "# mine\nsession.difficulty = 9\n";
    bytes += std::string(20000, '#') + std::string(1, '\0') + "tail";
    writeText(file, bytes);
    writeText(copy, "an older refused file");
    refused = refusedAt(file);
    judged = 0;
    ASSERT_TRUE(keepRefusedFile(file, refused, judgeByText, keptAt, error)) << error;
    EXPECT_EQ(judged, 0) << "the file refused: kept without a second reading";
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
        RefusedFile refused = refusedAt(c.file);
        EXPECT_FALSE(keepRefusedFile(c.file, refused, judgeByText, keptAt, error));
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
    RefusedFile refused = refusedAt(file);
    EXPECT_FALSE(keepRefusedFile(file, refused, judgeByText, keptAt, error));
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(error, std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(readText(file), "refused scores");
    EXPECT_EQ(readText(refusedCopyPath(file)), "older copy");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 6);
}

// What lies at the path when the game first writes may not be the file it refused: another
// instance of the game may have written it anew. Only refused bytes are ever kept, and a kept
// copy is never replaced by a file that reads.
TEST(RefusedFile, OnlyTheRefusedFileIsKept) {
    ScopedTempDir dir("refused");
    const fs::path file = dir.path / "kv.sco";
    const fs::path copy = refusedCopyPath(file);
    const auto replace = [&](const std::string& text) {
        // As the game's writers do: a new file renamed into place.
        writeText(dir.path / "next", text);
        fs::rename(dir.path / "next", file);
    };
    struct Case {
        const char* what;
        const char* now; // written over the refused file after its refusal; null: left alone
        bool knownIdentity;
        bool stillRefused;
        const char* copied; // null: no copy made, the older one untouched
        int readings;
    };
    const Case cases[] = {
        {"left alone", nullptr, true, true, "bad: refused", 0},
        {"written by another instance", "good: theirs", true, false, nullptr, 1},
        {"replaced by another refused file", "bad: another", true, true, "bad: another", 1},
        {"nothing opened at the refusal", nullptr, false, true, "bad: refused", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(file, "bad: refused");
        writeText(copy, "older copy");
        RefusedFile refused = refusedAt(file);
        if (!c.knownIdentity) {
            refused.identity = {};
        }
        if (c.now != nullptr) {
            replace(c.now);
        }
        judged = 0;
        fs::path keptAt;
        std::string error;
        ASSERT_TRUE(keepRefusedFile(file, refused, judgeByText, keptAt, error)) << error;
        EXPECT_EQ(judged, c.readings);
        EXPECT_EQ(refused.refused, c.stillRefused);
        EXPECT_EQ(keptAt, c.copied != nullptr ? copy : fs::path());
        EXPECT_EQ(readText(copy), c.copied != nullptr ? c.copied : "older copy");
        EXPECT_EQ(readText(file), c.now != nullptr ? c.now : "bad: refused");
    }

    // Changed in place after the refusal: the same inode, but not the bytes refused.
    writeText(file, "bad: refused");
    writeText(copy, "older copy");
    RefusedFile refused = refusedAt(file);
    std::ofstream(file, std::ios::binary | std::ios::app) << " and more";
    judged = 0;
    fs::path keptAt;
    std::string error;
    ASSERT_TRUE(keepRefusedFile(file, refused, judgeByText, keptAt, error)) << error;
    EXPECT_EQ(judged, 1);
    EXPECT_EQ(readText(copy), "bad: refused and more");

    // A file that changes again after each reading is not kept, and nothing is to be written.
    refused = RefusedFile{true, {}};
    const RefusedFileJudge restless = [&](const fs::path& path, FileIdentity& identity) {
        identity = identityAt(path);
        replace("bad: again");
        return true;
    };
    writeText(copy, "older copy");
    EXPECT_FALSE(keepRefusedFile(file, refused, restless, keptAt, error));
    EXPECT_EQ(error, kRefusedFileChangingText);
    EXPECT_TRUE(keptAt.empty());
    EXPECT_EQ(readText(copy), "older copy");
}

} // namespace
} // namespace kavel
