// Suspend and resume: MIDI is announced at every resume, the effect name
// and the plug-in's directory are made once.
#include "CorePlugin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Works on the plug-in object itself through CorePlugin, whose host records the callbacks it
// receives. The plug-in starts suspended and without an effect name; the first resume makes the
// name and asks for the directory, and later ones keep both. Each resume sends
// audioMasterWantMidi, so counting that callback also tells how often resume ran. The path cases
// feed in one directory answer each and check what is kept of it.
struct DirectoryCase {
    std::string hostAnswer;  // empty: the host answers with no path
    std::string directory;
};

class DirectoryReduction : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryReduction, KeepsEverythingUpToTheLastSeparator)
{
    vqhost::HostOptions options;
    options.directory = GetParam().hostAnswer;
    vqtest::CorePlugin core(options);
    // The directory is fetched during resume, so it has to come before the text is read.
    core.plugin->resume();
    ASSERT_NE(core.plugin->Directory(), nullptr);
    EXPECT_EQ(core.plugin->Directory()->GetText(), GetParam().directory);
}

// Both slash kinds count as separators, and a text without one is kept whole. The long answer has
// 606 bytes, 602 up to its last separator. Cutting it to 511 first and then looking for a
// separator would find only the leading one and leave "/", which is not what is expected.
INSTANTIATE_TEST_SUITE_P(Paths, DirectoryReduction,
                         ::testing::Values(DirectoryCase{"/usr/lib/vst/velvetquench.so", "/usr/lib/vst/"},
                                           DirectoryCase{"/usr/lib/vst/", "/usr/lib/vst/"},
                                           DirectoryCase{"C:\\Plugins\\vq.dll", "C:\\Plugins\\"},
                                           DirectoryCase{"/mixed\\path/file", "/mixed\\path/"}, DirectoryCase{"/", "/"},
                                           DirectoryCase{"plain-name", "plain-name"}, DirectoryCase{"", ""},
                                           // A path longer than the buffer is cut to its 511 first bytes.
                                           DirectoryCase{"/" + std::string(600, 'd') + "/x.so",
                                                         "/" + std::string(510, 'd')}));

TEST(SuspendResume, ResumeAnnouncesMidiEveryTimeButMakesStringsOnce)
{
    vqhost::HostOptions options;
    options.directory = "/home/user/.vst/velvetquench.so";
    vqtest::CorePlugin core(options);
    EXPECT_TRUE(core.plugin->IsSuspended());
    EXPECT_EQ(core.plugin->EffectName(), nullptr);

    core.plugin->resume();
    EXPECT_FALSE(core.plugin->IsSuspended());
    // The pointers are kept to compare identity: a string made anew with the same text would pass
    // a comparison of texts.
    auto const* name = core.plugin->EffectName();
    auto const* directory = core.plugin->Directory();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), "Velvetquench");

    core.plugin->suspend();
    EXPECT_TRUE(core.plugin->IsSuspended());
    core.plugin->resume();
    EXPECT_EQ(core.plugin->EffectName(), name);
    EXPECT_EQ(core.plugin->Directory(), directory);
    EXPECT_EQ(core.host.CountCallbacks(audioMasterGetDirectory), 1);

    auto callbacks = core.host.Callbacks();
    int announcements = 0;
    for (auto const& call : callbacks)
        if (call.opcode == audioMasterWantMidi) {
            // The value must be 1 each time; the two resumes above account for the two
            // announcements.
            EXPECT_EQ(call.value, 1);
            ++announcements;
        }
    EXPECT_EQ(announcements, 2);
}

TEST(SuspendResume, HostWithoutDirectoryIsNotAskedAgain)
{
    vqtest::CorePlugin core;
    core.plugin->resume();
    core.plugin->resume();
    // An empty path is stored as an empty string, not as null, and counts as an answer. Taking
    // empty text for "not asked yet" would send a second request at the second resume.
    EXPECT_STREQ(core.plugin->Directory()->GetText(), "");
    EXPECT_EQ(core.host.CountCallbacks(audioMasterGetDirectory), 1);
}

TEST(SuspendResume, SampleRateChangeWhileRunningResumesAgain)
{
    vqtest::CorePlugin core;
    core.plugin->setSampleRate(48000.0f);  // suspended: just stored
    EXPECT_EQ(core.host.CountCallbacks(audioMasterWantMidi), 0);
    core.plugin->resume();
    // The plug-in is running now, so the new rate takes it through resume again: the count goes
    // from 1 to 2, and it must end up running, not suspended.
    core.plugin->setSampleRate(96000.0f);
    EXPECT_EQ(core.plugin->getSampleRate(), 96000.0f);
    EXPECT_FALSE(core.plugin->IsSuspended());
    EXPECT_EQ(core.host.CountCallbacks(audioMasterWantMidi), 2);
}

}  // namespace
