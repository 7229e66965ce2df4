#pragma once

#include <QString>

class TessarinApplication;

// The program from start to end: the single-instance lock, the hand-over of
// the command-line file to a running instance, the network check, the main
// window and its message loop. The exit code is always 0.
int runProgram(TessarinApplication& application);

// The question before a received file that could run code is opened; true
// when the organiser answers Yes.
bool confirmOpeningRunnableFile(const QString& fileName);

// Whether the computer has a network connection.
bool hasInternetConnection();
