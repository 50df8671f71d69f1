// Writes the LV2 bundle's description at build time, from the parameter table
// (every control port: symbol, name, range, default, unit, toggles, the step
// lengths' names) and from the factory bank (the eight presets, as the effect
// holds each program after restoring the bank and selecting it), so that
// neither is ever written by hand.
//   pulsetrail_lv2_describe --bank FACTORY.fxb --output BUNDLE_DIR [--with-ui]
// Writes manifest.ttl, pulsetrail.ttl and presets.ttl into BUNDLE_DIR, each
// through a temporary file renamed into place, so a failure leaves no partial
// description. --with-ui describes the editor (ui:X11UI) too.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "effect/EchoEffect.h"
#include "effect/EffectIdentity.h"
#include "lv2/Ports.h"
#include "parameters/Parameters.h"
#include "parameters/StepLengths.h"

namespace {

const char* const kProgram = "pulsetrail_lv2_describe";

// Exits the process with status 1, so a build step that runs the tool stops here, and callers need
// no return after it. std::exit does not unwind the stack: destructors of the callers' local
// objects do not run, so anything that must be undone has to be undone before the call.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
    std::exit(1);
}

// A Turtle string literal.
std::string quoted(const std::string& text) {
    // A short Turtle string may not hold a bare quote, backslash or line break, so these are
    // escaped: a"b comes out as "a\"b". Other bytes pass through unchanged, which keeps UTF-8
    // names whole.
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// The shortest decimal that reads back as exactly `value` in single precision
// (read as a double first, as hosts do, then narrowed), always with a decimal
// point so that Turtle reads a decimal; 17 digits, which always read back
// exactly, if no shorter one does.
std::string number(float value) {
    // The longest result, a sign, 17 digits, a point and a three-digit exponent, takes about 24
    // characters, so 40 is ample.
    char text[40];
    // Tries one more digit each time. For 0.1f the first try prints 0.1, which narrows back to the
    // same float, so the widened value's tail of 0.10000000149 is never written. Printing and
    // reading back both follow the C locale; one with a decimal comma would defeat the search for
    // a point below.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const float back = static_cast<float>(std::strtod(text, nullptr));
        // Compares bits rather than values, so that -0 is not taken for 0.
        if (std::memcmp(&back, &value, sizeof back) == 0) break;
    }
    std::string literal = text;
    // 1 prints as "1", which Turtle would read as an integer, so it becomes "1.0". Text with an
    // exponent is left alone, since ".0" after an exponent would not be a number.
    if (literal.find_first_of(".eE") == std::string::npos) literal += ".0";
    return literal;
}

// A preset's URI part from its name: "Straight Eighths" is straight-eighths.
std::string slug(const std::string& name) {
    // May end up empty, when the name has no ASCII letter or digit; readPresets refuses such a
    // name.
    std::string out;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letter) {
            out += c;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (!out.empty() && out.back() != '-') {
            // A run of other characters gives one dash, and none at the start: "Dub & Bass!"
            // becomes dub-bass once the trailing dash is dropped.
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Shared by the three files, since each is parsed on its own and must declare the prefixes it
// uses. Only describePlugin writes rdf:value, so it adds the rdf prefix itself.
const char* const kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Escapes nothing: the text must already be a valid URI, as the identity constants passed to it
// are.
std::string uri(const char* text) { return std::string("<") + text + ">"; }

struct Preset {
    std::string name;
    // Without angle brackets; the writers add them.
    std::string uri;
    // Indexed by parameter number, not by port, and so also holds the parameters that have no
    // port; describePresets leaves those out.
    std::vector<float> values;  // one per parameter
};

// The factory bank restored into the effect; each program as the effect holds
// it once selected (the engine's clamped values, which the plug-in's ports
// then hand back to it unchanged).
std::vector<Preset> readPresets(const std::string& bankPath) {
    std::ifstream file(bankPath, std::ios::binary);
    if (!file) fail("cannot read the factory bank " + bankPath + ": " + std::strerror(errno));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EchoEffect effect(44100.0f);
    if (!effect.isComplete()) fail("out of memory building the effect");
    std::string why;
    if (!effect.restoreState(bytes.data(), bytes.size(), &why))
        fail("the factory bank " + bankPath + " does not restore: " + why);
    std::vector<Preset> presets;
    for (std::int32_t program = 0; program < kProgramCount; ++program) {
        // Must come before the name and the values are read, since both are taken from the
        // selected program.
        effect.selectProgram(program);
        char name[EchoEffect::kProgramNameBytes];
        effect.copyProgramName(name);
        // "Straight Eighths" gets the plug-in's URI followed by :preset:straight-eighths. Renaming
        // a factory program therefore changes its preset's URI.
        Preset preset{name, std::string(kLv2PluginUri) + ":preset:" + slug(name), {}};
        // Tested before the search for duplicates, so that a nameless program is reported by its
        // number and not as the twin of another.
        if (slug(name).empty()) fail("program " + std::to_string(program) + " of the factory bank has no name");
        // Compares the URIs, not the names: "Dub One" and "dub-one" differ as names but would
        // describe the same preset.
        for (const Preset& other : presets)
            if (other.uri == preset.uri) fail("two factory programs are named alike: " + preset.name);
        for (std::int32_t i = 0; i < kParameterCount; ++i) preset.values.push_back(effect.readParameter(i));
        presets.push_back(std::move(preset));
    }
    return presets;
}

// The step length's 87 choices as scale points: each at the value whose
// selector is exactly that choice, named as the editor's box names it.
void writeStepLengthPoints(std::ostream& out) {
    // Selectors count from 1 and values run from 0 to 1 in steps of 1/86: selector 1 is 0, 44 is
    // 43/86 = 0.5 and 87 is 1. The 86 is tied to the table's 87 choices and must change with them.
    for (int selector = 1; selector <= kStepLengthRows[std::size(kStepLengthRows) - 1].last; ++selector) {
        // The value the tool gives step-length=K/NOTE for this choice.
        const float value = static_cast<float>(static_cast<double>(selector - 1) / 86.0);
        // Both the choice that is played and the one that is shown must come back from the
        // narrowed float, or the label would name a different length than the host sets. A
        // mismatch stops the build.
        if (playedStepLengthSelector(value) != selector || shownStepLengthSelector(value) != selector)
            fail("step length " + std::to_string(selector) + " has no value of its own");
        char text[16];
        // The formatter wants a way to read other parameters; here there is no effect behind it,
        // so it is answered 0 for each.
        writeParameterText(kParamStepLength, value, [](std::int32_t) { return 0.0f; }, text, sizeof text);
        // The first point opens the property and the later ones continue its object list with
        // commas. The semicolon after the loop ends the list and leaves the port open for more
        // properties.
        out << (selector == 1 ? "\t\tlv2:scalePoint " : " ,\n\t\t\t") << "[ rdfs:label " << quoted(text)
            << " ; rdf:value " << number(value) << " ]";
    }
    out << " ;\n";
}

// Ends on a semicolon with the port's bracket still open, so that the caller can add properties;
// whoever writes the next port, or the end of the list, closes it. The limits come before the
// default in the arguments, but the default is printed first.
void writeControlPort(std::ostream& out, std::uint32_t index, const char* symbol, const char* name, float minimum,
                      float maximum, float defaultValue) {
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(symbol) << " ;\n"
        << "\t\tlv2:name " << quoted(name) << " ;\n"
        << "\t\tlv2:default " << number(defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number(minimum) << " ;\n"
        << "\t\tlv2:maximum " << number(maximum) << " ;\n";
}

std::string describePlugin(bool withUi) {
    std::ostringstream out;
    out << kPrefixes << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n";
    out << uri(kLv2PluginUri) << "\n"
        << "\ta lv2:Plugin , lv2:DelayPlugin ;\n"
        << "\tdoap:name " << quoted(kEffectName) << " ;\n"
        << "\trdfs:comment " << quoted(std::string(kEffectProduct) +
                                       ": a tempo-driven step echo. Each loud hit is captured and replayed on the lit "
                                       "steps of a 16-step pattern, then through two feedback echo lines into stereo.")
        << " ;\n"
        << "\tlv2:project <urn:pulsetrail> ;\n"
        << "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 0 ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n";
    if (withUi) out << "\tui:ui " << uri(kLv2UiUri) << " ;\n";

    // The ports form one object list: each later port starts by closing the one before it with "]
    // , [". The indexes are the constants connectPort switches on, so the description and the
    // plug-in number the ports alike.
    out << "\tlv2:port [\n"
        << "\t\ta lv2:InputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << lv2ports::kInput << " ;\n\t\tlv2:symbol \"input\" ;\n\t\tlv2:name \"Input\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << lv2ports::kOutputLeft
        << " ;\n\t\tlv2:symbol \"output_left\" ;\n\t\tlv2:name \"Left Output\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << lv2ports::kOutputRight
        << " ;\n\t\tlv2:symbol \"output_right\" ;\n\t\tlv2:name \"Right Output\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports time:Position ;\n"
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\tlv2:index " << lv2ports::kTimeEvents << " ;\n\t\tlv2:symbol \"time\" ;\n\t\tlv2:name \"Song Position\" ;\n"
        << "\t\trdfs:comment \"The host's transport; its tempo is followed while Sync is on.\" ;\n"
        << "\t] , [\n";
    // On by default, which matches applyControlPorts: it takes 1 when the host leaves this port
    // unconnected.
    writeControlPort(out, lv2ports::kSync, "sync", "Sync to Song Tempo", 0.0f, 1.0f, 1.0f);
    out << "\t\tlv2:portProperty lv2:toggled ;\n"
        << "\t\trdfs:comment \"On: the echo plays at the song's tempo whenever the host tells it; BPM otherwise.\" ;\n";

    // Ports are numbered in the table's order, so they come out ascending: 54 parameters from
    // index 5 on give 5 to 58.
    for (std::int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
        const std::uint32_t port = lv2ports::portOfParameter(parameter);
        if (port == lv2ports::kNoPort) continue;
        const ParameterDescription& row = describeParameter(parameter);
        out << "\t] , [\n";
        // The symbol is what describePresets refers to a port by, so both take it from the same
        // row.
        writeControlPort(out, port, row.symbol, row.name, row.minimum, row.maximum, row.defaultValue);
        // A step plays when its value is exactly 1: a toggle, whose hosts write 0 and 1.
        if (isStepOn(parameter)) out << "\t\tlv2:portProperty lv2:toggled ;\n";
        if (parameter == kParamTempo) out << "\t\tunits:unit units:bpm ;\n";
        if (parameter == kParamStepLength) writeStepLengthPoints(out);
    }
    out << "\t] .\n";

    out << "\n<urn:pulsetrail>\n"
        << "\ta doap:Project ;\n"
        << "\tdoap:name " << quoted(kEffectName) << " ;\n"
        << "\tdoap:maintainer [ foaf:name " << quoted(kEffectVendor) << " ] .\n";

    // Goes with the ui:ui line above and the UI entry in the manifest, which names the binary; the
    // three depend on the same flag.
    if (withUi) {
        out << "\n"
            << uri(kLv2UiUri) << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
            << "\tlv2:optionalFeature ui:noUserResize , ui:resize ;\n"
            << "\tlv2:extensionData ui:idleInterface .\n";
    }
    return out.str();
}

// A host reads the manifest first and follows rdfs:seeAlso to the other two files. The file names
// are relative, so they resolve within the bundle wherever it is installed.
std::string describeManifest(const std::vector<Preset>& presets, bool withUi) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(kLv2PluginUri) << "\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << kLv2PluginBinary << "> ;\n"
        << "\trdfs:seeAlso <pulsetrail.ttl> .\n";
    if (withUi) {
        out << "\n"
            << uri(kLv2UiUri) << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:binary <" << kLv2UiBinary << "> ;\n"
            << "\trdfs:seeAlso <pulsetrail.ttl> .\n";
    }
    for (const Preset& preset : presets) {
        out << "\n<" << preset.uri << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << uri(kLv2PluginUri) << " ;\n"
            << "\trdfs:label " << quoted(preset.name) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

std::string describePresets(const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes;
    for (const Preset& preset : presets) {
        out << "<" << preset.uri << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << uri(kLv2PluginUri) << " ;\n"
            << "\trdfs:label " << quoted(preset.name) << " ;\n"
            << "\tlv2:port ";
        // Opens the list without a comma. At least one parameter has a port (Ports.h asserts 54),
        // so lv2:port is never left without an object.
        bool first = true;
        for (std::int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
            if (lv2ports::portOfParameter(parameter) == lv2ports::kNoPort) continue;
            out << (first ? "[\n" : " , [\n") << "\t\tlv2:symbol " << quoted(describeParameter(parameter).symbol)
                << " ;\n\t\tpset:value " << number(preset.values[static_cast<std::size_t>(parameter)]) << "\n\t]";
            first = false;
        }
        out << " .\n\n";
    }
    return out.str();
}

void writeFile(const std::string& folder, const char* name, const std::string& text) {
    const std::string path = folder + "/" + name;
    // In the same folder as the target, so that the rename stays within one file system.
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Pushes buffered text out before the test, so that a full disk shows up there. A failed
        // open also leaves the stream in error, so one test covers both. The block then closes the
        // file before it is renamed.
        file.flush();
        if (!file) fail("cannot write " + temporary + ": " + std::strerror(errno));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because std::remove may overwrite errno.
        const int error = errno;
        std::remove(temporary.c_str());
        fail("cannot write " + path + ": " + std::strerror(error));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string bank;
    std::string folder;
    bool withUi = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option given last without its value falls through to the usage message. A repeated
        // option keeps its last value.
        if (option == "--bank" && i + 1 < argc) {
            bank = argv[++i];
        } else if (option == "--output" && i + 1 < argc) {
            folder = argv[++i];
        } else if (option == "--with-ui") {
            withUi = true;
        } else {
            fail("usage: " + std::string(kProgram) + " --bank FACTORY.fxb --output BUNDLE_DIR [--with-ui]");
        }
    }
    if (bank.empty() || folder.empty())
        fail("usage: " + std::string(kProgram) + " --bank FACTORY.fxb --output BUNDLE_DIR [--with-ui]");
    // Read before anything is written, so a bank that is missing or does not restore leaves the
    // bundle folder untouched.
    const std::vector<Preset> presets = readPresets(bank);
    writeFile(folder, "pulsetrail.ttl", describePlugin(withUi));
    writeFile(folder, "presets.ttl", describePresets(presets));
    // Written last, so that a new manifest appears only once the files it points to are in place.
    writeFile(folder, "manifest.ttl", describeManifest(presets, withUi));
    return 0;
}
