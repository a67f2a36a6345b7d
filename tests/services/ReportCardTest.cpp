// The problem-report card: opening, sizes, the "What is sent" list, closing, sending to the test's
// own server and showing the result, and how it looks.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "processor/ActivityLog.h"
#include "platform/SpecialFolders.h"
#include "services/ReportCard.h"
#include "services/ReportEndpoint.h"
#include "processor/WorkerThreads.h"


namespace
{
using servicetest::mouseUpAt;
using servicetest::pumpMessagesUntil;
using servicetest::pumpPendingMessages;

// Runs the report card against a local server, inside a 440 by 520 parent that the about component
// fills. SetUp points the endpoint at the server, open() makes a card, and the message loop then
// brings answers and deletes closed cards. For that reason the tests pump messages before they
// check that a card is gone.
class ReportCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hosts named in NO_PROXY are reached directly, so a proxy set in the machine's
        // environment does not come between the card and the local server.
        servicetest::setEnv ("NO_PROXY", "127.0.0.1,localhost");
        reporttesting::overrideEndpoint (server.endpoint(), servicetest::testApiKey());
        // The callback holds this fixture's address, so TearDown has to take it out again before
        // the fixture goes.
        reporttesting::setFileRevealer ([this] (const juce::File& f) { revealed.add (f); });
        // The tests search the whole log for a line, so a log left by an earlier test could make
        // them pass wrongly.
        getLogFile().deleteFile();
        parent.setSize (440, 520);
        parent.addAndMakeVisible (about);
        about.setBounds (parent.getLocalBounds());
    }

    void TearDown() override
    {
        // A test that stops early at an ASSERT can leave its card open. After a normal close
        // current() is null and nothing happens here.
        if (auto* c = current())
            closeReportCard (*c);
        pumpPendingMessages();
        reporttesting::setFileRevealer (nullptr);
        reporttesting::restoreEndpoint();
        getLogFile().deleteFile();
        // A failed send leaves its report as a JSON file in the log's folder, so those go too. The
        // search does not enter subfolders.
        for (const auto& f : getLogFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.json"))
            f.deleteFile();
    }

    // Finds the new card by its component ID among the parent's children and remembers it in the
    // safe pointer. It gives null when no such child exists or it is not a ReportCard. Close the
    // previous card and pump messages first: two cards in the parent would share the ID, and the
    // search returns the first match.
    ReportCard* open (const UiPalette& palette = lightPalette())
    {
        openReportCard ("KESTOVAR ZOLT", "VST3", about, palette);
        card = dynamic_cast<ReportCard*> (parent.findChildWithID ("reportCard"));
        return card.getComponent() != nullptr ? dynamic_cast<ReportCard*> (card.getComponent()) : nullptr;
    }

    // Null as soon as the card has been deleted, so a test can ask about a card whose raw pointer
    // may no longer be used.
    ReportCard* current() { return dynamic_cast<ReportCard*> (card.getComponent()); }

    // Counts only the text buttons with the given ID, in child order: n++ runs after the ID has
    // matched, so index 0 is the first match. Null when there are fewer matches than asked for.
    static juce::TextButton* button (juce::Component& c, const juce::String& id, int index)
    {
        int n = 0;
        for (auto* child : c.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                if (b->getComponentID() == id && n++ == index)
                    return b;
        return nullptr;
    }
    // The buttons are looked up by ID and not by text, because their text changes with the state:
    // "Try again" or "Sent" on one, "Close" on the other.
    static juce::TextButton* sendButton (ReportCard& c) { return button (c, "main", 0); }
    static juce::TextButton* cancelButton (ReportCard& c) { return button (c, "", 0); }

    static juce::String log() { return getLogFile().loadFileAsString(); }

    // Sends and runs the message loop until the result is shown.
    void sendAndWait (ReportCard& c)
    {
        // An ASSERT here leaves only this helper, and the test goes on after a timeout. The wait
        // asks current() first and also ends when the card has been deleted, so it does not read a
        // dead card.
        c.startSending();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return current() == nullptr || ! current()->isSending(); }));
    }

    servicetest::ReportServer server;
    juce::Component parent, about;
    // Turns null by itself when the component is deleted; this is how the tests tell a closed card
    // from an open one.
    juce::Component::SafePointer<juce::Component> card;
    juce::Array<juce::File> revealed;
};

TEST_F (ReportCardTest, OpensOverTheCallersParentAndHidesTheCaller)
{
    auto* c = open();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getParentComponent(), &parent);
    EXPECT_EQ (c->getBounds(), parent.getLocalBounds());
    EXPECT_TRUE (c->isVisible());
    EXPECT_FALSE (about.isVisible());
    // The last child is drawn on top, so the card covers its siblings.
    EXPECT_EQ (parent.getChildren().getLast(), c);
    // The two spaces in front and the line end behind pin the whole message, so a longer message
    // with the same start would not match.
    EXPECT_TRUE (log().contains ("  Move: Report a problem opened\r\n"));
    EXPECT_TRUE (c->getWantsKeyboardFocus());

    // A caller without a parent is itself the host and stays visible.
    juce::Component lone;
    lone.setSize (300, 300);
    // A JUCE component starts out invisible, so without this the check that the host stays visible
    // could not succeed.
    lone.setVisible (true);
    openReportCard ("KESTOVAR", "VST3", lone, darkPalette());
    auto* other = lone.findChildWithID ("reportCard");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getBounds(), lone.getLocalBounds());
    EXPECT_TRUE (lone.isVisible());
    // The safe pointer still follows the first card, so TearDown would not close this one. It has
    // to go while its local host still exists.
    closeReportCard (*dynamic_cast<ReportCard*> (other));
    pumpPendingMessages();
    EXPECT_EQ (lone.getNumChildComponents(), 0);
}

// The base height is 318; the open list adds 104 and the status 44, so both together give 318 +
// 104 + 44 = 466.
TEST_F (ReportCardTest, SizesFollowTheListAndTheStatus)
{
    SERVICETEST_REQUIRE_SERVER (server);
    auto* c = open();
    // The status is shown once a send attempt has answered.
    server.setAnswers ({ { 500, "" } });
    struct Case
    {
        bool details;
        bool status;
        float height;
    };
    // The order matters: one card serves all four cases and a status stays once it has come, so
    // the two cases without a status are first.
    for (const auto& k : { Case { false, false, 318 }, Case { true, false, 422 }, Case { false, true, 362 }, Case { true, true, 466 } })
    {
        // Only the third case sends. The fourth finds the status already there and goes straight
        // on.
        if (k.status && current()->getStatusText().isEmpty())
            sendAndWait (*c);
        // A click flips the list, so it is made only when the state differs from the wanted one.
        if (c->areDetailsOpen() != k.details)
            mouseUpAt (*c, c->detailsToggleBounds().getCentre());
        SCOPED_TRACE (k.height);

        EXPECT_FLOAT_EQ (c->cardHeight(), k.height);
        const auto r = c->cardBounds();
        EXPECT_EQ (r, juce::Rectangle<float> (10.0f, (520.0f - k.height) / 2.0f, 420.0f, k.height));
        // At height 318 the top is (520 - 318) / 2 = 101 and the bottom 419. The editor then
        // starts at 101 + 92 = 193 and the buttons at 419 - 50 = 369. The editor and the toggle
        // hang from the top edge, the buttons and the file link from the bottom edge, so a taller
        // card moves them apart.
        const int left = 10, top = juce::roundToInt (r.getY()), bottom = top + (int) k.height;
        EXPECT_EQ (c->getMessageEditor().getBounds(), juce::Rectangle<int> (left + 22, top + 92, 376, 116));
        EXPECT_EQ (sendButton (*c)->getBounds(), juce::Rectangle<int> (left + 302, bottom - 50, 96, 30));
        EXPECT_EQ (cancelButton (*c)->getBounds(), juce::Rectangle<int> (left + 198, bottom - 50, 96, 30));
        EXPECT_EQ (c->detailsToggleBounds(), juce::Rectangle<float> (32.0f, r.getY() + 220.0f, 140.0f, 20.0f));
        EXPECT_EQ (c->showFileLinkBounds(), juce::Rectangle<float> (32.0f, r.getBottom() - 86.0f, 120.0f, 18.0f));
    }
}

TEST_F (ReportCardTest, ClosesByCancelEscapeOrAClickOutside)
{
    enum class Way { cancel, escape, editorEscape, clickOutside };
    for (const auto way : { Way::cancel, Way::escape, Way::editorEscape, Way::clickOutside })
    {
        auto* c = open();
        switch (way)
        {
            // triggerClick() only posts the click, so the button's handler runs in the message
            // loop below.
            case Way::cancel:       cancelButton (*c)->triggerClick(); break;
            case Way::escape:       EXPECT_TRUE (c->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); break;
            case Way::editorEscape: c->getMessageEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            // The card's left edge is at x = 10, so the point 3, 3 is on the dimension outside it.
            case Way::clickOutside: mouseUpAt (*c, { 3.0f, 3.0f }); break;
        }
        // Closing must wait for the message loop: a card deleted here would leave the key or mouse
        // handler returning into a dead object.
        EXPECT_NE (current(), nullptr) << "deleted inside its own handler";
        pumpPendingMessages();
        EXPECT_EQ (current(), nullptr) << (int) way;
    }
    EXPECT_TRUE (log().contains ("  Move: report cancelled\r\n"));
}

TEST_F (ReportCardTest, ClicksOnTheCardAndModifiedEscapeDoNothing)
{
    auto* c = open();
    mouseUpAt (*c, c->cardBounds().getCentre());
    // False means the key was not used, so it can travel on to other components. Only Escape
    // without modifiers closes.
    EXPECT_FALSE (c->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (c->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpPendingMessages();
    EXPECT_NE (current(), nullptr);

    mouseUpAt (*c, c->detailsToggleBounds().getCentre());
    EXPECT_TRUE (c->areDetailsOpen());
    // The bounds are asked for again because the opened list makes the card taller: its top moves
    // from 101 to 49 and the toggle from 321 to 269. The corner itself counts as inside.
    mouseUpAt (*c, c->detailsToggleBounds().getTopLeft());
    EXPECT_FALSE (c->areDetailsOpen());
}

TEST_F (ReportCardTest, SendingShowsTheStoresAnswer)
{
    SERVICETEST_REQUIRE_SERVER (server);
    const auto contact = currentReportEndpoint().contactPage;
    struct Case
    {
        int status;
        const char* body;
        juce::String expectedStatus;
        const char* logLine;
    };
    // Success needs "ok" to be true in the body, as status 200 with "ok" false still fails. A
    // failure quotes the store's error text if there is one, else the status number. Without an id
    // the sentence about the report number is left out and the log shows empty brackets.
    const Case cases[] = {
        { 200, "{\"ok\": true, \"id\": \"R-9\"}", "Sent. Thank you! Report number R-9.", "Report sent (R-9)" },
        { 200, "{\"ok\": true}", "Sent. Thank you!", "Report sent ()" },
        { 200, "{\"ok\": false, \"error\": \"key refused\"}",
          "Could not send it (key refused). It was saved as a file: please send it from " + contact + ".",
          "Report not sent (status 200), saved as a file" },
        { 500, "<html>oops</html>",
          "Could not send it (the store answered 500). It was saved as a file: please send it from " + contact + ".",
          "Report not sent (status 500), saved as a file" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.body);
        server.setAnswers ({ { k.status, k.body } });
        auto* c = open();
        c->getMessageEditor().setText ("  The dice froze  \n");
        c->startSending();
        // The answer is delivered through the message loop, so until messages are pumped these
        // checks see the sending state, however fast the server is.
        EXPECT_TRUE (c->isSending());
        EXPECT_FALSE (sendButton (*c)->isEnabled());
        EXPECT_EQ (sendButton (*c)->getButtonText(), juce::String::fromUTF8 ("Sending\xe2\x80\xa6"));
        c->startSending(); // ignored while sending
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! c->isSending(); }));

        EXPECT_EQ (c->getStatusText(), k.expectedStatus);
        EXPECT_TRUE (log().contains ("  " + juce::String (k.logLine) + "\r\n"));
        // Taken from the expected text and not from the card, so that wasSent() is checked against
        // something independent.
        const bool sent = k.expectedStatus.startsWith ("Sent.");
        EXPECT_EQ (c->wasSent(), sent);
        if (sent)
        {
            EXPECT_EQ (c->getMessageEditor().getText(), "");
            EXPECT_FALSE (sendButton (*c)->isEnabled());
            EXPECT_EQ (sendButton (*c)->getButtonText(), "Sent");
            EXPECT_EQ (cancelButton (*c)->getButtonText(), "Close");
            EXPECT_EQ (c->getSavedFile(), "");
            c->startSending(); // sent is final
            EXPECT_FALSE (c->isSending());
        }
        else
        {
            EXPECT_TRUE (sendButton (*c)->isEnabled());
            EXPECT_EQ (sendButton (*c)->getButtonText(), "Try again");
            EXPECT_TRUE (juce::File (c->getSavedFile()).existsAsFile());
            mouseUpAt (*c, c->showFileLinkBounds().getCentre());
            ASSERT_EQ (revealed.size(), 1);
            EXPECT_EQ (revealed[0], juce::File (c->getSavedFile()));
            // Two cases fail, and each expects exactly one revealed file, so the list is emptied
            // in between.
            revealed.clear();
        }
        cancelButton (*c)->triggerClick();
        pumpPendingMessages();
        EXPECT_EQ (current(), nullptr);
    }
    // Closing after an answer is logged in other words than closing an unsent card, which writes
    // "report cancelled".
    EXPECT_TRUE (log().contains ("  Move: report card closed\r\n"));
    // "The dice froze" has 14 characters: the count is taken after the spaces and the line end
    // around it are trimmed.
    EXPECT_TRUE (log().contains ("  Move: report sent by the user (14 characters)\r\n"));

    // What reached the store: the trimmed message.
    const auto first = juce::JSON::parse (server.requests()[0]["body"].toString());
    EXPECT_EQ (first["message"].toString(), "The dice froze");
    EXPECT_EQ (first["plugin"].toString(), "KESTOVAR ZOLT");
    EXPECT_EQ (first["system"]["format"].toString(), "VST3");
}

// With 9000 characters the log says 9000 while the store gets 8000; with 0 both stay 0.
TEST_F (ReportCardTest, MessageIsCutButTheLogCountsItWhole)
{
    SERVICETEST_REQUIRE_SERVER (server);
    server.setAnswers ({ { 200, "{\"ok\": true}" } });
    for (const auto length : { 0, 9000 })
    {
        auto* c = open();
        c->getMessageEditor().setText (juce::String::repeatedString ("x", length));
        sendAndWait (*c);
        EXPECT_TRUE (log().contains ("Move: report sent by the user (" + juce::String (length) + " characters)"));
        const auto doc = juce::JSON::parse (server.requests().getLast()["body"].toString());
        EXPECT_EQ (doc["message"].toString().length(), juce::jmin (length, 8000));
        closeReportCard (*c);
        pumpPendingMessages();
    }
}

TEST_F (ReportCardTest, NoConnectionKeepsTheReportAsAFileAndAllowsAnotherTry)
{
    SERVICETEST_REQUIRE_SERVER (server);
    // The endpoint was set before this, so the card still has an address but nobody listens there.
    // The log shows status 0 for it.
    server.stop();
    auto* c = open();
    c->getMessageEditor().setText ("It crashed");
    sendAndWait (*c);
    EXPECT_EQ (c->getStatusText(),
               "Could not send it (no connection to the Quillmore store). It was saved as a file: please send it from "
                   + currentReportEndpoint().contactPage + ".");
    const juce::File saved (c->getSavedFile());
    EXPECT_EQ (saved.getParentDirectory(), getLogFile().getParentDirectory());
    EXPECT_TRUE (saved.getFileName().startsWith ("KESTOVAR ZOLT report "));
    EXPECT_EQ (juce::JSON::parse (saved.loadFileAsString())["message"].toString(), "It crashed");
    EXPECT_TRUE (log().contains ("Report not sent (status 0), saved as a file"));

    // Trying again starts afresh: no status and no file until the next answer.
    c->startSending();
    EXPECT_EQ (c->getStatusText(), "");
    EXPECT_EQ (c->getSavedFile(), "");
    // Back from 362 to 318, since the status row went away with the old answer.
    EXPECT_FLOAT_EQ (c->cardHeight(), 318.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! c->isSending(); }));
}

TEST_F (ReportCardTest, ResultAfterTheCardIsGoneOnlyWritesTheLogLine)
{
    SERVICETEST_REQUIRE_SERVER (server);
    server.setAnswers ({ { 200, "{\"ok\": true, \"id\": \"R-5\"}", {}, 0.2 } });
    auto* c = open();
    c->startSending();
    mouseUpAt (*c, { 3.0f, 3.0f }); // no closing by a click while sending
    pumpPendingMessages();
    // The next step uses the raw pointer, so the test must stop here if the click did close the
    // card.
    ASSERT_NE (current(), nullptr);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); // Escape still closes
    pumpPendingMessages();
    EXPECT_EQ (current(), nullptr);

    // The card is gone and c must not be used any more, so the log is the one place where the late
    // answer can be seen.
    ASSERT_TRUE (pumpMessagesUntil ([] { return log().contains ("Report sent (R-5)"); }));
    // The worker posts its result before its thread has let go of what it held.
    EXPECT_TRUE (pumpMessagesUntil ([] { return runningWorkerThreads() == 0; }));
}

TEST_F (ReportCardTest, LooksAsDrawn)
{
    SERVICETEST_REQUIRE_SERVER (server);
    auto* c = open();
    EXPECT_EQ (servicetest::compareWithPicture (*c, "report-light"), "");
    // The first card must be deleted before the second opens, or open() could find the old one by
    // the shared ID.
    closeReportCard (*c);
    pumpPendingMessages();

    server.setAnswers ({ { 500, "" } });
    c = open (darkPalette());
    c->getMessageEditor().setText ("After THRU the dice stayed grey.");
    sendAndWait (*c);
    mouseUpAt (*c, c->detailsToggleBounds().getCentre());
    // The saved file's name holds the time; the picture shows the same status sentence each run.
    EXPECT_EQ (servicetest::compareWithPicture (*c, "report-dark-details-status"), "");
}
} // namespace
