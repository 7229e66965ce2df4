#pragma once

class TTessarinApplication;

// The program from start to end: the single-instance lock, the hand-over of
// the command-line file to a running instance, the network check, the main
// window and its message loop. The exit code is always 0.
int RunProgram(TTessarinApplication& Application);

// Whether the computer has a network connection.
bool HasInternetConnection();
