// The SDL 1.2 API as the game uses it, for the build on SDL2 (platform/web).
// Only names; the behaviour lives in platform/web/sdl12_*.cpp.
#pragma once

#include <cstring>

#include "../sdl12.h"

// These are aliases, not new types, so a pointer the game holds as SDL_Event* goes straight to the
// s12_ functions without a cast. SDL2's own headers give several of these names to different
// types, so one source file cannot include both.
typedef S12_Color SDL_Color;
typedef S12_Palette SDL_Palette;
typedef S12_PixelFormat SDL_PixelFormat;
typedef S12_Rect SDL_Rect;
typedef S12_Surface SDL_Surface;
typedef S12_Event SDL_Event;
typedef S12_ActiveEvent SDL_ActiveEvent;
typedef S12_KeyboardEvent SDL_KeyboardEvent;
typedef S12_KeySym SDL_keysym;
typedef S12_JoyAxisEvent SDL_JoyAxisEvent;
typedef S12_JoyHatEvent SDL_JoyHatEvent;
typedef S12_JoyButtonEvent SDL_JoyButtonEvent;
typedef S12_UserEvent SDL_UserEvent;
typedef S12_EventAction SDL_eventaction;
typedef S12_AudioSpec SDL_AudioSpec;
typedef S12_Joystick SDL_Joystick;
typedef S12_RWops SDL_RWops;
typedef S12_TimerID SDL_TimerID;
typedef S12_NewTimerCallback SDL_NewTimerCallback;

enum S12_Key : int {
    SDLK_UNKNOWN = 0, SDLK_FIRST = 0,
    SDLK_BACKSPACE = 8, SDLK_TAB = 9, SDLK_CLEAR = 12, SDLK_RETURN = 13, SDLK_PAUSE = 19,
    SDLK_ESCAPE = 27, SDLK_SPACE = 32, SDLK_EXCLAIM = 33, SDLK_QUOTEDBL = 34, SDLK_HASH = 35,
    SDLK_DOLLAR = 36, SDLK_AMPERSAND = 38, SDLK_QUOTE = 39, SDLK_LEFTPAREN = 40,
    SDLK_RIGHTPAREN = 41, SDLK_ASTERISK = 42, SDLK_PLUS = 43, SDLK_COMMA = 44, SDLK_MINUS = 45,
    SDLK_PERIOD = 46, SDLK_SLASH = 47,
    SDLK_0 = 48, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9,
    SDLK_COLON = 58, SDLK_SEMICOLON = 59, SDLK_LESS = 60, SDLK_EQUALS = 61, SDLK_GREATER = 62,
    SDLK_QUESTION = 63, SDLK_AT = 64, SDLK_LEFTBRACKET = 91, SDLK_BACKSLASH = 92,
    SDLK_RIGHTBRACKET = 93, SDLK_CARET = 94, SDLK_UNDERSCORE = 95, SDLK_BACKQUOTE = 96,
    // The unnumbered letters count up from 97 to z at 122, so typedChar can make a capital by
    // shifting the range: 98 - 'a' + 'A' gives 66, 'B'. A name inserted among them would break
    // that.
    SDLK_a = 97, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k,
    SDLK_l, SDLK_m, SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v,
    SDLK_w, SDLK_x, SDLK_y, SDLK_z,
    SDLK_DELETE = 127,
    // Keypad keys start above 255, so typedChar's range check rejects them: with no character
    // supplied, a keypad digit stays a button even while typing. The run ends with SDLK_KP_EQUALS
    // at 272, just below SDLK_UP.
    SDLK_KP0 = 256, SDLK_KP1, SDLK_KP2, SDLK_KP3, SDLK_KP4, SDLK_KP5, SDLK_KP6, SDLK_KP7,
    SDLK_KP8, SDLK_KP9, SDLK_KP_PERIOD, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY, SDLK_KP_MINUS,
    SDLK_KP_PLUS, SDLK_KP_ENTER, SDLK_KP_EQUALS,
    SDLK_UP = 273, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_INSERT, SDLK_HOME, SDLK_END,
    SDLK_PAGEUP, SDLK_PAGEDOWN,
    SDLK_F1 = 282, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9,
    SDLK_F10, SDLK_F11, SDLK_F12, SDLK_F13, SDLK_F14, SDLK_F15,
    SDLK_NUMLOCK = 300, SDLK_CAPSLOCK, SDLK_SCROLLOCK, SDLK_RSHIFT, SDLK_LSHIFT, SDLK_RCTRL,
    SDLK_LCTRL, SDLK_RALT, SDLK_LALT, SDLK_RMETA, SDLK_LMETA, SDLK_LSUPER, SDLK_RSUPER,
    SDLK_MODE, SDLK_COMPOSE, SDLK_HELP, SDLK_PRINT, SDLK_SYSREQ, SDLK_BREAK, SDLK_MENU,
    SDLK_POWER, SDLK_EURO, SDLK_UNDO,
    // One past the highest named key, here 323, so a table with this many entries can be indexed
    // by every key named above.
    SDLK_LAST
};
typedef S12_Key SDLKey;

// Each modifier is its own bit, left and right apart, so held keys combine by OR and are tested
// with AND.
enum S12_Mod : int {
    KMOD_NONE = 0x0000, KMOD_LSHIFT = 0x0001, KMOD_RSHIFT = 0x0002, KMOD_LCTRL = 0x0040,
    KMOD_RCTRL = 0x0080, KMOD_LALT = 0x0100, KMOD_RALT = 0x0200, KMOD_LMETA = 0x0400,
    KMOD_RMETA = 0x0800, KMOD_NUM = 0x1000, KMOD_CAPS = 0x2000, KMOD_MODE = 0x4000,
    KMOD_RESERVED = 0x8000
};
typedef S12_Mod SDLMod;
// Either side's key satisfies these tests. The OR of two enumerators is a plain int in C++, so
// passing one as an SDLMod, as to pushKey, needs a cast.
#define KMOD_CTRL (KMOD_LCTRL | KMOD_RCTRL)
#define KMOD_SHIFT (KMOD_LSHIFT | KMOD_RSHIFT)
#define KMOD_ALT (KMOD_LALT | KMOD_RALT)
#define KMOD_META (KMOD_LMETA | KMOD_RMETA)

// The numbers come from sdl12.h, so an event's type compares directly with these names in a
// switch.
enum {
    SDL_NOEVENT = S12_NOEVENT, SDL_ACTIVEEVENT = S12_ACTIVEEVENT, SDL_KEYDOWN = S12_KEYDOWN,
    SDL_KEYUP = S12_KEYUP, SDL_MOUSEMOTION = S12_MOUSEMOTION,
    SDL_MOUSEBUTTONDOWN = S12_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP = S12_MOUSEBUTTONUP,
    SDL_JOYAXISMOTION = S12_JOYAXISMOTION, SDL_JOYBALLMOTION = S12_JOYBALLMOTION,
    SDL_JOYHATMOTION = S12_JOYHATMOTION, SDL_JOYBUTTONDOWN = S12_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP = S12_JOYBUTTONUP, SDL_QUIT = S12_QUIT, SDL_USEREVENT = S12_USEREVENT,
    SDL_NUMEVENTS = S12_NUMEVENTS
};
// The mask has 32 bits, so an event number must stay below 32 to have one; a shift by more is
// undefined.
#define SDL_EVENTMASK(X) (1u << (X))
enum : Uint32 {
    SDL_ACTIVEEVENTMASK = SDL_EVENTMASK(SDL_ACTIVEEVENT),
    SDL_KEYDOWNMASK = SDL_EVENTMASK(SDL_KEYDOWN),
    SDL_KEYUPMASK = SDL_EVENTMASK(SDL_KEYUP),
    SDL_KEYEVENTMASK = SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_KEYUP),
    SDL_JOYBUTTONDOWNMASK = SDL_EVENTMASK(SDL_JOYBUTTONDOWN),
    SDL_JOYBUTTONUPMASK = SDL_EVENTMASK(SDL_JOYBUTTONUP),
    SDL_QUITMASK = SDL_EVENTMASK(SDL_QUIT),
};
// Every bit set: serviceWindow uses it to take out events of all types, then puts back those that
// are not window keys in their old order.
#define SDL_ALLEVENTS 0xFFFFFFFFu
// For SDL_PeepEvents: add appends to the queue, peek copies and leaves the events there, get
// copies and removes them.
#define SDL_ADDEVENT S12_ADDEVENT
#define SDL_PEEKEVENT S12_PEEKEVENT
#define SDL_GETEVENT S12_GETEVENT
#define SDL_APPMOUSEFOCUS S12_APPMOUSEFOCUS
#define SDL_APPINPUTFOCUS S12_APPINPUTFOCUS
#define SDL_APPACTIVE S12_APPACTIVE
#define SDL_RELEASED S12_RELEASED
#define SDL_PRESSED S12_PRESSED
#define SDL_QUERY -1
#define SDL_IGNORE 0
#define SDL_DISABLE 0
#define SDL_ENABLE 1

// One bit per direction, so a diagonal is the OR of two: right 0x02 with up 0x01 gives 0x03. Test
// a single direction with AND, since equality misses the diagonals.
#define SDL_HAT_CENTERED 0x00
#define SDL_HAT_UP 0x01
#define SDL_HAT_RIGHT 0x02
#define SDL_HAT_DOWN 0x04
#define SDL_HAT_LEFT 0x08
#define SDL_HAT_RIGHTUP (SDL_HAT_RIGHT | SDL_HAT_UP)
#define SDL_HAT_RIGHTDOWN (SDL_HAT_RIGHT | SDL_HAT_DOWN)
#define SDL_HAT_LEFTUP (SDL_HAT_LEFT | SDL_HAT_UP)
#define SDL_HAT_LEFTDOWN (SDL_HAT_LEFT | SDL_HAT_DOWN)

#define SDL_SWSURFACE S12_SWSURFACE
#define SDL_HWSURFACE S12_HWSURFACE
#define SDL_ASYNCBLIT S12_ASYNCBLIT
#define SDL_RESIZABLE S12_RESIZABLE
#define SDL_NOFRAME S12_NOFRAME
#define SDL_SRCCOLORKEY S12_SRCCOLORKEY
#define SDL_RLEACCEL S12_RLEACCEL
#define SDL_SRCALPHA S12_SRCALPHA
#define SDL_PREALLOC S12_PREALLOC
#define SDL_DOUBLEBUF S12_DOUBLEBUF
#define SDL_FULLSCREEN S12_FULLSCREEN
// The argument can be evaluated twice, so pass a plain pointer without side effects.
#define SDL_MUSTLOCK(s) ((s)->offset || (((s)->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0))

#define SDL_INIT_TIMER S12_INIT_TIMER
#define SDL_INIT_AUDIO S12_INIT_AUDIO
#define SDL_INIT_VIDEO S12_INIT_VIDEO
#define SDL_INIT_CDROM S12_INIT_CDROM
#define SDL_INIT_JOYSTICK S12_INIT_JOYSTICK
#define SDL_INIT_EVERYTHING S12_INIT_EVERYTHING

// The low byte is the sample size in bits, 0x08 or 0x10, and 0x8000 marks signed samples.
#define AUDIO_U8 0x0008
#define AUDIO_S8 0x8008
#define AUDIO_U16LSB 0x0010
#define AUDIO_S16LSB 0x8010
// Native order is taken to be little-endian; on a big-endian target this name would have to
// change.
#define AUDIO_S16SYS AUDIO_S16LSB

// Plain macros without parameters also rename a function whose address is taken, not just calls.
// They rewrite the same names in anything included afterwards.
#define SDL_Init s12_Init
#define SDL_InitSubSystem s12_InitSubSystem
#define SDL_QuitSubSystem s12_QuitSubSystem
#define SDL_WasInit s12_WasInit
#define SDL_Quit s12_Quit
#define SDL_GetError s12_GetError
#define SDL_SetError s12_SetError
#define SDL_memset s12_memset
#define SDL_SetVideoMode s12_SetVideoMode
#define SDL_GetVideoSurface s12_GetVideoSurface
#define SDL_Flip s12_Flip
#define SDL_UpdateRect s12_UpdateRect
#define SDL_WM_SetCaption s12_WM_SetCaption
#define SDL_WM_ToggleFullScreen s12_WM_ToggleFullScreen
#define SDL_ShowCursor s12_ShowCursor
#define SDL_CreateRGBSurface s12_CreateRGBSurface
#define SDL_AllocSurface s12_CreateRGBSurface
#define SDL_FreeSurface s12_FreeSurface
#define SDL_LockSurface s12_LockSurface
#define SDL_UnlockSurface s12_UnlockSurface
#define SDL_UpperBlit s12_UpperBlit
#define SDL_BlitSurface s12_UpperBlit
#define SDL_FillRect s12_FillRect
#define SDL_MapRGB s12_MapRGB
#define SDL_MapRGBA s12_MapRGBA
#define SDL_GetRGB s12_GetRGB
#define SDL_GetRGBA s12_GetRGBA
#define SDL_ConvertSurface s12_ConvertSurface
#define SDL_DisplayFormat s12_DisplayFormat
#define SDL_DisplayFormatAlpha s12_DisplayFormatAlpha
#define SDL_SetAlpha s12_SetAlpha
#define SDL_SaveBMP s12_SaveBMP
#define SDL_LoadBMP s12_LoadBMP
// This has to stay a macro: startTyping in platform.cpp tests for it with #ifndef to leave out the
// SDL_EnableUNICODE call, which has no counterpart here.
#define SDL_PollEvent s12_PollEvent
#define SDL_PumpEvents s12_PumpEvents
#define SDL_PushEvent s12_PushEvent
#define SDL_PeepEvents s12_PeepEvents
#define SDL_EnableKeyRepeat s12_EnableKeyRepeat
#define SDL_GetKeyName s12_GetKeyName
#define SDL_GetAppState s12_GetAppState
#define SDL_GetTicks s12_GetTicks
#define SDL_Delay s12_Delay
// addTimer casts the returned id to a void* handle and removeTimer casts it back, so the id type
// must survive that round trip unchanged.
#define SDL_AddTimer s12_AddTimer
#define SDL_RemoveTimer s12_RemoveTimer
#define SDL_NumJoysticks s12_NumJoysticks
#define SDL_JoystickOpen s12_JoystickOpen
#define SDL_JoystickOpened s12_JoystickOpened
#define SDL_JoystickClose s12_JoystickClose
#define SDL_JoystickEventState s12_JoystickEventState
#define SDL_RWFromFile s12_RWFromFile
#define SDL_LoadWAV s12_LoadWAV
#define SDL_FreeWAV s12_FreeWAV
