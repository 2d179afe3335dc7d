// Placeholder until the daily lands.
#include "modes/onlinedaily.h"
void openDailyPage() {}
void openRecordBoards() {}
void sendRecordReplays() {}
void resendPendingDaily() {}
