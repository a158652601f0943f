// A display that takes connections and never answers them: Xlib's
// XOpenDisplay on it waits for ever, as it does on a hung or stopped server.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

class SilentServer {
public:
    enum Transport { LOCAL, TCP };
    // LOCAL: listens on the abstract socket Xlib tries first for a free ":N".
    // TCP: listens on 127.0.0.1, port 6000 + N, named "127.0.0.1:N".
    explicit SilentServer(Transport transport = LOCAL);
    ~SilentServer();
    SilentServer(SilentServer const&) = delete;
    SilentServer& operator=(SilentServer const&) = delete;

    // ":N"; empty when no socket could be made.
    std::string const& Name() const { return name; }
    // Connections taken so far.
    int Accepted() const { return accepted.load(); }

private:
    void Run();

    int listener = -1;
    int wake[2] = {-1, -1};
    std::string name;
    std::atomic<int> accepted{0};
    std::vector<int> clients;
    std::thread thread;
};

// A display name no server listens on (neither socket nor TCP port).
std::string UnusedDisplayName();

}  // namespace vqtest
