#pragma once
#include <juce_core/juce_core.h>

#include "library/SafeFiles.h" // withCrlfLineEnds, which the fallback file is written with

#include <memory>

class ReportCard;

// What a sender thread owns: the document to send, the product it is from and the card to answer.
struct ReportJob
{
    juce::String json;
    juce::String productName;
    juce::WeakReference<ReportCard> card;
};

// What a sender hands back to the message thread.
struct ReportResult
{
    bool sent = false;
    juce::String reportId;    // "" when the store gave none
    juce::String errorText;
    int httpStatus = 0;       // 0 when no answer came
    juce::String savedFile;   // full path of the fallback file, or empty
    juce::WeakReference<ReportCard> card;
};

// Posts the job's document to the report endpoint and, when it was not taken, saves it as a file.
// Blocks for the whole exchange; runs on a sender thread.
ReportResult deliverReport (const ReportJob& job);

// The body of a sender thread: deliverReport, then showReportResult on the message thread.
void sendProblemReport (std::unique_ptr<ReportJob> job);

// Starts one sender thread for the job, owned by the library, which joins it before it goes.
void startReportSender (std::unique_ptr<ReportJob> job);

// The hand-back on the message thread (defined with the card).
void showReportResult (const ReportResult& result);

// The fallback file: product + " report " + local time + ".json".
juce::String reportFileName (const juce::String& productName, juce::Time when);
// Writes the document into the first folder that takes it (through a hidden temporary sibling
// that then replaces the target), under a free name when one is taken already; the saved file's
// full path, or empty when no folder took it.
juce::String saveReportFile (const juce::String& json, const juce::String& productName,
                             const juce::Array<juce::File>& folders, juce::Time when);
// The folders a report file goes to: the Desktop (when there is one), then the log folder.
juce::Array<juce::File> reportFileFolders();
