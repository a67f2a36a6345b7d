/*
 * Runs the problem report card from opening to result. openReportCard places it over the host,
 * startSending packs the message into a ReportJob and hands it to startReportSender, and
 * showReportResult brings the outcome back to the card if it still exists. The flags sending and
 * sent decide what the user may do meanwhile. The card's height follows detailsOpen and
 * statusText, so code that changes either one calls resized and repaint afterwards.
 */
#include "services/ReportCard.h"

#include "ui/UiText.h"
#include "processor/ActivityLog.h"
#include "services/ReportDocument.h"
#include "services/ReportEndpoint.h"


namespace
{
constexpr float baseCardHeight = 318.0f;
// Room for the five detail rows: they start 244 px below the card's top, 19 px apart, and the last
// one ends at 338, while everything placed from the bottom edge moves down by 104.
constexpr float detailsHeight = 104.0f;
constexpr float statusHeight = 44.0f;

// For literals with bytes outside ASCII, which juce::String's plain char constructor does not
// decode as UTF-8.
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const char* const detailItems[] = {
    "Your message",
    "The version, the DAW, the system and the computer model",
    "The log: problems and the last things you did in it",
    "If it crashed lately, the system's crash report for it",
    "Never sent: your audio, loops, songs or their names",
};

std::function<void (const juce::File&)>& fileRevealer()
{
    // Made on first use and returned by reference, so setFileRevealer can replace it in place.
    // While it is empty, revealFile uses the system's file browser.
    static std::function<void (const juce::File&)> revealer;
    return revealer;
}

void revealFile (const juce::File& file)
{
    if (const auto& revealer = fileRevealer())
        revealer (file);
    else
        file.revealToUser();
}

// "What is sent ▸" / "What is sent ▾". The typeface has no triangles, so they are drawn as shapes
// of the glyphs' size in their place.
void drawToggleText (juce::Graphics& g, juce::Rectangle<float> area, bool open)
{
    const float size = 12.5f;
    const auto font = uiFont (size);
    const juce::String words ("What is sent ");
    g.setFont (font);
    g.drawText (words, area, juce::Justification::centredLeft, true);

    const auto x = area.getX() + font.getStringWidthFloat (words);
    // The triangle is centred 0.3 of the font size above the baseline, 3.75 px at 12.5, which puts
    // it at about the middle of the lower-case letters.
    const auto middle = centredBaseline (font, area.getY(), area.getHeight()) - 0.3f * size;
    // Width and height swap with the state: open is 5.25 by 4.25 px and points down, closed is
    // 4.25 by 5.25 px and points right.
    const auto w = (open ? 0.42f : 0.34f) * size;
    const auto h = (open ? 0.34f : 0.42f) * size;
    // The words can be shortened to fit the area but the triangle cannot, so it is left out rather
    // than drawn past the edge.
    if (x + w > area.getRight())
        return;
    juce::Path triangle;
    if (open)
        triangle.addTriangle (x, middle - h / 2, x + w, middle - h / 2, x + w / 2, middle + h / 2);
    else
        triangle.addTriangle (x, middle - h / 2, x + w, middle, x, middle + h / 2);
    g.fillPath (triangle);
}

// Wraps the text over at most maxLines lines within the area. It paints in the colour g has at the
// time, so the caller sets that first.
void drawFitted (juce::Graphics& g, const juce::String& s, const juce::Font& font, juce::Rectangle<float> area, int maxLines)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, s, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::topLeft, maxLines);
    glyphs.draw (g);
}
} // namespace

//==============================================================================
ReportCard::ReportCard (const juce::String& product, const juce::String& format, const UiPalette& paletteToUse)
    : productName (product), formatName (format), palette (paletteToUse), look (paletteToUse)
{
    setWantsKeyboardFocus (true);
    setLookAndFeel (&look);

    messageEditor.setMultiLine (true, true);
    // Return belongs to the message here, so unlike in the Question card it does not confirm
    // anything from inside the field.
    messageEditor.setReturnKeyStartsNewLine (true);
    messageEditor.setFont (uiFont (13.5f));
    messageEditor.setIndents (10, 8);
    messageEditor.setTextToShowWhenEmpty ("For example: in Ableton, after THRU the dice didn't roll...", palette[5]);
    // The editor handles Escape itself while it has the focus; keyPressed covers the times when
    // the card has it.
    messageEditor.onEscapeKey = [this] { closeReportCard (*this); };
    addAndMakeVisible (messageEditor);

    cancelButton.onClick = [this] { cancelOrClose(); };
    addAndMakeVisible (cancelButton);

    sendButton.setComponentID ("main");
    sendButton.onClick = [this] { startSending(); };
    addAndMakeVisible (sendButton);
}

ReportCard::~ReportCard()
{
    // Detaches look before it is destroyed along with the other members.
    setLookAndFeel (nullptr);
}

float ReportCard::cardHeight() const
{
    // With the details open and a status shown this is 318 + 104 + 44 = 466. The card stays
    // centred, so opening the details moves its top edge up by 52 px as well as its bottom edge
    // down.
    return baseCardHeight + (detailsOpen ? detailsHeight : 0.0f) + (statusText.isNotEmpty() ? statusHeight : 0.0f);
}

juce::Rectangle<float> ReportCard::cardBounds() const
{
    const auto h = cardHeight();
    return { ((float) getWidth() - Card::width) / 2.0f, ((float) getHeight() - h) / 2.0f, Card::width, h };
}

juce::Rectangle<float> ReportCard::detailsToggleBounds() const
{
    const auto card = cardBounds();
    // Measured from the top, 12 px below the message field, so the details unfold beneath it. The
    // status text and the file link are measured from the bottom and stay next to the buttons.
    return { card.getX() + 22.0f, card.getY() + 220.0f, 140.0f, 20.0f };
}

juce::Rectangle<float> ReportCard::showFileLinkBounds() const
{
    const auto card = cardBounds();
    return { card.getX() + 22.0f, card.getBottom() - 86.0f, 120.0f, 18.0f };
}

void ReportCard::resized()
{
    const auto card = cardBounds();
    const auto left = juce::roundToInt (card.getX());
    const auto top = juce::roundToInt (card.getY());
    const auto h = juce::roundToInt (card.getHeight());

    messageEditor.setBounds (left + 22, top + 92, 376, 116);
    sendButton.setBounds (left + 302, top + h - 50, 96, 30);
    cancelButton.setBounds (sendButton.getX() - 104, sendButton.getY(), 96, 30);
}

void ReportCard::paint (juce::Graphics& g)
{
    const auto card = cardBounds();
    const auto left = card.getX() + 22.0f;
    // The returned content area is not needed, since this card places its parts at fixed offsets
    // from its own edges.
    drawCard (g, card, look, "Report a problem");

    g.setColour (palette[5]);
    drawFitted (g, "What happened? What did you do just before, and what did you expect? It goes straight to Quillmore.",
                uiFont (13.0f), { left, card.getY() + 46.0f, 376.0f, 36.0f }, 2);

    g.setColour (palette[4]);
    drawToggleText (g, detailsToggleBounds(), detailsOpen);

    if (detailsOpen)
    {
        g.setColour (palette[5]);
        g.setFont (uiFont (12.0f));
        // The bound has to equal the number of entries in detailItems, and detailsHeight has to
        // grow with it.
        for (int i = 0; i < 5; ++i)
            g.drawText (text ("\xc2\xb7  ") + detailItems[i],
                        juce::Rectangle<float> (left, card.getY() + 244.0f + 19.0f * (float) i, 376.0f, 18.0f),
                        juce::Justification::centredLeft, true);
    }

    if (statusText.isNotEmpty())
    {
        g.setColour (palette[4]);
        drawFitted (g, statusText, uiFont (12.5f),
                    { left, card.getBottom() - 112.0f, 376.0f, savedFile.isNotEmpty() ? 26.0f : 40.0f }, 2);
    }

    if (savedFile.isNotEmpty())
    {
        auto font = uiFont (12.5f);
        font.setUnderline (true);
        g.setColour (palette[4]);
        g.setFont (font);
        g.drawText ("Show the file", showFileLinkBounds(), juce::Justification::centredLeft, false);
    }
}

void ReportCard::mouseUp (const juce::MouseEvent& e)
{
    if (detailsToggleBounds().contains (e.position))
    {
        detailsOpen = ! detailsOpen;
        // The component's own bounds do not change when the details open or close, so JUCE would
        // not call this by itself and the buttons would stay at their old places.
        resized();
        repaint();
    }
    else if (savedFile.isNotEmpty() && showFileLinkBounds().contains (e.position))
    {
        revealFile (juce::File (savedFile));
    }
    else if (! cardBounds().contains (e.position) && ! sending)
    {
        closeReportCard (*this);
    }
}

bool ReportCard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        closeReportCard (*this);
        return true;
    }
    return false;
}

void ReportCard::cancelOrClose()
{
    appendToLog (sent ? "Move: report card closed" : "Move: report cancelled");
    closeReportCard (*this);
}

void ReportCard::startSending()
{
    // One report at a time, and none after a success. A failed attempt leaves both flags false,
    // which is what lets the user try again.
    if (sending || sent)
        return;

    const auto message = messageEditor.getText().trim();
    // Only the length of the message goes into the log. An empty message is not refused and is
    // logged as 0 characters.
    appendToLog ("Move: report sent by the user (" + juce::String (message.length()) + " characters)");

    sending = true;
    sendButton.setEnabled (false);
    sendButton.setButtonText (text ("Sending\xe2\x80\xa6"));

    // Drops the outcome of an earlier failed attempt: the card shrinks by the status area and the
    // file link stops reacting to clicks.
    statusText.clear();
    savedFile.clear();
    resized();
    repaint();

    auto job = std::make_unique<ReportJob>();
    // The JSON is built here, while the card's fields are certain to exist; the job then carries
    // it on its own.
    job->json = buildReportJson (productName, formatName, message);
    job->productName = productName;
    job->card = this;
    startReportSender (std::move (job));
}

//==============================================================================
void showReportResult (const ReportResult& result)
{
    // Logged before the card is looked up, so the outcome is recorded even if the user has closed
    // the card by now.
    if (result.sent)
        appendToLog ("Report sent (" + result.reportId + ")");
    else
        appendToLog ("Report not sent (status " + juce::String (result.httpStatus) + ")"
                     + (result.savedFile.isNotEmpty() ? ", saved as a file" : ""));

    auto* card = result.card.get();
    if (card == nullptr)
        return;

    card->sending = false;
    if (result.sent)
    {
        card->sent = true;
        card->statusText = "Sent. Thank you!";
        if (result.reportId.isNotEmpty())
            card->statusText << " Report number " << result.reportId << ".";
        // Cleared only after a success; after a failure the text stays so that it can be sent
        // again.
        card->messageEditor.clear();
        card->sendButton.setButtonText ("Sent");
        card->cancelButton.setButtonText ("Close");
    }
    else
    {
        card->statusText = "Could not send it (" + result.errorText + ").";
        if (result.savedFile.isNotEmpty())
            card->statusText << " It was saved as a file: please send it from " << currentReportEndpoint().contactPage << ".";
        // Assigned even when empty, in which case the link is neither drawn nor clickable.
        card->savedFile = result.savedFile;
        card->sendButton.setEnabled (true);
        card->sendButton.setButtonText ("Try again");
    }
    card->resized();
    card->repaint();
}

void openReportCard (const juce::String& productName, const juce::String& formatName, juce::Component& caller,
                     const UiPalette& palette)
{
    auto* parent = caller.getParentComponent();
    // The card covers the caller's parent and the caller is hidden beneath it; a caller without a
    // parent hosts the card itself and has to stay visible.
    auto& host = parent != nullptr ? *parent : caller;
    if (parent != nullptr)
        caller.setVisible (false);

    auto* card = new ReportCard (productName, formatName, palette);
    card->setComponentID ("reportCard");
    card->setBounds (0, 0, host.getWidth(), host.getHeight());
    card->setVisible (true);
    host.addChildComponent (card);
    // From here on the card is deleted if the host goes away first.
    card->hostWatch.watch (host);
    card->toFront (false);
    card->messageEditor.grabKeyboardFocus();
    appendToLog ("Move: Report a problem opened");
}

void closeReportCard (ReportCard& card)
{
    // The button and key handlers that call this are still running inside the card, so the
    // deletion has to wait for the message loop. The card stays visible until then.
    Card::deleteLater (card);
}

void reporttesting::setFileRevealer (std::function<void (const juce::File&)> revealer)
{
    // Passing an empty function brings back the system's file browser.
    fileRevealer() = std::move (revealer);
}
