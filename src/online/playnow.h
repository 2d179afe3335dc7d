// Play Now: a rated game with whoever else is looking for one, found by the
// server; and the player's rating, which the Online page's foot shows.
#pragma once

#include <string>

#include "online/state.h"

// The Online page's "Play Now": the server's queue, waited on a page of its
// own until a game is found (the live game opens), the player leaves (B) or,
// with nobody after a while, takes an unrated game against the computer.
void onlinePlayNowAction();

// What the Play Now page shows; the server's answers fill it.
struct PlayNowView {
    bool asking = true;  // the first answer has not come
    int waited = 0;      // seconds, as the server counts them
    int queue = 0;       // players waiting, this one included
    bool offer = false;  // nobody came: the computer is offered
    std::string line;    // the server's last word when it was not an answer
};
void drawPlayNowPage(const PlayNowView& v);
// Seconds with nobody before the computer is offered.
constexpr int PlayNowOfferSeconds = 45;
// The game against the computer: two seats, this many turns.
constexpr int PlayNowTurnLimit = 20;

// Asks the server for it again (the Online page opened); never waited on.
void askOwnRating();
// Calls the pages leave behind: nobody waits on them, the Online page moves
// them on.
struct LeftCalls {
    OnlineCall leave;   // out of the queue
    OnlineCall join;    // into it, still under way when the player left: leave follows
    OnlineCall rating;  // the player's rating
    std::string ratingFor;  // name@server the rating call is about
};
extern LeftCalls leftCalls;
// Moves on what the Online page leaves running: the rating asked, the queue
// left. Once a frame while the page shows.
void onlinePageCallsStep();
