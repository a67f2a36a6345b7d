// Saved states are outside input: a project file damaged on disk or written by something else must
// not take the host down, and what the plug-in saves afterwards must be sound again.
// Each case here is an input the fuzzing of the state reader turned up (scripts/test-hardening.sh
// runs this file under AddressSanitizer, where reads past a string's end show at once).
#include <gtest/gtest.h>

#include "common/TestTransport.h"
#include "processor/KestovarProcessor.h"

#include <cmath>
#include <functional>

namespace
{
// The framing the plug-in writes its XML in: magic, little-endian length, the text, a zero.
juce::MemoryBlock framed (const juce::MemoryBlock& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getSize() + 1);
    out.write (xmlText.getData(), xmlText.getSize());
    out.writeByte (0);
    return block;
}

juce::MemoryBlock bytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A state of a playing instance: starter loop, a few rolls, the first two starred.
juce::String realStateXml()
{
    KestovarProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.loadStarterLoop (1);
    for (int i = 0; i < 3; ++i)
    {
        p.rollNow();
        p.timerTick();
    }
    p.togglePlibStar (0);
    p.togglePlibStar (1);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

// Replaces the value of attribute `name` with raw bytes (which need not be UTF-8).
juce::MemoryBlock withRawAttribute (const juce::String& xml, const juce::String& name, const juce::MemoryBlock& raw)
{
    const auto key = " " + name + "=\"";
    const int start = xml.indexOf (key);
    if (start < 0)
        return bytes (xml);
    const int valueStart = start + key.length();
    const int valueEnd = xml.indexOfChar (valueStart, '"');
    juce::MemoryBlock out = bytes (xml.substring (0, valueStart));
    out.append (raw.getData(), raw.getSize());
    const auto rest = bytes (xml.substring (valueEnd));
    out.append (rest.getData(), rest.getSize());
    return out;
}

bool playsFinite (KestovarProcessor& p)
{
    zolttest::TestTransport transport;
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    p.setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int b = 0; b < 8; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.2f * std::sin (0.03f * (float) (i + 256 * b)));
        p.processBlock (buffer, midi);
        transport.advance (256);
        for (int ch = 0; ch < 2; ++ch)
            finite = finite && std::isfinite (buffer.getMagnitude (ch, 0, 256));
    }
    p.timerTick();
    p.setPlayHead (nullptr);
    return finite;
}

// Saves, restores what it saved and saves again: the two saves must be the same bytes.
juce::MemoryBlock savedTwice (KestovarProcessor& p)
{
    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.getStateInformation (savedAgain);
    EXPECT_TRUE (saved == savedAgain);
    return saved;
}

// The PARAM element of `id` anywhere in a saved tree (the hidden settings sit one level down).
const juce::XmlElement* findParam (const juce::XmlElement& e, const juce::String& id)
{
    for (auto* c : e.getChildIterator())
    {
        if (c->hasTagName ("PARAM") && c->getStringAttribute ("id") == id)
            return c;
        if (auto* inner = findParam (*c, id))
            return inner;
    }
    return nullptr;
}

struct MalformedText
{
    const char* attribute;
    const char* label;
    std::vector<unsigned char> raw;
};
} // namespace

// Overlong and cut-off UTF-8 sequences inside the saved texts: a string built from them is longer
// when read character by character than its bytes, and copying parts of it ran past its end.
TEST (HostileState, MalformedUtf8InSavedTextsRestoresWithoutReadingPastThem)
{
    const auto xml = realStateXml();
    ASSERT_TRUE (xml.contains ("pile2=\"")) << xml;

    // The bytes that turned up first: an overlong lead byte followed by lead bytes, inside the step list.
    const std::vector<unsigned char> overlong { '1', ':', '3', ',', 0xc0, 0xc9, 0xc8, 0xd3, 0xce, 0xc7, 0xcf, 0xcc, '0', '|',
                                                '0', '.', '5', '/', '0', '/', '7' };
    const std::vector<unsigned char> cutOff { 'o', 'l', 'd', ':', '2', ':', '1', ',', 0xf0, 0x9f, ',', '3' };
    const MalformedText cases[] = {
        { "pile2", "overlong", overlong }, { "pile2", "cut off", cutOff },
        { "pattern", "overlong", overlong }, { "loop", "cut off", cutOff },
        { "loopName", "overlong", overlong }, { "folder", "cut off", cutOff },
    };

    for (const auto& c : cases)
    {
        for (bool reduced : { true, false })
        {
            SCOPED_TRACE (juce::String (c.attribute) + ", " + c.label + (reduced ? ", reduced" : ", full"));
            juce::MemoryBlock raw (c.raw.data(), c.raw.size());
            const auto state = framed (withRawAttribute (xml, c.attribute, raw));

            KestovarProcessor p (reduced);
            p.setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_TRUE (playsFinite (p));

            // What it saves now is well-formed again, whatever it made of the damaged text.
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            ASSERT_GT (saved.getSize(), 8u);
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (saved.getData()) + 8,
                                                                (int) saved.getSize() - 8));
        }
    }
}

// The same attribute twice on a parameter: the checks on restore read the first value, the tree
// keeps the last. A value past the range ("filllength" ends at 2) or not a number was then saved
// as it came, and the next save differed. What a project holds should be what plays; saving twice
// gives the same bytes.
TEST (HostileState, DuplicatedParameterValuesAreSavedAsTheyPlay)
{
    const auto xml = realStateXml();
    struct Case { const char* id; const char* second; };
    for (const auto c : { Case { "filllength", "50.0" }, Case { "mix", "nan" } })
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.second);
        const auto tag = "<PARAM id=\"" + juce::String (c.id) + "\"";
        const int at = xml.indexOf (tag);
        ASSERT_GE (at, 0) << xml;
        const int end = xml.indexOf (at, "/>");
        const auto patched = xml.substring (0, at) + tag + " value=\"1.0\" value=\"" + c.second + "\"" + xml.substring (end);
        const auto state = framed (bytes (patched));

        KestovarProcessor p;
        p.setStateInformation (state.getData(), (int) state.getSize());
        const auto saved = savedTwice (p);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr);
        // the parameter's own element holds one value, the one that plays
        const auto* found = findParam (*savedXml, c.id);
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->getNumAttributes(), 2);
        EXPECT_NE (found->getStringAttribute ("value"), juce::String (c.second));
    }
}

// A state that names no parameters at all (damaged, or from something that only kept the root):
// the parameters keep playing their values, but the state saved next listed them without values,
// and the restore after that set them to 0 instead of what they were.
TEST (HostileState, AStateWithoutParametersSavesEveryParameterWithItsValue)
{
    for (bool reduced : { true, false })
    {
        SCOPED_TRACE (reduced ? "reduced" : "full");
        const auto state = framed (bytes ("<KESTOVAR captureBars=\"2\"/>"));
        KestovarProcessor p (reduced);
        p.setStateInformation (state.getData(), (int) state.getSize());
        const auto saved = savedTwice (p);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        int params = 0;
        std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e) {
            for (auto* c : e.getChildIterator())
            {
                if (c->hasTagName ("PARAM"))
                {
                    ++params;
                    EXPECT_TRUE (c->hasAttribute ("value")) << c->getStringAttribute ("id");
                }
                visit (*c);
            }
        };
        visit (*xml);
        EXPECT_GT (params, 0);
    }
}

// The same attribute twice on the state's root: the restore read the first "pattern", the tree kept
// both and the save wrote the second, unread one, a pattern text that does not play. Saving again
// then gave other bytes. Every element keeps the first of a repeated attribute, as every reader sees it.
TEST (HostileState, RepeatedRootAttributesSaveWhatWasRestored)
{
    const auto xml = realStateXml();
    const int rootEnd = xml.indexOf ("><");
    ASSERT_GT (rootEnd, 0) << xml;
    const auto patched = xml.substring (0, rootEnd) + " pattern=\"8|0,4,ep\" captureBars=\"7\" loop=\"starter:9\""
                         + xml.substring (rootEnd);
    const auto state = framed (bytes (patched));

    KestovarProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (playsFinite (p));
    const auto saved = savedTwice (p);

    const auto original = juce::parseXML (xml);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (original, nullptr);
    ASSERT_NE (savedXml, nullptr);
    for (const char* name : { "pattern", "captureBars", "loop" })
    {
        SCOPED_TRACE (name);
        int count = 0;
        for (int i = 0; i < savedXml->getNumAttributes(); ++i)
            count += savedXml->getAttributeName (i) == name ? 1 : 0;
        EXPECT_EQ (count, 1);
        EXPECT_EQ (savedXml->getStringAttribute (name), original->getStringAttribute (name));
    }
}

// A UTF-8 lead byte whose sequence is cut off in the XML's own markup (inside a closing tag, at the
// very end of the text): JUCE's parser steps over the whole declared sequence without looking, past
// the text's terminating zero and out of its buffer. The text is mended byte by byte before it is
// parsed, and the rest of the state still comes back.
TEST (HostileState, CutOffUtf8InTheMarkupIsMendedBeforeParsing)
{
    const auto xml = realStateXml();
    const auto original = juce::parseXML (xml);
    ASSERT_NE (original, nullptr);
    const int close = xml.lastIndexOf ("</KESTOVAR>");
    ASSERT_GT (close, 0) << xml;

    struct Case { const char* label; std::vector<unsigned char> tail; };
    const Case cases[] = {
        { "at the end", { '<', '/', 'K', 'E', 'S', 'T', 'O', 'V', 'A', 'R', 0xf0 } },
        { "inside a closing tag", { '<', '/', 'K', 'E', 'S', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'T', 'O', 'V', 'A', 'R', '>' } },
        { "a lone lead byte", { 0xe2, '<', '/', 'K', 'E', 'S', 'T', 'O', 'V', 'A', 'R', '>' } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto text = bytes (xml.substring (0, close));
        text.append (c.tail.data(), c.tail.size());
        const auto state = framed (text);

        KestovarProcessor p;
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (playsFinite (p));
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr);
        EXPECT_EQ (savedXml->getStringAttribute ("loopName"), original->getStringAttribute ("loopName"));
        EXPECT_EQ (savedXml->getStringAttribute ("pile2"), original->getStringAttribute ("pile2"));
    }
}

// Numbers in a state with an exponent too large for any number: JUCE's decimal reader multiplied
// the exponent up until it overflowed. A huge one reads as not finite (the default), a tiny one as 0
// (held to the range), and the state saves the same bytes twice.
TEST (HostileState, HugeExponentsInStateNumbersAreHeldToTheirRange)
{
    auto xml = realStateXml();
    const auto setAttribute = [&] (const juce::String& before, const juce::String& key, const juce::String& value) {
        const int at = xml.indexOf (before);
        ASSERT_GE (at, 0) << before;
        const int keyAt = xml.indexOf (at, " " + key + "=\"");
        ASSERT_GE (keyAt, 0) << key;
        const int valueStart = keyAt + key.length() + 3;
        xml = xml.substring (0, valueStart) + value + xml.substring (xml.indexOfChar (valueStart, '"'));
    };
    setAttribute ("<KESTOVAR", "captureBars", "1e99999999999");
    setAttribute ("<KESTOVAR", "advanced", "-2147483648");
    setAttribute ("<PARAM id=\"chaos\"", "value", "1e99999999999");
    setAttribute ("<PARAM id=\"swing\"", "value", "-5e-99999999999");
    const auto state = framed (bytes (xml));

    KestovarProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (playsFinite (p));
    const auto saved = savedTwice (p);

    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getIntAttribute ("captureBars"), 1); // not finite: the default
    EXPECT_EQ (savedXml->getIntAttribute ("advanced"), 1);
    const auto* chaos = findParam (*savedXml, "chaos");
    const auto* swing = findParam (*savedXml, "swing");
    ASSERT_NE (chaos, nullptr);
    ASSERT_NE (swing, nullptr);
    EXPECT_DOUBLE_EQ (chaos->getDoubleAttribute ("value"), 25.0); // not finite: the default
    EXPECT_DOUBLE_EQ (swing->getDoubleAttribute ("value"), 50.0); // a tiny negative number, held to the range's start
}
