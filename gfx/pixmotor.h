// Pixmotor: 8-bit off-screen buffers, one logical palette, bitmap fonts, image library
// archives, PCX pictures and FLI/FLC animations.
//
// Plain functions over library-wide state, called from one thread. Every operation returns a
// signed 32-bit result: 0 for success, a small negative code for failure, or a handle, size or
// count where it says so. Operations that draw need an active buffer and do nothing without
// one. Coordinates are pixels with (0, 0) at the top-left; rectangles are x1, x2, y1, y2 with
// both bounds inclusive, and a rectangle placed at a point has its lower-left corner there.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Result codes

enum : int32_t {
    PX_OK = 0,
    // px_buffer_alloc
    PX_ERR_NO_SLOT = -1,    // all 32 buffer slots are in use
    PX_ERR_NO_MEMORY = -2,  // the platform refused the memory
    // px_buffer_select
    PX_ERR_BAD_HANDLE = -1,  // handle outside 0 to 31
    PX_ERR_FREE_SLOT = -2,   // the slot holds no buffer
    // archives (px_lib_find, px_lib_read, px_show_pcx)
    PX_ERR_IO = -1,          // a read or seek of the archive failed
    PX_ERR_NOT_FOUND = -2,   // no member of that name
    PX_ERR_SHORT_READ = -2,  // px_lib_read: fewer bytes arrived than were asked for
    PX_ERR_NOT_PCX = -3,     // px_show_pcx: not a PCX member, bad header, or wholly off the buffer
    // px_flic_open
    PX_ERR_CANNOT_OPEN = -1,  // the file cannot be opened
    PX_ERR_BAD_FLIC = -2,     // short header or wrong magic; the file is closed again
};

// ---------------------------------------------------------------------------------------------
// Display context, logical palette and virtual buffers

// Remembers the window's device context for every later platform call.
int32_t px_set_dc(PlatDC dc);
// Builds the logical palette (static system colours at 0-9 and 246-255, the default colours
// with PC_RESERVED at 10-245) and creates the platform palette object; 0 if that failed.
PlatPalette px_make_palette();
// Selects and realises the palette in the window's context and remembers it for palette
// changes; the first call saves the context's previous palette for px_restore_palette.
int32_t px_realize_palette(PlatPalette palette);
// Resets buffers (all 32 slots free, none active; buffers still allocated are freed), colour
// 0, position (0, 0), depth 8 and the library's own transfer buffer. Asks the display depth:
// index-mode colour tables at 8 bits or less, RGB quads above. Fonts and text settings are
// kept. Needs px_set_dc first.
int32_t px_init();
// Sets the colour depth (8, 16 or 24) of buffers allocated from now on and of the drawing
// routines; any other depth is ignored.
int32_t px_set_depth(int32_t depth);
// Allocates a zero-filled buffer, its width rounded up to a multiple of 4: one block holding
// the bitmap info header, the colour table (8 bits) and the pixels, bottom row first. Returns
// its handle 0 to 31, PX_ERR_NO_SLOT, or PX_ERR_NO_MEMORY when the platform refuses the memory,
// a width or height is 0 or less, or the pixels would exceed 2^31 - 1 bytes. The active buffer
// is not changed.
int32_t px_buffer_alloc(int32_t width, int32_t height);
// Makes a buffer active: 0, PX_ERR_BAD_HANDLE or PX_ERR_FREE_SLOT (active buffer unchanged).
int32_t px_buffer_select(int32_t handle);
// Fills the active 8-bit buffer's colour table from the logical palette.
int32_t px_buffer_colors();
// Leaves no buffer active.
int32_t px_buffer_unselect();
// Frees a buffer and its slot; does nothing for the active buffer, a free slot or a bad handle.
int32_t px_buffer_free(int32_t handle);
// Leaves no buffer active and selects the saved palette back into the window's context;
// does nothing while all 32 slots are in use.
int32_t px_restore_palette();
// Sets logical entries first .. first + count - 1 from count RGB triples (with PC_RESERVED)
// and shows the change; only the part of that range inside entries 0-255 changes (rgb triple
// i still goes to entry first + i). Does nothing without an active buffer or with a count of 0
// or less. In RGB mode the active 8-bit buffer's colour table follows; other buffers' do not.
int32_t px_set_palette_entries(int32_t first, int32_t count, const uint8_t* rgb);

// ---------------------------------------------------------------------------------------------
// Drawing and block transfer

// The current colour: at depth 8 its low byte, at 16 its low 16 bits, at 24 the value.
int32_t px_set_color(int32_t color);
// The graphics position: start of lines, lower-left corner of mono bitmaps, text origin.
int32_t px_move(int32_t x, int32_t y);
// Fills x1..x2, y1..y2 of the active buffer in the current colour (2 bytes a pixel at depth
// 16, nothing at 24), clipped to the buffer; nothing when x1 > x2 or y1 > y2.
int32_t px_fill_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
int32_t px_erase();  // the whole active buffer in the current colour
int32_t px_clear();  // the whole active buffer in colour 0
// The colour index at (x, y), or -1 outside the buffer or with no active buffer.
int32_t px_get_pixel(int32_t x, int32_t y);
// Copies up to count bytes of row y of the active buffer into out, in the buffer's own pixel
// format (one byte a pixel at depth 8, 5-6-5 words at 16, blue-green-red at 24), leftmost
// pixel first. Returns the bytes copied: 0 for a row outside the buffer or no active buffer.
int32_t px_get_row(int32_t y, uint8_t* out, int32_t count);
// A 1-bit mask (bit 7 of byte 0 the leftmost pixel) of the pixels equal to the current colour,
// lower-left corner at the graphics position, first row of dst the bottom row; all
// rows x bytes_per_row bytes are written, pixels outside the buffer giving 0 bits.
int32_t px_get_mono(uint8_t* dst, int32_t bytes_per_row, int32_t rows);
// Sets the pixels of the 1 bits of a mask to the current colour, lower-left corner at the
// graphics position, first row of src the bottom row; clipped to the buffer.
int32_t px_put_mono(const uint8_t* src, int32_t bytes_per_row, int32_t rows);
// Lines from the graphics position to (x, y), clipped to the buffer (outcode method, exact
// for all 32-bit coordinates); the position moves to (x, y) in every case, also without an
// active buffer and at depth 24, where nothing is drawn. px_xor_line XORs the current colour
// into the pixels, so the same line twice restores them.
int32_t px_draw_line(int32_t x, int32_t y);
int32_t px_xor_line(int32_t x, int32_t y);
// Copies x1..x2, y1..y2 of buffer src so that (x1, y2) lands on (xd, yd) of buffer dst
// (handles taken modulo 32; nothing for a free slot). Columns count 2 or 3 bytes when dst is
// deeper than 8 bits. Clipped: what lies inside both buffers is copied to its place, the
// rest is dropped. Bottom row first, so a copy within one buffer may move down or left.
int32_t px_copy_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t xd, int32_t yd,
                     int32_t src, int32_t dst);
// Shows x1..x2, y1..y2 of the active buffer in the window with (x1, y2) at (xd, yd); the
// platform clips to the window and to the bitmap.
int32_t px_paste(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t xd, int32_t yd);

// ---------------------------------------------------------------------------------------------
// Cursors and timing

// 1 when a mouse is present, -1 when not (every cursor operation then does nothing).
int32_t px_mouse_init();
// Shows (bit 0 set) or hides the cursor, calling the platform only on a change.
int32_t px_show_cursor(int32_t flag);
// A cursor of the system cursor size from 32 words (16 AND rows, then 16 XOR rows, top row
// first, bit 15 leftmost) in its top-left corner, transparent elsewhere, with its hot spot; 0
// with no mouse, a system cursor smaller than 16 x 16 or too big for the line buffer, or when
// the platform fails. The caller destroys it.
PlatCursor px_make_cursor(const uint16_t* shape, int32_t hot_x, int32_t hot_y);
// Makes the cursor current (0 hides it) when a mouse is present.
int32_t px_set_cursor(PlatCursor cursor);
// The clock tick count (1193182 / 65536 per second).
int32_t px_get_ticks();
// Returns after the tick count has changed n times (at once for n <= 0, or once the platform
// notes a termination request), sleeping meanwhile.
int32_t px_wait_ticks(int32_t n);

// ---------------------------------------------------------------------------------------------
// Bitmap fonts and text output

// Registers a font image of size bytes (".gxf"), turning its glyphs upside down in place, and
// makes it current. Returns the font number 1 to 32, or 0 (nothing changed) when all 32 are
// taken or the image is damaged: shorter than 194 + 96 x cell size bytes, a cell size of 0,
// or a glyph whose rows do not fit its cell. A capital A of width 0 gives a baseline offset
// of 0. Register each image once; it must stay in place and unchanged while the font is used.
int32_t px_font_load(uint8_t* image, int32_t size);
// Makes a font current; ignored for 0, numbers above 32 and free entries.
int32_t px_font_select(int32_t number);
int32_t px_set_spacing(int32_t pixels);
// Horizontal: negative = first column at x, 0 = centred on x, 1 = last column at x.
// Vertical: negative = baseline on y, 0 = centred on y, 1 = top of the tallest glyph at y.
int32_t px_set_text_mode(int32_t horizontal, int32_t vertical);
// Draws n bytes of text at the graphics position in the current font and colour, clipped to
// the active buffer (byte 127 + '_' toggles an underline, 127 + b sets colour b for the rest
// and afterwards; bytes below 32 and above 126 are skipped). x moves past the text, y stays.
// Only the first 256 bytes are used. A text with nothing printable is not justified, so x
// stays. Without an active buffer nothing is drawn, but x moves and colours change.
int32_t px_print(const char* text, int32_t n);
// The width of all n bytes of text in the current font with the current spacing; 0 for
// n <= 0 or with no font.
int32_t px_text_width(const char* text, int32_t n);

// ---------------------------------------------------------------------------------------------
// Image library archives (".gxi")

enum : int32_t { MEMBER_PCX = 1 };

// Opens an archive: its handle (nonzero), 0 when the file cannot be opened, PX_ERR_IO when
// its first directory block cannot be read.
int32_t px_lib_open(const char* name);
// Finds a member by name (letters upper-cased, first 12 characters): its size with the
// archive positioned at its first byte, PX_ERR_IO or PX_ERR_NOT_FOUND.
int32_t px_lib_find(const char* name, int32_t library);
// Reads count bytes at the archive's position: 0, PX_ERR_SHORT_READ or PX_ERR_IO.
int32_t px_lib_read(void* buffer, int32_t count, int32_t library);

// ---------------------------------------------------------------------------------------------
// PCX pictures

enum : int32_t {
    PX_PCX_NO_PALETTE = 1,   // leave the logical palette alone
    PX_PCX_AT_POSITION = 2,  // top-left corner at the graphics position, not (xmin, ymin)
    PX_PCX_NO_FIT = 8,       // install a 256-colour palette's entries 10-245 as stored
};

// Decodes a PCX member into the active buffer and installs its colours. 0 (also with no
// active buffer), PX_ERR_IO, PX_ERR_NOT_FOUND or PX_ERR_NOT_PCX.
int32_t px_show_pcx(const char* name, int32_t flags, int32_t library);

// ---------------------------------------------------------------------------------------------
// FLI/FLC animations

enum : int32_t {
    PX_FLIC_NO_DELAY = 1,       // no wait after frames
    PX_FLIC_AT_POSITION = 2,    // top-left corner at the graphics position, not (0, 0)
    PX_FLIC_FROM_MEMORY = 4,    // the transfer buffer holds the whole file
    PX_FLIC_NO_FIT = 8,         // palette entries 10-245 as stored, pixels unchanged
    PX_FLIC_KEEP_PALETTE = 16,  // palette chunks skipped, pixels unchanged
};

struct FlicContext {
    uint16_t handle;       // the animation's open file
    uint32_t offset;       // position of the next frame in the memory copy; 128 after open
    uint16_t frames;       // frame count from the header
    uint16_t width;        // animation width in pixels
    uint16_t height;       // animation height in pixels
    uint16_t ticks;        // wait after each frame, in clock ticks
    uint16_t from_memory;  // 1 when the last play read from memory
};

// Opens an animation and fills the context from its header: 0, PX_ERR_CANNOT_OPEN or
// PX_ERR_BAD_FLIC. The file stays open at byte 128.
int32_t px_flic_open(const char* name, FlicContext* context);
int32_t px_flic_close(FlicContext* context);
// Installs a caller's block of count bytes as the transfer buffer (count 0: the library's own).
int32_t px_flic_buffer(void* block, int32_t count);
// count < 0 rewinds (0); count > 0 passes over up to count frames and returns how many.
int32_t px_flic_skip(FlicContext* context, int32_t count);
// Plays up to n frames (n < 0: until the data ends) into the active buffer; the frames played.
int32_t px_flic_play(FlicContext* context, int32_t n, int32_t flags);

// ---------------------------------------------------------------------------------------------
// Library state

// Return the library to the state of a freshly started program, so that a test or a tool can
// run several sessions in one process: px_gfx_reset the buffers, fonts, text settings, mouse
// state and saved palette; px_image_reset the archive cache and animation state.
void px_gfx_reset();
void px_image_reset();
