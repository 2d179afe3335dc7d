/*
 * Hands the arguments to launch and returns its exit status.
 */
#include "app/launch.h"

int main(int argc, char** argv) { return launch(argc, argv); }
