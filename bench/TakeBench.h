#pragma once

#include "ondevice/whisper/Model.h"

#include <QDir>

// whisper_bench's take modes over real speech (tests/data/whisper/jfk.flac).

// The takes' samples (take5.f32, take15.f32: 16 kHz float) for whisper.cpp's driver.
bool writeTakes(const QDir& dir);

// The time from the end of a take to its text for takes of 5 and 15 seconds, warm model: the
// encoder's share, the rest per decoded token, and peak memory. 0 on success.
int runTakes(velnora::whisper::Model& model);

// How far a narrow precision's results are from float's on the checkpoint in `dir`. 0 on success.
int runAgreement(const QDir& dir, velnora::whisper::Precision precision);
