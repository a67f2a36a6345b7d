/*
 * Lets tests use components without a real window or mouse: it pumps the message loop, builds
 * mouse events, paints components into images and adds a screen where there is none. Painted
 * images can then be compared with stored reference pictures, which an environment variable
 * replaces with the current drawing instead.
 */
#include "ui/UiFixtures.h"

#include "common/PictureCompare.h"
#include "common/TestSupport.h"
#include "ui/UiSettings.h"
#include "library/SettingsFile.h"

#include <cstdlib>

namespace juce
{
// The framework's own step of the message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace edtest
{
// Asks for a message without waiting for one and sleeps 1 ms when there is none, so the end time
// is checked regularly. A slow message handler can still make it run longer.
void runMessagesFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks,
                          juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    // A negative x stands for no separate press position, so a press left of the component cannot
    // be expressed. When the two positions differ, the event is marked as dragged.
    const auto down = downAt.x < 0.0f ? position : downAt;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks, down != position);
}

juce::Image paint (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The true tells JUCE to ignore the component's own alpha, so any fading in the image comes
    // from what the component draws.
    c.paintEntireComponent (g, true);
    return image;
}

namespace
{
juce::File referenceFile (const juce::String& name)
{
    return zolttest::sourceFolder().getChildFile (ZOLT_TEST_AREA "/reference").getChildFile (name + ".png");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream writes on at the end of an existing file, so the old picture has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

::testing::AssertionResult matchesReference (const juce::Image& picture, const juce::String& name)
{
    const auto shown = zolttest::outputFolder().getChildFile ("editor").getChildFile (name + ".png");
    // Written before any comparison, so the picture is there to look at whatever the result.
    writePng (picture, shown);

    const auto reference = referenceFile (name);
    // Only the value 1 turns this on. The test then passes without comparing anything.
    if (const char* update = std::getenv ("ZOLT_UPDATE_REFERENCES"); update != nullptr && juce::String (update) == "1")
    {
        if (! writePng (picture, reference))
            return ::testing::AssertionFailure() << "cannot write " << reference.getFullPathName();
        return ::testing::AssertionSuccess();
    }

    auto expected = juce::ImageFileFormat::loadFrom (reference);
    if (! expected.isValid())
        return ::testing::AssertionFailure() << "no reference picture " << reference.getFullPathName()
                                             << " (run with ZOLT_UPDATE_REFERENCES=1 and look at it)";
    // Checked before the pixels are compared, so a change of size gets a message of its own.
    if (expected.getWidth() != picture.getWidth() || expected.getHeight() != picture.getHeight())
        return ::testing::AssertionFailure() << name << ": size " << picture.getWidth() << "x" << picture.getHeight()
                                             << ", reference " << expected.getWidth() << "x" << expected.getHeight();

    const auto difference = zolttest::comparePictures (picture, expected);
    // One pixel in 2000 may differ: a picture of 670 x 240 allows 80, and one with fewer than 2000
    // pixels allows none.
    const int allowed = picture.getWidth() * picture.getHeight() / 2000;
    if (difference.strayPixels > allowed)
        return ::testing::AssertionFailure() << name << ": " << difference.strayPixels << " pixels differ (allowed "
                                             << allowed << ", worst " << difference.worst << "); see "
                                             << shown.getFullPathName();
    return ::testing::AssertionSuccess();
}

void ensureScreen()
{
    // JUCE hands out its list of displays as const, so the cast is needed to add one. The added
    // screen stays, and later calls return early.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    if (! displays.displays.isEmpty())
        return;
    juce::Displays::Display screen;
    screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
    screen.isMain = true;
    screen.scale = 1.0;
    screen.dpi = 96.0;
    displays.displays.add (screen);
}

ScopedDarkSetting::ScopedDarkSetting (bool dark) { setDarkMode (dark); }
// Does not put an earlier value back but deletes the whole settings file, so two of these must not
// overlap.
ScopedDarkSetting::~ScopedDarkSetting() { SettingsFile::location().deleteFile(); }
} // namespace edtest
