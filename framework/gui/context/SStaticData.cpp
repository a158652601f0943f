#include "framework/gui/context/SStaticData.h"

#include "framework/gui/context/BuildStaticData.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

struct Rgb {
    int red, green, blue;
};

Rgb const kColourTable[SStaticData::COLOUR_COUNT] = {
    {255, 255, 255}, {255, 255, 0},   {255, 128, 0}, {128, 64, 0},    {255, 0, 0},     {100, 0, 0},
    {64, 0, 0},      {255, 0, 255},   {128, 0, 255}, {172, 128, 255}, {0, 0, 255},     {0, 128, 255},
    {0, 255, 255},   {0, 255, 0},     {0, 128, 0},   {0, 64, 0},      {128, 255, 0},   {192, 255, 0},
    {255, 236, 200}, {128, 128, 128}, {0, 0, 0},     {247, 231, 168}, {236, 213, 123}, {138, 145, 150},
    {77, 81, 84},    {22, 22, 22},    {44, 44, 44},  {66, 66, 66},    {90, 90, 90},
};

}  // namespace

SStaticData::SStaticData() = default;

SStaticData::~SStaticData() = default;

void SStaticData::AddColours(Display* display)
{
    if (!display) display = vorn::gui::LibraryDisplay();
    // Without a connection the table still gets its 29 entries (all 0):
    // readers of colour k rely on them.
    for (Rgb const& rgb : kColourTable) {
        if (colours.Count() == colours.Capacity()) break;
        colours.Push(vorn::gui::SCOL(rgb.red, rgb.green, rgb.blue, display));
    }
}

int SStaticData::GetColour(int k) const
{
    int const* colour = colours.Peek(k);
    return colour ? *colour : 0;
}

vorn::gui::context::SDrawBrush* SStaticData::FindBrush(int colour) { return brushes.FindBrush(colour); }

vorn::gui::context::SDrawPen* SStaticData::FindPen(int colour) { return pens.FindPen(colour); }

vorn::gui::context::SDrawFont* SStaticData::FindFont(int size) { return fonts.FindFont(size); }

namespace {

// The object lives in storage that needs no constructor, so that its life
// does not depend on the order in which the library's files are initialised:
// it is built at its first use, and freed by the unload step while the
// library's connection is still open (fonts are freed on it).
union Storage {
    constexpr Storage() : none() {}
    ~Storage() {}
    char none;
    SStaticData data;
};

Storage storage;
std::atomic<bool> built{false};
std::mutex building;

// A process that never runs the unload step (a test program) frees it at exit.
struct FreeAtExit {
    ~FreeAtExit() { FreeStaticData(); }
} freeAtExit;

}  // namespace

SStaticData& StaticData()
{
    if (!built.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(building);
        if (!built.load(std::memory_order_relaxed)) {
            new (&storage.data) SStaticData();
            built.store(true, std::memory_order_release);
        }
    }
    return storage.data;
}

SStaticData& statdata = StaticData();

void BuildStaticData() { StaticData().AddColours(vorn::gui::LibraryDisplay()); }

void FreeStaticData()
{
    std::lock_guard<std::mutex> hold(building);
    if (!built.load(std::memory_order_relaxed)) return;
    storage.data.~SStaticData();
    built.store(false, std::memory_order_release);
}
