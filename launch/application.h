#pragma once
// The program's entry: the application object, its locale and logging, and
// the launcher. Returns the process's exit code.

int runLoopPlayer(int argc, char** argv);
