#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "services/Card.h"
#include "services/ReportSender.h"

#include <functional>

// The problem-report card: the user writes a few lines and sends them, with facts about the system,
// the tail of the activity log and recent crash reports, to the maker's store. When sending fails
// the report is saved as a file the user can send by hand.
class ReportCard : public juce::Component
{
public:
    ReportCard (const juce::String& productName, const juce::String& formatName, const UiPalette& palette);
    ~ReportCard() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void startSending();
    void cancelOrClose();

    float cardHeight() const;
    juce::Rectangle<float> cardBounds() const;
    juce::Rectangle<float> detailsToggleBounds() const;
    juce::Rectangle<float> showFileLinkBounds() const;

    const juce::String& getStatusText() const { return statusText; }
    const juce::String& getSavedFile() const { return savedFile; }
    bool isSending() const { return sending; }
    bool wasSent() const { return sent; }
    bool areDetailsOpen() const { return detailsOpen; }
    juce::TextEditor& getMessageEditor() { return messageEditor; }

private:
    friend void showReportResult (const ReportResult&);
    friend void openReportCard (const juce::String&, const juce::String&, juce::Component&, const UiPalette&);

    juce::String productName;
    juce::String formatName;
    juce::String statusText;
    juce::String savedFile;
    UiPalette palette;
    Card::Look look;
    juce::TextEditor messageEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton sendButton { "Send" };
    bool sending = false;
    bool sent = false;
    bool detailsOpen = false;
    Card::HostWatch hostWatch { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReportCard)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportCard)
};

// Opens the card over the caller's parent (or over the caller when it has none; a caller with a
// parent is hidden and stays hidden), with the message editor taking the keyboard.
void openReportCard (const juce::String& productName, const juce::String& formatName, juce::Component& caller,
                     const UiPalette& palette);

// Every way of closing the card: its deletion is posted, never done inside its own handlers.
void closeReportCard (ReportCard& card);

namespace reporttesting
{
// Replaces the system file manager that "Show the file" opens (an empty function restores it).
void setFileRevealer (std::function<void (const juce::File&)> revealer);
}
