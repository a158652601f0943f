// velvetquench.clap hosted as a CLAP host does: every burst event reaches the
// host, in time order, whatever else the block carries. The host's output
// list records an event earlier than the one before as a violation, which
// Active's destructor reports.
#include "ClapSession.h"
#include "XvfbServer.h"

#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::MidiEvent;
using vqhost::clap::NoteEvent;
using vqhost::clap::ParamValueEvent;

bool IsBurst(Bytes const& b) { return (b[0] & 0xF0) == 0xE0 || ((b[0] & 0xF0) == 0xB0 && b[1] != 0x01); }

// Each case: the host's MIDI of one block (controller 1 at the frames
// given) and the send parameter switched on at a frame among them.
TEST(ClapBurst, TheListGoesForwardInTimeWhateverTheInput)
{
    struct Case {
        char const* name;
        std::vector<uint32_t> frames;
        size_t pressAfter;  // host events before the press in the list
        uint32_t pressFrame;
        uint32_t burstFrame;
        size_t burstNow;  // of 32; the rest leads the next block
    };
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 250; ++i)
        many.push_back(i * 4);
    Case const cases[] = {
        {"no events", {}, 0, 0, 0, 32},
        {"events at 0", {0, 0, 0}, 3, 0, 0, 32},
        {"late events", {100, 800, 1000}, 0, 0, 0, 32},
        {"late events and a late press", {100, 800, 1000}, 2, 900, 900, 32},
        {"unsorted host input", {800, 10, 300}, 3, 500, 800, 32},  // held at the latest time seen
        {"250 events", many, 0, 0, 0, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Active a;
        InputList list;
        for (size_t i = 0; i <= c.frames.size(); ++i) {
            if (i == c.pressAfter) list.Add(ParamValueEvent(c.pressFrame, 3, 1.0));
            if (i < c.frames.size()) list.Add(MidiEvent(c.frames[i], 0xB0, 0x01, static_cast<uint8_t>(i % 128)));
        }
        std::vector<ClapEvent> const out = a.Process(list, 1024);
        std::vector<Bytes> const midi = MidiOf(out);
        ASSERT_EQ(midi.size(), out.size());
        size_t forwarded = 0;
        size_t burst = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (IsBurst(midi[i])) {
                EXPECT_EQ(out[i].Time(), c.burstFrame) << i;
                ++burst;
            } else {
                ++forwarded;
            }
        }
        EXPECT_EQ(forwarded, c.frames.size()) << "every host event goes out";
        EXPECT_EQ(burst, c.burstNow);
        std::vector<ClapEvent> const rest = a.Process(InputList(), 1024);
        EXPECT_EQ(rest.size(), 32 - c.burstNow) << "the rest in the next block";
        for (ClapEvent const& event : rest)
            EXPECT_EQ(event.Time(), 0u);
    }
}

// Note events count against the burst's share of a block: 230 note-offs and
// a press leave room for 26 of its 32 events; the other 6 lead the next
// block, before its notes, and a second press there follows them whole.
TEST(ClapBurst, NotesLeaveTheirRoomAndTheRestOfTheBurstLeadsTheNextBlock)
{
    Active a;
    InputList first;
    first.Add(ParamValueEvent(0, 3, 1.0));
    for (int i = 0; i < 230; ++i)
        first.Add(NoteEvent(CLAP_EVENT_NOTE_OFF, static_cast<uint32_t>(i * 4), static_cast<int16_t>(i % 128),
                            static_cast<int16_t>(i / 128), 0.0));
    InputList second;
    second.Add(ParamValueEvent(0, 3, 0.0));
    second.Add(ParamValueEvent(0, 3, 1.0));
    for (int i = 0; i < 10; ++i)
        second.Add(NoteEvent(CLAP_EVENT_NOTE_ON, 0, static_cast<int16_t>(60 + i), 0, 1.0));

    std::vector<Bytes> const one = ExpectedBurst(true, false, true);
    std::vector<Bytes> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    std::vector<Bytes> bursts;
    std::string const order[] = {
        "n" + std::string(26, 'b') + std::string(229, 'n'),  // the note at frame 0 goes before the burst there
        std::string(6, 'b') + std::string(10, 'n') + std::string(32, 'b'),
    };
    int blockIndex = 0;
    for (InputList const* list : {&first, &second}) {
        std::vector<ClapEvent> const out = a.Process(*list, 1024);
        std::string shape;
        for (ClapEvent const& event : out) {
            shape += event.Type() == CLAP_EVENT_MIDI ? 'b' : 'n';
            if (event.Type() == CLAP_EVENT_MIDI) bursts.push_back(MidiOf({event})[0]);
        }
        EXPECT_EQ(shape, order[blockIndex++]);
    }
    EXPECT_EQ(bursts, expected) << "both bursts whole and in order";
    EXPECT_TRUE(a.Process(InputList(), 1024).empty());
}

}  // namespace
}  // namespace vqtest
