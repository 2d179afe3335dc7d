// The SDL 1.2 calls the game makes, served on SDL2 for the web build. Every
// name here carries an S12 prefix so that this header and SDL2's can meet in
// the one file that joins them (sdl12_*.cpp); the game sees the 1.2 names
// through include/SDL*.h, which only alias these.
#pragma once

#include <cstddef>
#include <cstdint>

// Declares the 1.2-shaped records and the functions that work on them. Records whose fields the
// game reads, such as surfaces and events, are laid out in full, while fonts, chunks and music
// stay incomplete types that only travel back into the s12_ functions. A surface carries its SDL2
// counterpart in impl, which is how the drawing calls reach the pixels. Initialisation comes
// first, then a video mode: until video is up, s12_SetVideoMode fails and no events are pumped.
typedef uint8_t Uint8;
typedef int8_t Sint8;
typedef uint16_t Uint16;
typedef int16_t Sint16;
typedef uint32_t Uint32;
typedef int32_t Sint32;
typedef uint64_t Uint64;
typedef int64_t Sint64;

// The key and modifier enums are defined with their 1.2 names by the game's
// SDL.h; the implementation only passes their values through.
enum S12_Key : int;
enum S12_Mod : int;

struct S12_Color {
    Uint8 r, g, b, unused;
};

struct S12_Palette {
    int ncolors;
    S12_Color* colors;
};

// A channel value c is packed as (c >> loss) << shift and cut out again by its mask. Red in RGB565
// has mask 0xF800, loss 3 and shift 11, so 255 becomes 31 << 11 = 0xF800.
struct S12_PixelFormat {
    // Null unless the surface is indexed; the mapping calls test it to choose between a palette
    // search and packing.
    S12_Palette* palette;
    Uint8 BitsPerPixel, BytesPerPixel;
    Uint8 Rloss, Gloss, Bloss, Aloss;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
    // Holds a key only if the surface's flags have S12_SRCCOLORKEY; wrap leaves it 0 otherwise.
    Uint32 colorkey;
    Uint8 alpha;
};

// SDL2's rectangles use int, so values copied back are narrowed: x and y must fit -32768 to 32767,
// w and h 0 to 65535.
struct S12_Rect {
    Sint16 x, y;
    Uint16 w, h;
};

struct S12_Surface {
    Uint32 flags;
    // Points into the same allocation as the surface record, so it dies with the surface.
    S12_PixelFormat* format;
    int w, h;
    Uint16 pitch;
    void* pixels;
    int offset;
    S12_Rect clip_rect;
    // wrap starts it at 1; s12_FreeSurface releases the surface once it is no longer above 0.
    int refcount;
    // The SDL2 surface whose pixels these are.
    void* impl;
};

enum : Uint32 {
    // Being 0, this cannot be tested with &; a software surface is one without S12_HWSURFACE.
    S12_SWSURFACE = 0x00000000,
    S12_HWSURFACE = 0x00000001,
    S12_ASYNCBLIT = 0x00000004,
    S12_RESIZABLE = 0x00000010,
    S12_NOFRAME = 0x00000020,
    S12_SRCCOLORKEY = 0x00001000,
    S12_RLEACCEL = 0x00004000,
    S12_SRCALPHA = 0x00010000,
    S12_PREALLOC = 0x01000000,
    S12_DOUBLEBUF = 0x40000000,
    S12_FULLSCREEN = 0x80000000,
};

enum : Uint32 {
    S12_INIT_TIMER = 0x001,
    S12_INIT_AUDIO = 0x010,
    S12_INIT_VIDEO = 0x020,
    S12_INIT_CDROM = 0x100,
    S12_INIT_JOYSTICK = 0x200,
    S12_INIT_EVERYTHING = 0xFFFF,
};

// The values double as bit positions in the mask of s12_PeepEvents, so a type must stay below 32:
// S12_QUIT is 12 and is selected by 1 << 12 = 4096.
enum : Uint8 {
    S12_NOEVENT = 0,
    S12_ACTIVEEVENT = 1,
    S12_KEYDOWN = 2,
    S12_KEYUP = 3,
    S12_MOUSEMOTION = 4,
    S12_MOUSEBUTTONDOWN = 5,
    S12_MOUSEBUTTONUP = 6,
    S12_JOYAXISMOTION = 7,
    S12_JOYBALLMOTION = 8,
    S12_JOYHATMOTION = 9,
    S12_JOYBUTTONDOWN = 10,
    S12_JOYBUTTONUP = 11,
    S12_QUIT = 12,
    S12_USEREVENT = 24,
    S12_NUMEVENTS = 32,
};

enum : Uint8 { S12_APPMOUSEFOCUS = 1, S12_APPINPUTFOCUS = 2, S12_APPACTIVE = 4 };
enum : Uint8 { S12_RELEASED = 0, S12_PRESSED = 1 };
// ADD appends the caller's events, PEEK copies matching ones and leaves them queued, GET copies
// and removes them.
enum S12_EventAction { S12_ADDEVENT, S12_PEEKEVENT, S12_GETEVENT };

// state names the bits that changed, not the whole state; gain is 1 when they were set and 0 when
// they were cleared.
struct S12_ActiveEvent {
    Uint8 type, gain, state;
};
struct S12_KeySym {
    Uint8 scancode;
    S12_Key sym;
    S12_Mod mod;
    Uint16 unicode;
};
struct S12_KeyboardEvent {
    Uint8 type, which, state;
    S12_KeySym keysym;
};
struct S12_MouseMotionEvent {
    Uint8 type, which, state;
    Uint16 x, y;
    Sint16 xrel, yrel;
};
struct S12_MouseButtonEvent {
    Uint8 type, which, button, state;
    Uint16 x, y;
};
struct S12_JoyAxisEvent {
    Uint8 type, which, axis;
    Sint16 value;
};
struct S12_JoyBallEvent {
    Uint8 type, which, ball;
    Sint16 xrel, yrel;
};
struct S12_JoyHatEvent {
    Uint8 type, which, hat, value;
};
struct S12_JoyButtonEvent {
    Uint8 type, which, button, state;
};
struct S12_QuitEvent {
    Uint8 type;
};
struct S12_UserEvent {
    Uint8 type;
    int code;
    void* data1;
    void* data2;
};
// Each member begins with its Uint8 type, so type can be read whichever member was written.
union S12_Event {
    Uint8 type;
    S12_ActiveEvent active;
    S12_KeyboardEvent key;
    S12_MouseMotionEvent motion;
    S12_MouseButtonEvent button;
    S12_JoyAxisEvent jaxis;
    S12_JoyBallEvent jball;
    S12_JoyHatEvent jhat;
    S12_JoyButtonEvent jbutton;
    S12_QuitEvent quit;
    S12_UserEvent user;
};

struct S12_AudioSpec {
    int freq;
    Uint16 format;
    Uint8 channels;
    Uint8 silence;
    Uint16 samples;
    Uint16 padding;
    Uint32 size;
    void (*callback)(void* userdata, Uint8* stream, int len);
    void* userdata;
};

// Handles the game only passes around.
struct S12_Joystick;
struct S12_RWops;
struct S12_Font;
struct S12_Chunk;
struct S12_Music;
// Carries an SDL2 timer number in pointer form, not an address, so it must not be dereferenced;
// null means no timer.
typedef struct S12_Timer* S12_TimerID;
// The returned value is the next interval in milliseconds, and 0 ends the timer.
typedef Uint32 (*S12_NewTimerCallback)(Uint32 interval, void* param);

// Frame number framecount is due at baseticks + framecount * rateticks, in milliseconds. At rate
// 50, rateticks is 20, so the third frame is due 60 ms after the base.
struct S12_FPSmanager {
    Uint32 framecount;
    float rateticks;
    Uint32 baseticks;
    // Time of the previous delay call; it serves the returned elapsed time and plays no part in
    // the pacing.
    Uint32 lastticks;
    Uint32 rate;
};

// ---- Core, video, events, timers, joysticks ----
int s12_Init(Uint32 flags);
int s12_InitSubSystem(Uint32 flags);
void s12_QuitSubSystem(Uint32 flags);
Uint32 s12_WasInit(Uint32 flags);
void s12_Quit();
char* s12_GetError();
// Taken as plain text and not as a format string, so a percent sign stays as it is.
void s12_SetError(const char* text);
void* s12_memset(void* dst, int c, size_t len);

S12_Surface* s12_SetVideoMode(int width, int height, int bpp, Uint32 flags);
S12_Surface* s12_GetVideoSurface();
int s12_Flip(S12_Surface* screen);
void s12_UpdateRect(S12_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void s12_WM_SetCaption(const char* title, const char* icon);
int s12_WM_ToggleFullScreen(S12_Surface* surface);
int s12_ShowCursor(int toggle);

S12_Surface* s12_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
void s12_FreeSurface(S12_Surface* surface);
int s12_LockSurface(S12_Surface* surface);
void s12_UnlockSurface(S12_Surface* surface);
int s12_UpperBlit(S12_Surface* src, S12_Rect* srcrect, S12_Surface* dst, S12_Rect* dstrect);
int s12_FillRect(S12_Surface* dst, S12_Rect* dstrect, Uint32 color);
Uint32 s12_MapRGB(const S12_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
Uint32 s12_MapRGBA(const S12_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
void s12_GetRGB(Uint32 pixel, const S12_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b);
void s12_GetRGBA(Uint32 pixel, const S12_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b, Uint8* a);
S12_Surface* s12_ConvertSurface(S12_Surface* src, const S12_PixelFormat* format, Uint32 flags);
S12_Surface* s12_DisplayFormat(S12_Surface* surface);
S12_Surface* s12_DisplayFormatAlpha(S12_Surface* surface);
int s12_SetAlpha(S12_Surface* surface, Uint32 flags, Uint8 alpha);
int s12_SaveBMP(S12_Surface* surface, const char* file);
S12_Surface* s12_LoadBMP(const char* file);

int s12_PollEvent(S12_Event* event);
void s12_PumpEvents();
int s12_PushEvent(S12_Event* event);
int s12_PeepEvents(S12_Event* events, int numevents, S12_EventAction action, Uint32 mask);
int s12_EnableKeyRepeat(int delay, int interval);
char* s12_GetKeyName(S12_Key key);
Uint8 s12_GetAppState();

Uint32 s12_GetTicks();
void s12_Delay(Uint32 ms);
S12_TimerID s12_AddTimer(Uint32 interval, S12_NewTimerCallback callback, void* param);
int s12_RemoveTimer(S12_TimerID id);

int s12_NumJoysticks();
S12_Joystick* s12_JoystickOpen(int index);
int s12_JoystickOpened(int index);
void s12_JoystickClose(S12_Joystick* joystick);
int s12_JoystickEventState(int state);

S12_RWops* s12_RWFromFile(const char* file, const char* mode);
Uint8* s12_LoadWAV(const char* file, S12_AudioSpec* spec, Uint8** buf, Uint32* len);
void s12_FreeWAV(Uint8* buf);

// ---- Fonts, pictures, sound ----
int s12_TTF_Init();
int s12_TTF_WasInit();
void s12_TTF_Quit();
S12_Font* s12_TTF_OpenFont(const char* file, int ptsize);
void s12_TTF_CloseFont(S12_Font* font);
int s12_TTF_FontHeight(const S12_Font* font);
int s12_TTF_FontAscent(const S12_Font* font);
int s12_TTF_FontDescent(const S12_Font* font);
int s12_TTF_FontLineSkip(const S12_Font* font);
char* s12_TTF_FontFaceFamilyName(const S12_Font* font);
int s12_TTF_SizeText(S12_Font* font, const char* text, int* w, int* h);
int s12_TTF_GlyphMetrics(S12_Font* font, Uint16 ch, int* minx, int* maxx, int* miny, int* maxy, int* advance);
S12_Surface* s12_TTF_RenderText_Blended(S12_Font* font, const char* text, S12_Color fg);

S12_Surface* s12_IMG_Load(const char* file);

int s12_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize);
void s12_Mix_CloseAudio();
int s12_Mix_QuerySpec(int* frequency, Uint16* format, int* channels);
int s12_Mix_Volume(int channel, int volume);
int s12_Mix_VolumeMusic(int volume);
S12_Music* s12_Mix_LoadMUS(const char* file);
void s12_Mix_FreeMusic(S12_Music* music);
int s12_Mix_PlayMusic(S12_Music* music, int loops);
int s12_Mix_HaltMusic();
int s12_Mix_PlayingMusic();
S12_Chunk* s12_Mix_LoadWAV_RW(S12_RWops* src, int freesrc);
void s12_Mix_FreeChunk(S12_Chunk* chunk);
int s12_Mix_PlayChannelTimed(int channel, S12_Chunk* chunk, int loops, int ticks);
int s12_Mix_HaltChannel(int channel);
int s12_Mix_Playing(int channel);

// ---- SDL_gfx: the one primitive and the frame-rate manager ----
int s12_rectangleRGBA(S12_Surface* dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g,
                      Uint8 b, Uint8 a);
// Call this before s12_setFramerate: the delay call initialises a manager whose baseticks is 0,
// which would put the rate back to 30.
void s12_initFramerate(S12_FPSmanager* manager);
int s12_setFramerate(S12_FPSmanager* manager, Uint32 rate);
int s12_getFramerate(S12_FPSmanager* manager);
Uint32 s12_framerateDelay(S12_FPSmanager* manager);
