// The server's events as the game reads them back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/events.h"

namespace {

// An event of each kind with every field its kind carries set to something
// other than the default, so a field one side forgets shows.
GameEvent sample(EventKind kind) {
    GameEvent e;
    e.n = 7;
    e.type = EventKindNames[kind];
    switch (kind) {
        case EventJoin:
            e.seat = 3;
            e.name = "Ada B.";
            break;
        case EventStart:
            // Close under 2^53, the limit up to which a double holds every integer exactly, so a
            // seed cut to 32 bits on the way would show.
            e.seed = (1ULL << 53) - 5;
            e.players = 4;
            e.turns = 12;
            e.first = 2;
            e.turnSeconds = 86400;
            // The top bit is set, so a reader that goes through a signed 32-bit int would get a
            // negative number.
            e.check = 0xfedcba98u;
            break;
        case EventShot:
        case EventTimeout:
            e.seat = 2;
            e.side = 3;
            e.position = 10;
            e.shot = 41;
            e.check = 0x80000001u;
            e.reached = true;
            e.scoreChange = -3;
            // Shot and timeout share all the other fields; the flag is set for the timeout alone.
            e.computer = kind == EventTimeout;
            break;
        case EventReplaced:
            e.seat = 5;
            e.skill = "normal";
            break;
        case EventEnd:
            // A negative score and a zero are included, so a reader that drops the sign or skips a
            // zero fails the comparison.
            e.scores = {12, -4, 0};
            e.winner = 1;
            e.ratings = {{1, "Ada B.", 1500, 1662, true}, {2, "Bo", 1733, 1721, false}};
            break;
        case EventRematch:
            // This is the asking form, with a seat and no code. The form that names the new game
            // is built in the round-trip test.
            e.seat = 2;
            break;
        // Not a kind but the count of them, listed so that the switch names each enumerator
        // without a default.
        case EventKindCount:
            break;
    }
    return e;
}

TEST(Protocol, EveryEventKindRoundTrips) {
    // A new kind joins this loop by itself, but without its own case in sample() only its number
    // and type would be tested.
    for (int k = 0; k < EventKindCount; ++k) {
        GameEvent sent = sample((EventKind)k), read;
        std::string text = eventJson(sent).dump();
        ASSERT_TRUE(parseEvent(text, &read)) << text;
        EXPECT_EQ(read, sent) << text;
        EXPECT_EQ(eventKind(read.type), k);
    }
    // A tie has no winner on the wire, and comes back as one.
    GameEvent tie = sample(EventEnd), read;
    // Zero stands for no winner in the struct: it is written as null and must be read back as 0.
    tie.winner = 0;
    nlohmann::json j = eventJson(tie);
    EXPECT_TRUE(j["winner"].is_null());
    ASSERT_TRUE(parseEvent(j.dump(), &read));
    EXPECT_EQ(read, tie);
    // An unrated end has no ratings; a rematch's second event names the new game.
    GameEvent unrated = sample(EventEnd);
    // With no ratings the key is left out altogether, not written as an empty array.
    unrated.ratings.clear();
    EXPECT_FALSE(eventJson(unrated).contains("ratings"));
    GameEvent made = sample(EventRematch);
    // Seat 0 means no seat, so the key is left out, and the event must still parse because it has
    // a code instead.
    made.seat = 0;
    made.code = "KLMNOPQR";
    j = eventJson(made);
    EXPECT_FALSE(j.contains("seat"));
    // The event read into here still holds the tie from above, so this parse also runs over old
    // scores and ratings.
    ASSERT_TRUE(parseEvent(j.dump(), &read));
    EXPECT_EQ(read, made);
}

TEST(Protocol, EventsTheGameRefuses) {
    // The numbers sit just outside the range: sample() uses side 3 and position 10, which pass,
    // while 4 and 11 are refused. A number sent as a string is refused, not converted, and a
    // rematch needs a seat or a code.
    const char* bad[] = {
        "", "[]", "not json", "{\"type\":\"join\",\"seat\":1}",  // no number
        "{\"n\":0,\"type\":\"join\",\"seat\":1}", "{\"n\":1,\"seat\":1}", "{\"n\":1,\"type\":\"join\"}",
        "{\"n\":1,\"type\":\"start\",\"seed\":1,\"players\":7,\"turns\":3,\"check\":1}",
        "{\"n\":1,\"type\":\"start\",\"seed\":1,\"players\":2,\"turns\":3}",
        "{\"n\":2,\"type\":\"shot\",\"seat\":1,\"side\":4,\"position\":1,\"shot\":0,\"check\":1}",
        "{\"n\":2,\"type\":\"timeout\",\"seat\":1,\"side\":0,\"position\":11,\"shot\":0,\"check\":1}",
        "{\"n\":2,\"type\":\"shot\",\"seat\":1,\"side\":0,\"position\":\"1\",\"shot\":0,\"check\":1}",
        "{\"n\":3,\"type\":\"end\",\"scores\":[1,\"2\"]}", "{\"n\":3,\"type\":\"end\"}",
        "{\"n\":3,\"type\":\"replaced\"}",
        "{\"n\":3,\"type\":\"end\",\"scores\":[1],\"ratings\":{}}",
        "{\"n\":3,\"type\":\"end\",\"scores\":[1],\"ratings\":[{\"seat\":1,\"before\":1500}]}",
        "{\"n\":4,\"type\":\"rematch\"}",
    };
    for (const char* text : bad) {
        GameEvent e;
        EXPECT_FALSE(parseEvent(text, &e)) << text;
    }
    // A kind this side does not know yet is kept in order.
    GameEvent e;
    // Parsing succeeds and keeps the number, so the count of events has no gap; eventKind answers
    // EventKindCount for a name it does not find.
    ASSERT_TRUE(parseEvent("{\"n\":9,\"type\":\"chat\",\"text\":\"hi\"}", &e));
    EXPECT_EQ(e.n, 9);
    EXPECT_EQ(eventKind(e.type), EventKindCount);
}

TEST(Protocol, GameInfo) {
    nlohmann::json game{{"code", "ABCDEF"}, {"players", 2}, {"turns", 5}, {"turnSeconds", 60}, {"status", "running"},
                        {"seats", {{{"seat", 1}, {"name", "Ada"}}, {{"seat", 2}, {"name", "Bo"}, {"computer", true}}}},
                        {"history", {eventJson(sample(EventJoin)), eventJson(sample(EventStart))}}};
    // Both samples carry number 7, and a history must be in order, so they are renumbered 1 and 2.
    game["history"][0]["n"] = 1;
    game["history"][1]["n"] = 2;
    GameInfo g;
    ASSERT_TRUE(parseGameInfo(game.dump(), &g));
    EXPECT_EQ(g.code, "ABCDEF");
    // Names and computer flags are indexed by seat number, which starts at 1, so Bo in seat 2 is
    // at index 2.
    EXPECT_EQ(g.names[2], "Bo");
    EXPECT_TRUE(g.computer[2]);
    // Seat 1 has no "computer" key, and a missing flag reads as false, as does the missing "rated"
    // below.
    EXPECT_FALSE(g.computer[1]);
    EXPECT_FALSE(g.rated);
    ASSERT_EQ(g.history.size(), 2u);
    EXPECT_EQ(g.history[1].seed, sample(EventStart).seed);
    game["rated"] = true;
    ASSERT_TRUE(parseGameInfo(game.dump(), &g));
    EXPECT_TRUE(g.rated);
    // Back to the game that parsed first, the base for the broken copies below.
    game.erase("rated");

    struct Case {
        const char* what;
        const char* key;
        nlohmann::json value;
    };
    // A null value here means the key is removed, not sent as null. The seat case puts seat 3 in a
    // game of two players, and the order case sends event 2 before event 1.
    const Case bad[] = {
        {"seven players", "players", 7},
        {"an unknown status", "status", "paused"},
        {"no turns", "turns", nullptr},
        {"a seat past the players", "seats", {{{"seat", 3}}}},
        {"events out of order", "history", {game["history"][1], game["history"][0]}},
        {"a broken event", "history", {{{"n", 1}, {"type", "shot"}}}},
        {"no history", "history", nullptr},
    };
    for (const Case& c : bad) {
        // A fresh copy each time, so one case's damage does not carry into the next and hide what
        // was refused.
        nlohmann::json broken = game;
        if (c.value.is_null()) broken.erase(c.key);
        else broken[c.key] = c.value;
        EXPECT_FALSE(parseGameInfo(broken.dump(), &g)) << c.what;
    }
}

}  // namespace
