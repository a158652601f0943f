#pragma once

#include <cstdint>

namespace vorn {
namespace security {

// Turns the framework's portable permission flags into Unix mode bits.
class SPermissions {
public:
    static constexpr int OWNER_READ = 0x001;
    static constexpr int OWNER_WRITE = 0x002;
    static constexpr int OWNER_EXECUTE = 0x004;
    static constexpr int GROUP_READ = 0x008;
    static constexpr int GROUP_WRITE = 0x010;
    static constexpr int GROUP_EXECUTE = 0x020;
    static constexpr int OTHERS_READ = 0x040;
    static constexpr int OTHERS_WRITE = 0x080;
    static constexpr int OTHERS_EXECUTE = 0x100;

    // Flags outside the nine above are ignored; returns 1.
    int Set(int flags);
    // Nothing to release; kept for symmetry with the other platform layers.
    void Clean();

    unsigned int GetMode() const { return mode; }

private:
    std::uint32_t mode = 0;
};

}  // namespace security
}  // namespace vorn
