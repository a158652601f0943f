// A private X server for one test executable, so that test executables run
// in parallel and every one sees the same fonts, whatever the machine has.
#pragma once

#include <string>
#include <vector>

namespace vqtest {

// Core fonts from the packages the test command installs; unscaled, so that a
// font search really searches instead of scaling whatever it asks for.
extern char const* const kStandardFontPath;

// An argument for XvfbServer (not passed on): the server resets whenever its
// last client disconnects, as X servers started without -noreset do.
extern char const* const kResetWhenIdle;

class XvfbServer {
public:
    // Extra arguments go to Xvfb as they are ("-screen", "0", "800x600x8",
    // "+xinerama", ...). Without a "-screen" argument the server has one
    // 1280x1024 screen of depth 24. The font path is always passed as given
    // ("-fp"), so that only the directories a test means are searched; a
    // directory of it that is missing is named on stderr and no server starts.
    explicit XvfbServer(std::vector<std::string> arguments = {}, std::string fontPath = kStandardFontPath);
    ~XvfbServer();

    XvfbServer(XvfbServer const&) = delete;
    XvfbServer& operator=(XvfbServer const&) = delete;

    // ":N" once the server answers (never ":0", which programs started without
    // DISPLAY try); empty when it failed to start.
    std::string const& Name() const { return name; }
    bool Running() const { return !name.empty(); }
    // Sets DISPLAY to this server for the process and the libraries it loads.
    void Export() const;

private:
    bool Start(int number, std::vector<std::string> const& arguments, std::string const& fontPath);

    int pid = -1;
    std::string name;
};

// Starts one server for the whole test executable before the first test and
// exports it as DISPLAY; aborts the run when the server cannot start.
// Use at namespace scope:  VQ_PRIVATE_X_SERVER();  or with arguments.
void UsePrivateXServer(std::vector<std::string> arguments = {}, std::string fontPath = kStandardFontPath);

}  // namespace vqtest

#define VQ_PRIVATE_X_SERVER(...)                                                                                       \
    static int const vqPrivateXServerRegistered [[maybe_unused]] = [] {                                                \
        ::vqtest::UsePrivateXServer(__VA_ARGS__);                                                                      \
        return 0;                                                                                                      \
    }()
