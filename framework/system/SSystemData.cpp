#include "framework/system/SSystemData.h"

#include "framework/gui/windows/SDisplay.h"

namespace vorn::system {

SSystemData::SSystemData()
    : monitors(nullptr), hasSSE(false), hasSSE2(false), hasMMX(false), has3DNow(false), kernelQualifies(false)
{
}

SSystemData::~SSystemData()
{
    // The registered layout is a plain pointer to this object's monitors, so it is withdrawn
    // before they are deleted; another object's layout stays registered.
    if (vorn::gui::SDisplay::GetLayout() == monitors) vorn::gui::SDisplay::SetLayout(nullptr);
    delete monitors;
}

void SSystemData::getOSInfos(char const* ostypePath, char const* osreleasePath, char const* versionPath)
{
    operatingSystem.QueryFeatures(ostypePath, osreleasePath, versionPath);
    kernelQualifies = operatingSystem.KernelQualifies();
}

void SSystemData::getCPUInfos(char const* cpuinfoPath)
{
    // The query clears its features first, so an unreadable file leaves all four flags false and
    // Qualifies refuses.
    processor.QueryRegistry(cpuinfoPath);
    hasMMX = processor.HasFeature(SProcessorData::FEATURE_MMX);
    hasSSE = processor.HasFeature(SProcessorData::FEATURE_SSE);
    hasSSE2 = processor.HasFeature(SProcessorData::FEATURE_SSE2);
    has3DNow = processor.HasFeature(SProcessorData::FEATURE_3DNOW);
}

void SSystemData::getDisplayInfos()
{
    // The pointer doubles as the done mark. When another layout is already registered, this one is
    // still built and owned here.
    if (monitors) return;
    monitors = new vorn::gui::SDisplay();
    monitors->AllMonitorRects();
    // Controls centre themselves on this layout; it is not recomputed later.
    if (!vorn::gui::SDisplay::GetLayout()) vorn::gui::SDisplay::SetLayout(monitors);
}

bool SSystemData::Qualifies(bool sse, bool sse2) const
{
    if (!kernelQualifies || !hasMMX) {
        return false;
    }
    if (sse && !hasSSE) {
        return false;
    }
    // SSE is tested again because the check above is skipped when only sse2 is asked for.
    return !sse2 || (hasSSE && hasSSE2);
}

bool SSystemData::HasSSE() const { return hasSSE; }

bool SSystemData::HasSSE2() const { return hasSSE2; }

bool SSystemData::HasMMX() const { return hasMMX; }

bool SSystemData::Has3DNow() const { return has3DNow; }

bool SSystemData::KernelQualifies() const { return kernelQualifies; }

vorn::gui::SDisplay* SSystemData::GetMonitors() const { return monitors; }

SOperatingSystemData const& SSystemData::GetOperatingSystem() const { return operatingSystem; }

SProcessorData const& SSystemData::GetProcessor() const { return processor; }

}  // namespace vorn::system
