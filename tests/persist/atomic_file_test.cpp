/*
 * Checks that a file written through a temporary and a rename holds either its whole old or its
 * whole new content, whether a step fails, the writer is killed or a sweep runs beside it. The
 * tests get in through global hooks: the write hook is called before a step with the temporary's
 * name and a byte count, and a nonzero return makes that step fail with this errno. One such hook
 * records its calls in a shared plan, which the tests read once the write is over. Where a process
 * must die, stop or run under a limit, a forked child does the writing and the parent judges by
 * the folder, the wait status and pipes.
 */
#include "persist/atomic_file.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What the seam saw, and at which call it fails the step (or kills the process).
struct HookPlan {
    // Call indexes start at 0, so -1 matches none of them and a default plan records without
    // failing anything.
    int failAt = -1;
    int code = 0;
    bool kill = false;
    std::vector<std::pair<AtomicWriteStep, size_t>> calls;
    std::vector<std::string> temporaries;
};
// Replaced when a hook is installed and left as it is when the hook goes, so the record outlives
// the write. A forked child fills its own copy, which the parent never sees.
HookPlan plan;

int recordingHook(AtomicWriteStep step, const std::string& temporary, size_t bytes) {
    // The index is taken before the call is added, so the failing call is on record too: a plan
    // that fails at call 3 ends with four entries.
    const int index = static_cast<int>(plan.calls.size());
    plan.calls.emplace_back(step, bytes);
    // A write asks for this step once per name it tries, so the list holds names that turned out
    // to be taken as well as the one used.
    if (step == AtomicWriteStep::create) {
        plan.temporaries.push_back(temporary);
    }
    if (index == plan.failAt) {
        if (plan.kill) {
            // SIGKILL cannot be caught, so no destructor or clean-up of the writer runs and the
            // folder stays as it was at this step.
            std::raise(SIGKILL);
        }
        return plan.code;
    }
    return 0;
}

// With kill set, code has no effect: the process ends before the hook could return it.
HookPlan failingAt(int call, int code, bool kill) {
    HookPlan p;
    p.failAt = call;
    p.code = code;
    p.kill = kill;
    return p;
}

// Scope guard for the recording hook. Tests put it in a block of its own around one write, so that
// other writes neither add to the plan nor fail by it.
struct HookInstalled {
    explicit HookInstalled(HookPlan p = {}) {
        plan = std::move(p);
        atomicWriteTestHook = recordingHook;
    }
    ~HookInstalled() { atomicWriteTestHook = nullptr; }
};

// The shifted index raises the bytes by one from each 4096-byte block to the next: with seed 7,
// byte 0 is 7 and byte 4096 is 8. Two different seeds give different bytes at every position, so a
// mix of two versions equals neither.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 12));
    }
    return bytes;
}

Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks for the marker anywhere in the name, which is looser than the sweep's own rule. Names that
// the sweep leaves alone because they are malformed would be listed here too.
std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp.") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Keeps everything up to and including the last dot and swaps the number after it: "a.tmp.41.7"
// with 8 becomes "a.tmp.41.8".
std::string nameWithCounter(const std::string& temporary, uint64_t counter) {
    return temporary.substr(0, temporary.rfind('.') + 1) + std::to_string(counter);
}

uint64_t counterOf(const std::string& temporary) {
    return std::stoull(temporary.substr(temporary.rfind('.') + 1));
}

// A pid that no process has any more: a child that has exited and been reaped.
pid_t deadPid() {
    // The wait below is what frees the pid. An exited child that has not been reaped is still a
    // zombie, and its pid still counts as existing.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Runs body in a forked child and returns its wait status.
template <typename Body> int inChild(Body body) {
    // The body works on the child's copy of memory, so results have to come back through the
    // status, a file or a pipe. Leaving by _exit keeps the child from running the parent's exit
    // handlers and from flushing output buffers it inherited.
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(AtomicFileTest, WritesEmptyAndChunkedContent) {
    ScopedTempDir dir("atomic");
    const fs::path target = dir.path / "file.bin";
    // Starts non-empty to show that a successful write clears the text.
    std::string error = "stale";
    ASSERT_TRUE(writeFileAtomically(target, {}, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fs::file_size(target), 0u);

    // Three full chunks and a rest of 5 bytes, so the recorded writes must be four, the last of
    // them short.
    const Bytes big = pattern(3 * kAtomicWriteChunkBytes + 5, 1);
    {
        HookInstalled hook;
        ASSERT_TRUE(writeFileAtomically(target, big, error)) << error;
    }
    std::vector<size_t> writes;
    for (const auto& [step, bytes] : plan.calls) {
        if (step == AtomicWriteStep::write) {
            writes.push_back(bytes);
        }
    }
    EXPECT_EQ(writes, (std::vector<size_t>{kAtomicWriteChunkBytes, kAtomicWriteChunkBytes, kAtomicWriteChunkBytes, 5}));
    ASSERT_EQ(plan.temporaries.size(), 1u);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix. The
    // temporary is the target's own path with a suffix, hence in the same folder, which keeps the
    // rename within one file system.
    EXPECT_EQ(plan.temporaries[0].rfind(target.string() + ".tmp." + std::to_string(::getpid()) + ".", 0), 0u);
    EXPECT_EQ(readAll(target), big);
    EXPECT_TRUE(temporariesIn(dir.path).empty());
}

TEST(AtomicFileTest, TakenTemporaryNamesAreSkippedAndNeverTakenOver) {
    ScopedTempDir dir("atomic");
    const fs::path target = dir.path / "options.cfg";
    std::string error;
    {
        HookInstalled hook;
        ASSERT_TRUE(writeFileAtomically(target, pattern(10, 1), error)) << error;
    }
    const std::string first = plan.temporaries.at(0);
    // The counter runs on through the process, so its present value is read from a real write
    // instead of being assumed.
    const uint64_t counter = counterOf(first);

    const Bytes leftover = {'l', 'e', 'f', 't'};
    // Takes the name the next write will try first. The write above has already used up this
    // folder's one sweep per process, so the planted file is still there when the second write
    // meets it.
    ASSERT_TRUE(writeBinaryFile(nameWithCounter(first, counter + 1), leftover));
    {
        HookInstalled hook;
        ASSERT_TRUE(writeFileAtomically(target, pattern(20, 2), error)) << error;
    }
    ASSERT_EQ(plan.temporaries.size(), 2u);
    EXPECT_EQ(counterOf(plan.temporaries[0]), counter + 1);
    EXPECT_EQ(counterOf(plan.temporaries[1]), counter + 2);
    EXPECT_EQ(readAll(target), pattern(20, 2));
    // The skipped file keeps its bytes: a taken name is neither opened for writing nor removed.
    EXPECT_EQ(readAll(nameWithCounter(first, counter + 1)), leftover);

    // The next call tries counter + 3 .. counter + 102: all taken.
    for (uint64_t c = counter + 3; c < counter + 3 + kAtomicWriteMaxAttempts; ++c) {
        ASSERT_TRUE(writeBinaryFile(nameWithCounter(first, c), leftover));
    }
    // With each attempt meeting a taken name the writer gives up, reports the last refusal and
    // leaves the target at the second version.
    EXPECT_FALSE(writeFileAtomically(target, pattern(30, 3), error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(readAll(target), pattern(20, 2));
    // One file planted at counter + 1 and one for each attempt of the failed call, which itself
    // added none.
    EXPECT_EQ(temporariesIn(dir.path).size(), 1u + kAtomicWriteMaxAttempts);
    // Those names are used up; the following call takes a free one.
    ASSERT_TRUE(writeFileAtomically(target, pattern(30, 3), error)) << error;
    EXPECT_EQ(readAll(target), pattern(30, 3));
}

TEST(AtomicFileTest, RealFailuresLeaveNothingBehind) {
    ScopedTempDir dir("atomic");
    std::string error;
    // The temporary belongs in the missing folder, so its creation already fails. The empty check
    // shows that the writer does not make the parent folder itself.
    EXPECT_FALSE(writeFileAtomically(dir.path / "missing" / "file", pattern(5, 1), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_TRUE(fs::is_empty(dir.path));

    // A folder at the target: the rename fails and the temporary goes.
    fs::create_directories(dir.path / "taken" / "inside");
    EXPECT_FALSE(writeFileAtomically(dir.path / "taken", pattern(5, 1), error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_TRUE(fs::is_directory(dir.path / "taken" / "inside"));
    EXPECT_TRUE(temporariesIn(dir.path).empty());
}

// The steps of writing 2 MiB + 1 byte, in order.
struct StepCase {
    const char* name;
    int call;  // index of the seam call
    int code;  // errno injected
    bool moved; // the rename had happened before the step
    // Matters to the kill test alone. A write that fails removes its own temporary, while a killed
    // one leaves it for the sweep.
    bool temporaryExists; // the step comes after the temporary's creation and before the rename
};
// Two full chunks and one byte make three writes, so the calls are 0 create, 1 to 3 write, 4
// flush, 5 close, 6 move and 7 folder flush. A change to the chunk count or the step order must be
// made here and in the order array of the failure test together.
const StepCase kSteps[] = {
    {"create", 0, EACCES, false, false},
    {"write 1", 1, ENOSPC, false, true},
    {"write 2", 2, EIO, false, true},
    {"write 3", 3, EDQUOT, false, true},
    {"flush", 4, EIO, false, true},
    {"close", 5, EINTR, false, true},
    {"move", 6, EXDEV, false, true},
    {"folder flush", 7, EIO, true, false},
};

TEST(AtomicFileTest, FailureAtEveryStepKeepsOneWholeVersionAndReportsTheStep) {
    const Bytes oldBytes = pattern(100, 7);
    const Bytes newBytes = pattern(2 * kAtomicWriteChunkBytes + 1, 8);
    const AtomicWriteStep order[] = {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::write,
                                     AtomicWriteStep::write,  AtomicWriteStep::flush, AtomicWriteStep::close,
                                     AtomicWriteStep::move,   AtomicWriteStep::folderFlush};
    for (const StepCase& step : kSteps) {
        ScopedTempDir dir("atomic");
        const fs::path target = dir.path / "score.sco";
        std::string error;
        ASSERT_TRUE(writeFileAtomically(target, oldBytes, error)) << error;
        // Set to the one step that none of the cases reporting a failure expects, so a writer that
        // leaves it untouched is noticed.
        AtomicWriteStep failed = AtomicWriteStep::folderFlush;
        bool written = false;
        testing::internal::CaptureStderr();
        {
            // The guard covers this write alone; the one that laid down the old version ran
            // without a hook.
            HookInstalled hook(failingAt(step.call, step.code, false));
            written = writeFileAtomically(target, newBytes, error, &failed);
        }
        const std::string warning = testing::internal::GetCapturedStderr();
        // No step may follow the failed one, and the clean-up does not go through the hook.
        // Failing at write 2, call 2, must leave three calls: create, write, write.
        ASSERT_EQ(plan.calls.size(), static_cast<size_t>(step.call + 1)) << step.name;
        EXPECT_EQ(plan.calls.back().first, order[step.call]) << step.name;
        EXPECT_TRUE(readAll(target) == (step.moved ? newBytes : oldBytes)) << step.name;
        EXPECT_TRUE(temporariesIn(dir.path).empty()) << step.name;
        if (step.moved) {
            // The target holds the new bytes: that is a success, with the flush's failure a warning.
            EXPECT_TRUE(written) << step.name;
            EXPECT_EQ(error, "");
            EXPECT_EQ(warning, "warning: " + target.string() + " was written, but its folder could not be flushed: " +
                                   systemErrorText(step.code) + "\n");
        } else {
            // Before the rename a failure is a real one: the old bytes stay, the caller gets the
            // errno's text and the step, and nothing goes to stderr.
            EXPECT_FALSE(written) << step.name;
            EXPECT_EQ(error, systemErrorText(step.code)) << step.name;
            EXPECT_EQ(failed, order[step.call]) << step.name;
            EXPECT_EQ(warning, "") << step.name;
        }
    }
    // The loop has systemErrorText on the expected side, so one literal ties its result to the
    // real message.
    EXPECT_EQ(systemErrorText(ENOSPC), "No space left on device");
}

TEST(AtomicFileTest, KillAtEveryStepKeepsOneWholeVersionAndTheSweepRemovesTheRest) {
    const Bytes oldBytes = pattern(100, 7);
    const Bytes newBytes = pattern(2 * kAtomicWriteChunkBytes + 1, 8);
    for (const StepCase& step : kSteps) {
        ScopedTempDir dir("atomic");
        const fs::path target = dir.path / "slot1.kvs";
        std::string error;
        ASSERT_TRUE(writeFileAtomically(target, oldBytes, error)) << error;
        const int status = inChild([&] {
            // The hook is installed inside the child, so the parent's own writes are not affected
            // and need no reset.
            HookInstalled hook(failingAt(step.call, 0, true));
            std::string childError;
            writeFileAtomically(target, newBytes, childError);
            ::_exit(3); // the seam should have killed the process
        });
        // Death by the signal proves that the planned call was reached. Had the write ended
        // without it, the child would have left with status 3.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step.name;
        EXPECT_TRUE(readAll(target) == (step.moved ? newBytes : oldBytes)) << step.name;
        EXPECT_EQ(temporariesIn(dir.path).size(), step.temporaryExists ? 1u : 0u) << step.name;

        // The next start sweeps the dead writer's temporary.
        const int sweep = inChild([&] { removeStaleTemporaryFiles(dir.path); });
        ASSERT_TRUE(WIFEXITED(sweep) && WEXITSTATUS(sweep) == 0);
        // The kernel drops a dead process's file locks, so the leftover is no longer held and the
        // sweep may take it. A folder without a leftover must come through unchanged as well.
        EXPECT_TRUE(temporariesIn(dir.path).empty()) << step.name;
        EXPECT_TRUE(readAll(target) == (step.moved ? newBytes : oldBytes)) << step.name;
    }
}

TEST(AtomicFileTest, FileSizeLimitGivesARealWriteFailure) {
    ScopedTempDir dir("atomic");
    const fs::path target = dir.path / "kv.sco";
    const Bytes oldBytes = pattern(64, 1);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, oldBytes, error)) << error;

    int pipeEnds[2];
    // Carries the child's result text back, since the strings it sets live in its own memory. The
    // limit is set in the child for the same reason: the test process keeps its own.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int status = inChild([&] {
        ::close(pipeEnds[0]);
        // By default this signal ends a process that writes past its size limit. Ignored, it lets
        // write return EFBIG, which is the failure wanted here.
        std::signal(SIGXFSZ, SIG_IGN);
        // The second write is cut short at the limit, the third fails with EFBIG.
        const rlimit limit{kAtomicWriteChunkBytes + 100, kAtomicWriteChunkBytes + 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string childError;
        const bool ok = writeFileAtomically(target, pattern(3 * kAtomicWriteChunkBytes, 2), childError);
        const std::string report = (ok ? "ok:" : "failed:") + childError;
        if (::write(pipeEnds[1], report.data(), report.size()) < 0) {
            ::_exit(4);
        }
    });
    ::close(pipeEnds[1]);
    char buffer[256] = {};
    // The child has already ended, and its short report waits in the pipe's buffer. Reading one
    // byte less than the zeroed buffer holds keeps the text terminated.
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer - 1);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer), "failed:File too large");
    // The limit struck the temporary before any rename, so the target is still the old 64 bytes.
    EXPECT_EQ(readAll(target), oldBytes);
    EXPECT_TRUE(temporariesIn(dir.path).empty());
}

// The pid in a name decides nothing: a dead writer's temporary goes when its pid now belongs to a
// running process (this one, or process 1), and a held one stays.
TEST(AtomicFileTest, SweepRemovesOnlyUnheldRegularTemporaries) {
    ScopedTempDir dir("atomic");
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(::getpid());
    const Bytes some = {1, 2, 3};
    const std::string removed[] = {
        "options.cfg.tmp." + dead + ".1",
        "a.b.tmp." + dead + ".123456789012",
        "options.cfg.tmp." + self + ".2", // a dead writer's pid now this process's
        "options.cfg.tmp.1.3",            // ... or another running process's
    };
    const std::string kept[] = {
        "options.cfg.tmp." + dead,         // no counter
        "options.cfg.tmp." + dead + ".x",  // not a number
        "options.cfg.tmp.." + dead,        // empty pid
        ".tmp." + dead + ".4",             // no name
        "options.cfg.tmpx." + dead + ".5", // not the marker
        "options.cfg.tmp.-" + dead + ".6", // signed pid
        "options.cfg",
        "kv.sco.tmp." + dead + ".9", // held
    };
    for (const auto& name : removed) {
        ASSERT_TRUE(writeBinaryFile(dir.path / name, some));
    }
    for (const auto& name : kept) {
        ASSERT_TRUE(writeBinaryFile(dir.path / name, some));
    }
    // Picks the last entry of kept, so the name meant to be held must stay last in that list.
    const int held = ::open((dir.path / kept[std::size(kept) - 1]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock lock belongs to the opened file description, not to the process, so a sweep in this
    // same process that opens the file anew still finds it locked.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Links and folders of a dead writer's name stay, and a link's target is untouched.
    fs::create_symlink("options.cfg", dir.path / ("link.tmp." + dead + ".7"));
    fs::create_directory(dir.path / ("folder.tmp." + dead + ".8"));

    // The count must equal the removed list, so taking one file too many shows here even before
    // the names are checked.
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path), std::size(removed));
    for (const auto& name : removed) {
        EXPECT_FALSE(fs::exists(dir.path / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir.path / ("link.tmp." + dead + ".7")));
    EXPECT_TRUE(fs::is_directory(dir.path / ("folder.tmp." + dead + ".8")));
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path / "missing"), 0u);
    ::close(held);
    // Closing the descriptor released the lock. The formerly held file is now the one removed,
    // while the malformed names, the link and the folder stay again.
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path), 1u) << "let go, it is stale";
}

// A writer stopped half-way in another process keeps its temporary through a sweep and then ends
// whole; sweeps on other threads while this process writes never take a temporary.
TEST(AtomicFileTest, ARunningWritersTemporaryIsNeverTaken) {
    ScopedTempDir dir("atomic");
    const fs::path target = dir.path / "kv.sco";
    const Bytes bytes = pattern(3 * kAtomicWriteChunkBytes, 3);
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    // The hook below captures nothing, so it reaches the pipe ends through statics, which the
    // child inherits by the fork.
    static int childIn = -1;
    static int childOut = -1;
    childIn = toChild[0];
    childOut = toParent[1];
    const pid_t child = ::fork();
    if (child == 0) {
        // Stops at its second write until told to go on.
        atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
            static int writes = 0;
            // Stopping before the second write leaves a temporary with one chunk in it. The child
            // says so with one byte and then blocks until the parent answers.
            if (step == AtomicWriteStep::write && ++writes == 2) {
                char go = 0;
                if (::write(childOut, "w", 1) != 1 || ::read(childIn, &go, 1) != 1) {
                    ::_exit(5);
                }
            }
            return 0;
        };
        std::string error;
        ::_exit(writeFileAtomically(target, bytes, error) ? 0 : 6);
    }
    char seen = 0;
    // Blocks until the child has reached its stop, so the sweep below is certain to meet a live,
    // half-written temporary.
    ASSERT_EQ(::read(toParent[0], &seen, 1), 1);
    ASSERT_EQ(temporariesIn(dir.path).size(), 1u);
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path), 0u);
    EXPECT_EQ(temporariesIn(dir.path).size(), 1u);
    // Lets the writer go on only after the sweep has been judged. Its exit status 0 then shows
    // that it could still finish and rename.
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int end : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(end);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_TRUE(temporariesIn(dir.path).empty());

    std::atomic<bool> done{false};
    // Sweeps without pause until told to stop, so that sweeps fall at many different points of the
    // hundred writes below.
    std::thread sweeper([&] {
        while (!done) {
            removeStaleTemporaryFiles(dir.path);
        }
    });
    std::string error;
    bool allWritten = true;
    for (int i = 0; i < 100; ++i) {
        // The call stands on the left of the &&, so the later writes still run after one has
        // failed.
        allWritten = writeFileAtomically(target, pattern(64, static_cast<uint8_t>(i)), error) && allWritten;
    }
    done = true;
    sweeper.join();
    EXPECT_TRUE(allWritten) << error;
    EXPECT_EQ(readAll(target), pattern(64, static_cast<uint8_t>(99)));
}

// While it lives every flock fails with the given errno, as on a file system without the locks.
int lockFailure = 0;
struct FailingLocks {
    explicit FailingLocks(int code) {
        // The hook's lambda captures nothing, so the errno reaches it through this global.
        lockFailure = code;
        fileLockTestHook = [](int) { return lockFailure; };
    }
    ~FailingLocks() { fileLockTestHook = nullptr; }
};

// Shared with the capture-free hooks below: the folder to sweep, how many files those sweeps
// removed, and the pipe on which the stopped child reports.
fs::path sweptFolder;
size_t sweptWhileWriting = 0;
int stopPipe = -1;

// Where flock fails for any reason but a held lock, writes go on unlocked and the sweep goes by the
// pid in a temporary's name: a running writer's, of this process or another, always stays, and a
// killed one's goes.
TEST(AtomicFileTest, WithoutFlockTheSweepGoesByTheWritersPid) {
    for (const int code : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(systemErrorText(code));
        ScopedTempDir dir("atomic");
        const fs::path target = dir.path / "slot1.kvs";
        std::string error;
        ASSERT_TRUE(writeFileAtomically(target, pattern(64, 1), error)) << error;
        const FailingLocks noLocks(code);
        const std::string dead = std::to_string(deadPid());
        // Each name is paired with whether the sweep should remove it. Process 1 exists on a
        // running system, so its file has to stay.
        const std::pair<std::string, bool> cases[] = {
            {"slot1.kvs.tmp." + dead + ".1", true},
            {"slot1.kvs.tmp." + std::to_string(::getpid()) + ".2", true}, // no write of this process runs there
            {"slot1.kvs.tmp.1.3", false},                                 // its writer may run
        };
        for (const auto& [name, goes] : cases) {
            ASSERT_TRUE(writeBinaryFile(dir.path / name, Bytes{1}));
        }
        EXPECT_EQ(removeStaleTemporaryFiles(dir.path), 2u);
        for (const auto& [name, goes] : cases) {
            EXPECT_EQ(fs::exists(dir.path / name), !goes) << name;
        }

        // Sweeps at every step of a write of this process.
        sweptFolder = dir.path;
        sweptWhileWriting = 0;
        // The sweep runs inside the write itself, so at the later steps this process's own
        // temporary is in the folder. Nothing may be removed: neither that file nor the one with
        // pid 1.
        atomicWriteTestHook = [](AtomicWriteStep, const std::string&, size_t) {
            sweptWhileWriting += removeStaleTemporaryFiles(sweptFolder);
            return 0;
        };
        const bool written = writeFileAtomically(target, pattern(64, 2), error);
        // Cleared before the assertion, which returns on failure and would otherwise leave the
        // hook set for later tests.
        atomicWriteTestHook = nullptr;
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(sweptWhileWriting, 0u);

        // A write of another process stands still at its rename, then is killed there.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            stopPipe = ends[1];
            atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
                // The hook runs before the rename, so the temporary is complete and the target
                // still old. The loop is needed because pause returns after a handled signal.
                if (step == AtomicWriteStep::move && ::write(stopPipe, "m", 1) == 1) {
                    for (;;) {
                        ::pause();
                    }
                }
                return 0;
            };
            std::string childError;
            writeFileAtomically(target, pattern(64, 3), childError);
            ::_exit(3);
        }
        ::close(ends[1]);
        char stopped = 0;
        ASSERT_EQ(::read(ends[0], &stopped, 1), 1);
        ::close(ends[0]);
        // The stopped child's temporary and the one with pid 1, which stayed from the first sweep.
        EXPECT_EQ(temporariesIn(dir.path).size(), 2u);
        EXPECT_EQ(removeStaleTemporaryFiles(dir.path), 0u);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been killed and reaped by now. Without the reaping its pid would still
        // exist and its temporary would look like a running writer's.
        EXPECT_EQ(removeStaleTemporaryFiles(dir.path), 1u);
        EXPECT_EQ(temporariesIn(dir.path), std::vector<std::string>{"slot1.kvs.tmp.1.3"});
        // The child never got to its rename, so this is still the second version.
        EXPECT_EQ(readAll(target), pattern(64, 2));
    }
}

TEST(AtomicFileTest, WriterSweepsAFolderOncePerProcess) {
    ScopedTempDir dir("atomic");
    const std::string stale = "kv.sco.tmp." + std::to_string(deadPid()) + ".1";
    // Planted before this process first writes to the folder, so the first write has something to
    // sweep.
    ASSERT_TRUE(writeBinaryFile(dir.path / stale, Bytes{1}));
    std::string error;
    ASSERT_TRUE(writeFileAtomically(dir.path / "kv.sco", Bytes{2}, error)) << error;
    EXPECT_FALSE(fs::exists(dir.path / stale));

    ASSERT_TRUE(writeBinaryFile(dir.path / stale, Bytes{1}));
    // Another target in the same folder: the sweep is remembered for the folder and not for the
    // file, so the name planted again stays.
    ASSERT_TRUE(writeFileAtomically(dir.path / "other", Bytes{2}, error)) << error;
    EXPECT_TRUE(fs::exists(dir.path / stale)); // swept already in this process
}

TEST(AtomicFileTest, KillFromOutsideNeverLeavesAPartialFile) {
    ScopedTempDir dir("atomic");
    const fs::path target = dir.path / "slot1.kvs";
    const size_t size = 4 * kAtomicWriteChunkBytes;
    // Equal in size but different in every byte, so a file made of parts of both matches neither.
    const Bytes versions[] = {pattern(size, 10), pattern(size, 20)};
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, versions[0], error)) << error;

    // A fixed seed gives the same twelve delays, of 0 to 40 ms, on each run.
    std::mt19937 random(12345);
    for (int run = 0; run < 12; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::string childError;
            // Starts at 1 so that a new child first writes the second version, then alternates.
            // The loop has no end: the child leaves it by the kill and never returns into the test
            // code.
            for (size_t i = 1;; ++i) {
                writeFileAtomically(target, versions[i % 2], childError);
            }
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 40000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const Bytes now = readAll(target);
        EXPECT_TRUE(now == versions[0] || now == versions[1]) << "run " << run;
    }
    // The killed children may have left temporaries at various stages, and one sweep has to clear
    // them all.
    const int sweep = inChild([&] { removeStaleTemporaryFiles(dir.path); });
    ASSERT_TRUE(WIFEXITED(sweep));
    EXPECT_TRUE(temporariesIn(dir.path).empty());
}

} // namespace
} // namespace kavel
