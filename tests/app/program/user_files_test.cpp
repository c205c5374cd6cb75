// Where the user files live and how an older installation's files are copied into place.

#include "app/program/user_files.h"

#include "persist/atomic_file.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back afterwards.
struct ScopedEnvironment {
    // The value each name had before the change; nullopt means it was unset, which is kept apart
    // from set but empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const char* value) {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer getenv returned. A null value clears the variable.
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Goes backwards so that a name set twice ends at its first value: HOME going from a to b
        // to c saves a, then b, and the restore writes b, then a.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
};

// Owns a fresh folder under the system's temporary path and deletes it with all its contents at
// the end of the scope, also when an ASSERT leaves the test early.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ostra-user-files-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error; an exception leaving a
        // destructor would end the whole test program.
        fs::remove_all(path, ignored);
    }
};

// Creates missing parent folders, replaces existing contents, and has the file closed on return,
// so a copy can follow straight away.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as empty text, so comparing with non-empty text also shows
// that the file exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UserFiles, OlderPathsFollowTheEnvironment) {
    // Null clears a variable and "" sets it empty; both must give the same paths. Without the XDG
    // folders the paths come from HOME, and without HOME they are relative to the working
    // directory.
    const struct {
        const char* configHome;
        const char* dataHome;
        const char* home;
        const char* options;
        const char* slot;
    } cases[] = {
        {"/x/config", "/x/data", "/h", "/x/config/kavel26/options.cfg", "/x/data/kavel26/slot1.kvs"},
        {"", "", "/h", "/h/.config/kavel26/options.cfg", "/h/.local/share/kavel26/slot1.kvs"},
        {nullptr, nullptr, "/h", "/h/.config/kavel26/options.cfg", "/h/.local/share/kavel26/slot1.kvs"},
        {nullptr, nullptr, nullptr, "options.cfg", "saves/slot1.kvs"},
        {"", "", "", "options.cfg", "saves/slot1.kvs"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case puts the environment back before the next one
        // starts.
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", c.configHome);
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(olderOptionsPath(), c.options);
        EXPECT_EQ(olderSaveSlotPath(), c.slot);
    }
}

TEST(UserFiles, ExecutableFolderAndItsFallback) {
    const std::string folder = executableDirectory();
    EXPECT_EQ(folder, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(defaultOptionsPath(), (fs::path(folder) / "options.cfg").string());
    EXPECT_EQ(defaultSaveSlotPath(), (fs::path(folder) / "slot1.kvs").string());

    // Without the link the folder is SDL's base path, as SDL gives it.
    char* base = SDL_GetBasePath();
    // SDL may return null, for which the expected fallback is the current folder. The text is
    // copied before SDL_free releases the buffer, which belongs to the caller.
    const std::string expected = base != nullptr ? base : ".";
    SDL_free(base);
    EXPECT_EQ(executableDirectoryFrom("/nonexistent/self/exe"), expected);
}

TEST(UserFiles, CopyOnlyWhenTheTargetIsMissing) {
    TempFolder temp;
    const fs::path older = temp.path / "older" / "options.cfg";
    const fs::path target = temp.path / "beside" / "options.cfg";
    writeText(older, "older");
    // The target's folder is made here because the copy does not create it; a missing one is
    // reported as a failure in a later test.
    fs::create_directories(target.parent_path());

    ::testing::internal::CaptureStderr();
    // One stderr capture spans all four calls, so the empty result at the end shows that none of
    // them printed anything, not even for the missing source.
    copyUserFileIfMissing((temp.path / "missing.cfg").string(), target.string());
    EXPECT_FALSE(fs::exists(target)) << "no source: nothing to copy";

    copyUserFileIfMissing(older.string(), target.string());
    EXPECT_EQ(readText(target), "older");

    writeText(target, "current");
    copyUserFileIfMissing(older.string(), target.string());
    EXPECT_EQ(readText(target), "current") << "an existing file is never replaced";

    // A link in the target's place counts as an entry, even when it leads nowhere.
    const fs::path link = temp.path / "beside" / "slot1.kvs";
    // fs::exists follows links and would call this target missing. A copy that wrote through the
    // link would create the file it points to, which the check below rules out.
    fs::create_symlink(temp.path / "nowhere", link);
    copyUserFileIfMissing(older.string(), link.string());
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting makes the result comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The exact stderr line for a failed copy, newline included; comparing the whole capture with it
// also proves that nothing else was printed.
std::string failedCopyLine(const fs::path& target, const std::string& reason) {
    return "Could not copy existing user file to " + target.string() + ": " + reason +
           " (original retained)\n";
}

// A copy that fails part-way, as on a full disk, leaves nothing in the target's place, says so,
// and the next start copies the file whole.
TEST(UserFiles, FailedCopyLeavesNothingAndIsTriedAgain) {
    TempFolder temp;
    const fs::path beside = temp.path / "beside";
    fs::create_directories(beside);
    const fs::path older = temp.path / "older" / "slot1.kvs";
    // Three mebibytes and 7 bytes, so the copy takes more than one write and the last piece is a
    // short one.
    std::string save(3 * (1u << 20) + 7, '\0');
    for (size_t i = 0; i < save.size(); ++i) {
        // Gives 0, 131, 11 and so on, repeating every 251 bytes. One mebibyte is not a multiple of
        // 251, so a piece that is lost, repeated or misplaced at that size changes the contents.
        save[i] = static_cast<char>(i * 131 % 251);
    }
    writeText(older, save);
    const fs::path target = beside / "slot1.kvs";

    // The disk fills after the first mebibyte.
    static int writes = 0;
    // A static is initialised only once per process, so it is reset for repeated runs. Being
    // static also lets the lambda use it without a capture.
    writes = 0;
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
        // The hook returns an errno value, or 0 to let the step proceed. Only write steps are
        // counted: the first makes writes 1 and passes, the second makes it 2 and fails with
        // ENOSPC.
        return step == AtomicWriteStep::write && ++writes > 1 ? ENOSPC : 0;
    };
    ::testing::internal::CaptureStderr();
    copyUserFileIfMissing(older.string(), target.string());
    // Cleared before the second copy, which would otherwise fail at its first write, as the count
    // is already past 1.
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              failedCopyLine(target, std::make_error_code(std::errc::no_space_on_device).message()));
    // No further write is attempted after the one that failed.
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(namesIn(beside).empty()) << "no partial file, no temporary file";
    EXPECT_EQ(readText(older), save);

    // The next start finds the target still missing and copies it whole.
    ::testing::internal::CaptureStderr();
    copyUserFileIfMissing(older.string(), target.string());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readText(target), save);
    EXPECT_EQ(namesIn(beside), std::vector<std::string>{"slot1.kvs"});
}

// Sources and targets the system itself refuses: each is reported at once, and nothing is left.
TEST(UserFiles, FailedCopyIsReportedAndKeepsTheOriginal) {
    TempFolder temp;
    const fs::path beside = temp.path / "beside";
    fs::create_directories(beside);
    const fs::path older = temp.path / "older";
    writeText(older / "kv.sco", "scores");
    // A source whose reads fail: the kernel refuses to read this file at offset 0.
    fs::create_symlink("/proc/self/mem", older / "unreadable.sco");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
    // without end.
    ASSERT_EQ(::mkfifo((older / "fifo.sco").c_str(), 0600), 0);
    fs::create_directories(older / "folder.sco");

    const std::string ioError = std::make_error_code(std::errc::io_error).message();
    // The first case fails on the target's side, the others on the source's. /dev/zero has no end,
    // so it must be refused by its type and not read through, while a folder gets the system's own
    // message.
    const struct {
        fs::path source;
        fs::path target;
        std::string reason;
    } cases[] = {
        {older / "kv.sco", temp.path / "no-such-folder" / "kv.sco",
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {older / "unreadable.sco", beside / "kv.sco", ioError},
        {older / "fifo.sco", beside / "kv.sco", "Not a regular file"},
        {"/dev/zero", beside / "kv.sco", "Not a regular file"},
        {older / "folder.sco", beside / "kv.sco", std::make_error_code(std::errc::is_a_directory).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto started = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStderr();
        copyUserFileIfMissing(c.source.string(), c.target.string());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), failedCopyLine(c.target, c.reason));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "no wait on a FIFO";
        // The cases share this folder and mostly the same target name, so it must stay empty: a
        // leftover file would make the next copy do nothing instead of reporting its failure.
        EXPECT_TRUE(namesIn(beside).empty());
    }
    EXPECT_EQ(readText(older / "kv.sco"), "scores");
}

TEST(UserFiles, RegularFileQuery) {
    TempFolder temp;
    writeText(temp.path / "file", "x");
    std::error_code error;
    EXPECT_TRUE(isRegularFile((temp.path / "file").string(), error));
    // A folder exists but is not a regular file, so the answer is false here too.
    EXPECT_FALSE(isRegularFile(temp.path.string(), error));
    EXPECT_FALSE(isRegularFile((temp.path / "missing").string(), error));
    // Checks the error from the last query: a missing path answers false and also gives the reason
    // through the error argument.
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace kavel
