// A check point of the ranked daily as the game writes it and the server reads it.
#include <gtest/gtest.h>

#include <string>

#include "protocol/witness.h"

namespace {

// The first half writes a point and reads it back. The second feeds the reader hand-written
// bodies, nearly all of them well-formed JSON with something wrong in the values.
TEST(WitnessPoint, ReadsBackWhatTheGameWritesAndRefusesWhatItNeverWould) {
    WitnessPoint p;
    p.point = 2;
    p.frame = 300;
    // The frames rise and the last, 299, is still below the point's own 300. The refused table
    // holds the other side: event 151 in a point of frame 150.
    p.events = {{150, 0, 0x80 | 3}, {151, 2, 3}, {299, 0, 0x42}};
    p.ticks = {{180, 1}, {210, 2}};
    // The top bit is set, so a reader that went through a signed 32-bit value would not give it
    // back. The refused 4294967296 is 2^32, one past the largest value that fits.
    p.check = 0xfedcba98;
    WitnessPoint back;
    ASSERT_TRUE(readWitnessPoint(witnessPointBody(p), &back));
    EXPECT_TRUE(back == p);

    struct Case {
        const char* what;
        const char* body;
    } refused[] = {
        {"not JSON", "{\"point\": 1"},
        {"no check value", R"({"point": 1, "frame": 150, "end": false, "events": [], "ticks": []})"},
        {"point 0", R"({"point": 0, "frame": 0, "end": true, "events": [], "ticks": [], "check": 1})"},
        {"a check value past 32 bits", R"({"point": 1, "frame": 150, "end": false, "events": [], "ticks": [], "check": 4294967296})"},
        {"an event after the point's frame", R"({"point": 1, "frame": 150, "end": false, "events": [[151, 0, 3]], "ticks": [], "check": 1})"},
        {"events going back", R"({"point": 1, "frame": 150, "end": false, "events": [[9, 0, 3], [8, 0, 3]], "ticks": [], "check": 1})"},
        {"an event of two fields", R"({"point": 1, "frame": 150, "end": false, "events": [[9, 0]], "ticks": [], "check": 1})"},
        {"a tick of no seconds", R"({"point": 1, "frame": 150, "end": false, "events": [], "ticks": [[30, 0]], "check": 1})"},
        {"end as a number", R"({"point": 1, "frame": 150, "end": 0, "events": [], "ticks": [], "check": 1})"},
    };
    // EXPECT rather than ASSERT, so one body wrongly taken does not hide the cases after it.
    for (const Case& c : refused) EXPECT_FALSE(readWitnessPoint(c.body, &back)) << c.what;
}

}  // namespace
