// What the test host tells a plug-in about itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vqhost {

// Longest vendor or product text the host hands over, for plug-ins that pass
// 128-byte buffers (Velvetquench does; the interface's usual size is 64).
constexpr size_t kMaxHostStringLength = 127;

struct HostOptions {
    std::string product = "vqhost";  // audioMasterGetProductString
    std::string vendor = "vqhost";  // audioMasterGetVendorString
    int32_t vendorVersion = 1;  // audioMasterGetVendorVersion
    int32_t vstVersion = 2400;  // audioMasterVersion answer; 0 is allowed (an ancient host)
    int32_t canDoSizeWindow = 1;  // audioMasterCanDo "sizeWindow" and audioMasterSizeWindow answer
    std::string directory;  // audioMasterGetDirectory answer; empty answers 0
    bool trace = false;  // print every call across the boundary
    FILE* traceOut = stderr;
};

}  // namespace vqhost
