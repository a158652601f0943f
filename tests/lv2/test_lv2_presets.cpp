// The bundle's presets as hosts find and load them through lilv: listed for
// the plug-in with their labels, and loading one sets the options (what the
// next burst holds) and fires nothing, whether the send control is on or off.
#include "host/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqhost::Lv2Event;
using vqhost::Lv2Instance;

constexpr uint32_t kFrames = 256;
// Counts among the controls, not the bundle's ports. The loops below skip this index, so the 0 in
// each preset's fourth slot is never set or compared.
constexpr int kSend = 3;

struct Preset {
    char const* label;
    // all_notes_off, all_sounds_off, pitchbend_reset, -, pedals_off, note_offs, controllers, expand_panics
    float options[8];
};

Preset const kPresets[] = {
    {"Gentle", {0, 0, 0, 0, 1, 1, 0, 0}},
    {"Standard", {1, 0, 1, 0, 1, 1, 0, 0}},
    {"Thorough", {1, 1, 1, 0, 1, 1, 1, 1}},
};

// SetUp maps each preset's label to its URI, and Load turns such a URI into calls of SetPortValue,
// which moves the control and notes its symbol for the test to check.
class Lv2Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = Lv2Instance::Open(VQ_LV2_BUNDLE_DIR, 48000.0, error);
        ASSERT_TRUE(plugin) << error;
        plugin->Activate();
        LilvWorld* world = plugin->World();
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related(plugin->Plugin(), presetClass);
        LILV_FOREACH(nodes, i, related)
        {
            LilvNode const* preset = lilv_nodes_get(related, i);
            // lilv reads a preset's own data only on request. Without this step the label query
            // has nothing to find, and Load depends on the same data.
            lilv_world_load_resource(world, preset);
            LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
            // A preset without a label is left out of the map, so the count of three in the tests
            // fails. Both strings are copied here, before the nodes are freed.
            if (labels && lilv_nodes_size(labels) > 0)
                presets[lilv_node_as_string(lilv_nodes_get_first(labels))] = lilv_node_as_uri(preset);
            lilv_nodes_free(labels);
        }
        lilv_nodes_free(related);
        lilv_node_free(label);
        lilv_node_free(presetClass);
    }

    std::vector<Lv2Event> Block()
    {
        std::vector<float> in(kFrames, 0.25f), out(kFrames, 0.0f);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        return plugin->Run({}, ins, outs, kFrames);
    }

    // As a host loads a preset: the state from the world, restored with the
    // port values set through the host's callback.
    void Load(std::string const& uri)
    {
        LilvWorld* world = plugin->World();
        LilvNode* node = lilv_new_uri(world, uri.c_str());
        LilvState* state = lilv_state_new_from_world(world, &mapFeature(), node);
        lilv_node_free(node);
        ASSERT_NE(state, nullptr) << uri;
        // lilv calls SetPortValue before this returns, once for each port value in the state, so
        // symbolsSet is complete afterwards.
        lilv_state_restore(state, plugin->Instance(), SetPortValue, this, 0, nullptr);
        lilv_state_free(state);
    }

    // A plain C callback, hence static: the fixture comes back through data.
    static void SetPortValue(char const* symbol, void* data, void const* value, uint32_t size, uint32_t type)
    {
        auto* self = static_cast<Lv2Presets*>(data);
        LilvNode* name = lilv_new_string(self->plugin->World(), symbol);
        LilvPort const* port = lilv_plugin_get_port_by_symbol(self->plugin->Plugin(), name);
        lilv_node_free(name);
        ASSERT_NE(port, nullptr) << symbol;
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(type, self->plugin->Map(LV2_ATOM__Float)) << symbol;
        float number;
        std::memcpy(&number, value, sizeof number);
        // This takes the port's index in the bundle, where audio and event ports count too, while
        // SetControl takes the control's own number.
        self->plugin->SetControlPort(lilv_port_get_index(self->plugin->Plugin(), port), number);
        self->symbolsSet.push_back(symbol);
    }

    // The struct is a member so that the reference stays valid after the return. It uses the
    // instance's own URID table, so the type lilv passes to SetPortValue can be compared with
    // Map's number.
    LV2_URID_Map& mapFeature()
    {
        map.handle = &plugin->Urids();
        map.map = [](LV2_URID_Map_Handle handle, char const* uri) {
            return static_cast<vqhost::Lv2UridMap*>(handle)->Map(uri);
        };
        return map;
    }

    std::unique_ptr<Lv2Instance> plugin;
    std::map<std::string, std::string> presets;
    std::vector<std::string> symbolsSet;
    LV2_URID_Map map{};
};

TEST_F(Lv2Presets, HostsListTheThree)
{
    ASSERT_EQ(presets.size(), 3u);
    for (Preset const& preset : kPresets)
        EXPECT_EQ(presets.count(preset.label), 1u) << preset.label;
}

TEST_F(Lv2Presets, LoadingOneSetsTheOptionsAndFiresNothing)
{
    for (bool sendOn : {false, true}) {
        for (Preset const& preset : kPresets) {
            SCOPED_TRACE(std::string(preset.label) + (sendOn ? ", send on" : ", send off"));
            ASSERT_EQ(presets.count(preset.label), 1u);
            // Every option the other way first, so that the preset's values show.
            for (int i = 0; i < 8; ++i)
                if (i != kSend) plugin->SetControl(static_cast<size_t>(i), preset.options[i] > 0.5f ? 0.0f : 1.0f);
            plugin->SetControl(kSend, sendOn ? 1.0f : 0.0f);
            // Lets the plug-in see the flipped options and the send control before the load. What
            // these blocks send is not checked.
            Block();
            Block();
            // The list grows with every load; uncleared, the second preset would count 14 symbols
            // instead of 7.
            symbolsSet.clear();
            Load(presets[preset.label]);
            for (std::string const& symbol : symbolsSet)
                EXPECT_NE(symbol, "send") << "a preset leaves the send control alone";
            EXPECT_EQ(symbolsSet.size(), 7u);
            EXPECT_TRUE(Block().empty()) << "loading a preset fires no burst";
            // Catches a burst that would leave one block late.
            EXPECT_TRUE(Block().empty());
            for (int i = 0; i < 8; ++i)
                if (i != kSend) {
                    EXPECT_EQ(plugin->Control(static_cast<size_t>(i)), preset.options[i]) << i;
                }

            // The next burst is the preset's: 16 events per message, the
            // note-offs of no note aside.
            plugin->SetControl(kSend, 0.0f);
            // Only a change from off to on fires, and send may still be on here, so one block must
            // run with it off.
            Block();
            plugin->SetControl(kSend, 1.0f);
            // Pedals count three messages a channel and controllers two. Gentle gives 16 * 3 = 48,
            // Standard 16 * (3 + 1 + 1) = 80, Thorough 16 * (3 + 1 + 1 + 1 + 2) = 128.
            size_t const expected = 16u *
                static_cast<size_t>(3 * preset.options[4] + preset.options[0] + preset.options[1] + preset.options[2] +
                                    2 * preset.options[6]);
            EXPECT_EQ(Block().size(), expected);
        }
    }
}

}  // namespace
