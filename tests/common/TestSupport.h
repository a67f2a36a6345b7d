#pragma once
#include <juce_core/juce_core.h>

namespace zolttest
{
// The temporary HOME of the test running now: made fresh for each test, removed when the process ends.
juce::File tempHome();
// build/test-output: pictures and files the tests write for people to look at.
juce::File outputFolder();
// The tests/ folder of the source tree (reference pictures live there).
juce::File sourceFolder();
}
