#pragma once
#include <juce_core/juce_core.h>

#include <memory>

// XML text from outside (saved projects, preset files) as JUCE can safely parse it.

// The bytes as well-formed UTF-8: every byte that does not begin a complete, shortest-form
// sequence becomes U+FFFD. JUCE steps over a lead byte's whole declared length without checking
// what follows, so a cut-off sequence made its XML parser read past the end of the text.
juce::String wellFormedUtf8 (const unsigned char* bytes, size_t size);

// The document's root element, parsed from the mended text; empty when it does not parse.
std::unique_ptr<juce::XmlElement> parseMendedXml (const void* bytes, size_t size);
