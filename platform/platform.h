// The platform layer: everything the game and Pixmotor ask of the operating system.
//
// The calls mirror the services of a 32-bit Windows program (window and message queue,
// device context and palette, bitmap output, cursors, message box, in-memory sound, a MIDI
// sequencer with completion notices, files, memory, drive queries, the PC clock tick), with
// the numeric values of messages, keys and flags kept as that system defines them. Backends
// implement this header: platform_sdl.cpp (the Linux desktop, through SDL2 and SDL2_mixer),
// platform_win32.cpp (Windows), platform_web.cpp (the browser) and platform_headless.cpp (in
// memory, for tests and scripted runs). A program links exactly one of them; backend.h lists
// what a backend defines and how to add one.
//
// Handles are nonzero 32-bit values; 0 means "none" or a failure.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t PlatWindow;
typedef uint32_t PlatDC;
typedef uint32_t PlatPalette;
typedef uint32_t PlatCursor;
typedef uint32_t PlatFile;  // always below 65536, so a 16-bit field can hold it

// ---------------------------------------------------------------------------------------------
// Message numbers, as the window system numbers them.
enum : uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    MM_MCINOTIFY = 0x03B9,
    WM_USER = 0x0400,
};

// Virtual-key codes used by the game. Letters and digits are their upper-case ASCII codes.
enum : uint32_t {
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_NUMPAD0 = 0x60,  // to VK_NUMPAD9 = 0x69
    VK_F1 = 0x70,       // to VK_F12 = 0x7B
    VK_F12 = 0x7B,
    VK_GAMEPAD_MENU = 0xCF,  // a gamepad's Start (Menu) button, as Windows numbers it
};

// Window class styles and window styles.
enum : uint32_t {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_OWNDC = 0x0020,
    WS_POPUP = 0x80000000u,
};

// plat_show_window commands.
enum : int32_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };

// plat_system_metric indexes.
enum : int32_t {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_MOUSEPRESENT = 19,
};

// plat_device_caps indexes.
enum : int32_t { BITSPIXEL = 12, PLANES = 14 };

// Message box styles and result.
enum : uint32_t { MB_OK = 0x0000, MB_ICONERROR = 0x0010, IDOK = 1 };

// Palette entry flags and bitmap colour use.
enum : uint8_t { PC_RESERVED = 0x01 };
enum : int32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

// In-memory sound flags (0x2005 = asynchronous, from memory, never wait for a busy device).
enum : uint32_t { SND_ASYNC = 0x0001, SND_MEMORY = 0x0004, SND_NOWAIT = 0x2000 };

// Sequencer command flags and the codes of MM_MCINOTIFY's first parameter.
enum : uint32_t {
    MCI_NOTIFY = 0x0001,
    MCI_WAIT = 0x0002,
    MCI_FROM = 0x0004,
    MCI_OPEN_TYPE = 0x2000,
    MCI_OPEN_ELEMENT = 0x0200,
    MCI_NOTIFY_SUCCESSFUL = 0x0001,
    MCI_NOTIFY_SUPERSEDED = 0x0002,
    MCI_NOTIFY_ABORTED = 0x0004,
    MCI_NOTIFY_FAILURE = 0x0008,
};

// Sequencer error codes (nonzero results of the plat_mci_* commands).
enum : uint32_t {
    MCIERR_INVALID_DEVICE_ID = 257,  // the device is not open (or failed to open)
    MCIERR_HARDWARE = 262,           // no audio output or no MIDI player (soundfont) here
    MCIERR_DEVICE_OPEN = 265,        // every device slot is in use
    MCIERR_FILE_NOT_FOUND = 275,     // the element cannot be opened or read as MIDI
};

// The platform's clock tick: 1193182 / 65536 ticks a second (about 18.2).
constexpr uint32_t PLAT_TICK_NUMERATOR = 1193182;
constexpr uint32_t PLAT_TICK_DENOMINATOR = 65536;

struct PlatMessage {
    PlatWindow window;  // the window the message is for (0 for WM_QUIT)
    uint32_t message;
    uint32_t wparam;
    int32_t lparam;
};

struct PlatPaletteEntry {
    uint8_t red, green, blue, flags;
};

typedef int32_t (*PlatWindowProc)(PlatWindow window, uint32_t message, uint32_t wparam,
                                  int32_t lparam);

// Builds an lparam from two 16-bit words, and takes them apart, as mouse messages carry them.
inline int32_t plat_make_lparam(uint32_t low, uint32_t high) {
    return static_cast<int32_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
inline uint32_t plat_low_word(int32_t value) { return static_cast<uint32_t>(value) & 0xFFFFu; }
inline uint32_t plat_high_word(int32_t value) {
    return (static_cast<uint32_t>(value) >> 16) & 0xFFFFu;
}
// Bit 30 of a key-down's lparam: the key was already down, so the message is the keyboard's
// auto-repeat of a held key (or a held button's). The game takes a held key as one press and
// drops its repeats; every source of key-downs sets this bit for them.
constexpr uint32_t PLAT_KEY_WAS_DOWN = 1u << 30;
inline bool plat_key_is_repeat(int32_t lparam) {
    return (static_cast<uint32_t>(lparam) & PLAT_KEY_WAS_DOWN) != 0;
}

// ---------------------------------------------------------------------------------------------
// Window manager

// Registers a window class; returns 1, or 0 when the name is taken or the table is full.
int32_t plat_register_class(const char* class_name, uint32_t styles, PlatWindowProc proc);
// Creates a top-level window of a registered class. WM_CREATE reaches the class's procedure
// inside this call, with the new handle already valid; if it answers -1 the window is
// destroyed and 0 is returned. The window stays hidden until plat_show_window.
PlatWindow plat_create_window(const char* class_name, const char* title, uint32_t style, int32_t x,
                              int32_t y, int32_t width, int32_t height);
void plat_show_window(PlatWindow window, int32_t show_command);
// Delivers a pending WM_PAINT to the window procedure at once, if the window needs painting.
void plat_update_window(PlatWindow window);
// Removes the window's menu (the game's windows have none; kept for the creation sequence).
void plat_remove_menu(PlatWindow window);
// Destroys the window: WM_DESTROY reaches its procedure inside this call.
void plat_destroy_window(PlatWindow window);
int32_t plat_system_metric(int32_t index);
// How much larger than its size the next windows are shown: a whole factor (1 is the size
// itself), or 0 for the largest that fits the screen. The program still sees the size it asked
// for: the backend scales the picture and maps pointer positions back; a window is scaled
// about its centre. Call it before creating the window; a backend without scaling ignores it.
void plat_set_window_scale(int32_t scale);
// 1: the next window opens in the fullscreen view (Alt+Enter), as the player left it.
void plat_set_fullscreen(int32_t on);
// The display's own scale factor, rounded down to a whole one (2 at 192 dots per inch, 1 at
// 144), so that a window at that scale keeps the picture's physical size; 1 where the system
// reports no resolution.
int32_t plat_display_scale();

// Takes the next message of the thread's queue without waiting, removing it, and returns 1;
// 0 when the queue is empty. WM_PAINT is produced, when nothing else is queued, for as long
// as the window needs painting: it is not removed, plat_begin_paint validates the window.
int32_t plat_peek_message(PlatMessage* message);
// Blocks until a message is queued or max_ms milliseconds have passed. It lets an idle loop
// yield the processor; it takes nothing off the queue. The headless clock advances by the
// time waited.
void plat_wait_message(int32_t max_ms);
// Posts WM_CHAR for key presses that have a character (the game ignores WM_CHAR).
void plat_translate_message(const PlatMessage* message);
// Calls the procedure of the message's window and returns its result.
int32_t plat_dispatch_message(const PlatMessage* message);
// The default handling of a message: WM_CLOSE destroys the window, everything else is 0.
int32_t plat_def_window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Queues WM_QUIT with the exit code as its first parameter.
void plat_post_quit_message(int32_t exit_code);
// Queues a message for a window and returns at once: 1 when it was queued, 0 when the window
// does not exist. A window of another process (the lobby) is reached through its endpoint.
int32_t plat_post_message(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Calls the window's procedure directly and returns its result. A window of another process
// is sent the message and waited for with a short timeout; a missing, dead or hung receiver
// gives 0 without blocking the caller for long.
int32_t plat_send_message(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Finds a top-level window by class and title (both must match), in this process or another;
// 0 when there is none.
PlatWindow plat_find_window(const char* class_name, const char* title);
void plat_set_active_window(PlatWindow window);
PlatWindow plat_get_active_window();
// The instance handle of the program that created the window (nonzero).
uint32_t plat_window_instance(PlatWindow window);

void plat_begin_paint(PlatWindow window);
void plat_end_paint(PlatWindow window);
// Marks the whole client area as needing a repaint (erase is recorded, nothing to erase).
void plat_invalidate(PlatWindow window, int32_t erase);

// Shows a modal message box and returns IDOK when the player closes it.
int32_t plat_message_box(PlatWindow window, const char* text, const char* caption, uint32_t style);

// Gamepad buttons, in the layout of the common game controllers (A at the bottom of the four,
// Back and Start in the middle), as every backend numbers them.
enum PadButton : int32_t {
    PAD_A = 0,
    PAD_B,
    PAD_X,
    PAD_Y,
    PAD_BACK,
    PAD_START,
    PAD_LEFT_SHOULDER,
    PAD_RIGHT_SHOULDER,
    PAD_DPAD_UP,
    PAD_DPAD_DOWN,
    PAD_DPAD_LEFT,
    PAD_DPAD_RIGHT,
    PAD_BUTTON_COUNT,
};
constexpr int32_t PAD_MAX_PADS = 8;  // gamepads followed at once; more are not read
// The key each gamepad button stands for (0: none): from then on a press of the button on any
// gamepad, plugged in before or while the program runs, queues that key's WM_KEYDOWN for the
// program's first window and its release the WM_KEYUP. A held button is one press.
void plat_set_pad_keys(const uint32_t keys[PAD_BUTTON_COUNT]);

// ---------------------------------------------------------------------------------------------
// Device context, palette and bitmap output

// The window's own device context (window 0: the screen's); 0 on failure.
PlatDC plat_get_dc(PlatWindow window);
void plat_release_dc(PlatWindow window, PlatDC dc);
// BITSPIXEL or PLANES of the display behind the context.
int32_t plat_device_caps(PlatDC dc, int32_t index);

// Copies system palette entries first .. first + count - 1 (of 256) into entries.
int32_t plat_get_system_palette_entries(PlatDC dc, int32_t first, int32_t count,
                                        PlatPaletteEntry* entries);
// Creates a palette object of count entries (at most 256); 0 on failure.
PlatPalette plat_create_palette(const PlatPaletteEntry* entries, int32_t count);
// Selects a palette into the context and returns the one it replaces (0 if none was).
PlatPalette plat_select_palette(PlatDC dc, PlatPalette palette, int32_t force_background);
// Maps the selected palette into the system palette: the display then shows its entries.
// Static entries 0-9 and 246-255 always keep the system colours. Returns the entries mapped.
int32_t plat_realize_palette(PlatDC dc);
// Changes entries of a palette object in place; only entries created with PC_RESERVED
// change. When the palette is realised in a window, what is on screen changes colour at once.
void plat_animate_palette(PlatPalette palette, int32_t first, int32_t count,
                          const PlatPaletteEntry* entries);
void plat_delete_palette(PlatPalette palette);

// Copies a rectangle of a bottom-up device-independent bitmap to the window behind the
// context, clipped to the window. header points at the 40- or 108-byte info header, followed
// for 8-bit bitmaps by the colour table (DIB_PAL_COLORS: 256 16-bit palette indexes;
// DIB_RGB_COLORS: 256 blue-green-red-0 quads). (dest_x, dest_y) is the top-left corner in
// the window; (src_x, src_y) the lower-left corner of the rectangle counted from the bitmap's
// bottom row. Returns the number of scan lines copied.
int32_t plat_set_dib_bits_to_device(PlatDC dc, int32_t dest_x, int32_t dest_y, int32_t width,
                                    int32_t height, int32_t src_x, int32_t src_y,
                                    int32_t first_scan, int32_t scan_count, const void* bits,
                                    const void* header, int32_t color_use);

// ---------------------------------------------------------------------------------------------
// Cursors

// Creates a monochrome cursor from AND and XOR planes of width x height pixels, each row
// width / 8 bytes, top row first, bit 7 the leftmost pixel. The planes are copied.
PlatCursor plat_create_cursor(uint32_t instance, int32_t hot_x, int32_t hot_y, int32_t width,
                              int32_t height, const uint8_t* and_plane, const uint8_t* xor_plane);
// Makes a cursor current (0 hides it) and returns the previous one.
PlatCursor plat_set_cursor(PlatCursor cursor);
// Moves the cursor display count by one up (show != 0) or down and returns the new count; the
// cursor shows while the count is 0 or more. The count starts at 0.
int32_t plat_show_cursor(int32_t show);
void plat_destroy_cursor(PlatCursor cursor);

// ---------------------------------------------------------------------------------------------
// Sound effects and the MIDI sequencer

// Plays a WAV file image of size bytes held in memory (flags: SND_ASYNC | SND_MEMORY |
// SND_NOWAIT). A new sound replaces the one playing; a null image stops it. Returns 1 when
// the sound was started (or stopped), 0 when it could not be played; never blocks.
int32_t plat_play_sound(const void* image, size_t size, uint32_t flags);

// Opens a sequencer device on a standard MIDI file. Returns 0 with *device set, or a nonzero
// error code; commands on a device that failed to open report errors too.
uint32_t plat_mci_open(const char* element, uint32_t flags, uint32_t* device);
// Plays from the current position, or from `from` (milliseconds) with MCI_FROM. With
// MCI_NOTIFY, one MM_MCINOTIFY (wparam: notify code, lparam: device) is posted to
// notify_window when the piece ends or is stopped, aborted or superseded.
uint32_t plat_mci_play(uint32_t device, uint32_t flags, PlatWindow notify_window, uint32_t from);
// Stops playback and keeps the position, so a later play without MCI_FROM resumes there.
uint32_t plat_mci_stop(uint32_t device, uint32_t flags);
uint32_t plat_mci_close(uint32_t device, uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Files, memory and the current directory

// Opens an existing file for reading (shared for reading); 0 on failure.
PlatFile plat_file_open(const char* name);
// Reads up to count bytes at the current position; *got receives the number that arrived.
// Returns 1, or 0 when the read failed.
int32_t plat_file_read(PlatFile file, void* buffer, uint32_t count, uint32_t* got);
// Moves the position (origin 0: from the start, 1: from the current position) and returns the
// new position, or -1 on failure (a position before the start fails).
int64_t plat_file_seek(PlatFile file, int64_t offset, int32_t origin);
void plat_file_close(PlatFile file);

// A zero-filled block that stays at one address until freed; null on failure.
void* plat_mem_alloc(size_t size);
void plat_mem_free(void* block);

// 1 when something (a file, a directory, a pipe, a link) lies at the path.
int32_t plat_path_exists(const char* path);
// Replaces the file at path with size bytes, all or nothing: they are written to a new file
// with a unique name in the same directory, PATH.new-XXXXXX (nothing at a fixed name is
// followed or trusted), flushed to disk and renamed over path, and the directory is synced. On
// failure the old file is left whole and the new one removed. After a replacement, leftovers
// of earlier replacements of the same path that never finished (a program killed halfway) are
// removed: plain files of this user named PATH.new-XXXXXX. So two programs must not replace
// one path at the same time (the bankroll's lock sees to that). 1 on success, 0 on failure.
int32_t plat_file_replace(const char* path, const void* bytes, uint32_t size);
// Gives the file at from the name to, replacing whatever file has that name. 1 on success, 0
// on failure (from is then left where it was).
int32_t plat_file_rename(const char* from, const char* to);
// Creates a directory, private to this user. 1 when it was created now, 0 when something
// already lies there or it cannot be made.
int32_t plat_make_dir(const char* path);
// 1 when both paths lead (through any links) to the same existing file or directory; 0 when
// they do not or either cannot be looked at.
int32_t plat_same_file(const char* path_a, const char* path_b);

// An advisory lock on a file, held until plat_file_unlock or the end of the process, however
// it ends (the system releases it). Results of plat_file_lock:
typedef uint32_t PlatLock;
enum : int32_t {
    PLAT_LOCK_TAKEN = 1,         // *lock holds the lock
    PLAT_LOCK_HELD = 0,          // another process holds it (or another lock of this process)
    PLAT_LOCK_UNAVAILABLE = -1,  // no lock can be had there (the file cannot be made or opened,
                                 // a link or something other than a plain file or a directory
                                 // lies at path, or the file system has no locks); nobody else
                                 // can be told off
};
// Takes the exclusive lock of the file at path without waiting, creating the file empty
// (mode 0644) when nothing is there; the file is never written. A directory at path is locked
// too: as a file where the system locks directories (POSIX), by its name on Windows. A
// symbolic link at path is not followed. *lock is 0 unless the result is PLAT_LOCK_TAKEN. The
// lock file stays when the lock is released.
int32_t plat_file_lock(const char* path, PlatLock* lock);
// Releases a lock taken by plat_file_lock (0: nothing).
void plat_file_unlock(PlatLock lock);
// 1 when a new file can be created in the current directory: it has free space, is not on a
// read-only file system and is writable by this user.
int32_t plat_current_dir_writable();
// Makes path the current directory: 1, or 0 on failure.
int32_t plat_change_dir(const char* path);
// The directory that holds the running program, without a trailing separator, into out (cap
// bytes, zero-terminated). Returns its length, or 0 if it is unknown or does not fit.
int32_t plat_program_dir(char* out, size_t cap);
// The user's data directory ($XDG_DATA_HOME, by default ~/.local/share), without a trailing
// slash, into out (cap bytes, zero-terminated). Returns its length, or 0 if it is unknown or
// does not fit.
int32_t plat_user_data_dir(char* out, size_t cap);
// 1 when dir lies inside one of the system's folders for installed programs (on Windows:
// Program Files, Program Files (x86) and the user's own Programs folder), whose data belong to
// the installation and are never written by the game; 0 elsewhere, and on systems without such
// folders.
int32_t plat_in_programs_folder(const char* dir);

// The player's settings file, settings.ini (the view; view_settings.h reads it): in
// $XDG_CONFIG_HOME/vantorel, by default ~/.config/vantorel; %APPDATA%\Vantorel on Windows; the
// page's local storage in a browser. Read: at most cap - 1 bytes of it into out, zero-terminated;
// its length, or -1 when there is none. Write: replaces it all or nothing (plat_file_replace),
// making its folder first; 1 on success, 0 on failure.
int32_t plat_settings_read(char* out, size_t cap);
int32_t plat_settings_write(const char* text, uint32_t size);

// ---------------------------------------------------------------------------------------------
// Termination requests

// From this call on, the system's requests to end the program (SIGTERM, SIGINT and SIGHUP on
// POSIX systems) no longer end it at once: they are noted for plat_close_requested.
void plat_catch_close_requests();
// 1 once a termination request has arrived; it stays set. plat_sleep_until_us returns early
// while it is set, so that no wait holds a closing program up.
int32_t plat_close_requested();
// Forgets a noted request (for a test that runs several sessions in one process).
void plat_clear_close_request();

// ---------------------------------------------------------------------------------------------
// Time

// The clock tick count: ticks since midnight at the program's start plus those since,
// 1193182 / 65536 per second, as a 32-bit value.
uint32_t plat_get_ticks();
// A monotonic clock in microseconds (the headless clock is virtual).
uint64_t plat_now_us();
// Sleeps until plat_now_us() reaches the given time (at once if it has, or once a termination
// request is noted). It yields the processor; the headless clock jumps to that time,
// delivering scripted input due by then.
void plat_sleep_until_us(uint64_t time_us);
// The time (on the plat_now_us clock) at which the tick count reaches `tick`; a time already
// past when it has. A wait for the next tick sleeps until plat_tick_time_us(count + 1)
// instead of polling.
uint64_t plat_tick_time_us(uint32_t tick);
