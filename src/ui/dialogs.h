// Yes/No and OK dialogs, the button wait and the fatal screen.
#pragma once

int askYesNo(const char* text);
int showOk(const char* text);
int waitForButton();
// Names the missing file on standard error; null when not known.
[[noreturn]] void showFatalScreen(const char* missing = nullptr);
// The pictures of blok set 1 or 2, unless they are the ones loaded; a set
// that cannot be loaded ends on the fatal screen.
void showBlokSet(int set);
// askYesNo with a third answer: SELECT, offered on a line of its own under the
// hint (watchLine). Returns 1 Yes, 0 No, 2 SELECT.
int askYesNoOrSelect(const char* text, const char* watchLine);
