// Placeholder until the picker lands.
#include "ui/picker.h"
const char* const NameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-_!?";
const char* const CodeLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
bool pickText(const char*, const char*, int, int, std::string*) { return false; }
void showJoinCode(const char*, const char*) {}
