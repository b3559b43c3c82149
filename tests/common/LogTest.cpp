#include "common/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velnora;

TEST(LogTest, CaptureSeesLevelsAndTextInOrder)
{
    test::LogCapture capture;
    log::info(QStringLiteral("Transcribing 3 s"));
    log::error(QStringLiteral("Upload failed: timed out"));
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_EQ(capture.lines()[0], (test::LogCapture::Line{log::Level::Info, QStringLiteral("Transcribing 3 s")}));
    EXPECT_EQ(capture.lines()[1], (test::LogCapture::Line{log::Level::Error, QStringLiteral("Upload failed: timed out")}));
}

TEST(LogTest, LinesFromAnotherThreadArrive)
{
    test::LogCapture capture;
    std::thread worker([] { log::info(QStringLiteral("from the audio thread")); });
    worker.join();
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("from the audio thread")});
}

TEST(LogTest, WithoutACaptureLinesGoToTheJournalWithoutFailing)
{
    log::info(QStringLiteral("journal line"));
    test::LogCapture capture;
    log::info(QStringLiteral("captured"));
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("captured")});
}
