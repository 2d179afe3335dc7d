#include "app/startup.h"

int main() { runProgram(); }
