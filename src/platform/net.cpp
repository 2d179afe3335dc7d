// Placeholder until the libcurl transfers land.
#include "platform/net.h"
namespace platform {
NetHandle netStart(const NetRequest&) { return 0; }
NetAnswer netTake(NetHandle) { NetAnswer a; a.state = NetFailed; a.error = "no network yet"; return a; }
void netCancel(NetHandle) {}
NetHandle netOpenStream(const std::string&, int64_t) { return 0; }
bool netNextEvent(NetHandle, NetEvent*) { return false; }
bool netStreamConnected(NetHandle, std::string*) { return false; }
void netCloseStream(NetHandle) {}
void netPump() {}
int netOpenCount() { return 0; }
std::string netPageOrigin() { return ""; }
void netFindServers() {}
bool netFoundServer(std::string*) { return false; }
}  // namespace platform
