#include "common/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <thread>
#include <unistd.h>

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

// Where nothing answers on the journal's socket (no systemd, a container), the service's lines
// reach standard error even when it is a file, not a terminal; journal-only lines stay out of
// it. A one-shot command's lines stay out of a file: it prints its own outcome.
TEST(LogTest, WithoutJournaldTheServicesLinesGoToStandardErrorEvenWhenItIsAFile)
{
    if (QFile::exists(QStringLiteral("/run/systemd/journal/socket")))
        GTEST_SKIP() << "journald runs here: lines go to the journal";
    for (const bool service : {true, false}) {
        log::setStandardErrorFallback(service);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        ASSERT_GE(dup2(file.handle(), STDERR_FILENO), 0);
        log::info(QStringLiteral("first line"));
        log::journal(QStringLiteral("told elsewhere"));
        log::error(QStringLiteral("Upload failed: timed out"));
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);

        file.seek(0);
        EXPECT_EQ(QString::fromUtf8(file.readAll()),
                  service ? QStringLiteral("first line\nUpload failed: timed out\n") : QString())
            << (service ? "service" : "command");
    }
    log::setStandardErrorFallback(false);
}
