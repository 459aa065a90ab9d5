// The download tests' local server (tests/data/downloads/fixture_server.py)
// on 127.0.0.1 and a port the system picks, stopped when this goes.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace download_test {

// Runs the fixture script as a child process and learns its port from the first number the child
// writes to standard output.
class FixtureServer {
public:
    // Serves the files of folder; with a certificate and key, over TLS.
    explicit FixtureServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {}) {
        int out[2];
        // If the pipe cannot be made, no child starts, pid_ stays -1 and running() is false.
        if (::pipe(out) != 0) return;
        const std::string script = testing_support::sourceDir() + "/tests/data/downloads/fixture_server.py";
        pid_ = ::fork();
        // In the child, standard output goes to the pipe. _exit(127) is reached only when python3
        // cannot be executed.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (cert.empty())
                ::execlp("python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            else
                ::execlp("python3", "python3", script.c_str(), folder.c_str(), cert.c_str(), key.c_str(),
                         static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* in = ::fdopen(out[0], "r");
        // Blocks until the server prints a number or closes its output. Without a number the port
        // stays 0 and running() is false.
        if (in && std::fscanf(in, "%d", &port_) != 1) port_ = 0;
        if (in) std::fclose(in);
    }
    ~FixtureServer() {
        // The child is stopped and then reaped, so no process is left behind after a test.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Copying is deleted so only one object can stop and reap the child.
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Both the child and a port must exist before a test may use the server.
    bool running() const { return pid_ > 0 && port_ > 0; }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace download_test
