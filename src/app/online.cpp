// Placeholder until the client lands.
#include "app/online.h"
OnlineState online;
const char* const NoServerLine = "No server set: troka --server URL, or TROKA_SERVER";
void startOnline(const char*, const char*) {}
bool writeOnlineConfig() { return false; }
bool onlineSignedIn() { return false; }
std::string onlineConfigPath() { return ""; }
int64_t onlineSeen(const std::string&) { return 0; }
void noteOnlineSeen(const std::string&, int64_t) {}
// Fails before it returns, with status and line already set, so a caller can show the reason at
// once.
void callStart(OnlineCall& call, const char*, const std::string&, const std::string&, const char*, bool) { call.status = CallFailed; call.line = NoServerLine; }
// Callers that poll for the end never wait, since callStart has already settled the call.
bool callOver(OnlineCall&) { return true; }
void callDrop(OnlineCall& call) { call = OnlineCall{}; }
void callNotUnderstood(OnlineCall& call, const char*) { call.status = CallFailed; }
void keepOnlineAccount(int64_t, const std::string&, const std::string&) {}
