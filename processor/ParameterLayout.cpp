/*
 * Builds the parameter layout of one tree and keeps, beside it, a list of the IDs and a table of
 * plain defaults. createParameterLayout makes each parameter and offers it to a ParameterSink,
 * which drops what its mode does not admit; the rest move into the layout in the order they were
 * offered. The ID list and the defaults table are written out separately from the layout, so
 * adding, removing or re-tuning a parameter means changing them to match.
 */
#include "processor/ParameterLayout.h"
#include "processor/ValueTexts.h"

namespace
{
using FloatAttributes = juce::AudioParameterFloatAttributes;

// The 1 is JUCE's version hint, shared by all parameters here; Audio Unit builds rely on it to
// order parameters.
juce::ParameterID pid (const char* id) { return juce::ParameterID { id, 1 }; }

std::unique_ptr<juce::RangedAudioParameter> percentParameter (const char* id, const char* name, float lo, float hi, float def,
                                                              std::optional<double> (*parser) (const juce::String&))
{
    return std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, juce::NormalisableRange<float> (lo, hi), def,
        FloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return formatPercent (v); })
            .withValueFromStringFunction ([parser, def] (const juce::String& t) {
                // Text the parser rejects gives the parameter's default, not the value it had
                // before. The parser and the default are captured by value because the lambda
                // outlives this call.
                const auto v = parser (t);
                return v ? static_cast<float> (*v) : def;
            }));
}

std::unique_ptr<juce::RangedAudioParameter> boolParameter (const char* id, const char* name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (pid (id), name, def);
}
} // namespace

bool ParameterSink::isHostParameter (const juce::String& id)
{
    // Modes 1 and 2 both decide by this test, so between them two such trees hold each parameter
    // exactly once.
    return id == "cut" || id == "mix" || id == "bypass";
}

bool ParameterSink::admits (const juce::String& id) const
{
    switch (mode)
    {
        case 1:  return isHostParameter (id);
        case 2:  return ! isHostParameter (id);
        // A mode other than 1 or 2 behaves like mode 0.
        default: return true;
    }
}

void ParameterSink::offer (std::unique_ptr<juce::RangedAudioParameter> parameter)
{
    // The null test has to come first, since admits needs the parameter's ID.
    if (parameter != nullptr && admits (parameter->paramID))
        parameters.push_back (std::move (parameter));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int mode)
{
    ParameterSink sink (mode);

    sink.offer (percentParameter ("chaos", "Chaos", 0.0f, 100.0f, 25.0f, parsePercent));
    // Default index 2 is "1/8". The value is a position in this list, so reordering the names
    // would change what stored values mean.
    sink.offer (std::make_unique<juce::AudioParameterChoice> (pid ("cut"), "Cut", juce::StringArray { "Hits", "1/16", "1/8", "1/4" }, 2));
    sink.offer (boolParameter ("keep", "Keep", false));
    sink.offer (std::make_unique<juce::AudioParameterChoice> (pid ("fillevery"), "Fill every",
                                                              juce::StringArray { "Off", "1 bar", "2 bars", "4 bars", "8 bars" }, 2));
    // Index 0 is "1 beat" and 1 is "2 beats"; diceChaos writes these positions as plain numbers.
    sink.offer (std::make_unique<juce::AudioParameterChoice> (pid ("filllength"), "Fill length",
                                                              juce::StringArray { "1 beat", "2 beats", "1 bar" }, 0));
    sink.offer (boolParameter ("groove", "Groove", true));
    sink.offer (boolParameter ("rev", "Reverse", true));
    sink.offer (boolParameter ("pitch", "Pitch", true));
    sink.offer (boolParameter ("pan", "Pan", true));
    sink.offer (boolParameter ("filter", "Filter", true));
    sink.offer (boolParameter ("stutter", "Stutter", true));
    sink.offer (boolParameter ("volume", "Volume", true));
    sink.offer (boolParameter ("reverb", "Reverb", true));
    sink.offer (boolParameter ("delay", "Delay", true));
    sink.offer (boolParameter ("drive", "Drive", true));
    sink.offer (std::make_unique<juce::AudioParameterFloat> (
        pid ("trim"), "Trim", juce::NormalisableRange<float> (-24.5f, 12.0f, 0.1f), 0.0f,
        FloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return formatDecibels (v); })
            .withValueFromStringFunction ([] (const juce::String& t) {
                const auto v = parseDecibels (t);
                return v ? static_cast<float> (*v) : 0.0f;
            })));
    // With no text parser given, JUCE's default reads the number at the start of the typed text.
    sink.offer (std::make_unique<juce::AudioParameterFloat> (
        pid ("trackdelay"), "Track delay", juce::NormalisableRange<float> (-100.0f, 500.0f, 0.1f), 0.0f,
        FloatAttributes().withStringFromValueFunction ([] (float v, int) { return formatMilliseconds (v); })));
    sink.offer (std::make_unique<juce::AudioParameterFloat> (
        pid ("transpose"), "Loop pitch", juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f), 0.0f,
        FloatAttributes().withStringFromValueFunction ([] (float v, int) { return formatSemitones (v); })));
    sink.offer (percentParameter ("sens", "Sens", 0.0f, 100.0f, 50.0f, parsePercent));
    sink.offer (percentParameter ("mix", "Mix", 0.0f, 100.0f, 100.0f, parsePercent));
    // Swing runs from 50 (straight) to 75 and has its own parser; the offline render divides it by
    // 100 to get 0.5 to 0.75.
    sink.offer (percentParameter ("swing", "Swing", 50.0f, 75.0f, 50.0f, parseSwing));
    sink.offer (boolParameter ("bypass", "Bypass", false));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout takes ownership, so the loop goes by reference and leaves null pointers in the
    // sink, which ends with this call.
    for (auto& p : sink.parameters)
        layout.add (std::move (p));
    return layout;
}

const juce::StringArray& params::allIds()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const juce::StringArray ids { "chaos", "cut", "keep", "fillevery", "filllength", "groove", "rev", "pitch",
                                         "pan", "filter", "stutter", "volume", "reverb", "delay", "drive", "trim",
                                         "trackdelay", "transpose", "sens", "mix", "swing", "bypass" };
    return ids;
}

float params::defaultValue (const juce::String& id)
{
    // Values are in plain units, not 0 to 1: switches are 0 or 1, and "cut" 2.0 is the choice
    // index of "1/8".
    static const std::map<juce::String, float> defaults {
        { "chaos", 25.0f }, { "cut", 2.0f }, { "keep", 0.0f }, { "fillevery", 2.0f }, { "filllength", 0.0f },
        { "groove", 1.0f }, { "rev", 1.0f }, { "pitch", 1.0f }, { "pan", 1.0f }, { "filter", 1.0f },
        { "stutter", 1.0f }, { "volume", 1.0f }, { "reverb", 1.0f }, { "delay", 1.0f }, { "drive", 1.0f },
        { "trim", 0.0f }, { "trackdelay", 0.0f }, { "transpose", 0.0f }, { "sens", 50.0f }, { "mix", 100.0f },
        { "swing", 50.0f }, { "bypass", 0.0f }
    };
    const auto it = defaults.find (id);
    // A caller can't tell an unknown ID from a parameter whose default really is 0, such as
    // "trim".
    return it != defaults.end() ? it->second : 0.0f;
}
