#pragma once

#include <QCommandLineParser>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "providers/SpeechProvider.h"

#include <functional>

namespace velnora::cli {

// Where a command reads and writes; tests give it buffers.
struct Io {
    QTextStream& out;
    QTextStream& err;
    std::function<QByteArray()> readInput;
};

// A failed command: one line on standard error, exit status 1.
int fail(Io& io, const QString& message);

// Parses `arguments` (the command's name first); on a bad option reports it and returns false.
bool parse(QCommandLineParser& parser, const QStringList& arguments, Io& io);

// The value of --seconds: a positive number, or 0 when the option is absent.
bool secondsOption(const QCommandLineParser& parser, Io& io, double& seconds);

// Runs `loop` until `seconds` pass (when positive) or Enter is pressed; without a time
// limit the end of input counts as Enter. Callers may connect more ways to quit the loop.
void runUntilStopped(QEventLoop& loop, double seconds);

// The value of --language: a code of the catalogue, in any letter case.
bool languageOption(const QCommandLineParser& parser, Io& io, QString& language);

// A provider named on the command line, in any letter case.
bool providerArgument(const QString& text, Io& io, SpeechProvider& provider);

// A message written for a window, with the command that does what it asks added.
QString withCommand(const QString& message, SpeechProvider provider);

int rewrite(const QStringList& arguments, Io& io);
int languages(const QStringList& arguments, Io& io);
int terms(const QStringList& arguments, Io& io);
int transcribe(const QStringList& arguments, Io& io);
int key(const QStringList& arguments, Io& io);
int models(const QStringList& arguments, Io& io);
int model(const QStringList& arguments, Io& io);
int record(const QStringList& arguments, Io& io);
int sound(const QStringList& arguments, Io& io);
int take(const QStringList& arguments, Io& io);
// toggle, begin, finish, cancel: the running service's methods on the session bus.
int busCommand(const QStringList& arguments, Io& io);
// The running service's state; preferences (through the service while it runs); the last transcript.
int status(const QStringList& arguments, Io& io);
int config(const QStringList& arguments, Io& io);
int last(const QStringList& arguments, Io& io);

} // namespace velnora::cli
