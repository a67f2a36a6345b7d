/*
 * Gives the service tests a real HTTP server in a child process, a message loop run by hand, a
 * click without a pointer and a picture comparison. ReportServer reads its port from the script's
 * output and after that exchanges files with it in a temporary folder of its own: setAnswers()
 * writes answers.json and requests() reads requests.jsonl, so neither needs a connection. The
 * folder outlives stop() and goes with the object, so requests can still be read after the server
 * has ended.
 */
#include "ServiceTestSupport.h"

#include "common/PictureCompare.h"
#include "common/TestSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <thread>

namespace juce
{
// The message loop's own step (JUCE's platform code); the tests run the loop by hand with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace servicetest
{
// Changes the environment of the whole test process and overwrites an older value. Nothing puts it
// back, so later tests see it too.
void setEnv (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

// The condition is asked before the first message runs, so one that already holds returns true
// without touching the queue. At the deadline it is asked once more, as it may have come true
// since.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        // The call returns at once when the queue is empty. The short sleep then leaves time to
        // the worker threads instead of spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

void pumpPendingMessages()
{
    // The limit of 1000 ends the loop even when handled messages keep posting new ones.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void mouseUpAt (juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    // The press and the release share one position and one time, with a click count of 1 and no
    // drag, so the component sees a plain click. Its mouseUp is called directly, without a
    // mouseDown or a search for the component under the point.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false);
    target.mouseUp (e);
}

juce::String compareWithPicture (juce::Component& component, const juce::String& name)
{
    juce::Image actual (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        // The block ends the drawing before the image is read.
        juce::Graphics g (actual);
        component.paintEntireComponent (g, true);
    }
    auto outFolder = zolttest::outputFolder().getChildFile ("services");
    outFolder.createDirectory();
    const auto outFile = outFolder.getChildFile (name + ".png");
    // JUCE's FileOutputStream writes after the end of an existing file, so an old picture has to
    // go first.
    outFile.deleteFile();
    {
        juce::FileOutputStream out (outFile);
        juce::PNGImageFormat().writeImageToStream (actual, out);
    }

    // Looked up only after the new picture is written, so there is something to look at even when
    // the reference is missing.
    const auto refFile = zolttest::sourceFolder().getChildFile ("services/pictures/" + name + ".png");
    const auto expected = juce::ImageFileFormat::loadFrom (refFile);
    if (! expected.isValid())
        return "no reference picture " + refFile.getFullPathName() + " (see " + outFile.getFullPathName() + ")";
    if (expected.getBounds() != actual.getBounds())
        return "size differs: " + expected.getBounds().toString() + " vs " + actual.getBounds().toString();

    const auto differing = zolttest::comparePictures (actual, expected).strayPixels;
    // One pixel in a thousand may differ: 300 by 200 allows 60, and under 1000 pixels the division
    // gives 0.
    const auto allowed = actual.getWidth() * actual.getHeight() / 1000;
    if (differing > allowed)
        return juce::String (differing) + " pixels differ from " + refFile.getFullPathName() + " (see " + outFile.getFullPathName() + ")";
    return {};
}

ReportServer::ReportServer()
{
    // A random name keeps two servers in one test from sharing their files.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zolt-report-server-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto script = zolttest::sourceFolder().getChildFile ("services/report_server.py");
    // When the script cannot be started the port stays 0, which isRunning() reports as not
    // running.
    if (! process.start (juce::StringArray { "python3", script.getFullPathName(), folder.getFullPathName() },
                         juce::ChildProcess::wantStdOut))
        return;

    // The first line is the port.
    juce::String line;
    char c = 0;
    // Read byte by byte so the call returns as soon as the line is complete. It also ends when the
    // output closes, and a line without a number gives port 0.
    while (line.length() < 8 && process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line << c;
    port = line.trim().getIntValue();
}

ReportServer::~ReportServer()
{
    stop();
    folder.deleteRecursively();
}

// May be called more than once, as the destructor does after a test has stopped the server itself.
// Take the address beforehand, since address() uses port 0 afterwards.
void ReportServer::stop()
{
    if (process.isRunning())
        process.kill();
    process.waitForProcessToFinish (2000);
    port = 0;
}

juce::String ReportServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

juce::String ReportServer::endpoint() const
{
    return address ("/wp-json/quillmore/v1/plugin-report");
}

void ReportServer::setAnswers (const std::vector<Answer>& answers)
{
    juce::Array<juce::var> list;
    for (const auto& a : answers)
    {
        // The object is reference counted, and the var made from it below takes it over.
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", a.status);
        o->setProperty ("body", a.body);
        o->setProperty ("delay", a.delaySeconds);
        auto* h = new juce::DynamicObject();
        for (int i = 0; i < a.headers.size(); ++i)
            h->setProperty (a.headers.getAllKeys()[i], a.headers.getAllValues()[i]);
        o->setProperty ("headers", juce::var (h));
        list.add (juce::var (o));
    }
    // JUCE writes a temporary file and moves it into place, so the server does not meet half a
    // list.
    folder.getChildFile ("answers.json").replaceWithText (juce::JSON::toString (juce::var (list)));
}

juce::Array<juce::var> ReportServer::requests() const
{
    juce::Array<juce::var> result;
    juce::StringArray lines;
    // One JSON object per line. Without the file, before the first request, the result is empty.
    folder.getChildFile ("requests.jsonl").readLines (lines);
    for (const auto& l : lines)
        if (l.isNotEmpty())
            result.add (juce::JSON::parse (l));
    return result;
}
}
