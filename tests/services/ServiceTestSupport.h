#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace servicetest
{
void setEnv (const char* name, const juce::String& value);

// Runs the message loop of this thread until done() holds or the time is up; done()'s last answer.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 3000);
// Runs every message already waiting.
void pumpPendingMessages();

// The test's own report endpoint: report_server.py on 127.0.0.1 at a port the system picks.
class ReportServer
{
public:
    ReportServer();
    ~ReportServer();

    bool isRunning() const { return port > 0; }
    int getPort() const { return port; }
    // The report path on this server.
    juce::String endpoint() const;
    juce::String address (const juce::String& path) const;

    struct Answer
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;
        double delaySeconds = 0;
    };
    // The answers to the next requests, in turn; the last one repeats.
    void setAnswers (const std::vector<Answer>& answers);
    // Every request received so far: {"method", "path", "headers" (lower-case names), "body"}.
    juce::Array<juce::var> requests() const;
    // Ends the server; its port is then closed.
    void stop();

private:
    juce::File folder;
    juce::ChildProcess process;
    int port = 0;
};

// Mouse and keys as the cards get them (headless: no real pointer or focus is involved).
void mouseUpAt (juce::Component& target, juce::Point<float> position);

// Paints the component into an image, writes it to the test output folder as name.png and
// compares it with tests/services/pictures/name.png; "" when they match, else what differs.
juce::String compareWithPicture (juce::Component& component, const juce::String& name);

// Tests that talk to the report server need python3. Windows builds run their tests under Wine,
// which cannot start it, so there these tests are skipped; elsewhere a missing server fails them.
#if JUCE_WINDOWS
 #define SERVICETEST_REQUIRE_SERVER(server) \
    if (! (server).isRunning()) GTEST_SKIP() << "the report server needs python3"
#else
 #define SERVICETEST_REQUIRE_SERVER(server) \
    ASSERT_TRUE ((server).isRunning()) << "python3 and tests/services/report_server.py are needed"
#endif

// A key of the endpoint's form, for tests only.
inline const char* testApiKey() { return "0123456789abcdef0123456789abcdef"; }
}
