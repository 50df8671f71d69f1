// The bundle in the build tree as a host reads it (through lilv): every port
// where the shared port list puts it, each control port holding its parameter's
// facts exactly (a float that reads back bit for bit), the time port a host
// without one may leave unconnected, no feature required, the editor described
// when it is built, and the eight factory presets holding exactly what the
// effect holds after restoring the factory bank and selecting each program.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effect/EchoEffect.h"
#include "lv2/Ports.h"
#include "parameters/Parameters.h"
#include "tests/lv2/Lv2Host.h"

namespace {

// Loads the bundle once for the whole suite and shares it through static members, since the tests
// only read the description. The plug-in pointer belongs to the world and lives no longer than it
// does.
class Bundle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = lilv_world_new();
        // The trailing slash is required: lilv takes a bundle as the URI of its directory. Loading
        // this one bundle, instead of all that are installed, keeps another copy of the plug-in
        // from answering in its place.
        const std::string path = std::string("file://") + PULSETRAIL_LV2_BUNDLE + "/";
        LilvNode* bundle = lilv_new_uri(world, path.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, kLv2PluginUri);
        // Gives null when the bundle does not describe this URI; SetUp turns that into a failure.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    static void TearDownTestSuite() {
        lilv_world_free(world);
        // The plug-in went with the world, so neither pointer may outlive this call.
        world = nullptr;
        plugin = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test's body, so the bodies can use the
    // plug-in without checking it for null.
    void SetUp() override { ASSERT_NE(plugin, nullptr) << "no plug-in " << kLv2PluginUri << " in " << PULSETRAIL_LV2_BUNDLE; }

    // A URI node that frees itself.
    struct Node {
        explicit Node(const char* uri) : node(lilv_new_uri(world, uri)) {}
        ~Node() { lilv_node_free(node); }
        // A copy would free the same node a second time.
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Lets a Node be passed directly to lilv calls that take a const LilvNode*.
        operator const LilvNode*() const { return node; }
        LilvNode* node;
    };

    // Gives null for an index the plug-in does not have.
    static const LilvPort* port(std::uint32_t index) { return lilv_plugin_get_port_by_index(plugin, index); }
    static std::string symbolOf(std::uint32_t index) {
        return lilv_node_as_string(lilv_port_get_symbol(plugin, port(index)));
    }
    static bool has(std::uint32_t index, const char* property) {
        const Node node(property);
        return lilv_port_has_property(plugin, port(index), node);
    }
    static bool is(std::uint32_t index, const char* type) {
        const Node node(type);
        return lilv_port_is_a(plugin, port(index), node);
    }

    static inline LilvWorld* world = nullptr;
    static inline const LilvPlugin* plugin = nullptr;
};

// Compares stricter than == does: 0.0f and -0.0f are equal as floats, but their bits are
// 0x00000000 and 0x80000000. A value one step off, such as 0x3DCCCCCC for 0.1f (0x3DCCCCCD), fails
// too. The memcpy reads the bits without breaking the aliasing rules.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(Bundle, PortsAreWhereThePortListPutsThem) {
    // Fatal, because the lookups below, up to kPortCount - 1, would otherwise get null ports.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), lv2ports::kPortCount);
    EXPECT_TRUE(is(lv2ports::kInput, LV2_CORE__AudioPort) && is(lv2ports::kInput, LV2_CORE__InputPort));
    EXPECT_TRUE(is(lv2ports::kOutputLeft, LV2_CORE__AudioPort) && is(lv2ports::kOutputLeft, LV2_CORE__OutputPort));
    EXPECT_TRUE(is(lv2ports::kOutputRight, LV2_CORE__AudioPort) && is(lv2ports::kOutputRight, LV2_CORE__OutputPort));
    EXPECT_TRUE(is(lv2ports::kTimeEvents, LV2_ATOM__AtomPort) && is(lv2ports::kTimeEvents, LV2_CORE__InputPort));
    const Node position(LV2_TIME__Position);
    EXPECT_TRUE(lilv_port_supports_event(plugin, port(lv2ports::kTimeEvents), position));
    EXPECT_TRUE(has(lv2ports::kTimeEvents, LV2_CORE__connectionOptional));
    EXPECT_EQ(symbolOf(lv2ports::kSync), "sync");
    EXPECT_TRUE(has(lv2ports::kSync, LV2_CORE__toggled));
    // A set drops duplicates, so its size reaches the port count only if no two ports share a
    // symbol.
    std::set<std::string> symbols;
    for (std::uint32_t i = 0; i < lv2ports::kPortCount; ++i) symbols.insert(symbolOf(i));
    EXPECT_EQ(symbols.size(), lv2ports::kPortCount) << "every symbol its own";
}

TEST_F(Bundle, EveryControlPortHoldsItsParametersFacts) {
    const Node bpm(LV2_UNITS__bpm);
    const Node unit(LV2_UNITS__unit);
    for (std::int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
        const ParameterDescription& row = describeParameter(parameter);
        const std::uint32_t index = lv2ports::portOfParameter(parameter);
        // A parameter that is not stored in programs must have no port at all. There is nothing
        // more to check for it, so the loop moves on before the index is used.
        if (!row.has(kStoredInPrograms)) {
            EXPECT_EQ(index, lv2ports::kNoPort) << row.symbol;
            continue;
        }
        SCOPED_TRACE(row.symbol);
        // Stops the whole test, not just this row, since the index is used for lookups from here
        // on.
        ASSERT_NE(index, lv2ports::kNoPort);
        EXPECT_TRUE(is(index, LV2_CORE__ControlPort) && is(index, LV2_CORE__InputPort));
        EXPECT_EQ(symbolOf(index), row.symbol);
        // The name is a new node that the caller frees, unlike the symbol, which stays the port's
        // own.
        LilvNode* name = lilv_port_get_name(plugin, port(index));
        EXPECT_STREQ(lilv_node_as_string(name), row.name);
        lilv_node_free(name);
        LilvNode *defaultValue, *minimum, *maximum;
        // Hands back three nodes that the caller owns, hence the three frees below.
        lilv_port_get_range(plugin, port(index), &defaultValue, &minimum, &maximum);
        EXPECT_EQ(bitsOf(lilv_node_as_float(defaultValue)), bitsOf(row.defaultValue));
        EXPECT_EQ(bitsOf(lilv_node_as_float(minimum)), bitsOf(row.minimum));
        EXPECT_EQ(bitsOf(lilv_node_as_float(maximum)), bitsOf(row.maximum));
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        // Checked in both directions: a step switch without the toggled property fails, and so
        // does any other parameter that has it.
        EXPECT_EQ(has(index, LV2_CORE__toggled), isStepOn(parameter));
        LilvNodes* units = lilv_port_get_value(plugin, port(index), unit);
        // A port without a unit may give null instead of an empty collection, which counts as not
        // being in bpm. The tempo must have that unit and no other parameter may.
        const bool inBpm = units != nullptr && lilv_nodes_contains(units, bpm);
        lilv_nodes_free(units);
        EXPECT_EQ(inBpm, parameter == kParamTempo);
    }
}

// Each of the step length's choices is named as the editor's box names the
// value it stands at.
TEST_F(Bundle, TheStepLengthsChoicesAreNamedAsTheEditorShowsThem) {
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port(lv2ports::portOfParameter(kParamStepLength)));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(lilv_scale_points_size(points), 87u);
    std::set<std::string> labels;
    LILV_FOREACH (scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
        const std::string label = lilv_node_as_string(lilv_scale_point_get_label(point));
        char text[32];
        // The function also wants a way to read other parameters; this one answers 0 for whichever
        // it is asked about.
        writeParameterText(kParamStepLength, value, [](std::int32_t) { return 0.0f; }, text, sizeof text);
        EXPECT_EQ(label, text) << "at " << value;
        labels.insert(label);
    }
    // The size above counts the points and this counts distinct labels, so two points with the
    // same label would fail here.
    EXPECT_EQ(labels.size(), 87u);
    lilv_scale_points_free(points);
}

TEST_F(Bundle, RequiresNoFeatureAndMayBeGivenAUridMap) {
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    // A single required feature would let a host that lacks it refuse the plug-in, so the URID map
    // may only be listed as optional.
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
    const Node map(LV2_URID__map);
    EXPECT_TRUE(lilv_nodes_contains(optional, map));
    lilv_nodes_free(optional);
    const LilvNode* binary = lilv_plugin_get_library_uri(plugin);
    ASSERT_NE(binary, nullptr);
    const std::string library = lilv_node_as_uri(binary);
    EXPECT_EQ(library.substr(library.rfind('/') + 1), kLv2PluginBinary);
}

// The build flag picks the expectation: exactly one X11 editor with the expected URI and binary,
// or none.
TEST_F(Bundle, DescribesTheEditorWhenItIsBuilt) {
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
#if PULSETRAIL_LV2_WITH_UI
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), kLv2UiUri);
    const Node x11(LV2_UI__X11UI);
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    const std::string library = lilv_node_as_uri(lilv_ui_get_binary_uri(ui));
    EXPECT_EQ(library.substr(library.rfind('/') + 1), kLv2UiBinary);
#else
    EXPECT_EQ(lilv_uis_size(uis), 0u) << "no editor is built, so none may be described";
#endif
    lilv_uis_free(uis);
}

// The factory bank as the effect holds it, program by program.
std::map<std::string, std::vector<float>> factoryPrograms() {
    std::ifstream file(PULSETRAIL_FACTORY_BANK, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EchoEffect effect(44100.0f);
    std::string why;
    // EXPECT and not ASSERT, because googletest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(effect.restoreState(bytes.data(), bytes.size(), &why)) << why;
    std::map<std::string, std::vector<float>> programs;
    for (std::int32_t program = 0; program < kProgramCount; ++program) {
        // Selecting comes first: the name and the values read below are those of the selected
        // program.
        effect.selectProgram(program);
        char name[EchoEffect::kProgramNameBytes];
        effect.copyProgramName(name);
        // Two programs of one name would share an entry, leaving the map smaller than
        // kProgramCount, which the caller checks.
        std::vector<float>& values = programs[name];
        // Parameters without a port are kept as well, so that a value's place in the vector is its
        // parameter number.
        for (std::int32_t i = 0; i < kParameterCount; ++i) values.push_back(effect.readParameter(i));
    }
    return programs;
}

TEST_F(Bundle, ThePresetsHoldTheFactoryProgramsExactly) {
    const auto programs = factoryPrograms();
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(kProgramCount));
    const Node presetClass(LV2_PRESETS__Preset);
    const Node label(LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    ASSERT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(kProgramCount));
    // One map serves the whole test: the types the state is loaded with and those the callback
    // compares must be numbered alike.
    lv2test::UridMap uridMap;
    std::set<std::string> seen;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // Reads the files that the preset's rdfs:seeAlso links name, so it has to come before the
        // label and the state are asked for.
        lilv_world_load_resource(world, preset);
        LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
        ASSERT_NE(labels, nullptr);
        const std::string name = lilv_node_as_string(lilv_nodes_get_first(labels));
        lilv_nodes_free(labels);
        SCOPED_TRACE(name);
        // Fatal, so that programs.at(name) below cannot throw.
        ASSERT_EQ(programs.count(name), 1u) << "not a factory program's name";
        seen.insert(name);
        LilvState* state = lilv_state_new_from_world(world, uridMap.mapper(), preset);
        ASSERT_NE(state, nullptr);
        // The callback goes to lilv as a plain function pointer, so the lambda can't capture
        // anything; what it needs travels through the data pointer.
        struct Read {
            lv2test::UridMap* map;
            std::map<std::string, float> values;
        } read{&uridMap, {}};
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type) {
                auto* r = static_cast<Read*>(data);
                // Takes a float as it is and narrows a double to float. A value of another type is
                // dropped and then shows up as missing in the checks below.
                if (type == r->map->map(LV2_ATOM__Float) && size == sizeof(float))
                    r->values[symbol] = *static_cast<const float*>(value);
                else if (type == r->map->map(LV2_ATOM__Double) && size == sizeof(double))
                    r->values[symbol] = static_cast<float>(*static_cast<const double*>(value));
            },
            &read);
        lilv_state_free(state);
        const std::vector<float>& expected = programs.at(name);
        // The count catches a value for a port that is not a parameter's; the loop below catches a
        // parameter whose value is missing.
        EXPECT_EQ(read.values.size(), lv2ports::kParameterPortCount) << "every parameter port, nothing else";
        for (std::int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
            if (!lv2ports::hasPort(parameter)) continue;
            const char* symbol = describeParameter(parameter).symbol;
            ASSERT_EQ(read.values.count(symbol), 1u) << symbol;
            // The expected vector is indexed by parameter number, the preset's values by port
            // symbol; describeParameter ties the two together.
            EXPECT_EQ(bitsOf(read.values[symbol]), bitsOf(expected[static_cast<std::size_t>(parameter)])) << symbol;
        }
    }
    lilv_nodes_free(presets);
    // Together with the equal counts above, this shows that each program has exactly one preset;
    // two presets of one name would leave the set short.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProgramCount));
    // The checks above only compare the presets with the bank. These names are written out, so
    // renaming a program in both places still fails.
    EXPECT_EQ(seen.count("Straight Eighths"), 1u);
    EXPECT_EQ(seen.count("Sixteenth Wash"), 1u);
}

}  // namespace
