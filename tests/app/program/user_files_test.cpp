// Where the user files live and how an older installation's files are copied into place.

#include "app/program/user_files.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back afterwards.
struct ScopedEnvironment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
};

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ostra-user-files-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UserFiles, OlderPathsFollowTheEnvironment) {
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
    const std::string expected = base != nullptr ? base : ".";
    SDL_free(base);
    EXPECT_EQ(executableDirectoryFrom("/nonexistent/self/exe"), expected);
}

TEST(UserFiles, CopyOnlyWhenTheTargetIsMissing) {
    TempFolder temp;
    const fs::path older = temp.path / "older" / "options.cfg";
    const fs::path target = temp.path / "beside" / "options.cfg";
    writeText(older, "older");
    fs::create_directories(target.parent_path());

    ::testing::internal::CaptureStderr();
    copyUserFileIfMissing((temp.path / "missing.cfg").string(), target.string());
    EXPECT_FALSE(fs::exists(target)) << "no source: nothing to copy";

    copyUserFileIfMissing(older.string(), target.string());
    EXPECT_EQ(readText(target), "older");

    writeText(target, "current");
    copyUserFileIfMissing(older.string(), target.string());
    EXPECT_EQ(readText(target), "current") << "an existing file is never replaced";

    // A link in the target's place counts as an entry, even when it leads nowhere.
    const fs::path link = temp.path / "beside" / "slot1.kvs";
    fs::create_symlink(temp.path / "nowhere", link);
    copyUserFileIfMissing(older.string(), link.string());
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(UserFiles, FailedCopyIsReportedAndKeepsTheOriginal) {
    TempFolder temp;
    const fs::path older = temp.path / "older" / "kv.sco";
    writeText(older, "scores");
    const fs::path target = temp.path / "no-such-folder" / "kv.sco";

    ::testing::internal::CaptureStderr();
    copyUserFileIfMissing(older.string(), target.string());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Could not copy existing user file to " + target.string() + ": " +
                           std::make_error_code(std::errc::no_such_file_or_directory).message() +
                           " (original retained)\n");
    EXPECT_EQ(readText(older), "scores");

    // A folder as the source cannot be copied as a file.
    ::testing::internal::CaptureStderr();
    copyUserFileIfMissing(temp.path.string(), (temp.path / "copy").string());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Could not copy existing user file to "), std::string::npos);
}

TEST(UserFiles, RegularFileQuery) {
    TempFolder temp;
    writeText(temp.path / "file", "x");
    std::error_code error;
    EXPECT_TRUE(isRegularFile((temp.path / "file").string(), error));
    EXPECT_FALSE(isRegularFile(temp.path.string(), error));
    EXPECT_FALSE(isRegularFile((temp.path / "missing").string(), error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace kavel
