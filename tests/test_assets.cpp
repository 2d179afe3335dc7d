// The data set as the game relies on it: picture sizes, the font's menu
// widths and button pictures, tracks and sound that the mixer accepts, and
// the save file a fresh install starts from.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string dataPath(const std::string& name) {
    return std::string(TROKA_SOURCE_DIR) + "/data/" + name;
}

const char* const kPlainFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Picture {
    SDL_Surface* s;
    explicit Picture(int number) : s(IMG_Load(dataPath(std::to_string(number) + ".png").c_str())) {}
    ~Picture() {
        if (s) SDL_FreeSurface(s);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Alpha of (x, y); pictures without an alpha channel count as opaque.
    Uint8 alpha(int x, int y) const {
        SDL_Surface* c = SDL_ConvertSurface(s, &rgba(), SDL_SWSURFACE);
        Uint32 p = static_cast<Uint32*>(c->pixels)[y * (c->pitch / 4) + x];
        SDL_FreeSurface(c);
        return static_cast<Uint8>(p >> 24);
    }
    static SDL_PixelFormat& rgba() {
        static SDL_PixelFormat f = [] {
            SDL_Surface* t = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x000000ff, 0x0000ff00,
                                                  0x00ff0000, 0xff000000);
            SDL_PixelFormat copy = *t->format;
            copy.palette = nullptr;
            SDL_FreeSurface(t);
            return copy;
        }();
        return f;
    }
    // All pixels as RGBA words, row-major.
    std::vector<Uint32> pixels() const {
        SDL_Surface* c = SDL_ConvertSurface(s, &rgba(), SDL_SWSURFACE);
        std::vector<Uint32> out;
        for (int y = 0; y < c->h; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<Uint8*>(c->pixels) + y * c->pitch);
            out.insert(out.end(), row, row + c->w);
        }
        SDL_FreeSurface(c);
        return out;
    }
};

struct SizeCase {
    int number;
    int w;
    int h;
};

}  // namespace

TEST(Pictures, EveryFileHasTheSizeTheScreensAssume) {
    std::vector<SizeCase> cases = {
        {3, 22, 22},   {4, 22, 22},   {37, 22, 22},  {38, 22, 22},    // pointers
        {5, 80, 240},  {43, 80, 240},                                 // status panels
        {12, 160, 240}, {13, 160, 240}, {39, 160, 240}, {40, 160, 240},  // doors
        {29, 320, 240},                                               // splash
    };
    for (int n = 6; n <= 11; ++n) cases.push_back({n, 16, 16});
    for (int n = 30; n <= 35; ++n) cases.push_back({n, 16, 16});
    for (int n = 14; n <= 25; ++n) cases.push_back({n, 16, 16});
    for (const SizeCase& c : cases) {
        Picture p(c.number);
        ASSERT_NE(p.s, nullptr) << c.number << ".png: " << IMG_GetError();
        EXPECT_EQ(p.s->w, c.w) << c.number << ".png";
        EXPECT_EQ(p.s->h, c.h) << c.number << ".png";
    }
}

TEST(Pictures, LogosFitAboveTheMenuAndIntroPicturesFitTheScreen) {
    for (int n : {1, 36}) {
        Picture p(n);
        ASSERT_NE(p.s, nullptr) << n;
        EXPECT_EQ(p.s->w, 114) << n << ".png is drawn at x 103 and must sit centred";
        EXPECT_LE(p.s->h, 66) << n << ".png: menu items start at y 70";
    }
    for (int n : {26, 27, 41, 42}) {
        Picture p(n);
        ASSERT_NE(p.s, nullptr) << n;
        EXPECT_LE(p.s->w, 320) << n;
        EXPECT_LE(p.s->h, 240) << n;
    }
}

TEST(Pictures, IntroPictureBCentresTheTitleAroundItsO) {
    // "TR" starts 55 px left of B and "KA" ends about 202 px right of B's left
    // edge; B centred must leave that whole word on the screen.
    for (int n : {27, 42}) {
        Picture p(n);
        ASSERT_NE(p.s, nullptr);
        int xB = (320 - p.s->w) / 2;
        EXPECT_GE(xB - 55, 0) << n;
        EXPECT_LE(xB + 202, 320) << n;
        // The O is drawn where the capitals stand, rows 34 to 92 of B (their
        // top, then 59 rows of 80-point capitals): opaque on its left stroke
        // at their middle row, hollow inside.
        EXPECT_GT(p.alpha(49, 63), 200) << n;
        EXPECT_LT(p.alpha(71, 63), 60) << n << ": the middle of the O is hollow";
        EXPECT_EQ(p.s->h / 2, 63) << n << ": the O is B's middle, so the title centres";
    }
}

TEST(Pictures, PointersFaceTheItem) {
    // 3 and 37 stand left of the item and point right; 4 and 38 are their
    // mirror images.
    for (auto [left, right] : {std::pair{3, 4}, std::pair{37, 38}}) {
        Picture l(left), r(right);
        ASSERT_NE(l.s, nullptr);
        ASSERT_NE(r.s, nullptr);
        std::vector<Uint32> a = l.pixels(), b = r.pixels();
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                ASSERT_EQ(a[y * 22 + x], b[y * 22 + 21 - x]) << left << "/" << right << " at " << x << "," << y;
        // Pointing right: the middle rows reach further right than the
        // mark's top row does.
        auto rightmost = [&](int y) {
            for (int x = 21; x >= 0; --x)
                if ((a[y * 22 + x] >> 24) > 128) return x;
            return -1;
        };
        int top = 0;
        while (top < 22 && rightmost(top) < 0) ++top;
        ASSERT_LT(top, 11) << left << ".png is empty";
        EXPECT_GT(std::max(rightmost(10), rightmost(11)), rightmost(top) + 4)
            << left << ".png should point right";
    }
}

TEST(Pictures, BloksAreOpaqueTilesInTheirKindColours) {
    // Kind colours as the starfield uses them; the blok's face centre must
    // be close in hue so a blok and its particles match.
    const int colours[6][3] = {{200, 106, 0}, {200, 166, 0}, {76, 150, 0},
                               {0, 0, 160},   {86, 33, 116}, {175, 0, 0}};
    for (int k = 0; k < 6; ++k) {
        for (int first : {6, 30}) {
            Picture p(first + k);
            ASSERT_NE(p.s, nullptr);
            std::vector<Uint32> px = p.pixels();
            int opaque = 0;
            long sum[3] = {0, 0, 0};
            for (Uint32 v : px) {
                if ((v >> 24) < 250) continue;
                ++opaque;
                sum[0] += v & 0xff;
                sum[1] += (v >> 8) & 0xff;
                sum[2] += (v >> 16) & 0xff;
            }
            EXPECT_GE(opaque, 16 * 16 - 16) << first + k << ".png: a blok fills its cell";
            // The dominant channel of the average is the kind colour's.
            int want = 0, got = 0;
            for (int c = 1; c < 3; ++c) {
                if (colours[k][c] > colours[k][want]) want = c;
                if (sum[c] > sum[got]) got = c;
            }
            EXPECT_EQ(got, want) << first + k << ".png";
        }
    }
}

TEST(Pictures, SecondSetBloksDifferInShapeNotJustColour) {
    // Reduce each blok to light/dark and compare: a player who sees no
    // colour must still tell all six apart.
    std::vector<std::vector<bool>> masks;
    for (int n = 30; n <= 35; ++n) {
        Picture p(n);
        ASSERT_NE(p.s, nullptr);
        std::vector<bool> m;
        for (Uint32 v : p.pixels()) {
            int lum = ((v & 0xff) * 3 + ((v >> 8) & 0xff) * 6 + ((v >> 16) & 0xff)) / 10;
            m.push_back(lum > 200);
        }
        masks.push_back(m);
    }
    for (size_t i = 0; i < masks.size(); ++i)
        for (size_t j = i + 1; j < masks.size(); ++j) {
            int differ = 0;
            for (size_t k = 0; k < masks[i].size(); ++k) differ += masks[i][k] != masks[j][k];
            EXPECT_GE(differ, 8) << "kinds " << i + 1 << " and " << j + 1 << " look alike";
        }
}

TEST(Pictures, ExplosionBurstsAndFadesToNothing) {
    auto visible = [](int n) {
        Picture p(n);
        int count = 0;
        for (Uint32 v : p.pixels()) count += (v >> 24) > 0;
        return count;
    };
    EXPECT_GT(visible(14), 0) << "the first frame already shows the burst";
    EXPECT_GT(visible(18), visible(14)) << "the burst grows";
    EXPECT_EQ(visible(25), 0) << "the last frame is fully transparent";
}

TEST(Pictures, DoorsAreOpaqueSoTheyHideTheScreen) {
    for (int n : {12, 13, 39, 40}) {
        Picture p(n);
        ASSERT_NE(p.s, nullptr);
        for (Uint32 v : p.pixels()) ASSERT_EQ(v >> 24, 0xffu) << n << ".png";
    }
}

class GameFont : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0); }
    void TearDown() override { TTF_Quit(); }
};

TEST_F(GameFont, MenuLabelsFitTheirHighlightWidthsAt18Points) {
    struct Label {
        const char* text;
        int width;
    };
    const Label labels[] = {{"Single Player", 120}, {"Multi-Player", 110}, {"High Scores", 101},
                            {"Options", 65},        {"Quit", 38},          {"Timer Mode", 95},
                            {"FreePlay", 75},       {"Fixed Timer", 103},  {"Relative Timer", 128}};
    TTF_Font* f = TTF_OpenFont(dataPath("1.ttf").c_str(), 18);
    ASSERT_NE(f, nullptr) << TTF_GetError();
    for (const Label& l : labels) {
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeText(f, l.text, &w, &h), 0);
        EXPECT_NEAR(w, l.width, 4) << '"' << l.text << '"';
    }
    TTF_CloseFont(f);
}

TEST_F(GameFont, LowercaseLettersOpenNoGapsAt12And14Points) {
    // The running text of the panels, dialogs, captions and results. A letter
    // whose advance rounds a pixel past its ink leaves a visible gap after it
    // ("Destroy ed"): every lowercase letter keeps at most one blank column
    // on either side. A column is blank when no pixel in it reaches a quarter
    // of full coverage.
    const SDL_Color white = {255, 255, 255, 0};
    for (int points : {12, 14}) {
        TTF_Font* f = TTF_OpenFont(dataPath("1.ttf").c_str(), points);
        ASSERT_NE(f, nullptr);
        for (char c = 'a'; c <= 'z'; ++c) {
            const char text[2] = {c, 0};
            SDL_Surface* s = TTF_RenderText_Blended(f, text, white);
            ASSERT_NE(s, nullptr);
            SDL_LockSurface(s);
            int first = -1, last = -1;
            for (int x = 0; x < s->w; ++x) {
                Uint32 most = 0;
                for (int y = 0; y < s->h; ++y)
                    most = std::max(most, static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] >> 24);
                if (most < 64) continue;
                if (first < 0) first = x;
                last = x;
            }
            SDL_UnlockSurface(s);
            EXPECT_LE(first, 1) << c << " at " << points << " points";
            EXPECT_LE(s->w - 1 - last, 1) << c << " at " << points << " points";
            SDL_FreeSurface(s);
        }
        TTF_CloseFont(f);
    }
}

TEST_F(GameFont, IsRenamedAwayFromTheNamesItsLicenceReserves) {
    TTF_Font* f = TTF_OpenFont(dataPath("1.ttf").c_str(), 12);
    ASSERT_NE(f, nullptr);
    std::string family = TTF_FontFaceFamilyName(f) ? TTF_FontFaceFamilyName(f) : "";
    EXPECT_EQ(family, "Troka Sans");
    for (const char* reserved : {"Bitstream", "Vera", "Arev", "Tavmjong", "DejaVu"})
        EXPECT_EQ(family.find(reserved), std::string::npos) << reserved;
    TTF_CloseFont(f);
}

TEST_F(GameFont, ButtonCharactersArePicturesNotPunctuation) {
    TTF_Font* ours = TTF_OpenFont(dataPath("1.ttf").c_str(), 18);
    TTF_Font* plain = TTF_OpenFont(kPlainFont, 18);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(plain, nullptr);
    const SDL_Color white = {255, 255, 255, 0};
    auto render = [&](TTF_Font* f, const char* text) {
        SDL_Surface* s = TTF_RenderText_Blended(f, text, white);
        std::vector<Uint8> alpha;
        if (!s) return alpha;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                alpha.push_back(static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] >> 24);
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        return alpha;
    };
    for (const char* ch : {";", "<", ">", "*", "[", "~", "{", "`"}) {
        std::vector<Uint8> a = render(ours, ch), b = render(plain, ch);
        int ink = 0;
        for (Uint8 v : a) ink += v > 128;
        // A button picture is a solid disc or pad cross of about cap height.
        EXPECT_GT(ink, 60) << '"' << ch << "\" draws no picture";
        EXPECT_NE(a, b) << '"' << ch << "\" still draws the plain character";
    }
    // Letters stay letters.
    int wOurs = 0, wPlain = 0, h = 0;
    TTF_SizeText(ours, "W", &wOurs, &h);
    TTF_SizeText(plain, "W", &wPlain, &h);
    EXPECT_LT(wOurs, wPlain);
    EXPECT_GT(wOurs, wPlain * 8 / 10);
    TTF_CloseFont(ours);
    TTF_CloseFont(plain);
}

TEST_F(GameFont, ButtonPicturesSitOnTheBaselineAtCapHeight) {
    TTF_Font* f = TTF_OpenFont(dataPath("1.ttf").c_str(), 80);
    ASSERT_NE(f, nullptr);
    int minx, maxx, miny, maxy, advance;
    ASSERT_EQ(TTF_GlyphMetrics(f, 'H', &minx, &maxx, &miny, &maxy, &advance), 0);
    const int capTop = maxy;
    for (Uint16 ch : {';', '<', '>', '*', '[', '~', '{', '`'}) {
        ASSERT_EQ(TTF_GlyphMetrics(f, ch, &minx, &maxx, &miny, &maxy, &advance), 0);
        EXPECT_NEAR(miny, 0, 3) << static_cast<char>(ch);
        EXPECT_NEAR(maxy, capTop, 4) << static_cast<char>(ch);
        EXPECT_LE(maxx, advance) << static_cast<char>(ch) << " overlaps the next character";
    }
    TTF_CloseFont(f);
}

namespace {

// Reads the channel count, rate and total length (last granule position) of
// an Ogg Vorbis file without decoding it.
struct OggInfo {
    int channels = 0;
    long rate = 0;
    double seconds = 0;
};

OggInfo oggInfo(const std::string& path) {
    OggInfo info;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ident("\x01vorbis", 7);
    auto it = std::search(d.begin(), d.end(), ident.begin(), ident.end());
    if (it == d.end() || d.end() - it < 16) return info;
    size_t i = (it - d.begin()) + 7 + 4;  // after the version field
    info.channels = d[i];
    info.rate = d[i + 1] | d[i + 2] << 8 | d[i + 3] << 16 | static_cast<long>(d[i + 4]) << 24;
    for (size_t p = d.size() - 4; p-- > 0;) {
        if (d[p] == 'O' && d[p + 1] == 'g' && d[p + 2] == 'g' && d[p + 3] == 'S' && p + 14 <= d.size()) {
            uint64_t granule = 0;
            for (int b = 7; b >= 0; --b) granule = granule << 8 | d[p + 6 + b];
            if (info.rate) info.seconds = static_cast<double>(granule) / info.rate;
            break;
        }
    }
    return info;
}

}  // namespace

TEST(Audio, TracksAreLoopableStereoVorbisOfTheRightLength) {
    for (int n = 1; n <= 6; ++n) {
        std::string path = dataPath(std::to_string(n) + ".ogg");
        Mix_Music* m = Mix_LoadMUS(path.c_str());
        EXPECT_NE(m, nullptr) << path << ": " << Mix_GetError();
        if (m) Mix_FreeMusic(m);
        OggInfo info = oggInfo(path);
        EXPECT_EQ(info.channels, 2) << path;
        EXPECT_EQ(info.rate, 22050) << path;
        EXPECT_GE(info.seconds, 45.0) << path;
        EXPECT_LE(info.seconds, 120.0) << path;
    }
}

TEST(Audio, ExplosionIsAShort16BitSoundTheMixerLoads) {
    std::string path = dataPath("1.wav");
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV(path.c_str(), &spec, &buf, &len), nullptr) << SDL_GetError();
    EXPECT_EQ(spec.freq, 22050);
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    EXPECT_LT(len / (2.0 * spec.channels * spec.freq), 1.0);
    SDL_FreeWAV(buf);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256), 0) << Mix_GetError();
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    EXPECT_NE(chunk, nullptr) << Mix_GetError();
    if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SaveFile, FreshInstallOpensOnlyTheFirstChallenge) {
    std::ifstream in(dataPath("2.png.initial"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want = "0\n2\n1\n80\n80\n";   // record, blok step, blok set, volumes
    for (int i = 0; i < 7; ++i) want += "0\n";  // the other records
    want += "0\n1\n";                            // spare, level 1 open
    for (int i = 0; i < 24; ++i) want += "0\n";  // levels 2..25 locked
    EXPECT_EQ(text, want);
}
