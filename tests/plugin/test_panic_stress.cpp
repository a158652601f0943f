// Bursts fired and options changed from several threads while the audio
// thread runs blocks: only whole reset messages and host events come out,
// never more than 256 in a block.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(PanicStress, ConcurrentBurstsAndOptionChanges)
{
    vqhost::Instance instance(vqtest::Plugin());
    ASSERT_TRUE(instance.Valid());
    instance.Resume();

    std::set<vqtest::MidiBytes> allowed;
    for (auto const& bytes : vqtest::ExpectedBurst(true, true, true))
        allowed.insert(bytes);
    VstMidiEvent const hostEvent = vqtest::Midi(0x92, 0x30, 0x33, 9);
    VstMidiEvent burstShape = vqtest::Midi(0, 0, 0, 0);

    std::atomic<bool> stop{false};
    std::atomic<unsigned> changes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (unsigned i = 0; !stop.load(); ++i) {
                instance.SetParameter(3, (i % 2) ? 1.0f : 0.0f);
                instance.SetParameter(i % 3, ((i + unsigned(t)) % 2) ? 1.0f : 0.0f);
                ++changes;
            }
        });

    // Run until the parameter threads have really overlapped with the blocks.
    constexpr int kMinBlocks = 2000;
    constexpr unsigned kMinChanges = 20000;
    vqtest::StereoBuffers buffers(64);
    int block = 0;
    while (++block <= kMinBlocks || changes.load() < kMinChanges) {
        instance.GetHost().SetBlock(block);
        instance.ProcessEvents(std::vector<VstMidiEvent>(static_cast<size_t>(block % 5), hostEvent));
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, 64);
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    auto sent = instance.GetHost().ReceivedMidi();
    ASSERT_FALSE(sent.empty());
    std::vector<int> perBlock(static_cast<size_t>(block) + 1, 0);
    size_t burstEvents = 0;
    for (auto const& received : sent) {
        ++perBlock[static_cast<size_t>(received.block)];
        VstMidiEvent const& event = received.event;
        if (std::memcmp(&event, &hostEvent, sizeof event) == 0) continue;
        ++burstEvents;
        ASSERT_EQ(allowed.count(vqtest::BytesOf(event)), 1u) << "block " << received.block;
        VstMidiEvent expected = burstShape;
        std::memcpy(expected.midiData, event.midiData, 3);
        ASSERT_EQ(std::memcmp(&event, &expected, sizeof event), 0) << "a burst event was torn";
    }
    EXPECT_GT(burstEvents, 0u);
    for (int count : perBlock)
        ASSERT_LE(count, 256);
}

}  // namespace
