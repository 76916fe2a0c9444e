/*
 * Passes the arguments to runLoopPlayer(), whose result becomes the exit code.
 */
#include "application.h"

int main(int argc, char** argv)
{
    return runLoopPlayer(argc, argv);
}
