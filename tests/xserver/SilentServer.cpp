#include "SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace vqtest {
namespace {

int const kFirstNumber = 4700;
int const kLastNumber = 4999;

std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

// A listening abstract socket for the number, or -1 when it is taken.
int ListenAbstract(int number)
{
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string const path = SocketPath(number);
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    auto const length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0) return fd;
    close(fd);
    return -1;
}

// A listening TCP socket on 127.0.0.1, port 6000 + number, or -1.
int ListenTcp(int number)
{
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) return fd;
    close(fd);
    return -1;
}

bool SocketFileExists(int number)
{
    struct stat info {};
    return stat(SocketPath(number).c_str(), &info) == 0;
}

}  // namespace

SilentServer::SilentServer(Transport transport)
{
    if (pipe2(wake, O_CLOEXEC) != 0) return;
    // Numbers far from the ones Xvfb test servers pick; a socket file of the
    // same number would be a real server that Xlib never gets to.
    for (int number = kFirstNumber + static_cast<int>(getpid() % 97); number <= kLastNumber; ++number) {
        if (transport == TCP) {
            listener = ListenTcp(number);
            if (listener < 0) continue;
            name = "127.0.0.1:" + std::to_string(number);
            break;
        }
        if (SocketFileExists(number)) continue;
        listener = ListenAbstract(number);
        if (listener < 0) continue;
        name = ":" + std::to_string(number);
        break;
    }
    if (listener >= 0) thread = std::thread(&SilentServer::Run, this);
}

SilentServer::~SilentServer()
{
    if (thread.joinable()) {
        char const byte = 1;
        [[maybe_unused]] ssize_t written = write(wake[1], &byte, 1);
        thread.join();
    }
    for (int fd : clients)
        close(fd);
    if (listener >= 0) close(listener);
    for (int fd : wake)
        if (fd >= 0) close(fd);
}

// Takes every connection and keeps it open without a word.
void SilentServer::Run()
{
    for (;;) {
        pollfd waiting[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) continue;
        if (waiting[1].revents) return;
        int const client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        clients.push_back(client);
        ++accepted;
    }
}

std::string UnusedDisplayName()
{
    for (int number = kLastNumber + 1 + static_cast<int>(getpid() % 97); number < kLastNumber + 500; ++number) {
        if (SocketFileExists(number)) continue;
        int const probe = ListenAbstract(number);
        if (probe < 0) continue;
        close(probe);
        // TCP port 6000 + number is far above what servers here listen on.
        return ":" + std::to_string(number);
    }
    return ":5499";
}

}  // namespace vqtest
