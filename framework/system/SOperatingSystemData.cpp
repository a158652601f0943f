/*
 * Loads three kernel texts and judges the kernel by the leading number of its release.
 * QueryFeatures drives the work: ReadKernelFile reports whether a text was usable, and only a
 * usable release goes on to ReleaseNumber.
 */
#include "framework/system/SOperatingSystemData.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace vorn::system {

SOperatingSystemData::SOperatingSystemData() : kernelQualifies(false) {}

void SOperatingSystemData::QueryFeatures(char const* ostypePath, char const* osreleasePath, char const* versionPath)
{
    kernelQualifies = true;
    ReadKernelFile(ostypePath, osType);
    // The float minimum widens to about 2.4000001 for this comparison, so a release read as 2.4
    // falls below it and 2.6 passes.
    if (ReadKernelFile(osreleasePath, osRelease) && ReleaseNumber(osRelease.c_str()) < MINIMUM_RELEASE) {
        kernelQualifies = false;
    }
    ReadKernelFile(versionPath, version);
}

bool SOperatingSystemData::ReadKernelFile(char const* path, std::string& text)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    char buffer[KERNEL_FILE_LIMIT];
    size_t const length = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    // A full buffer may hold a cut-off text, so exactly 4096 bytes is refused too; text is left
    // untouched on failure.
    if (length == 0 || length >= static_cast<size_t>(KERNEL_FILE_LIMIT)) {
        return false;
    }
    text.assign(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return true;
}

double SOperatingSystemData::ReleaseNumber(char const* release)
{
    // Plain strtod follows LC_NUMERIC, and a host running with a decimal comma would make
    // "2.6.32" read as 2 and refuse every kernel.
    locale_t const cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0)) {
        return std::strtod(release, nullptr);
    }
    // Parsing stops at the second dot of a release; a text with no leading number gives 0, which
    // is below the minimum.
    double const number = strtod_l(release, nullptr, cLocale);
    freelocale(cLocale);
    return number;
}

bool SOperatingSystemData::KernelQualifies() const { return kernelQualifies; }

std::string const& SOperatingSystemData::GetOSType() const { return osType; }

std::string const& SOperatingSystemData::GetOSRelease() const { return osRelease; }

std::string const& SOperatingSystemData::GetVersion() const { return version; }

}  // namespace vorn::system
