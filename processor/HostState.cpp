#include "processor/KestovarProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

// Non-finite parameter values in a saved state fall back to their defaults.
void sanitiseParameterValues (juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
    {
        if (child->hasTagName ("PARAM") && child->hasAttribute ("id"))
        {
            const auto v = child->getDoubleAttribute ("value");
            if (! std::isfinite (v))
                child->setAttribute ("value", params::defaultValue (child->getStringAttribute ("id")));
        }
    }
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int size)
{
    if (data == nullptr || size <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return nullptr;
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return nullptr;
    const auto available = static_cast<size_t> (size - 8);
    const auto textLength = juce::jmin (available, static_cast<size_t> (length));
    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (textLength)));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KESTOVAR"))
        return nullptr;
    return xml;
}
} // namespace

void KestovarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = hostTree.copyState();
    if (hiddenSettings != nullptr)
    {
        juce::ValueTree holder ("ZOLTHIDDEN");
        holder.appendChild (hiddenSettings->tree.copyState(), nullptr);
        state.appendChild (holder, nullptr);
    }
    state.setProperty ("captureBars", captureBars, nullptr);
    if (uiScale > 0.0)
        state.setProperty ("uiScale", uiScale, nullptr);
    state.setProperty ("advanced", advancedView, nullptr);
    state.setProperty ("loopKind", loopKind.load(), nullptr);
    state.setProperty ("mixWithTrack", mixWithTrack.load(), nullptr);
    state.setProperty ("mixWithPinned", mixWithPinned.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KestovarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    rebaselineMoves = true;
    auto xml = parseStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    sanitiseParameterValues (*xml);
    if (auto* holder = xml->getChildByName ("ZOLTHIDDEN"))
        for (auto* c : holder->getChildIterator())
            sanitiseParameterValues (*c);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const auto bars = tree.hasProperty ("captureBars") ? (double) tree.getProperty ("captureBars") : 1.0;
    captureBars = std::isfinite (bars) ? juce::jlimit (0, 8, (int) bars) : 1;
    thruOn = false;
    captureOn = false;
    const double scale = tree.getProperty ("uiScale", 0.0);
    uiScale = std::isfinite (scale) && scale > 0.0 ? scale : 0.0;
    advancedView = (bool) tree.getProperty ("advanced", false);
    loopKind = juce::jlimit (0, 1, (int) tree.getProperty ("loopKind", 0));

    if (tree.hasProperty ("mixWithTrack"))
    {
        mixWithTrack = (bool) tree.getProperty ("mixWithTrack");
        mixWithPinned = (bool) tree.getProperty ("mixWithPinned", false);
    }
    else if (tree.hasProperty ("loop"))
        mixWithTrack = true;
    mixWithApplied = mixWithTrack.load();

    if (hiddenSettings != nullptr)
    {
        auto holder = tree.getChildWithName ("ZOLTHIDDEN");
        if (holder.isValid() && holder.getNumChildren() > 0)
            hiddenSettings->tree.replaceState (holder.getChild (0).createCopy());
        else
            hiddenSettings->tree.replaceState (tree.createCopy());
        if (holder.isValid())
            tree.removeChild (holder, nullptr);
    }
    hostTree.replaceState (tree);
}
