// The load-time requirement check: processor features and kernel release read from real
// files (fixtures, temporary files and this machine's /proc).
#include "framework/system/SSystemData.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using vorn::system::SOperatingSystemData;
using vorn::system::SProcessorData;
using vorn::system::SSystemData;

// Returns a temporary string, so the callers take c_str() within the same full expression; a
// pointer kept past that statement would dangle.
std::string Fixture(char const* name) { return std::string(VQ_FIXTURES_DIR) + "/" + name; }

// A failed open is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the path is returned either way. The caller removes the file.
std::string WriteTempFile(char const* name, std::string const& text)
{
    std::string const path = testing::TempDir() + name;
    FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return path;
}

// Gathers in the load order: operating system, processor, monitors.
void Gather(SSystemData& sd, char const* cpuinfo, char const* osrelease)
{
    sd.getOSInfos(Fixture("ostype_linux").c_str(), Fixture(osrelease).c_str(), Fixture("version_smp").c_str());
    sd.getCPUInfos(Fixture(cpuinfo).c_str());
    sd.getDisplayInfos();
}

TEST(SystemData, StartsClearedAndDoesNotQualify)
{
    SSystemData sd;
    EXPECT_FALSE(sd.Qualifies(false, false));
    EXPECT_FALSE(sd.HasMMX());
    EXPECT_FALSE(sd.HasSSE());
    EXPECT_FALSE(sd.HasSSE2());
    EXPECT_FALSE(sd.Has3DNow());
    // False only because nothing has been read yet. Once a query has run, even a missing release
    // file leaves the kernel qualifying, as the KernelRelease cases show.
    EXPECT_FALSE(sd.KernelQualifies());
    EXPECT_EQ(sd.GetMonitors(), nullptr);
    EXPECT_TRUE(sd.GetOperatingSystem().GetOSType().empty());
    EXPECT_TRUE(sd.GetOperatingSystem().GetOSRelease().empty());
    EXPECT_TRUE(sd.GetOperatingSystem().GetVersion().empty());
    EXPECT_EQ(sd.GetProcessor().GetFeatures(), 0u);
}

// One fixture and the exact features expected from it; a false flag is checked just as a true one
// is.
struct ProcessorCase {
    char const* cpuinfo;
    bool mmx, sse, sse2, dnow;
};

class ProcessorFeatures : public testing::TestWithParam<ProcessorCase> {};

TEST_P(ProcessorFeatures, FlagsComeFromTheStartOfTheFile)
{
    ProcessorCase const& c = GetParam();
    SSystemData sd;
    // A good read must print nothing. GetCapturedStderr ends the capture, so each CaptureStderr is
    // paired with one call to it.
    testing::internal::CaptureStderr();
    sd.getCPUInfos(Fixture(c.cpuinfo).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sd.HasMMX(), c.mmx);
    EXPECT_EQ(sd.HasSSE(), c.sse);
    EXPECT_EQ(sd.HasSSE2(), c.sse2);
    EXPECT_EQ(sd.Has3DNow(), c.dnow);
    // Builds the whole mask so that a stray extra bit fails too: the Pentium 4 case gives 1 + 2 +
    // 4 = 7, the Athlon case 1 + 8 = 9.
    uint32_t const bits = (c.mmx ? 1u : 0u) | (c.sse ? 2u : 0u) | (c.sse2 ? 4u : 0u) | (c.dnow ? 8u : 0u);
    EXPECT_EQ(sd.GetProcessor().GetFeatures(), bits);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProcessorFeatures,
                         testing::Values(ProcessorCase{"cpuinfo_pentium4", true, true, true, false},
                                         ProcessorCase{"cpuinfo_pentium3", true, true, false, false},
                                         ProcessorCase{"cpuinfo_athlon", true, false, false, true},
                                         // "mmx" starts two bytes before the read limit: only "mm" is looked at.
                                         ProcessorCase{"cpuinfo_mmx_after_limit", false, false, false, false},
                                         // A NUL byte in the model name does not end the text searched.
                                         ProcessorCase{"cpuinfo_nul_before_flags", true, true, true, false}));

TEST(ProcessorFeatures, FixtureKeepsMmxAcrossTheReadLimit)
{
    // Guards the fixture itself: the case above means nothing if "mmx" moves.
    FILE* file = std::fopen(Fixture("cpuinfo_mmx_after_limit").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text(4096, '\0');
    // Cuts the buffer to the bytes actually read, so that a search sees the file and not the
    // padding.
    text.resize(std::fread(&text[0], 1, text.size(), file));
    std::fclose(file);
    // The two letters "mm" fill the last two offsets below the limit and "x" sits at the limit
    // itself. As find gives the first match, this also proves that no earlier "mmx" exists in the
    // text.
    EXPECT_EQ(text.find("mmx"), static_cast<size_t>(SProcessorData::CPUINFO_READ_LIMIT - 2));
}

TEST(ProcessorFeatures, FixtureHasANulByteBeforeTheFlags)
{
    FILE* file = std::fopen(Fixture("cpuinfo_nul_before_flags").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text(4096, '\0');
    // Without this cut, the zero padding of the buffer could pass for the NUL byte the test looks
    // for.
    text.resize(std::fread(&text[0], 1, text.size(), file));
    std::fclose(file);
    size_t const nul = text.find('\0');
    ASSERT_NE(nul, std::string::npos);
    EXPECT_LT(nul, text.find("flags"));
    // The flag must lie within the part that is read, or the NUL case would prove nothing. A
    // missing "sse2" gives npos, the largest size_t, and fails here as well.
    EXPECT_LT(text.find("sse2"), static_cast<size_t>(SProcessorData::CPUINFO_READ_LIMIT));
}

// The first file sets MMX, SSE and SSE2, the second MMX and 3DNow. If the second read merely added
// its bits, the mask would be 15 instead of 9.
TEST(ProcessorFeatures, RereadingClearsEarlierFeatures)
{
    SProcessorData processor;
    processor.QueryRegistry(Fixture("cpuinfo_pentium4").c_str());
    processor.QueryRegistry(Fixture("cpuinfo_athlon").c_str());
    EXPECT_EQ(processor.GetFeatures(), SProcessorData::FEATURE_MMX | SProcessorData::FEATURE_3DNOW);
}

struct ReadFailureCase {
    char const* what;
    // Held as a string because Fixture returns a temporary; a bare pointer would dangle once the
    // array is built.
    std::string path;
    char const* message;
};

TEST(ProcessorFeatures, UnreadableFileReportsExactlyAndFails)
{
    ReadFailureCase const cases[] = {
        {"missing", Fixture("no_such_cpuinfo"), "Error: Reading /proc/cpuinfo failed (not found)."},
        {"empty", Fixture("cpuinfo_empty"), "Error: Reading /proc/cpuinfo failed (no data)."},
        // A directory opens but gives no bytes.
        {"directory", std::string(VQ_FIXTURES_DIR), "Error: Reading /proc/cpuinfo failed (no data)."},
    };
    for (ReadFailureCase const& c : cases) {
        SCOPED_TRACE(c.what);
        SSystemData sd;
        sd.getOSInfos(Fixture("ostype_linux").c_str(), Fixture("osrelease_2.6.32-5-686").c_str(),
                      Fixture("version_smp").c_str());
        // A successful read comes first, so that the failing one has features to clear. With a
        // kernel that qualifies already loaded, the refusal below comes from the processor side.
        sd.getCPUInfos(Fixture("cpuinfo_pentium4").c_str());
        testing::internal::CaptureStderr();
        sd.getCPUInfos(c.path.c_str());
        // The comparison is exact: the text has no line end, and it names /proc/cpuinfo whatever
        // path was passed in.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(sd.GetProcessor().GetFeatures(), 0u);
        EXPECT_FALSE(sd.HasMMX());
        EXPECT_FALSE(sd.Qualifies(false, false));
    }
}

struct ReleaseCase {
    char const* osrelease;
    bool qualifies;
};

class KernelRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(KernelRelease, ComparedWithSinglePrecisionMinimum)
{
    SOperatingSystemData os;
    testing::internal::CaptureStderr();
    os.QueryFeatures(Fixture("ostype_linux").c_str(), Fixture(GetParam().osrelease).c_str(),
                     Fixture("version_smp").c_str());
    // Holds for the empty and the missing release file too: unlike a failed cpuinfo read, these
    // are not reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(os.KernelQualifies(), GetParam().qualifies);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KernelRelease,
                         testing::Values(ReleaseCase{"osrelease_2.6.32-5-686", true},
                                         ReleaseCase{"osrelease_2.41", true},
                                         ReleaseCase{"osrelease_6.1.0-28-amd64", true},
                                         ReleaseCase{"osrelease_2.4.20", false}, ReleaseCase{"osrelease_2.4.37", false},
                                         ReleaseCase{"osrelease_2.4", false}, ReleaseCase{"osrelease_2.2.26", false},
                                         // The minimum itself, written out in full, is not below it.
                                         ReleaseCase{"osrelease_2.4f_exact", true},
                                         // Files that do not count leave the kernel qualifying.
                                         ReleaseCase{"osrelease_empty", true}, ReleaseCase{"no_such_osrelease", true}));

TEST(KernelRelease, TextsAreKeptWithoutLineEnd)
{
    // Line feed, and carriage return with line feed.
    for (char const* suffix : {"", "_crlf"}) {
        SCOPED_TRACE(suffix);
        // The joined name is a temporary that lives until Fixture has built its own string from
        // it.
        auto file = [suffix](char const* name) { return Fixture((std::string(name) + suffix).c_str()); };
        SOperatingSystemData os;
        os.QueryFeatures(file("ostype_linux").c_str(), file("osrelease_2.6.32-5-686").c_str(),
                         file("version_smp").c_str());
        EXPECT_EQ(os.GetOSType(), "Linux");
        EXPECT_EQ(os.GetOSRelease(), "2.6.32-5-686");
        EXPECT_EQ(os.GetVersion(), "#1 SMP Debian 2.6.32-48squeeze6");
    }
}

TEST(KernelRelease, FileCountsOnlyBelowFourKilobytes)
{
    // An old release padded to the size limit: read in full it would fail the check.
    std::string const old = "2.2.26\n";
    // The release text takes 7 bytes, so 4088 spaces bring the file to 4095 bytes, the longest
    // that still counts.
    std::string const fits = WriteTempFile("osrelease_4095", old + std::string(4095 - old.size(), ' '));
    std::string const tooLong = WriteTempFile("osrelease_4096", old + std::string(4096 - old.size(), ' '));
    SOperatingSystemData os;
    os.QueryFeatures("", fits.c_str(), "");
    EXPECT_FALSE(os.KernelQualifies());
    // The same object is used again, so a true result also shows that the refusal from the first
    // file is not carried over.
    os.QueryFeatures("", tooLong.c_str(), "");
    EXPECT_TRUE(os.KernelQualifies());
    std::remove(fits.c_str());
    std::remove(tooLong.c_str());
}

// Sets LC_NUMERIC for one test and puts the old one back.
class NumericLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string at once,
    // because the next setlocale call may overwrite the buffer it points to.
    explicit NumericLocale(char const* name) : previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        // When the locale is not installed, setlocale returns null and changes nothing, so
        // restoring is harmless in that case too.
        active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    bool Active() const { return active; }

private:
    std::string previous;
    bool active;
};

TEST(KernelRelease, DecimalCommaLocaleDoesNotChangeTheNumber)
{
    char const* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8", "fr_FR.utf8",
                                        "fr_FR",       "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"};
    for (char const* name : commaLocales) {
        NumericLocale locale(name);
        // An installed locale is used only if it really has a decimal comma: strtod then stops at
        // the point and reads "2.6" as 2. The destructor puts the old locale back before the next
        // name is tried.
        if (!locale.Active() || std::strtod("2.6", nullptr) != 2.0) {
            continue;
        }
        SCOPED_TRACE(name);
        EXPECT_DOUBLE_EQ(SOperatingSystemData::ReleaseNumber("2.6.32-5-686"), 2.6);
        SSystemData sd;
        Gather(sd, "cpuinfo_pentium4", "osrelease_2.6.32-5-686");
        EXPECT_TRUE(sd.Qualifies(false, false));
        // One working locale is enough; the skip below is reached only when no name in the list
        // passed the check.
        return;
    }
    GTEST_SKIP() << "no locale with a decimal comma is installed";
}

// Here sse and sse2 are what the caller asks for, not what the processor has; that comes from the
// cpuinfo fixture.
struct RequirementCase {
    char const* cpuinfo;
    char const* osrelease;
    bool sse, sse2;
    bool qualifies;
};

class Requirements : public testing::TestWithParam<RequirementCase> {};

// Every condition must hold at once. The Pentium 3 fixture has SSE but not SSE2, so it passes when
// asked for SSE alone and fails when asked for both; the Pentium 4 fixture fails with no extension
// asked once the kernel is 2.4.20.
TEST_P(Requirements, NeedKernelAndMmxAndAskedExtensions)
{
    RequirementCase const& c = GetParam();
    SSystemData sd;
    Gather(sd, c.cpuinfo, c.osrelease);
    EXPECT_EQ(sd.Qualifies(c.sse, c.sse2), c.qualifies);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Requirements,
    testing::Values(RequirementCase{"cpuinfo_pentium4", "osrelease_2.6.32-5-686", false, false, true},
                    RequirementCase{"cpuinfo_pentium4", "osrelease_2.4.20", false, false, false},
                    RequirementCase{"cpuinfo_pentium4", "osrelease_6.1.0-28-amd64", true, true, true},
                    RequirementCase{"cpuinfo_mmx_after_limit", "osrelease_2.6.32-5-686", false, false, false},
                    RequirementCase{"cpuinfo_pentium3", "osrelease_2.6.32-5-686", true, true, false},
                    RequirementCase{"cpuinfo_pentium3", "osrelease_2.6.32-5-686", true, false, true},
                    RequirementCase{"cpuinfo_athlon", "osrelease_2.41", false, false, true},
                    RequirementCase{"cpuinfo_athlon", "osrelease_2.41", true, false, false},
                    // Asking for SSE2 alone needs it too.
                    RequirementCase{"cpuinfo_athlon", "osrelease_2.41", false, true, false}));

TEST(Requirements, ThisMachineQualifies)
{
    SSystemData sd;
    // One capture spans all three calls, so a message from any of them fails the test.
    testing::internal::CaptureStderr();
    sd.getOSInfos();
    sd.getCPUInfos();
    sd.getDisplayInfos();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // uname asks the kernel directly, which gives expected values that do not depend on the files
    // being parsed.
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(sd.GetOperatingSystem().GetOSRelease(), names.release);
    EXPECT_EQ(sd.GetOperatingSystem().GetOSType(), names.sysname);
    EXPECT_TRUE(sd.KernelQualifies());
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_TRUE(sd.HasMMX());
    EXPECT_TRUE(sd.Qualifies(false, false));
#else
    // The kernel checks above have already run by now; only the MMX part is left out on other
    // processors.
    GTEST_SKIP() << "MMX is an x86 feature";
#endif
}

}  // namespace
