#include "online/pages.h"

#include <string>

#include "app/assets.h"
#include "online/answers.h"
#include "online/playnow.h"
#include "online/state.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"
#include "ui/picker.h"

namespace {

const char* const NameTitle = "Your Name";

// A line left on one page (a server that did not answer), until the player
// acts on the Online page again.
std::string notice;
int noticePage = -1;
// The Online page's own line, kept for onlineStatusLine's pointer.
std::string statusText;

void leaveNotice(int page, const std::string& line) {
    notice = line;
    noticePage = page;
}

enum class SignIn { Done, GaveUp, NoAnswer };

// The name picker, then the server's word on the name, until it takes one,
// the player gives up or the server does not answer.
SignIn signIn(std::string* failure) {
    std::string name = online.config.name;
    std::string line;
    PageReader reader;
    for (bool first = true;; first = false) {
        bool picked = first ? pickText(NameTitle, NameLetters, 3, 12, &name)
                            : pickTextAgain(NameTitle, NameLetters, 3, 12, &name, line.c_str());
        if (!picked) return SignIn::GaveUp;
        OnlineCall call;
        callStart(call, "POST", "/api/players", newPlayerBody(name));
        // B while the server weighs the name: the picker again.
        if (!waitForCall(reader, call, [&] { drawPickerPage(NameTitle, 12, name, "Asking the server..."); })) {
            line.clear();
            continue;
        }
        if (call.status == CallRefused) {
            line = call.line;
            continue;
        }
        if (call.status == CallOk) {
            int64_t id = 0;
            std::string kept = name, secret;
            if (readNewPlayer(call.body, &id, &kept, &secret)) {
                keepOnlineAccount(id, kept, secret);
                return SignIn::Done;
            }
            callNotUnderstood(call, "a new player");
        }
        *failure = call.line;
        return SignIn::NoAnswer;
    }
}

}  // namespace

void showPageWithStatus(int page) {
    closeDoors(page);
    menus.item = 0;
    drawMenuPage();
    drawOnlineStatusLine();
    openDoors();
}

const char* onlineStatusLine() {
    // The menus draw this line every frame: what the pages left running moves on here.
    onlinePageCallsStep();
    if (!notice.empty() && menus.page == noticePage) return notice.c_str();
    if (menus.page != OnlinePage) return nullptr;
    if (online.server.empty()) return NoServerLine;
    if (onlineSignedIn()) {
        std::string rating = ownRatingText();
        statusText = online.config.name + (rating.empty() ? "" : " " + rating) + " on " + shortServer(online.server);
    } else {
        statusText = "No name yet on " + shortServer(online.server);
    }
    return statusText.c_str();
}

void drawOnlineStatusLine() {
    const char* line = onlineStatusLine();
    if (!line || !assets.screen) return;
    std::string text = line;
    if (textWidthSmall(line) <= 316) {
        drawTextCentredSmall(assets.screen, line, StatusLineY, 255, 255, 255);
        return;
    }
    // Too wide for the screen (a long address): two lines, broken at the
    // last space that lets the first fit.
    size_t cut = text.size();
    while ((cut = text.rfind(' ', cut - 1)) != std::string::npos && cut > 0 &&
           textWidthSmall(text.substr(0, cut).c_str()) > 316) {
    }
    if (cut == std::string::npos || cut == 0) cut = text.size() / 2;
    drawTextCentredSmall(assets.screen, text.substr(0, cut).c_str(), StatusLineY - 11, 255, 255, 255);
    drawTextCentredSmall(assets.screen, text.substr(cut + (text[cut] == ' ' ? 1 : 0)).c_str(), StatusLineY + 3, 255,
                         255, 255);
}

void openOnlinePage() {
    notice.clear();
    std::string failure;
    if (!online.server.empty() && !onlineSignedIn() && signIn(&failure) == SignIn::NoAnswer) {
        leaveNotice(MainPage, failure);
        showPageWithStatus(MainPage);
        return;
    }
    askOwnRating();
    showPageWithStatus(OnlinePage);
}

bool onlineItemReady(int item) {
    notice.clear();
    if (item == ServerItem) return true;
    if (online.server.empty()) {
        leaveNotice(OnlinePage, NoServerLine);
        return false;
    }
    if (onlineSignedIn()) return true;
    std::string failure;
    SignIn outcome = signIn(&failure);
    if (outcome == SignIn::Done) return true;
    if (outcome == SignIn::NoAnswer) leaveNotice(OnlinePage, failure);
    showPageWithStatus(OnlinePage);
    menus.item = item;
    return false;
}
