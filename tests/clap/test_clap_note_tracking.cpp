// The CLAP plug-in's note-offs cover the notes a host sends as CLAP note
// events, which pass through beside the MIDI: counted where they leave
// among the block's events, released by the host's own note-offs and chokes
// (by key, or every key and channel at once).
#include "ClapSession.h"
#include "XvfbServer.h"

#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::ClapEvent;
using vqhost::clap::InputList;
using vqhost::clap::MidiEvent;
using vqhost::clap::NoteEvent;
using vqhost::clap::ParamValueEvent;

TEST(ClapNoteTracking, TheBurstReleasesTheClapNotesStillDown)
{
    struct Case {
        char const* what;
        std::vector<ClapEvent> played;  // one block before the press
        std::vector<ClapEvent> pressBlock;  // the press at frame 100 among these
        std::vector<Bytes> noteOffs;
    };
    Case const cases[] = {
        {"notes on two channels",
         {NoteEvent(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0), NoteEvent(CLAP_EVENT_NOTE_ON, 10, 64, 1, 0.5)},
         {},
         {{0x80, 60, 0}, {0x81, 64, 0}}},
        {"released by key",
         {NoteEvent(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0), NoteEvent(CLAP_EVENT_NOTE_OFF, 5, 60, 0, 0.0)},
         {},
         {}},
        {"choked, every key and channel",
         {NoteEvent(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0), NoteEvent(CLAP_EVENT_NOTE_ON, 0, 62, 3, 1.0),
          NoteEvent(CLAP_EVENT_NOTE_CHOKE, 5, -1, -1, 0.0)},
         {},
         {}},
        {"a MIDI note and a CLAP note",
         {MidiEvent(0, 0x92, 50, 100), NoteEvent(CLAP_EVENT_NOTE_ON, 3, 51, 2, 1.0)},
         {},
         {{0x82, 50, 0}, {0x82, 51, 0}}},
        {"struck before the press in its block, and after",
         {},
         {NoteEvent(CLAP_EVENT_NOTE_ON, 50, 60, 0, 1.0), NoteEvent(CLAP_EVENT_NOTE_ON, 200, 62, 0, 1.0)},
         {{0x80, 60, 0}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Active a;
        InputList options;
        options.Add(ParamValueEvent(0, 0, 0.0));  // All Notes Off
        options.Add(ParamValueEvent(0, 2, 0.0));  // Pitchbend Reset
        options.Add(ParamValueEvent(0, 5, 1.0));  // Note-Offs
        a.Process(options);
        InputList played;
        for (ClapEvent const& event : c.played)
            played.Add(event);
        a.Process(played);
        InputList press;
        bool pressed = false;
        for (ClapEvent const& event : c.pressBlock) {
            if (!pressed && event.Time() > 100) {
                press.Add(ParamValueEvent(100, 3, 1.0));
                pressed = true;
            }
            press.Add(event);
        }
        if (!pressed) press.Add(ParamValueEvent(100, 3, 1.0));
        std::vector<ClapEvent> const out = a.Process(press);
        std::vector<Bytes> noteOffs;
        for (ClapEvent const& event : out)
            if (event.Type() == CLAP_EVENT_MIDI) {
                EXPECT_EQ(event.Time(), 100u);
                noteOffs.push_back(MidiOf({event})[0]);
            }
        EXPECT_EQ(noteOffs, c.noteOffs);
    }
}

}  // namespace
}  // namespace vqtest
