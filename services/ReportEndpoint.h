#pragma once
#include <juce_core/juce_core.h>

// Where problem reports go: the maker's report endpoint, the key it asks for, and the contact page
// named when a report could not be sent. All three are build settings.
struct ReportEndpoint
{
    juce::URL address;
    juce::String apiKey;      // 32 lower-case hexadecimal digits, or empty
    juce::String contactPage;
};

// The endpoint reports use now (the build settings unless a test pointed it elsewhere).
ReportEndpoint currentReportEndpoint();

// The maker's web site, "https://" and the host (and port) of the contact page, which is a build
// setting, so every link of the About panels follows it; and that host alone.
juce::String makerSite();
juce::String makerDomain();

// 32 lower-case hexadecimal digits and nothing else (so the key can never break a header line).
bool isWellFormedApiKey (const juce::String& key);

// A report goes out only with a well-formed key to an https address; plain http is accepted only
// for this machine's loopback address, which only a test sets up.
bool canSendTo (const ReportEndpoint& endpoint);

// Same scheme, host and port: the only redirects a report follows (the key header goes along).
bool isSameOrigin (const juce::URL& a, const juce::URL& b);

namespace reporttesting
{
// Sends reports to a test's own server on the loopback address; restoreEndpoint goes back to the
// build settings.
void overrideEndpoint (const juce::String& address, const juce::String& apiKey);
void restoreEndpoint();
}
