/*
 * Holds the game's link to its server: the settings kept in online.cfg, the choice of server, and
 * the calls made to it. Start-up reads the file and settles which server is in force; pages then
 * start a call and poll it until it is over. The shared online state feeds it all: a call's
 * address comes from the server in force, and a signed call also needs an account made on that
 * same server. Changes to the account or to the events seen are written to the file straight away.
 */
#include "online/state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/savefile.h"
#include "online/answers.h"
#include "platform/paths.h"

OnlineState online;
const char* onlineServerOption = nullptr;
const char* const NoServerLine = "No server: Server below, --server or TROKA_SERVER";
const char* const NoNameLine = "Choose your name on the Online page first";

namespace {

// Set at the first failed write and not cleared, so a save that keeps failing puts one line on
// stderr.
bool reportedWriteFault = false;

// Only a web address: anything else would be handed to libcurl as a file or
// another protocol.
bool webAddress(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

std::string withoutSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Works on the range from up to, but not including, to. Dropping "\r" lets a file with Windows
// line ends read the same.
std::string trimmed(const char* from, const char* to) {
    while (from < to && (*from == ' ' || *from == '\t')) ++from;
    while (to > from && (to[-1] == ' ' || to[-1] == '\t' || to[-1] == '\r' || to[-1] == '\n')) --to;
    return std::string(from, to);
}

// A game's code is six capitals; nothing else may become a key of the file.
bool codeLike(const std::string& s) {
    // Accepts 1 to 16 capitals. The code is written into a "seen CODE = n" line, where a space,
    // "=" or line break would spoil the reading back.
    if (s.empty() || s.size() > 16) return false;
    for (char c : s)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

bool readWhole(const char* text, int64_t* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would make a good
    // number look bad.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Refuses text with no digits, text after the number ("12x") and a number too big for the
    // type; out is then left untouched.
    if (end == text || *end || errno) return false;
    *out = v;
    return true;
}

// One "key = value" line; false when it means nothing to us.
bool takeLine(OnlineConfig& c, const std::string& line) {
    // Splits at the first "=", so a value may itself contain one.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string key = trimmed(line.data(), line.data() + eq);
    std::string value = trimmed(line.data() + eq + 1, line.data() + line.size());
    if (key == "server") {
        if (!value.empty() && !webAddress(value)) return false;
        c.server = withoutSlash(value);
    } else if (key == "account-server") {
        if (!value.empty() && !webAddress(value)) return false;
        c.accountServer = withoutSlash(value);
    } else if (key == "id") {
        // readWhole has already stored a zero or negative id when this refuses the line; the check
        // at the end of readConfig clears it.
        if (!readWhole(value.c_str(), &c.playerId) || c.playerId <= 0) return false;
    } else if (key == "name") {
        if (value.empty() || value.size() > 12) return false;
        c.name = value;
    } else if (key == "secret") {
        if (value.empty() || value.size() > 128) return false;
        // Hex digits alone cannot carry a colon, space or line break into the authorization header
        // built from the secret.
        for (char ch : value)
            if (!std::isxdigit((unsigned char)ch)) return false;
        c.secret = value;
    } else if (key.rfind("seen ", 0) == 0) {
        // Skips the five characters of "seen ", leaving the game's code.
        std::string code = key.substr(5);
        int64_t event = 0;
        if (!codeLike(code) || !readWhole(value.c_str(), &event) || event < 0) return false;
        c.seen.emplace_back(code, event);
    } else {
        return false;
    }
    return true;
}

void readConfig(const char* path, OnlineConfig& c) {
    FILE* f = openRegularFile(path);
    // A file that cannot be opened is no error: the config keeps its defaults.
    if (!f) return;
    char buffer[512];
    int number = 0;
    while (std::fgets(buffer, sizeof buffer, f)) {
        ++number;
        std::string line = trimmed(buffer, buffer + std::strlen(buffer));
        if (line.empty() || line[0] == '#') continue;
        // Names the file and the line number but not the text, so a damaged secret line is not
        // printed.
        if (!takeLine(c, line)) std::fprintf(stderr, "troka: %s line %d: skipped, not understood\n", path, number);
    }
    std::fclose(f);
    // Half an account is none: the server would refuse it anyway.
    if (c.playerId <= 0 || c.secret.empty() || c.name.empty()) {
        // The chosen server and the events seen stay; what goes is the id, secret and name, which
        // are useless apart.
        c.playerId = 0;
        c.secret.clear();
        c.name.clear();
    }
}

// Called back by replaceFile, with the config to write passed as context.
bool fillConfig(FILE* f, const void* context) {
    const OnlineConfig& c = *static_cast<const OnlineConfig*>(context);
    // Private before a byte of it is written: the secret is the account.
    if (fchmod(fileno(f), 0600) != 0) return false;
    std::fprintf(f, "# Troka's online name. The secret is the name's password: keep this file to yourself.\n");
    if (!c.server.empty()) std::fprintf(f, "server = %s\n", c.server.c_str());
    // Without an id the account lines are left out altogether, so a forgotten name leaves none of
    // them in the new file.
    if (c.playerId > 0) {
        std::fprintf(f, "account-server = %s\n", c.accountServer.c_str());
        std::fprintf(f, "id = %" PRId64 "\n", c.playerId);
        std::fprintf(f, "name = %s\n", c.name.c_str());
        std::fprintf(f, "secret = %s\n", c.secret.c_str());
    }
    for (const auto& [code, event] : c.seen) std::fprintf(f, "seen %s = %" PRId64 "\n", code.c_str(), event);
    // A stream's error flag stays set once raised, so this one test covers every fprintf above.
    return std::ferror(f) == 0;
}

// Null, empty and refused addresses all come back as "", which lets startOnline go on to its next
// source.
std::string takeServer(const char* from, const char* what) {
    if (!from || !from[0]) return "";
    if (!webAddress(from)) {
        std::fprintf(stderr, "troka: %s: '%.100s' is not an http:// or https:// address; ignored\n", what, from);
        return "";
    }
    return withoutSlash(from);
}

}  // namespace

std::string onlineConfigPath() { return platform::locations.onlinePath; }

void startOnline(const char* serverOption, const char* serverEnv) {
    online = OnlineState{};
    if (!onlineConfigPath().empty()) readConfig(onlineConfigPath().c_str(), online.config);
    // Each source is looked at only when those before it gave nothing, so a bad TROKA_SERVER is
    // not reported while --server holds a good address.
    if (std::string s = takeServer(serverOption, "--server"); !s.empty()) {
        online.server = s;
        online.serverFrom = "--server";
    } else if (std::string e = takeServer(serverEnv, "TROKA_SERVER"); !e.empty()) {
        online.server = e;
        online.serverFrom = "TROKA_SERVER";
    } else if (!online.config.server.empty()) {
        online.server = online.config.server;
        online.serverFrom = "online.cfg";
    } else if (std::string page = withoutSlash(platform::netPageOrigin()); !page.empty()) {
        online.server = page;
        online.serverFrom = "page";
    }
}

bool writeOnlineConfig() {
    std::string path = onlineConfigPath();
    // With nowhere to save this fails without a word on stderr; callers learn it from the result.
    if (path.empty() || !platform::prepareSaveFolder()) return false;
    int error = 0;
    if (!replaceFile(path, fillConfig, &online.config, &error)) {
        if (!reportedWriteFault) std::fprintf(stderr, "troka: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        reportedWriteFault = true;
        return false;
    }
    return true;
}

const char* onlineGateLine() {
    // Asked first because onlineSignedIn is also false without a server, and the player would be
    // told to choose a name instead.
    if (online.server.empty()) return NoServerLine;
    return onlineSignedIn() ? nullptr : NoNameLine;
}

bool onlineSignedIn() {
    const OnlineConfig& c = online.config;
    // The account must come from the very server in force. This also keeps the secret from being
    // sent to a different server by a signed call.
    return !online.server.empty() && c.playerId > 0 && !c.secret.empty() && c.accountServer == online.server;
}

void keepOnlineAccount(int64_t id, const std::string& name, const std::string& secret) {
    // Ties the name to the server in force at this moment, so that must still be the one that gave
    // it.
    online.config.accountServer = online.server;
    online.config.playerId = id;
    online.config.name = name;
    online.config.secret = secret;
    // A new name starts with no games seen.
    online.config.seen.clear();
    writeOnlineConfig();
}

int64_t onlineSeen(const std::string& code) {
    for (const auto& [c, event] : online.config.seen)
        if (c == code) return event;
    // Zero stands for a game with nothing seen yet.
    return 0;
}

void noteOnlineSeen(const std::string& code, int64_t event) {
    if (!codeLike(code)) return;
    auto& seen = online.config.seen;
    for (auto& entry : seen)
        if (entry.first == code) {
            // The mark only moves forward: with 5 kept, a 5 or a 3 changes nothing and spares a
            // write.
            if (entry.second >= event) return;
            entry.second = event;
            writeOnlineConfig();
            return;
        }
    // The newest games are kept; the file stays small.
    if (seen.size() >= 64) seen.erase(seen.begin());
    // New games go to the end and updates stay in place, so the front entry dropped at 64 is the
    // one added first, even if it was updated lately.
    seen.emplace_back(code, event);
    writeOnlineConfig();
}

// Cancels only a request still under way, then resets every field. A page that wants the line or
// body must take it before this.
void callDrop(OnlineCall& call) {
    if (call.status == CallWaiting && call.handle) platform::netCancel(call.handle);
    call = OnlineCall{};
}

void callStart(OnlineCall& call, const char* method, const std::string& path, const std::string& body,
               const char* contentType, bool signedCall) {
    // This empties the call's strings before path and body are read, so neither may refer to the
    // call's own body or line.
    callDrop(call);
    if (online.server.empty()) {
        call.status = CallFailed;
        call.line = NoServerLine;
        return;
    }
    platform::NetRequest r;
    r.method = method;
    r.url = online.server + path;
    r.body = body;
    if (!body.empty() && contentType) r.contentType = contentType;
    if (signedCall) {
        // Fails here without touching the network, so the page finds the call already over and its
        // line set.
        if (!onlineSignedIn()) {
            call.status = CallFailed;
            call.line = "No online name on this server yet";
            return;
        }
        r.authorization = "Bearer " + std::to_string(online.config.playerId) + ":" + online.config.secret;
    }
    // A replay may take a moment to verify.
    r.timeoutMs = body.size() > 4096 ? 30000 : 10000;
    // A body over 4096 bytes is given 30 seconds, any other 10. A zero handle means the request
    // did not start, and the call is failed at once.
    call.handle = platform::netStart(r);
    call.status = CallWaiting;
    if (!call.handle) {
        call.status = CallFailed;
        call.line = "The server at " + online.server + " does not answer";
    }
}

// Also for pages that find an answer with a good status unusable: it turns CallOk into CallFailed
// but leaves the body and HTTP status as they were.
void callNotUnderstood(OnlineCall& call, const char* what) {
    call.status = CallFailed;
    call.line = "The server's answer was not understood";
    std::fprintf(stderr, "troka: the server at %s answered what the game does not understand: %s\n",
                 online.server.c_str(), what);
}

// May be asked again after the end: a finished call keeps giving true without going back to the
// network. An idle call gives false, so waiting on one that was not started would not end.
bool callOver(OnlineCall& call) {
    if (call.status != CallWaiting) return call.status != CallIdle;
    platform::NetAnswer a = platform::netTake(call.handle);
    if (a.state == platform::NetWaiting) return false;
    // The answer has been taken, so the handle is cleared and no longer refers to a request.
    call.handle = 0;
    if (a.state == platform::NetFailed) {
        call.status = CallFailed;
        call.line = "The server at " + online.server + " does not answer";
        return true;
    }
    call.httpStatus = a.status;
    call.body = std::move(a.body);
    if (a.status >= 200 && a.status < 300) {
        call.status = CallOk;
        return true;
    }
    // Handled before the body is read, so a busy answer needs no reason in it. A missing or zero
    // wait is shown as 1 second.
    if (a.status == 429) {
        call.status = CallRefused;
        call.line = "The server is busy: try again in " + std::to_string(a.retryAfter > 0 ? a.retryAfter : 1) + " s";
        return true;
    }
    if (readErrorReason(call.body, &call.line)) {
        call.status = CallRefused;
        // The player reads it on one line of the screen.
        if (call.line.size() > 60) call.line.resize(60);
        return true;
    }
    // An error status without a readable reason counts as a failed call, not a refusal, since
    // there is nothing from the server to show.
    callNotUnderstood(call, ("status " + std::to_string(a.status) + " without a reason").c_str());
    return true;
}

bool waitForCall(PageReader& reader, OnlineCall& call, const std::function<void()>& draw) {
    // pageWait polls the call and draws meanwhile; false from it means the player backed out, and
    // the request is then cancelled rather than left running.
    if (pageWait(reader, "waiting for the server", [&] { return callOver(call); }, draw)) return true;
    callDrop(call);
    return false;
}

std::string shortServer(const std::string& url) {
    for (const char* scheme : {"http://", "https://"})
        if (url.rfind(scheme, 0) == 0) return url.substr(std::string(scheme).size());
    return url;
}

OwnRating ownRating;

std::string ownRatingText() {
    // Name and server must both still match, so a rating learned for another name or server is
    // hidden, not shown as this player's.
    if (!ownRating.known || !onlineSignedIn() || ownRating.name != online.config.name || ownRating.server != online.server)
        return "";
    return std::to_string(ownRating.rating) + (ownRating.provisional ? "?" : "");
}

void noteOwnRating(const std::string& name, int rating, bool provisional) {
    ownRating.name = name;
    // Stamped with the server in force now, which ownRatingText later compares; call this before
    // the server changes.
    ownRating.server = online.server;
    ownRating.rating = rating;
    ownRating.provisional = provisional;
    ownRating.known = true;
}
