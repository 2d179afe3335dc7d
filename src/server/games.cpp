/*
 * Moves stored games forward: a request loads a game and its seats by code, checks who asks,
 * changes a copy in memory and writes it back in one transaction. The copy travels in a GameWrite,
 * where playOne, endIfDone and deal alter `after` and queue events, and writeGame turns that into
 * statements guarded by the event count first read. commitGame settles a rated end before the
 * write and tells the streams after the commit. createGame inserts its rows directly, and openGame
 * leaves the commit to its caller. Computer seats play inside the write of the shot or timeout
 * that reaches them.
 */
#include "server/games.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/checkvalue.h"
#include "core/coach.h"
#include "core/modes.h"
#include "core/rules.h"
#include "protocol/events.h"
#include "server/ratings.h"

using json = nlohmann::json;

namespace {

// Bounds one playComputers call, which otherwise runs until a human seat is up or the game is
// over.
constexpr int MaxComputerTurns = 10000;

// One row of `games`. `shots` and `currentSeat` repeat what `state` holds, so playOne must refresh
// them whenever it replaces the state.
struct Game {
    int64_t id = 0;
    std::string code;
    int64_t owner = 0;
    int players = 0, turns = 0, turnSeconds = 0;
    std::string status;  // waiting, running, ended
    uint64_t seed = 0;
    RulesState state{};
    // `events` is the number of the newest event and doubles as the row's version: writeGame
    // updates only where it still has the value that was read.
    int64_t shots = 0, events = 0;
    int64_t deadline = 0;  // ms, 0 when no clock runs
    int currentSeat = 0;
    uint32_t computerRandom = 0;
    bool rated = false;
};

// A seat with its player's name. seatsOf fills it by position, so the order of the fields matters.
// `timeouts` counts turns missed in a row, since playShot sets it back to 0.
struct Seat {
    int seat;
    int64_t playerId;
    std::string name;
    bool computer;
    int timeouts;
};

// readGame reads these by index, 0 to 14, so a new column goes at the end and in both places.
// myGames puts "g." in front, which qualifies `id` alone, and adds the seat as column 15; the
// other names must therefore stay unambiguous in a join with `seats`.
const char* const GameColumns =
    "id, code, owner, players, turns, turn_seconds, status, seed, state, shots, events, deadline, current_seat,"
    " computer_random, rated";

// False when the stored state has the wrong length; callers treat that as a storage failure or
// skip the row. A NULL state, as in a game not dealt yet, leaves `state` zeroed.
bool readGame(const Row& r, Game& g) {
    g.id = r.integer(0);
    g.code = r[1];
    g.owner = r.integer(2);
    g.players = (int)r.integer(3);
    g.turns = (int)r.integer(4);
    g.turnSeconds = (int)r.integer(5);
    g.status = r[6];
    g.seed = (uint64_t)r.integer(7);
    if (!r.null[8]) {
        // getRulesState gets a bare pointer and no length, so the size is checked before it reads.
        if (r[8].size() != RulesStateBytes) return false;
        getRulesState(reinterpret_cast<const uint8_t*>(r[8].data()), g.state);
    }
    g.shots = r.integer(9);
    g.events = r.integer(10);
    g.deadline = r.integer(11);
    g.currentSeat = (int)r.integer(12);
    g.computerRandom = (uint32_t)r.integer(13);
    g.rated = r.integer(14) != 0;
    return true;
}

// 1: found, 0: none, -1: storage failed.
int loadGame(App& app, const std::string& code, Game& g) {
    Result r = dbQuery(app.db, std::string("SELECT ") + GameColumns + " FROM games WHERE code = ?", {P(code)});
    if (!r.ok) return -1;
    if (r.rows.empty()) return 0;
    // A row that cannot be read counts as failed storage, not as a missing game.
    return readGame(r.rows[0], g) ? 1 : -1;
}

// Callers append their own WHERE and ORDER BY. The column order is the one seatsOf reads.
const char* const SeatQuery =
    "SELECT s.seat, s.player_id, p.name, s.computer, s.timeouts FROM seats s JOIN players p ON p.id = s.player_id";

std::vector<Seat> seatsOf(const Result& r) {
    std::vector<Seat> seats;
    for (auto& row : r.rows)
        seats.push_back(Seat{(int)row.integer(0), row.integer(1), row[2], row.integer(3) != 0, (int)row.integer(4)});
    return seats;
}

std::vector<Seat> loadSeats(App& app, int64_t gameId) {
    return seatsOf(dbQuery(app.db, std::string(SeatQuery) + " WHERE s.game_id = ? ORDER BY s.seat", {P(gameId)}));
}

// The game by its code, and its seats when asked (one round trip); false
// with the answer to give instead (404, 503), a transaction `in` that did
// not open included.
bool findGame(App& app, const std::string& code, Game& g, Reply& refused, std::vector<Seat>* seats = nullptr,
              const Transaction* in = nullptr) {
    if (in && !in->open) {
        refused = refuse(503, "storage unavailable");
        return false;
    }
    std::vector<Statement> batch{{std::string("SELECT ") + GameColumns + " FROM games WHERE code = ?", {P(code)}}};
    // The id is not known yet when both statements leave together, so the seats find the game
    // through its code again.
    if (seats)
        batch.push_back({std::string(SeatQuery) + " WHERE s.game_id = (SELECT id FROM games WHERE code = ?) ORDER BY s.seat",
                         {P(code)}});
    std::vector<Result> r = dbBatch(app.db, batch);
    bool ok = r[0].ok && (!seats || r[1].ok);
    if (ok && !r[0].rows.empty() && readGame(r[0].rows[0], g)) {
        if (seats) *seats = seatsOf(r[1]);
        return true;
    }
    // 404 only when the query worked and found nothing; a row that readGame rejects gives 503.
    refused = ok && r[0].rows.empty() ? refuse(404, "no such game") : refuse(503, "storage unavailable");
    return false;
}

// Changes to a game gathered in memory, written in one transaction whose
// update only lands if nobody else moved the game meanwhile.
struct GameWrite {
    // The game as it was read. Its event count guards the write, and its status tells whether this
    // write is the one that ends the game.
    Game before;
    Game after;
    std::vector<GameEvent> events;
    int64_t shotOfAnswer = -1;  // the shot event that keeps the answer
    // Must be complete before writeGame runs, which stores it beside the shot event for a repeated
    // request.
    std::string answerText;
    std::vector<std::pair<int, int>> seatTimeouts;  // seat, timeouts
    // Seats handed to the computer by this very write; the seat list loaded earlier does not show
    // them yet.
    std::vector<int> seatsComputer;
};

// Numbers the event as it queues it: with 7 events stored, the next two become 8 and 9, and
// after.events ends at 9. Events must be added in the order in which they are to be told.
void addEvent(GameWrite& w, EventKind kind, GameEvent e) {
    e.n = ++w.after.events;
    e.type = EventKindNames[kind];
    w.events.push_back(std::move(e));
}

// Scores are indexed by seat from 1, so slot 0 is skipped: three players give scores[1] to
// scores[3].
std::vector<int32_t> scoreList(const Game& g) {
    return std::vector<int32_t>(g.state.scores + 1, g.state.scores + 1 + g.players);
}
json scoresOf(const Game& g) { return json(scoreList(g)); }

// Does nothing while turns are left. Otherwise it ends the game, stops its clock and queues the
// end event, whose winner is 0 on a tie for first place.
void endIfDone(GameWrite& w) {
    Game& g = w.after;
    if (g.state.turnsLeft > 0) return;
    g.status = "ended";
    g.deadline = 0;
    // A tie counts only at the current best. Scores 5, 7, 7 move `best` to seat 2, and seat 3 sets
    // `tie`, so the winner is 0; with 7, 7, 9 the early tie is dropped when seat 3 takes the lead.
    int best = 1;
    bool tie = false;
    for (int i = 2; i <= g.players; ++i) {
        if (g.state.scores[i] > g.state.scores[best]) best = i, tie = false;
        else if (g.state.scores[i] == g.state.scores[best]) tie = true;
    }
    GameEvent e;
    e.scores = scoreList(g);
    e.winner = tie ? 0 : best;
    addEvent(w, EventEnd, e);
}

// One turn at (side, position) by the seat whose turn it is.
json playOne(GameWrite& w, ShooterSide side, int position, EventKind kind, bool computer, int64_t now) {
    Game& g = w.after;
    // Read before the new state replaces the old one, which may already name the next player.
    int seat = g.state.currentPlayer;
    Turn t = playTurn(g.state, side, position);
    g.state = t.after;
    g.shots = g.state.stats.shotsFired;
    g.currentSeat = g.state.currentPlayer;
    // The next turn gets a full clock counted from `now`. endIfDone, called further down, sets it
    // to 0 again when this was the last turn.
    g.deadline = now + (int64_t)g.turnSeconds * 1000;
    GameEvent e;
    e.seat = seat;
    e.side = (int)side;
    e.position = position;
    // Shots are numbered from 0, and the counter already includes this one: with 12 fired before,
    // g.shots is now 13 and this shot is number 12, the number playShot expects from the client.
    e.shot = g.shots - 1;
    e.check = stateCheckValue(g.state);
    e.reached = t.outcome.reached;
    e.scoreChange = t.outcome.scoreChange;
    e.computer = computer;
    addEvent(w, kind, e);
    endIfDone(w);
    // The shooter's answer: the event's own fields.
    json body = eventJson(w.events.back());
    body.erase("n");
    body.erase("type");
    return body;
}

// Takes the game by reference and is called on `after`, so whatever chooseShot does to
// computerRandom is stored along with the move.
ShotPlace computerChoice(Game& g) {
    // The server keeps no shooter: every seat thinks from the same place.
    return chooseShot(Normal, seatView(g.state, ShotPlace{Bottom, 5}), g.computerRandom).place;
}

// Seats the computer has taken over play at once, in turn.
void playComputers(GameWrite& w, const std::vector<Seat>& seats, int64_t now) {
    // This write's own replacements are looked up first, because `seats` was loaded before them: a
    // seat that timeOut has just handed over still says computer = false there.
    auto isComputer = [&](int seat) {
        for (int s : w.seatsComputer)
            if (s == seat) return true;
        for (auto& s : seats)
            if (s.seat == seat) return s.computer;
        return false;
    };
    // Checked anew after each turn, since playOne changes both the status and the current player.
    // If computers hold all the seats, the game runs to its end here, within the bound.
    for (int i = 0; i < MaxComputerTurns && w.after.status == "running" && isComputer(w.after.state.currentPlayer); ++i) {
        ShotPlace p = computerChoice(w.after);
        playOne(w, p.side, p.position, EventShot, true, now);
    }
}

// 0 written, 409 somebody moved the game first, 503 the storage failed.
// With `lateRefusal` the write may wait for the group's next round trip,
// the request answering that instead should somebody have moved the game.
int writeGame(App& app, GameWrite& w, const char* lateRefusal) {
    const Game& g = w.after;
    uint8_t bytes[RulesStateBytes];
    // putRulesState fills `bytes` and returns the end of what it wrote. Both constructor arguments
    // are evaluated before the string copies, so it copies the filled buffer.
    std::string state(reinterpret_cast<const char*>(bytes), (size_t)(putRulesState(bytes, g.state) - bytes));
    // Every write only if nobody moved the game meanwhile.
    std::vector<Statement> batch;
    // Has to stay first in the batch, as dbGuardedWrite judges the rest by it. If two requests
    // both read 7 events and one stores 8, the other's UPDATE matches no row and none of its
    // statements apply. This holds only as long as a write that moves the game also adds an event.
    batch.push_back({"UPDATE games SET status = ?, seed = ?, state = ?, shots = ?, events = ?, deadline = ?,"
                     " current_seat = ?, computer_random = ? WHERE id = ? AND events = ?",
                     {P(g.status), P((int64_t)g.seed), PBlob(state), P(g.shots), P(g.events),
                      g.deadline ? P(g.deadline) : PNull(), P(g.currentSeat), P((int64_t)g.computerRandom), P(g.id),
                      P(w.before.events)}});
    int64_t now = nowMs(app);
    for (const GameEvent& e : w.events) {
        // Only the human shot being answered stores a shot number and answer. Computer turns,
        // timeouts and other events get NULL in both, so playShot's search for a repeated shot
        // does not meet them.
        bool keeps = e.type == EventKindNames[EventShot] && !e.computer && e.shot == w.shotOfAnswer;
        batch.push_back({"INSERT INTO events (game_id, n, kind, body, shot, answer, created) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {P(g.id), P(e.n), P(e.type), P(jsonText(eventJson(e))), keeps ? P(w.shotOfAnswer) : PNull(),
                          keeps ? P(w.answerText) : PNull(), P(now)}});
    }
    for (auto& [seat, timeouts] : w.seatTimeouts)
        batch.push_back({"UPDATE seats SET timeouts = ? WHERE game_id = ? AND seat = ?", {P(timeouts), P(g.id), P(seat)}});
    for (int seat : w.seatsComputer)
        batch.push_back({"UPDATE seats SET computer = 1 WHERE game_id = ? AND seat = ?", {P(g.id), P(seat)}});
    // The final scores are copied to the seats once, in the write that takes the game from not
    // ended to ended.
    if (g.status == "ended" && w.before.status != "ended")
        for (int i = 1; i <= g.players; ++i)
            batch.push_back({"UPDATE seats SET score = ? WHERE game_id = ? AND seat = ?",
                             {P((int64_t)g.state.scores[i]), P(g.id), P(i)}});
    // A status of 0 can also mean that the write waits in the group. Should its guard fail later,
    // the request answers with this 409 body instead.
    int status = dbGuardedWrite(app.db, batch, lateRefusal ? refuse(409, lateRefusal).body : std::string());
    if (status) return status;
    // The message is the game's id and its newest event number, such as "42 17". PostgreSQL
    // delivers a NOTIFY only when its transaction commits, so a rollback tells nobody.
    if (!w.events.empty()) dbNotify(app.db, std::to_string(g.id) + " " + std::to_string(g.events));
    return 0;
}

// A rated game's end moves its players' ratings in the same transaction, so
// the end event that tells them is never stored without them.
bool rateEnd(App& app, GameWrite& w) {
    // Ratings move only in the write that ends the game; a write to a game that had already ended
    // must not count it twice.
    if (!w.after.rated || w.after.status != "ended" || w.before.status == "ended") return true;
    std::vector<RatedSeat> rated;
    for (auto& s : loadSeats(app, w.after.id)) {
        // A seat counts as replaced whether the computer took it earlier or in this write, whose
        // change the database does not show yet.
        bool replaced = s.computer || std::find(w.seatsComputer.begin(), w.seatsComputer.end(), s.seat) != w.seatsComputer.end();
        rated.push_back({s.seat, s.playerId, s.name, replaced});
    }
    // The loop takes events by reference because rateGame is handed the end event's own `ratings`,
    // which must be in place before the event becomes JSON.
    for (GameEvent& e : w.events)
        if (e.type == EventKindNames[EventEnd]) return rateGame(app.db, w.after.id, rated, e.winner, nowMs(app), e.ratings);
    return true;
}

// Writes and commits; tells the streams. 0 fine, 409 raced, 503 storage.
int commitGame(App& app, Transaction& t, GameWrite& w, const char* lateRefusal = nullptr) {
    // A rated end is written at once, never deferred: were its write to find
    // the game moved later, the ratings it moved would stay.
    bool rates = w.after.rated && w.after.status == "ended" && w.before.status != "ended";
    // Comes before writeGame, which turns the events into stored text. Returning early here or
    // below leaves the transaction uncommitted, and its destructor rolls back the ratings too.
    if (!rateEnd(app, w)) return 503;
    if (int status = writeGame(app, w, rates ? nullptr : lateRefusal)) return status;
    if (!t.commit()) return 503;
    // Reached only after the commit succeeded, so a move refused or failed above is not announced.
    if (app.published && !w.events.empty()) app.published(w.after.id, w.after.events);
    return 0;
}

// No I or O: a code read aloud or off a small screen is not mistaken.
constexpr char CodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
// 24 letters in 8 places make about 110 billion codes, so a clash is rare but still handled by the
// callers.
constexpr size_t CodeLength = 8;

// Draws random bytes and throws away those from 240 up: 49 gives 49 % 24 = 1, a B, while 250 is
// skipped. Sixteen bytes usually yield the eight letters; if not, the loop draws again. It does
// not check whether the code is taken.
std::string newCode() {
    std::string code;
    while (code.size() < CodeLength) {
        uint8_t raw[16];
        randomBytes(raw, sizeof raw);
        // 240 is 10 x 24: beyond it a letter would come up more often.
        for (uint8_t b : raw)
            if (b < 240 && code.size() < CodeLength) code += CodeAlphabet[b % 24];
    }
    return code;
}

}  // namespace

Reply createGame(App& app, const Player& who, const json& body) {
    // Kept at 64 bits until the ranges are checked, so a huge number is refused rather than cut
    // down to one that fits.
    int64_t players, turns, turnSeconds;
    if (!getInt(body, "players", players) || !getInt(body, "turns", turns) || !getInt(body, "turnSeconds", turnSeconds))
        return refuse(400, "expected {\"players\": 2..6, \"turns\": N, \"turnSeconds\": S}");
    if (players < 2 || players > 6) return refuse(400, "players is 2..6");
    if (turns < 1 || turns > 1000) return refuse(400, "turns is 1..1000");
    if (turnSeconds < 1 || turnSeconds > 7 * 86400) return refuse(400, "turnSeconds is 1..604800");
    int64_t now = nowMs(app);
    // A new transaction for each try: PostgreSQL refuses further statements in a transaction after
    // one has failed, and `continue` destroys the old one, which rolls it back.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string code = newCode();
        Transaction t(app.db);
        if (!t.open) return refuse(503, "storage unavailable");
        // Starts with events = 1 because the creator's join is inserted below as event 1, without
        // a GameWrite. The next addEvent on this game then gives 2.
        Result g = dbQuery(app.db,
                           "INSERT INTO games (code, owner, players, turns, turn_seconds, status, events, created)"
                           " VALUES (?, ?, ?, ?, ?, 'waiting', 1, ?) RETURNING id",
                           {P(code), P(who.id), P(players), P(turns), P(turnSeconds), P(now)});
        // Only a code already taken is worth another try; other failures end in 503.
        if (g.conflict) continue;
        bool ok = g.ok && !g.rows.empty();
        int64_t id = ok ? g.rows[0].integer(0) : 0;
        GameEvent join;
        join.n = 1;
        join.type = EventKindNames[EventJoin];
        join.seat = 1;
        join.name = who.name;
        // The `ok &&` chain stops at the first failure, so later inserts neither run nor use an id
        // of 0.
        ok = ok && dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, 1, ?)", {P(id), P(who.id)}).ok;
        ok = ok && dbQuery(app.db, "INSERT INTO events (game_id, n, kind, body, created) VALUES (?, 1, 'join', ?, ?)",
                           {P(id), P(jsonText(eventJson(join))), P(now)}).ok;
        if (!ok || !t.commit()) return refuse(503, "storage unavailable");
        return answer(201, json{{"code", code}, {"seat", 1}});
    }
    return refuse(503, "no free game code");
}

namespace {

// Every seat taken: the server deals, with a seed of its own.
void deal(GameWrite& w, int64_t now) {
    Game& a = w.after;
    uint8_t raw[8];
    randomBytes(raw, sizeof raw);
    // The eight random bytes are put together lowest first, then cut to 53 bits. The seed goes out
    // as a number in the start event's JSON, and a reader that keeps numbers as doubles holds
    // integers up to 2^53 exactly.
    a.seed = 0;
    for (int i = 0; i < 8; ++i) a.seed |= (uint64_t)raw[i] << (8 * i);
    a.seed &= (1ULL << 53) - 1;
    a.state = newGame(startUpState().board, a.seed, a.players, a.turns);
    // Needs the dealt board, so it comes after newGame.
    a.computerRandom = computerSeed(a.state.board);
    a.status = "running";
    a.currentSeat = a.state.currentPlayer;
    a.deadline = now + (int64_t)a.turnSeconds * 1000;
    GameEvent e;
    e.seed = a.seed;
    e.players = a.players;
    e.turns = a.turns;
    e.first = a.state.currentPlayer;
    e.turnSeconds = a.turnSeconds;
    e.check = stateCheckValue(a.state);
    addEvent(w, EventStart, e);
}

}  // namespace

// Takes the next free seat, and the last one to join also deals. Seat, join event and deal share
// one transaction, so a full game is not left waiting.
Reply joinGame(App& app, const Player& who, const std::string& code) {
    Transaction t(app.db);
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats, &t)) return refused;
    // Asked before the status and the free seats, so a player who joins again gets the same seat
    // back even when the game is full or running.
    for (auto& s : seats)
        if (s.playerId == who.id) return answer(200, json{{"code", code}, {"seat", s.seat}});
    if (g.status != "waiting" || (int)seats.size() >= g.players) return refuse(409, "this game has no free seat");
    // Seats are filled from 1 without gaps, so the count gives the next one: two taken means seat
    // 3.
    int seat = (int)seats.size() + 1;
    int64_t now = nowMs(app);
    if (!dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, ?, ?)", {P(g.id), P(seat), P(who.id)}).ok)
        return refuse(409, "this game has no free seat");
    // Both copies start equal; -1 says that no shot's answer is to be kept.
    GameWrite w{g, g, {}, -1, {}, {}, {}};
    GameEvent joined;
    joined.seat = seat;
    joined.name = who.name;
    addEvent(w, EventJoin, joined);
    // The start event follows the last join in the same write, so watchers see joins first and
    // then the deal.
    if (seat == g.players) deal(w, now);
    int status = commitGame(app, t, w);
    if (status) return refuse(status, status == 409 ? "the game changed meanwhile; try again" : "storage unavailable");
    return answer(200, json{{"code", code}, {"seat", seat}});
}

// Checks run from the request to the game: form, membership, repeated shot, status, turn, shot
// number. A repeat must be looked at before the turn, because after a shot that counted it is
// normally someone else's.
Reply playShot(App& app, const Player& who, const std::string& code, const json& body) {
    int64_t shot, side, position;
    if (!getInt(body, "shot", shot) || !getInt(body, "side", side) || !getInt(body, "position", position))
        return refuse(400, "expected {\"shot\": N, \"side\": 0..3, \"position\": 1..10}");
    if (side < 0 || side > 3 || position < 1 || position > 10) return refuse(400, "side is 0..3 and position 1..10");
    Transaction t(app.db);
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats, &t)) return refused;
    const Seat* mine = nullptr;
    for (auto& s : seats)
        if (s.playerId == who.id) mine = &s;
    if (!mine) return refuse(403, "not your game");
    // Say shot 12 was stored, its answer was lost and the game now stands at 14: the repeat finds
    // event 12 and its kept text. An ended game comes here as well, so the last shot can be
    // repeated too.
    if (shot < g.shots || g.status == "ended") {
        // The same shot again, its answer lost on the way: the same answer.
        Result again = dbQuery(app.db, "SELECT body, answer FROM events WHERE game_id = ? AND shot = ? AND answer IS NOT NULL",
                               {P(g.id), P(shot)});
        if (again.ok && !again.rows.empty()) {
            json was = json::parse(again.rows[0][0], nullptr, false);
            // Only the same seat with the same side and position gets the old answer; a different
            // shot under an old number is refused with 409. The fallback values 0 and -1 match no
            // valid seat, side or position.
            if (!was.is_discarded() && was.value("seat", 0) == mine->seat && was.value("side", -1) == side &&
                was.value("position", -1) == position)
                return okText(again.rows[0][1]);
        }
        return refuse(409, g.status == "ended" ? "the game is over" : "that shot was played already");
    }
    if (g.status != "running") return refuse(409, "the game has not started");
    // A seat taken over by the computer is refused even on its own turn.
    if (g.state.currentPlayer != mine->seat || mine->computer) return refuse(403, "not your turn");
    // Lower numbers were dealt with above, so a difference here means the client is ahead.
    if (shot != g.shots) return refuse(409, "shot number ahead of the game");
    int64_t now = nowMs(app);
    GameWrite w{g, g, {}, shot, {}, {}, {}};
    // Playing in person ends the run of missed turns; a count already at 0 needs no extra
    // statement.
    if (mine->timeouts) w.seatTimeouts.push_back({mine->seat, 0});
    json played = playOne(w, (ShooterSide)side, (int)position, EventShot, false, now);
    // Computer seats answer before the reply is built, so `next`, `scores` and `events` describe
    // the game as the shooter will find it.
    playComputers(w, seats, now);
    json out = played;
    out["scores"] = scoresOf(w.after);
    out["next"] = w.after.state.currentPlayer;
    out["turnsLeft"] = w.after.state.turnsLeft;
    out["status"] = w.after.status;
    out["events"] = w.after.events;
    // Set before commitGame, so the text stored for a repeat is exactly the text returned below.
    w.answerText = jsonText(out);
    const char* moved = "the game moved meanwhile";
    // The same words serve a race found at once and one found later, when the deferred write
    // reaches the database.
    int status = commitGame(app, t, w, moved);
    if (status) return refuse(status, status == 409 ? moved : "storage unavailable");
    return okText(w.answerText);
}

namespace {

// Before the deal there is no state to read scores from, so they are shown as 0. Turn, shot number
// and clock appear only while the game runs.
json gameSummary(const Game& g, const std::vector<Seat>& seats) {
    json s = json::array();
    for (auto& seat : seats)
        s.push_back(json{{"seat", seat.seat}, {"name", seat.name}, {"computer", seat.computer}, {"timeouts", seat.timeouts},
                         {"score", g.status == "waiting" ? 0 : g.state.scores[seat.seat]}});
    json out{{"code", g.code},  {"players", g.players}, {"turns", g.turns}, {"turnSeconds", g.turnSeconds},
             {"status", g.status}, {"seats", s},    {"events", g.events}, {"rated", g.rated}};
    if (g.status == "running") {
        out["current"] = g.state.currentPlayer;
        out["shot"] = g.shots;
        out["deadline"] = g.deadline;
        out["turnsLeft"] = g.state.turnsLeft;
    }
    return out;
}

}  // namespace

Reply showGame(App& app, const std::string& code) {
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats)) return refused;
    json out = gameSummary(g, seats);
    json history = json::array();
    // Event numbers start at 1, so asking for those after 0 gives the whole history.
    for (auto& e : eventsAfter(app, g.id, 0)) {
        json body = json::parse(e.body, nullptr, false);
        if (!body.is_discarded()) history.push_back(body);
    }
    out["history"] = history;
    return answer(200, out);
}

Reply myGames(App& app, const Player& who) {
    // The limit keeps the newest 100 games by id and applies before the sorting below.
    Result r = dbQuery(app.db,
                       std::string("SELECT g.") + GameColumns + ", s.seat FROM games g JOIN seats s ON s.game_id = g.id"
                       " WHERE s.player_id = ? ORDER BY g.id DESC LIMIT 100",
                       {P(who.id)});
    if (!r.ok) return refuse(503, "storage unavailable");
    std::vector<std::pair<int, json>> listed;
    for (auto& row : r.rows) {
        Game g;
        if (!readGame(row, g)) continue;
        int seat = (int)row.integer(15);
        bool toPlay = g.status == "running" && g.currentSeat == seat;
        json item{{"code", g.code}, {"status", g.status}, {"seat", seat}, {"yourTurn", toPlay}, {"players", g.players}};
        if (g.status == "running") item["deadline"] = g.deadline;
        if (g.status == "ended") item["scores"] = scoresOf(g);
        // Sort key: 0 your turn, 1 running but someone else's turn, 2 waiting, 3 ended.
        listed.push_back({toPlay ? 0 : g.status == "running" ? 1 : g.status == "waiting" ? 2 : 3, item});
    }
    // Has to be stable, so that newest first, the order of the query, survives within each group.
    std::stable_sort(listed.begin(), listed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    json games = json::array();
    for (auto& [order, item] : listed) games.push_back(item);
    return answer(200, json{{"games", games}});
}

void timeOut(App& app, const std::string& code) {
    Transaction t(app.db);
    if (!t.open) return;
    Game g;
    int64_t now = nowMs(app);
    // Checked again inside the transaction, as the player may have shot since the caller saw the
    // clock run out; the game then has a later deadline or none.
    if (loadGame(app, code, g) != 1 || g.status != "running" || !g.deadline || g.deadline > now) return;
    std::vector<Seat> seats = loadSeats(app, g.id);
    int seat = g.state.currentPlayer;
    int timeouts = 1;
    for (auto& s : seats)
        if (s.seat == seat) timeouts = s.timeouts + 1;
    GameWrite w{g, g, {}, -1, {}, {}, {}};
    ShotPlace p = computerChoice(w.after);
    // The computer picks the shot, but the event is a timeout for the seat that missed its turn,
    // and the next clock starts now.
    playOne(w, p.side, p.position, EventTimeout, true, now);
    w.seatTimeouts.push_back({seat, timeouts});
    // The third miss in a row hands the seat over: a stored count of 2 becomes 3 here. The turn
    // just missed was already played above; playComputers takes the seat's later ones.
    if (timeouts >= 3) {
        w.seatsComputer.push_back(seat);
        GameEvent e;
        e.seat = seat;
        e.skill = "normal";
        addEvent(w, EventReplaced, e);
    }
    playComputers(w, seats, now);
    // There is nobody to answer. If another request moved the game first, this turn is dropped and
    // that move stands; if the storage failed, the old deadline stays, so a later call can try
    // again.
    commitGame(app, t, w);
}
// Strictly after the given number and in ascending order, so a reader passes the last number it
// has seen and gets no event twice.
std::vector<StoredEvent> eventsAfter(App& app, int64_t gameId, int64_t after) {
    std::vector<StoredEvent> out;
    Result r = dbQuery(app.db, "SELECT n, kind, body FROM events WHERE game_id = ? AND n > ? ORDER BY n",
                       {P(gameId), P(after)});
    for (auto& row : r.rows) out.push_back(StoredEvent{row.integer(0), row[1], row[2]});
    return out;
}

// Only marks the reply as a stream and says where to begin; no events are read here. An empty
// `after` leaves the reply's own starting value.
Reply gameStream(App& app, const std::string& code, const std::string& after) {
    Game g;
    Reply r;
    if (!findGame(app, code, g, r)) return r;
    r.stream = true;
    r.gameId = g.id;
    if (!after.empty() && !parseId(after, r.after)) return refuse(400, "Last-Event-ID is a number");
    return r;
}

// Opens no transaction, commits nothing and does not call `published`. On an empty result the
// caller has to roll back, since rows may already be inserted. `players` must not be empty: the
// first one becomes the owner.
std::string openGame(App& app, const std::vector<int64_t>& players, int turns, int turnSeconds, bool rated) {
    int64_t now = nowMs(app);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Asked first: a refused insert would spoil the caller's transaction.
        std::string code = newCode();
        Result taken = dbQuery(app.db, "SELECT 1 FROM games WHERE code = ?", {P(code)});
        if (!taken.ok) return {};
        if (!taken.rows.empty()) continue;
        // Starts at 0 events, unlike createGame, because the joins are numbered by addEvent: two
        // players give joins 1 and 2 and the start as 3.
        Result made = dbQuery(app.db,
                              "INSERT INTO games (code, owner, players, turns, turn_seconds, status, events, created, rated)"
                              " VALUES (?, ?, ?, ?, ?, 'waiting', 0, ?, ?) RETURNING id",
                              {P(code), P(players[0]), P((int)players.size()), P(turns), P(turnSeconds), P(now), P(rated ? 1 : 0)});
        if (!made.ok || made.rows.empty()) return {};
        Game g;
        // Read back to get the new id and the stored row, whose event count of 0 is what
        // writeGame's guard compares.
        if (loadGame(app, code, g) != 1) return {};
        GameWrite w{g, g, {}, -1, {}, {}, {}};
        for (size_t i = 0; i < players.size(); ++i) {
            Result name = dbQuery(app.db, "SELECT name FROM players WHERE id = ?", {P(players[i])});
            if (!name.ok || name.rows.empty() ||
                !dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, ?, ?)",
                         {P(g.id), P((int)i + 1), P(players[i])}).ok)
                return {};
            GameEvent joined;
            joined.seat = (int)i + 1;
            joined.name = name.rows[0][0];
            addEvent(w, EventJoin, joined);
        }
        deal(w, now);
        // No late refusal, so the write is not deferred and a returned code means that the game's
        // rows are written in the caller's transaction.
        return writeGame(app, w, nullptr) == 0 ? code : std::string();
    }
    return {};
}
