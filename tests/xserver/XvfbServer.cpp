#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vqtest {

char const* const kResetWhenIdle = "--vq-reset-when-idle";

// A pointer to a literal is initialized before any dynamic initialization, so VQ_PRIVATE_X_SERVER
// can use it as a default argument from another source file's static initializer.
char const* const kStandardFontPath =
    "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled";

namespace {

// The cookie file of this process's servers: they let in only clients that
// present its cookie, and XAUTHORITY gives it to this process and to the
// programs it starts. Without it any program that has the display's number
// in DISPLAY (one left from a server that stopped: numbers are used again at
// once) joins the test's server, and its windows, colours and resources
// count in the test's census. One record, for every display.
class CookieFile {
public:
    static std::string const& Path()
    {
        static CookieFile file;
        return file.path;
    }

    ~CookieFile()
    {
        if (!path.empty()) unlink(path.c_str());
    }

private:
    CookieFile()
    {
        unsigned char cookie[16] = {};
        int const random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        bool const drawn = random >= 0 && read(random, cookie, sizeof cookie) == static_cast<ssize_t>(sizeof cookie);
        if (random >= 0) close(random);
        char name[] = "/tmp/vq-xauth-XXXXXX";
        int const fd = drawn ? mkstemp(name) : -1;
        if (fd < 0) return;
        // Family "wild" (any address), no address, no display number: it
        // matches every display of this process's servers.
        std::string record;
        auto field = [&record](void const* bytes, std::size_t length) {
            record += static_cast<char>(length >> 8);
            record += static_cast<char>(length & 0xFF);
            record.append(static_cast<char const*>(bytes), length);
        };
        record += static_cast<char>(0xFF);
        record += static_cast<char>(0xFF);
        field("", 0);
        field("", 0);
        field("MIT-MAGIC-COOKIE-1", 18);
        field(cookie, sizeof cookie);
        bool const written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        close(fd);
        if (!written) {
            unlink(name);
            return;
        }
        path = name;
        setenv("XAUTHORITY", path.c_str(), 1);
    }

    std::string path;
};

std::vector<std::string> CommandLine(std::vector<std::string> arguments, std::string const& fontPath, int number,
                                     int fd)
{
    std::vector<std::string> command{
        "Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fd), "-nolisten", "tcp"};
    std::string const& cookies = CookieFile::Path();
    if (!cookies.empty()) {
        command.push_back("-auth");
        command.push_back(cookies);
    }
    // Our own word for a server that resets when its last client leaves, as
    // servers do by default; without it the server never resets.
    auto const reset = std::find(arguments.begin(), arguments.end(), kResetWhenIdle);
    if (reset != arguments.end()) {
        arguments.erase(reset);
    } else {
        command.push_back("-noreset");
    }
    // Always explicit: the built-in path takes whatever font directories the
    // machine has (a Type1 set installed with some other package answers the
    // tests' font names before the bitmap fonts do).
    command.push_back("-fp");
    command.push_back(fontPath);
    if (std::find(arguments.begin(), arguments.end(), "-screen") == arguments.end())
        arguments.insert(arguments.begin(), {"-screen", "0", "1280x1024x24"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

[[noreturn]] void ExecServer(std::vector<std::string> const& command, int keepFd)
{
    // A test that crashes must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, 1);
        if (!std::getenv("VQ_XVFB_VERBOSE")) dup2(quiet, 2);
    }
    // Inherited descriptors, including the pipe's read end, must not stay open in the server. Only
    // the write end survives, for the display number.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) close(fd);
    std::vector<char*> argv;
    for (auto const& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and the closing pipe tells the parent at once.
    _exit(127);
}

// Xvfb writes the display number and a newline once it accepts clients.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // The 20 seconds apply to each byte, not to the whole number. A timeout, an error or end
        // of file discards digits already read.
        if (poll(&wait, 1, 20000) <= 0) return {};
        char c = 0;
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
}

// A directory missing from the path leaves the server running with fewer
// fonts, and the tests then fail far from the cause: say which one is missing.
bool FontDirectoriesExist(std::string const& fontPath)
{
    bool all = true;
    std::size_t start = 0;
    while (start <= fontPath.size()) {
        std::size_t end = fontPath.find(',', start);
        if (end == std::string::npos) end = fontPath.size();
        std::string directory = fontPath.substr(start, end - start);
        directory = directory.substr(0, directory.find(":unscaled"));
        if (access((directory + "/fonts.dir").c_str(), R_OK) != 0) {
            std::fprintf(stderr, "font directory %s is missing (bash scripts/setup-machine.sh installs it)\n",
                         directory.c_str());
            all = false;
        }
        start = end + 1;
    }
    return all;
}

// Display 0 is left alone, and so the number is chosen here rather than by
// -displayfd alone (which takes the lowest free one): a program started without
// DISPLAY (the headless checks, a host's scanner) tries ":0.0", and on a test's
// private server it would change the server's client census, and end when the
// server ends. The silent servers' numbers lie above these.
int const kFirstDisplay = 1;
int const kLastDisplay = 999;

bool DisplayTaken(int number)
{
    struct stat info {};
    return stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) == 0 ||
        stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0;
}

}  // namespace

XvfbServer::XvfbServer(std::vector<std::string> arguments, std::string fontPath)
{
    if (!FontDirectoriesExist(fontPath)) return;
    // Another test may take the same free number at the same moment: its server
    // wins, and this one tries the next.
    int failures = 0;
    for (int number = kFirstDisplay; number <= kLastDisplay && failures < 10; ++number) {
        if (DisplayTaken(number)) continue;
        if (Start(number, arguments, fontPath)) return;
        ++failures;
    }
    std::fprintf(stderr, "Xvfb did not start (is the xvfb package installed?)\n");
}

bool XvfbServer::Start(int number, std::vector<std::string> const& arguments, std::string const& fontPath)
{
    int ends[2];
    if (pipe(ends) != 0) return false;
    auto const command = CommandLine(arguments, fontPath, number, ends[1]);
    pid = fork();
    if (pid == 0) ExecServer(command, ends[1]);
    close(ends[1]);
    std::string const answer = pid > 0 ? ReadDisplayNumber(ends[0]) : std::string();
    close(ends[0]);
    if (answer.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        return false;
    }
    name = ":" + answer;
    return true;
}

XvfbServer::~XvfbServer()
{
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

void XvfbServer::Export() const { setenv("DISPLAY", name.c_str(), 1); }

namespace {

class PrivateServerEnvironment : public ::testing::Environment {
public:
    PrivateServerEnvironment(std::vector<std::string> arguments, std::string fontPath)
        : arguments(std::move(arguments)), fontPath(std::move(fontPath))
    {
    }

    void SetUp() override
    {
        server = std::make_unique<XvfbServer>(arguments, fontPath);
        if (!server->Running()) {
            std::fprintf(stderr, "no private X server: the tests cannot run\n");
            std::abort();
        }
        server->Export();
    }

    void TearDown() override { server.reset(); }

private:
    std::vector<std::string> arguments;
    std::string fontPath;
    std::unique_ptr<XvfbServer> server;
};

}  // namespace

// Only registers the environment, and GoogleTest takes ownership of it. The server starts in
// SetUp, when the tests are run, so registering during static initialization starts no process.
void UsePrivateXServer(std::vector<std::string> arguments, std::string fontPath)
{
    ::testing::AddGlobalTestEnvironment(new PrivateServerEnvironment(std::move(arguments), std::move(fontPath)));
}

}  // namespace vqtest
