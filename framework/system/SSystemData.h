#pragma once

#include "framework/system/SOperatingSystemData.h"
#include "framework/system/SProcessorData.h"

namespace vorn::gui {
class SDisplay;
}

namespace vorn::system {

// The computer's facts gathered once at load (kernel, processor, monitors) and the
// requirement check the entry runs before it builds an instance. Built and gathered on
// the thread that loads the library; only read afterwards.
class SSystemData {
public:
    // Strings empty and facts cleared: nothing qualifies until the facts are gathered.
    SSystemData();
    ~SSystemData();
    SSystemData(SSystemData const&) = delete;
    SSystemData& operator=(SSystemData const&) = delete;

    // Load thread. The paths exist for tests; the product always reads /proc.
    void getOSInfos(char const* ostypePath = SOperatingSystemData::OSTYPE_PATH,
                    char const* osreleasePath = SOperatingSystemData::OSRELEASE_PATH,
                    char const* versionPath = SOperatingSystemData::VERSION_PATH);
    void getCPUInfos(char const* cpuinfoPath = SProcessorData::CPUINFO_PATH);
    // Load thread. Collects the monitor layout once, on the current display, and
    // registers it as the process's layout; later calls do nothing.
    void getDisplayInfos();

    // Any thread, after load. Needs a qualifying kernel and MMX; sse adds SSE, sse2 adds SSE and SSE2.
    bool Qualifies(bool sse, bool sse2) const;

    bool HasSSE() const;
    bool HasSSE2() const;
    bool HasMMX() const;
    bool Has3DNow() const;
    bool KernelQualifies() const;
    vorn::gui::SDisplay* GetMonitors() const;
    SOperatingSystemData const& GetOperatingSystem() const;
    SProcessorData const& GetProcessor() const;

private:
    vorn::gui::SDisplay* monitors;
    bool hasSSE;
    bool hasSSE2;
    bool hasMMX;
    bool has3DNow;
    bool kernelQualifies;
    SProcessorData processor;
    SOperatingSystemData operatingSystem;
};

}  // namespace vorn::system
