// The daily board and the record boards, from the game: the day's ranked
// attempt and its practice games, the boards, and watching their entries.
#pragma once

void openDailyPage();
void openRecordBoards();
// From the High Scores screen: send the replay of a game that set a record.
void sendRecordReplays();
// Start-up: a daily replay the server has not yet answered is sent again.
void resendPendingDaily();
