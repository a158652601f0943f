// SInfo with a server that accepts the connection and then stays silent for a
// while: the call returns at once (the box's own thread waits for the server),
// and the box appears once the server answers. The "server" is a listening
// TCP socket that later passes the bytes on to the private X server.
#include "XvfbServer.h"
#include "framework/WaitUntil.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "framework/gui/widgets/SInfoBox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace {

// Listens on 127.0.0.1:6000+n; accepts one client and says nothing until
// Answer(), then relays between it and the real server's local socket.
class SilentServer {
public:
    explicit SilentServer(std::string realName) : real(std::move(realName))
    {
        for (int n = 40; n < 100 && listener < 0; ++n) {
            int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
                listener = fd;
                name = "127.0.0.1:" + std::to_string(n);
            } else {
                close(fd);
            }
        }
        if (listener >= 0) relay = std::thread([this] { Serve(); });
    }
    ~SilentServer()
    {
        Answer();
        quit = true;
        if (relay.joinable()) relay.join();
        if (listener >= 0) close(listener);
    }

    std::string const& Name() const { return name; }
    bool Accepted() const { return accepted.load(); }
    void Answer() { answering = true; }

private:
    int ConnectReal() const
    {
        std::string const number = real.substr(real.find(':') + 1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
        int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        return -1;
    }

    void Serve()
    {
        pollfd waiting{listener, POLLIN, 0};
        while (!quit && poll(&waiting, 1, 20) <= 0) {}
        if (quit) return;
        int const client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        accepted = true;
        while (!answering)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int const server = ConnectReal();
        char buffer[65536];
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!quit && server >= 0) {
            if (poll(ends, 2, 20) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t const got = read(ends[i].fd, buffer, sizeof buffer);
                if (got <= 0 || write(ends[1 - i].fd, buffer, static_cast<size_t>(got)) != got) closed = true;
            }
            if (closed) break;
        }
        if (server >= 0) close(server);
        close(client);
    }

    std::string real;
    std::string name;
    int listener = -1;
    std::thread relay;
    std::atomic<bool> accepted{false};
    std::atomic<bool> answering{false};
    std::atomic<bool> quit{false};
};

TEST(MessageBoxWithASilentServer, ShowReturnsAtOnceAndTheBoxComesWhenTheServerAnswers)
{
    char const* exported = std::getenv("DISPLAY");
    ASSERT_NE(exported, nullptr);
    std::string const real = exported;
    SilentServer silent(real);
    ASSERT_FALSE(silent.Name().empty()) << "no free port for the silent server";
    setenv("DISPLAY", silent.Name().c_str(), 1);

    std::atomic<unsigned long> number{0};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        number = vorn::gui::SInfoBox::Instance().Show("The chunk comes from a newer version", "Velvetquench");
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); })) << "the box's connection reached the server";
    // Not a measure of speed: a caller held by the server would wait for as
    // long as the server stays silent.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load()) << "Show waited for the silent server";
    EXPECT_EQ(vorn::gui::SInfoBox::Instance().GetWindows().dialog, 0u) << "no box before the server answered";

    silent.Answer();
    caller.join();
    ASSERT_NE(number.load(), 0u);
    EXPECT_TRUE(vorn::gui::SInfoBox::Instance().WaitPainted(number, 10000)) << "the box appears once it answers";
    EXPECT_NE(vorn::gui::SInfoBox::Instance().GetWindows().dialog, 0u);
    vorn::gui::SInfoBox::Instance().Stop();
    setenv("DISPLAY", real.c_str(), 1);
}

}  // namespace
