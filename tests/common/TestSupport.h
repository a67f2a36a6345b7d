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

// The names in a folder, hidden ones included, in name order ("a|b"); "" when it is empty or missing.
juce::String entriesOf (const juce::File& folder);

// A fresh empty folder is the working folder while this lives, so that whatever a name read as a
// relative path would reach lands where a test can see it.
class FreshWorkingFolder
{
public:
    FreshWorkingFolder();
    ~FreshWorkingFolder();
    FreshWorkingFolder (const FreshWorkingFolder&) = delete;
    FreshWorkingFolder& operator= (const FreshWorkingFolder&) = delete;

    const juce::File folder;

private:
    const juce::File previous;
};
}
