// The full editor's status tags: what each shows, what a click on it changes, and how they look.
#include "KestovarEditorFixture.h"

#include "engine/LoopData.h"

namespace
{
struct StatusTags : kested::FullEditorFixture
{
    // A loop of a given length installed as the current one.
    void installLoop (int beats, int samples, const juce::String& kind = "Drums")
    {
        auto loop = makeLoopData();
        loop->name = "Test loop";
        loop->kind = kind;
        loop->beats = loop->loadedBeats = beats;
        loop->sampleRate = 48000.0;
        // setSize() alone leaves the new samples undefined, so clear() has to run before the
        // spikes go in.
        loop->audio.setSize (2, samples);
        loop->audio.clear();
        // One spike every quarter of a second in the first channel, which is every half beat at
        // 120 BPM: 192000 samples get 16 of them. A length of 0 writes none.
        for (int i = 0; i < samples; i += 12000)
            loop->audio.setSample (0, i, 0.9f);
        // These calls come after the spikes, since data built earlier would describe a silent
        // buffer, and the hits are updated before their classes.
        loop->keepSourceAudio();
        loop->buildOverview (LoopData::overviewPoints);
        loop->updateHits();
        loop->updateHitClasses();
        processor.installLoop (loop, {});
    }

    // Whether anything at all was painted.
    static bool blank (const juce::Image& image)
    {
        // Stops at the first pixel that is not fully transparent. An image without pixels counts
        // as blank.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
};

TEST_F (StatusTags, LoopNameLines)
{
    auto& tag = editor->loopName;
    EXPECT_EQ (tag.firstLineText(), "No loop yet");
    EXPECT_EQ (tag.secondLineText(), "STARTER LOOPS");
    EXPECT_FALSE (tag.showsStatus());

    struct Case
    {
        int beats, samples;
        const char* second;
    };
    // The tempo is beats * 60 * sample rate / samples: 8 beats in 192000 samples give 120, and 4
    // beats in 100000 give 115.2, shown as 115. With no samples there is nothing to divide by, and
    // the tag shows 120.
    for (const auto& c : { Case { 8, 192000, juce::CharPointer_UTF8 ("DRUMS \xc2\xb7 120 BPM") },
                           Case { 4, 100000, juce::CharPointer_UTF8 ("DRUMS \xc2\xb7 115 BPM") },
                           Case { 4, 0, juce::CharPointer_UTF8 ("DRUMS \xc2\xb7 120 BPM") } })
    {
        installLoop (c.beats, c.samples);
        EXPECT_EQ (tag.firstLineText(), "Test loop");
        // The middle dot is stored as two UTF-8 bytes, which juce::String would not decode from a
        // plain char pointer.
        EXPECT_EQ (tag.secondLineText(), juce::String (juce::CharPointer_UTF8 (c.second))) << c.samples;
    }

    processor.statusText = "Could not read beat.wav";
    tick(); // the editor shows what its last tick saw
    // A status takes the place of the kind and tempo, and is put in capitals as they are.
    EXPECT_EQ (tag.secondLineText(), "COULD NOT READ BEAT.WAV");
    EXPECT_TRUE (tag.showsStatus());
}

TEST_F (StatusTags, KindTagShowsAndSwitchesTheLoopKind)
{
    auto& tag = editor->kindTag;
    EXPECT_TRUE (blank (edtest::paint (tag)));
    // Sent without a press before it: the tag acts on the release.
    release (tag, { 50, 8 });
    EXPECT_EQ (processor.loopKind.load(), 0); // no loop: nothing happens

    installLoop (8, 192000);
    // Fixes the starting kind, as the clicks below toggle it: 0 is drums, 1 is percussion.
    processor.setLoopKind (0);
    (void) edtest::paint (tag);
    EXPECT_TRUE (tag.getTooltip().startsWith ("KESTOVAR heard drums"));

    release (tag, { 50, 20 }); // released below the tag
    EXPECT_EQ (processor.loopKind.load(), 0);
    release (tag, { 50, 8 });
    EXPECT_EQ (processor.loopKind.load(), 1);
    // Switching the kind moves the groove along with it: 0 for percussion here, and 1 when the
    // last click goes back to drums.
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "groove"), 0.0f);
    (void) edtest::paint (tag);
    EXPECT_TRUE (tag.getTooltip().startsWith ("KESTOVAR heard percussion"));
    release (tag, { 50, 8 });
    EXPECT_EQ (processor.loopKind.load(), 0);
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "groove"), 1.0f);
}

TEST_F (StatusTags, MixWithTagPinsTheChoiceByHand)
{
    auto& tag = editor->mixWithTag;
    processor.mixWithTrack = true;
    EXPECT_EQ (tag.text(), "WITH TRACK");
    const auto mark = logMark();
    release (tag, { 60, 8 });
    EXPECT_FALSE (processor.mixWithTrack.load());
    // The click does two things: it flips the choice, and it marks it as made by hand.
    EXPECT_TRUE (processor.mixWithPinned.load());
    EXPECT_EQ (tag.text(), "WITH LOOP");
    EXPECT_TRUE (logSince (mark).contains ("MIX WITH LOOP (set by hand)")) << logSince (mark);
    (void) edtest::paint (tag);
    EXPECT_TRUE (tag.getTooltip().startsWith ("MIX blends the shuffled loop with the clean loop"));

    release (tag, { 130, 8 }); // outside
    EXPECT_FALSE (processor.mixWithTrack.load());
    // Had the release outside flipped the tag, this one would end on the loop instead of the
    // track.
    release (tag, { 60, 8 });
    EXPECT_TRUE (processor.mixWithTrack.load());
    EXPECT_TRUE (logSince (mark).contains ("MIX WITH TRACK (set by hand)"));
}

TEST_F (StatusTags, FillTagTextsAndClicks)
{
    auto& tag = editor->fillTag;
    // A width of 220 puts the middle at x 110, which the checks of the pill positions rely on.
    tag.setBounds (0, 0, 220, 16);
    struct Case
    {
        float every, length;
        const char *first, *second;
    };
    // The parameters hold positions in a list, not bars or beats: 1 to 4 in "fillevery" are 1, 2,
    // 4 and 8 bars, and 0 to 2 in "filllength" are 1 beat, 2 beats and 1 bar. While the fill is
    // off the length text is empty, even with "filllength" at 2.
    for (const auto& c : { Case { 0, 2, "FILL OFF", "" }, Case { 1, 0, "FILL EVERY BAR", "1 BEAT" },
                           Case { 2, 1, "FILL EVERY 2 BARS", "2 BEATS" }, Case { 3, 2, "FILL EVERY 4 BARS", "1 BAR" },
                           Case { 4, 0, "FILL EVERY 8 BARS", "1 BEAT" } })
    {
        processor.setParameterByName ("fillevery", c.every);
        processor.setParameterByName ("filllength", c.length);
        EXPECT_EQ (tag.everyText(), c.first);
        EXPECT_EQ (tag.lengthText(), c.second);
    }

    // Before its first paint a click only repaints.
    FillTag fresh (*editor);
    fresh.setBounds (0, 0, 220, 16);
    processor.setParameterByName ("fillevery", 0.0f);
    // x 110 is where the single pill would be centred, so this click finds nothing for want of a
    // paint: the pill areas it is tested against are set when the tag paints.
    release (fresh, { 110, 8 });
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "fillevery"), 0.0f);

    // Off: one pill, centred; a click on it turns the fill on every bar.
    (void) edtest::paint (tag);
    EXPECT_TRUE (tag.lengthArea.isEmpty());
    EXPECT_NEAR (tag.everyArea.getCentreX(), 110.0f, 1e-3f);
    release (tag, tag.everyArea.getCentre());
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "fillevery"), 1.0f);

    // On: two pills 4 apart, the pair centred. "fillevery" runs Off, 1, 2, 4, 8 and back.
    (void) edtest::paint (tag);
    ASSERT_FALSE (tag.lengthArea.isEmpty());
    EXPECT_NEAR (tag.lengthArea.getX() - tag.everyArea.getRight(), 4.0f, 1e-3f);
    EXPECT_NEAR ((tag.everyArea.getX() + tag.lengthArea.getRight()) / 2.0f, 110.0f, 1e-3f);
    // From 1, five clicks go to 2, 3 and 4, back to 0 and on to 1. The paint after each click
    // matters: the pills can move when their number or text changes, and the next click takes its
    // point from everyArea.
    for (float expected : { 2.0f, 3.0f, 4.0f, 0.0f, 1.0f })
    {
        release (tag, tag.everyArea.getCentre());
        EXPECT_FLOAT_EQ (editorParameterValue (*editor, "fillevery"), expected);
        (void) edtest::paint (tag);
    }
    processor.setParameterByName ("filllength", 2.0f);
    (void) edtest::paint (tag);
    release (tag, tag.lengthArea.getCentre());
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "filllength"), 0.0f); // 1 bar goes back to 1 beat
    release (tag, { 2.0f, 8.0f }); // between nothing
    // A hit on the length pill would have raised this to 1.
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "filllength"), 0.0f);
}

TEST_F (StatusTags, FillClicksReachTheHostAsGestures)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        // Lets a value change be noted as inside or outside the begin and end calls.
        bool inGesture = false;
        void parameterValueChanged (int, float) override { events.add (inGesture ? "value in gesture" : "value alone"); }
        void parameterGestureChanged (int, bool starting) override
        {
            inGesture = starting;
            events.add (starting ? "begin" : "end");
        }
    } recorder;
    auto* every = processor.findParameter ("fillevery");
    every->addListener (&recorder);
    auto& tag = editor->fillTag;
    tag.setBounds (0, 0, 220, 16);
    (void) edtest::paint (tag);
    release (tag, tag.everyArea.getCentre());
    // The recorder lives on this test's stack, so it has to leave the parameter's listener list
    // before the test returns.
    every->removeListener (&recorder);
    // Hosts use the begin and end around a value to record the click as one touch of the control.
    // A value set without them would show up as "value alone".
    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "value in gesture", "end" }));
}

TEST_F (StatusTags, Pictures)
{
    // Every tag in its states, one row each, in both palettes.
    for (bool darkMode : { false, true })
    {
        editor->applyDarkMode (darkMode);
        // Eight rows of 48, one for each draw() below; a ninth would fall off the sheet.
        juce::Image sheet (juce::Image::ARGB, 240, 8 * 48, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (editor->palette()[0]);
            int row = 0;
            const auto draw = [&] (juce::Component& c)
            {
                juce::Graphics::ScopedSaveState save (g);
                // row goes up with each call, so the order of the draws is part of the reference
                // picture: the fourth tag starts at y 4 + 48 * 3 = 148. The saved state undoes the
                // shift afterwards, so offsets do not add up.
                g.setOrigin (10, 4 + 48 * row++);
                c.paintEntireComponent (g, true);
            };
            // The second palette's pass begins with the loop the first one installed, so it has to
            // go before the row without a loop is drawn.
            processor.clearLoop();
            draw (editor->loopName);
            installLoop (8, 192000);
            draw (editor->loopName);
            processor.statusText = "No sounds in Beats";
            tick();
            draw (editor->loopName);
            processor.statusText.clear();
            tick();
            processor.setLoopKind (0);
            draw (editor->kindTag);
            processor.setLoopKind (1);
            draw (editor->kindTag);
            processor.mixWithTrack = true;
            draw (editor->mixWithTag);
            processor.setParameterByName ("fillevery", 0.0f);
            draw (editor->fillTag);
            processor.setParameterByName ("fillevery", 4.0f);
            processor.setParameterByName ("filllength", 2.0f);
            draw (editor->fillTag);
        }
        EXPECT_TRUE (edtest::matchesReference (sheet, juce::String ("tags-") + (darkMode ? "dark" : "light")));
    }
}
} // namespace
