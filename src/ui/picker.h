// Text entered with the d-pad alone, as an arcade asks for a name: UP and
// DOWN turn the letter under the cursor, LEFT and RIGHT move it; a keyboard
// types too. Also the join code shown large enough to read across a room.
#pragma once

#include <string>

// The letters a name may hold, in the order UP turns through them.
extern const char* const NameLetters;
// A join code's letters.
extern const char* const CodeLetters;

// Runs the picker on its own page under title; text holds the start and the
// result. A confirms once the text has minLength..maxLength letters; B gives
// up (false, text as it was).
bool pickText(const char* title, const char* letters, int minLength, int maxLength, std::string* text);

// The same without the doors, opening with line under the letters: the
// picker again after the server refused what it gave (line: the reason).
bool pickTextAgain(const char* title, const char* letters, int minLength, int maxLength, std::string* text,
                   const char* line);
// The picker's page holding text, the cursor past its end, and line under
// it: what a page draws while the server weighs the text.
void drawPickerPage(const char* title, int maxLength, const std::string& text, const char* line);

// A page showing the code large, a line under it, until A or B.
void showJoinCode(const char* code, const char* line);
