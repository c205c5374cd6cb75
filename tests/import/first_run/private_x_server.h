#pragma once

// An X server of one test or benchmark program, for the window's accelerated renderer.

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {

// An Xvfb of this program alone, on a display number it picks itself and writes to the pipe once
// it takes clients; DISPLAY points at it.
struct PrivateXServer {
    pid_t pid = -1;
    std::string display;

    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Its notes on display numbers taken by others are noise here.
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                ::dup2(quiet, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves drops a client connecting
            // meanwhile ("x11 not available"), and a test opens and closes windows in turn.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char c = 0;
        std::string number;
        while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display = ":" + number;
            ::setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~PrivateXServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool running() const { return !display.empty(); }
};

} // namespace kavel
