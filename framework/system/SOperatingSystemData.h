#pragma once

#include <cstdint>
#include <string>

namespace vorn::system {

// Kernel name, release and build texts, and whether the release is new enough.
class SOperatingSystemData {
public:
    static constexpr char const* OSTYPE_PATH = "/proc/sys/kernel/ostype";
    static constexpr char const* OSRELEASE_PATH = "/proc/sys/kernel/osrelease";
    static constexpr char const* VERSION_PATH = "/proc/sys/kernel/version";
    // A file counts only when it gave fewer bytes than this, and at least one.
    static constexpr int32_t KERNEL_FILE_LIMIT = 4096;
    // Releases below this number are too old; single precision on purpose, so 2.4 itself fails.
    static constexpr float MINIMUM_RELEASE = 2.4f;

    SOperatingSystemData();

    // Load thread. Reads the three kernel files (paths exist for tests) and decides whether
    // the kernel qualifies. A file that cannot be read changes nothing: no message, and an
    // unreadable release leaves the kernel qualifying.
    void QueryFeatures(char const* ostypePath = OSTYPE_PATH, char const* osreleasePath = OSRELEASE_PATH,
                       char const* versionPath = VERSION_PATH);

    bool KernelQualifies() const;
    // The texts as read, without the line end; empty when the file did not count.
    std::string const& GetOSType() const;
    std::string const& GetOSRelease() const;
    std::string const& GetVersion() const;

    // The leading number of a release text, read like strtod in the "C" locale whatever
    // LC_NUMERIC the host has set ("2.6.32-5-686" gives 2.6).
    static double ReleaseNumber(char const* release);

private:
    static bool ReadKernelFile(char const* path, std::string& text);

    bool kernelQualifies;
    std::string osType;
    std::string osRelease;
    std::string version;
};

}  // namespace vorn::system
