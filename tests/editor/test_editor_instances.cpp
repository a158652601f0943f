// Two instances in one process, built in this test process so that their
// panels can be looked into: independent panels in their own frames, one
// shared font list, reopening that makes no new controls, the tooltips' texts
// and sides as the panel gives them.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "CorePlugin.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "editor/SPluginEditor.h"
#include "editor/SPluginPanel.h"
#include "framework/gui/context/BuildStaticData.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/context/STextObject.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SToolTipData.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "host/EditorHost.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SButton;
using vqhost::EditorHost;
using vqhost::EditorStyle;

// The library's load-time set-up, done by hand for plug-ins built in the test.
class LoadTime : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
        BuildStaticData();
    }
    void TearDown() override
    {
        FreeStaticData();
        vorn::gui::CloseLibraryDisplay();
    }
};
::testing::Environment* const loadTime [[maybe_unused]] = ::testing::AddGlobalTestEnvironment(new LoadTime);

// One instance with its editor in a frame of its own (first-child host).
struct Instance {
    Instance() : host(EditorStyle::Child, 156, 172) {}

    vqhost::EditorCallbacks Callbacks()
    {
        vqhost::EditorCallbacks callbacks;
        callbacks.open = [this](Display* display, unsigned long frame) {
            return core.plugin->dispatcher(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                           reinterpret_cast<void*>(frame), 0.0f) == 1;
        };
        callbacks.close = [this] { core.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f); };
        return callbacks;
    }

    bool Open()
    {
        if (!host.Open(Callbacks())) return false;
        // Until the first idle pass has pressed AN.
        return WaitUntil([&] { return Panel() && Panel()->GetNotesButton()->GetValue() == 1; });
    }
    void Close() { host.Close(); }
    SPluginPanel* Panel() const { return core.plugin->Editor()->GetPanel(); }

    vqtest::CorePlugin core;
    EditorHost host;
};

TEST(EditorInstances, TwoPanelsOfTheirOwnShareOneFontList)
{
    Instance first;
    ASSERT_TRUE(first.Open());
    int const fonts = statdata.fonts.GetCount();
    Instance second;
    Display* look = XOpenDisplay(nullptr);
    XMoveWindow(look, second.host.GetFrame(), 400, 0);  // side by side (no window manager)
    XSync(look, False);
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(statdata.fonts.GetCount(), fonts) << "the second panel found the fonts of the first";

    SPluginPanel* a = first.Panel();
    SPluginPanel* b = second.Panel();
    ASSERT_NE(a, b);
    EXPECT_NE(a->GetWindow(), b->GetWindow());
    EXPECT_EQ(a->GetNotesButton()->GetFont(), b->GetNotesButton()->GetFont());
    EXPECT_EQ(a->GetSendButton()->GetFont(), b->GetSendButton()->GetFont());
    EXPECT_NE(a->GetNotesButton()->GetFont(), a->GetSendButton()->GetFont()) << "sizes 8 and 14";

    // A press in one editor changes only its own plug-in.
    vqtest::XTestInput input(look);
    input.MoveTo(a->GetNotesButton()->GetWindow(), 14, 8);
    input.Click(1);
    first.host.Flush();
    EXPECT_TRUE(WaitUntil([&] { return first.core.plugin->getParameter(0) == 0.0f; }));
    second.host.Flush();
    EXPECT_EQ(second.core.plugin->getParameter(0), 1.0f);
    EXPECT_EQ(b->GetNotesButton()->GetValue(), 1);
    XCloseDisplay(look);
    first.Close();
    second.Close();
}

TEST(EditorInstances, ReopeningMakesNoNewControls)
{
    Instance one;
    ASSERT_TRUE(one.Open());
    SPluginPanel* const panel = one.Panel();
    size_t const controls = vorn::gui::SControlRegistry::Count();
    one.Close();
    EXPECT_EQ(vorn::gui::SControlRegistry::Count(), controls);
    one.core.plugin->setParameter(0, 0.0f);  // while closed: no mark
    ASSERT_TRUE(one.host.Open(one.Callbacks()));
    EXPECT_EQ(one.Panel(), panel);
    EXPECT_EQ(vorn::gui::SControlRegistry::Count(), controls);
    EXPECT_TRUE(WaitUntil([&] { return panel->GetNotesButton()->GetValue() == 0; })) << "every open refreshes all";
    one.Close();
}

std::vector<std::string> TooltipLines(vorn::gui::SControl* control)
{
    std::vector<std::string> lines;
    vorn::gui::SToolTipData* record = control->GetTooltip();
    if (!record) return lines;
    for (vorn::gui::SDrawObject* object : record->GetObjects())
        if (auto* text = dynamic_cast<vorn::gui::STextObject*>(object)) lines.emplace_back(text->text.GetText());
    return lines;
}

TEST(EditorInstances, EachButtonCarriesItsTooltip)
{
    Instance one;
    ASSERT_TRUE(one.Open());
    SPluginPanel* panel = one.Panel();
    struct Case {
        SButton<false>* button;
        std::vector<std::string> lines;
        int position;
    };
    Case const cases[] = {
        {panel->GetNotesButton(), {"Option:", "All Notes Off"}, 0},
        {panel->GetSoundsButton(), {"Option:", "All Sounds Off"}, 0},
        {panel->GetPitchButton(), {"Option:", "Pitchbend Reset"}, 0},
        {panel->GetSendButton(), {"Action:", "Send Midi Data"}, 2},
    };
    for (Case const& c : cases) {
        ASSERT_NE(c.button->GetTooltip(), nullptr);
        EXPECT_EQ(TooltipLines(c.button), c.lines);
        EXPECT_EQ(c.button->GetTooltip()->GetPosition(), c.position);
        EXPECT_EQ(c.button->GetTooltip()->GetTip(), panel->GetToolTip()) << "one tooltip window for all four";
    }
    one.Close();
}

}  // namespace
