#pragma once
#include <juce_core/juce_core.h>

namespace zolttest
{
// The temporary HOME of this test process (made fresh at start, removed at exit).
juce::File tempHome();
// build/test-output: pictures and files the tests write for people to look at.
juce::File outputFolder();
// The tests/ folder of the source tree (reference pictures live there).
juce::File sourceFolder();
}
