// The headless backend: window manager, queue and paint, the virtual clock and scripted
// input, the palettised display and bitmap output, cursors, sound, the sequencer, files and
// memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/ticks.h"

namespace {

// What the test window's procedure saw.
struct Seen {
    // One delivery to test_proc, without its window handle; tests also build Seen values from
    // messages they take off the queue themselves.
    uint32_t message, wparam;
    int32_t lparam;
};
// A global because a window procedure is a plain function with nowhere to keep state of its own.
// start() and make_window() empty it, so a test reads only what came after its own setup.
std::vector<Seen> seen;
int32_t create_answer = 0;    // WM_CREATE's result
PlatDC dc_during_create = 0;  // plat_get_dc inside WM_CREATE
// Written by each WM_CREATE together with dc_during_create, so both describe the window created
// last.
bool rect_during_create = false;

// Records a message before acting on it. If handling leads to a nested delivery, as WM_CLOSE leads
// to WM_DESTROY, the outer message still stands first in seen.
int32_t test_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    seen.push_back({message, wparam, lparam});
    if (message == WM_CREATE) {
        dc_during_create = plat_get_dc(window);
        // The four null outputs are allowed here: only the answer whether the handle already names
        // a window is wanted.
        rect_during_create = headless_window_rect(window, nullptr, nullptr, nullptr, nullptr);
        return create_answer;
    }
    // The begin and end pair validates the window. Without it WM_PAINT would stay pending, and
    // loops that dispatch until the queue is empty would not finish on their own.
    if (message == WM_PAINT) {
        plat_begin_paint(window);
        plat_end_paint(window);
        return 0;
    }
    // WM_CLOSE takes this path, and its default handling destroys the window.
    // QueueOrderQuitAndClose relies on that.
    return plat_def_window_proc(window, message, wparam, lparam);
}

// Drops the parameters so that a test can compare a whole sequence with a list of message numbers
// in one check.
std::vector<uint32_t> messages_seen() {
    std::vector<uint32_t> out;
    for (const Seen& s : seen) out.push_back(s.message);
    return out;
}

// Each test begins on a freshly reset backend with TESTCLASS registered. A test that needs other
// settings fills a HeadlessConfig and calls start() again before it creates a window, because the
// reset throws away what existed before.
class Headless : public ::testing::Test {
protected:
    void SetUp() override { start(HeadlessConfig{}); }

    // Returns void because the ASSERT macro below leaves the function with a bare return. A
    // failure there ends start() only; googletest skips the test body when this happens inside
    // SetUp.
    void start(const HeadlessConfig& config) {
        headless_reset(config);
        seen.clear();
        create_answer = 0;
        // Expecting 1 also shows that the reset forgot the earlier class: registering the same
        // name twice without a reset answers 0.
        ASSERT_EQ(plat_register_class("TESTCLASS", CS_OWNDC, test_proc), 1);
    }

    // Creates the standard popup and, by default, shows it, which gives it the focus. The messages
    // of creation and showing are wiped from seen, but the first WM_PAINT is still pending, so
    // tests that need a quiet queue call drain() next.
    PlatWindow make_window(bool show = true) {
        PlatWindow w = plat_create_window("TESTCLASS", "Test", WS_POPUP, 5, 6, 640, 480);
        if (w != 0 && show) plat_show_window(w, SW_SHOWNORMAL);
        seen.clear();
        return w;
    }

    // Takes messages off the queue, dispatching them, until a peek finds none.
    std::vector<uint32_t> drain() {
        std::vector<uint32_t> got;
        PlatMessage m;
        // The bound of 100 makes a window that never validates fail a check instead of hanging the
        // test, since WM_PAINT would then be found by every peek. The loop normally ends on an
        // empty peek, which may itself move the virtual clock.
        for (int i = 0; i < 100 && plat_peek_message(&m); i++) {
            got.push_back(m.message);
            plat_dispatch_message(&m);
        }
        return got;
    }
};

// ---------------------------------------------------------------------------------------------
// Window manager and queue

TEST_F(Headless, CreationDeliversCreateThenSizeWithTheHandleValid) {
    // The window is created but not shown, so exactly two messages are expected: a WM_SETFOCUS
    // would come only with plat_show_window.
    PlatWindow w = plat_create_window("TESTCLASS", "Test", WS_POPUP, 192, 144, 640, 480);
    ASSERT_NE(w, 0u);
    // Together with the next check this proves that the handle works while WM_CREATE is still
    // running, before plat_create_window has returned it to the caller.
    EXPECT_NE(dc_during_create, 0u);
    EXPECT_TRUE(rect_during_create);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_CREATE);
    EXPECT_EQ(seen[1].message, WM_SIZE);
    // WM_SIZE packs the width into the low word of lparam and the height into the high word.
    EXPECT_EQ(plat_low_word(seen[1].lparam), 640u);
    EXPECT_EQ(plat_high_word(seen[1].lparam), 480u);
    int32_t x, y, width, height;
    ASSERT_TRUE(headless_window_rect(w, &x, &y, &width, &height));
    EXPECT_EQ(x, 192);
    EXPECT_EQ(y, 144);
    EXPECT_EQ(plat_find_window("TESTCLASS", "Test"), w);
    EXPECT_EQ(plat_find_window("TESTCLASS", "Other"), 0u);
    // A second registration of a name is refused with 0, and the line after it shows that an
    // unregistered class yields no window.
    EXPECT_EQ(plat_register_class("TESTCLASS", 0, test_proc), 0);
    EXPECT_EQ(plat_create_window("NOCLASS", "Test", WS_POPUP, 0, 0, 640, 480), 0u);
}

TEST_F(Headless, CreateAnsweringMinusOneDestroysTheWindow) {
    // test_proc returns this from WM_CREATE. The creation then answers 0, WM_DESTROY follows
    // directly with no WM_SIZE between, and the window can no longer be found by name.
    create_answer = -1;
    EXPECT_EQ(plat_create_window("TESTCLASS", "Test", WS_POPUP, 0, 0, 640, 480), 0u);
    EXPECT_EQ(messages_seen(), (std::vector<uint32_t>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(plat_find_window("TESTCLASS", "Test"), 0u);
}

TEST_F(Headless, ShowGivesFocusAndPaintStaysUntilValidated) {
    // Created by hand and not with make_window(), because the test needs to see the hidden state
    // first and the WM_SETFOCUS that showing delivers.
    PlatWindow w = plat_create_window("TESTCLASS", "Test", WS_POPUP, 0, 0, 640, 480);
    seen.clear();
    PlatMessage m;
    // Hidden windows are never painted.
    EXPECT_EQ(plat_peek_message(&m), 0);
    plat_show_window(w, SW_SHOWNORMAL);
    EXPECT_EQ(messages_seen(), (std::vector<uint32_t>{WM_SETFOCUS}));
    EXPECT_EQ(plat_get_active_window(), w);
    // WM_PAINT comes back for as long as nobody validates.
    for (int i = 0; i < 3; i++) {
        // A peek removes a posted message but not a paint request, so three peeks in a row find
        // the same WM_PAINT as nothing has validated the window.
        ASSERT_EQ(plat_peek_message(&m), 1);
        EXPECT_EQ(m.message, WM_PAINT);
        EXPECT_EQ(m.window, w);
    }
    // Posted messages come first.
    plat_post_message(w, WM_USER, 1, 2);
    // The window still needs painting at this moment, yet the posted WM_USER is returned ahead of
    // WM_PAINT.
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_USER);
    // Beginning the paint is enough to validate; the peek that follows finds nothing although
    // plat_end_paint was not called.
    plat_begin_paint(w);
    EXPECT_EQ(plat_peek_message(&m), 0);
    plat_invalidate(w, 1);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_PAINT);
    // An update paints at once, and only when needed.
    seen.clear();
    // The first call delivers WM_PAINT straight to test_proc, without the queue. That handler
    // validates the window, so the second call has nothing to deliver and seen holds one entry.
    plat_update_window(w);
    plat_update_window(w);
    EXPECT_EQ(messages_seen(), (std::vector<uint32_t>{WM_PAINT}));
}

TEST_F(Headless, QueueOrderQuitAndClose) {
    PlatWindow w = make_window();
    drain();
    EXPECT_EQ(plat_post_message(w, WM_USER, 7, -1), 1);
    EXPECT_EQ(plat_post_message(w, WM_KEYDOWN, VK_SPACE, 1), 1);
    // The quit request is made before the last post but is delivered after it: WM_QUIT waits until
    // the posted messages have been read. Its argument 3 arrives as wparam.
    plat_post_quit_message(3);
    EXPECT_EQ(plat_post_message(w, WM_USER, 8, 0), 1);
    PlatMessage m;
    std::vector<uint32_t> order;
    while (plat_peek_message(&m)) {
        // Folds the parameter into the recorded number so the two WM_USER messages can be told
        // apart: wparam 7 becomes 0x4007 and 8 becomes 0x4008. Other messages keep their own
        // number.
        order.push_back(m.message == WM_USER ? 0x4000 + m.wparam : m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wparam, 3u);
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0x4007, WM_KEYDOWN, 0x4008, WM_QUIT}));
    EXPECT_EQ(plat_post_message(0, WM_USER, 0, 0), 0);

    // The default WM_CLOSE destroys the window; what was queued for it goes too.
    plat_post_message(w, WM_USER, 9, 0);
    seen.clear();
    // A sent message runs the procedure before the call returns. The default handling destroys the
    // window at once, and the WM_USER posted just before never comes out of the queue.
    EXPECT_EQ(plat_send_message(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(messages_seen(), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(plat_peek_message(&m), 0);
    // The handle is dead now, so posting to it is refused and no window is active.
    EXPECT_EQ(plat_post_message(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(plat_get_active_window(), 0u);
}

TEST_F(Headless, TranslatePostsCharactersForCharacterKeys) {
    PlatWindow w = make_window();
    drain();
    struct Case {
        uint32_t vk, character;
    };
    // Without shift a letter key gives the lower-case character: 'A' is the key code, 'a' the
    // character. A digit and the space give themselves; 0 marks keys that produce no WM_CHAR.
    const Case cases[] = {{'A', 'a'}, {'7', '7'}, {VK_SPACE, ' '}, {VK_F1, 0}, {VK_LEFT, 0}};
    for (const Case& c : cases) {
        // The key message is built by hand and never queued, so whatever a peek finds afterwards
        // was posted by the translation.
        PlatMessage key = {w, WM_KEYDOWN, c.vk, 1};
        plat_translate_message(&key);
        PlatMessage m;
        if (c.character == 0) {
            EXPECT_EQ(plat_peek_message(&m), 0) << c.vk;
            // Both paths leave the queue empty, so a case cannot read a character left by the one
            // before.
            continue;
        }
        ASSERT_EQ(plat_peek_message(&m), 1) << c.vk;
        EXPECT_EQ(m.message, WM_CHAR);
        EXPECT_EQ(m.wparam, c.character);
    }
}

// A held key: auto-repeats whose key-down is still unread raise its repeat count instead of
// queueing more key-downs. Each case posts its messages, then reads the whole queue.
TEST_F(Headless, KeyRepeatsFoldIntoTheUnreadKeyDown) {
    PlatWindow w = make_window();
    // Never shown, so it takes no focus and asks for no painting. It only serves as a second
    // address for key messages.
    PlatWindow other = plat_create_window("TESTCLASS", "Other", WS_POPUP, 0, 0, 64, 64);
    ASSERT_NE(other, 0u);
    drain();
    // In a key message's lparam the low 16 bits are the repeat count, and bit 30 tells that the
    // key was already down. Bit 30 is what separates an auto-repeat from a new press.
    constexpr int32_t REPEAT = 0x40000001;  // count 1, the key was down already
    // A key-up carries bit 31, the key is being released, and bit 30, it was down before, with a
    // count of 1.
    constexpr int32_t UP = static_cast<int32_t>(0xC0000001u);
    struct Post {
        PlatWindow window;  // 0: the test window
        uint32_t message, wparam;
        int32_t lparam;
    };
    // The expected and the received messages share this type. It leaves out the window, so the
    // case with another window is told by order and count.
    struct Got {
        uint32_t message, wparam;
        int32_t lparam;
        // Needed for the comparison of whole vectors at the end of each case.
        bool operator==(const Got& o) const {
            return message == o.message && wparam == o.wparam && lparam == o.lparam;
        }
    };
    struct Case {
        const char* what;
        std::vector<Post> posts;
        std::vector<Got> got;
    };
    // The order of the expected lists matters: a folded repeat raises the count where the key-down
    // already stands in the queue. In the last case 65530 + 4 makes 65534, and 9 more would make
    // 65543, so the count stays at 65535. The 0x0047 in the upper half is kept, and the repeats'
    // bit 30 is not merged in.
    const Case cases[] = {
        {"a press and five repeats: one key-down counting six",
         {{0, WM_KEYDOWN, '3', 1},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_KEYUP, '3', UP}},
         {{WM_KEYDOWN, '3', 6}, {WM_KEYUP, '3', UP}}},
        {"repeats join across other input, which keeps its place",
         {{0, WM_KEYDOWN, '3', 1},
          {0, WM_MOUSEMOVE, 0, 5},
          {0, WM_KEYDOWN, VK_ESCAPE, 1},
          {0, WM_KEYDOWN, '3', REPEAT}},
         {{WM_KEYDOWN, '3', 2}, {WM_MOUSEMOVE, 0, 5}, {WM_KEYDOWN, VK_ESCAPE, 1}}},
        {"a repeat after the key's key-up is queued",
         {{0, WM_KEYDOWN, '3', 1}, {0, WM_KEYUP, '3', UP}, {0, WM_KEYDOWN, '3', REPEAT}},
         {{WM_KEYDOWN, '3', 1}, {WM_KEYUP, '3', UP}, {WM_KEYDOWN, '3', REPEAT}}},
        {"a press that is not a repeat is queued",
         {{0, WM_KEYDOWN, '3', 1}, {0, WM_KEYDOWN, '3', 1}},
         {{WM_KEYDOWN, '3', 1}, {WM_KEYDOWN, '3', 1}}},
        {"another key, another window, a system key are kept apart",
         {{0, WM_KEYDOWN, '2', 1},
          {other, WM_KEYDOWN, '3', 1},
          {0, WM_SYSKEYDOWN, '3', 1},
          {0, WM_KEYDOWN, '3', REPEAT},
          {0, WM_SYSKEYDOWN, '3', REPEAT}},
         {{WM_KEYDOWN, '2', 1},
          {WM_KEYDOWN, '3', 1},
          {WM_SYSKEYDOWN, '3', 2},
          {WM_KEYDOWN, '3', REPEAT}}},
        {"the count stops at 65535 and the other bits stay",
         {{0, WM_KEYDOWN, '3', 0x00470000 | 65530},
          {0, WM_KEYDOWN, '3', 0x40000000 | 4},
          {0, WM_KEYDOWN, '3', 0x40000000 | 9}},
         {{WM_KEYDOWN, '3', 0x00470000 | 65535}}},
    };
    for (const Case& c : cases) {
        // A post answers 1 even when it is folded into an earlier message, so the caller cannot
        // tell the difference.
        for (const Post& p : c.posts)
            ASSERT_EQ(plat_post_message(p.window ? p.window : w, p.message, p.wparam, p.lparam), 1)
                << c.what;
        std::vector<Got> got;
        PlatMessage m;
        while (plat_peek_message(&m)) {
            // Painting is not part of the expectation. It is dispatched on the next line so that
            // test_proc validates the window; otherwise this loop would meet the same WM_PAINT
            // without end.
            if (m.message != WM_PAINT) got.push_back({m.message, m.wparam, m.lparam});
            if (m.message == WM_PAINT) plat_dispatch_message(&m);
        }
        // Checked apart from the contents because a failed vector comparison prints only false,
        // while this one prints both lengths.
        EXPECT_EQ(got.size(), c.got.size()) << c.what;
        EXPECT_TRUE(got == c.got) << c.what;
    }

    // Once the key-down has been read, the next repeat is a message of its own; repeats that
    // arrive as scripted input fold the same way.
    plat_post_message(w, WM_KEYDOWN, '3', 1);
    PlatMessage m;
    // Takes the key-down out of the queue, so the first scripted repeat finds nothing to join.
    ASSERT_EQ(plat_peek_message(&m), 1);
    for (int i = 0; i < 30; i++)
        headless_message_at(headless_now_us() + 1000 * static_cast<uint64_t>(i), WM_KEYDOWN, '3',
                            REPEAT);
    // The 30 repeats are due from 0 to 29 ms after the present time, so a sleep of 100 ms passes
    // them all before the queue is read.
    plat_sleep_until_us(headless_now_us() + 100000);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, static_cast<uint32_t>(WM_KEYDOWN));
    // The first repeat is queued with count 1 and the other 29 fold into it: 1 + 29 = 30. Bit 30
    // comes from that first repeat.
    EXPECT_EQ(m.lparam, 0x40000000 | 30);
    EXPECT_EQ(plat_peek_message(&m), 0);
}

// ---------------------------------------------------------------------------------------------
// Virtual clock, scripted input, time limit

TEST_F(Headless, ClockMovesOnlyWhenTheProgramWaits) {
    HeadlessConfig config;
    // Each peek that finds nothing costs this much virtual time, so a program that polls in a loop
    // still sees the clock advance.
    config.empty_peek_us = 250;
    config.start_tick = 1000;
    start(config);
    EXPECT_EQ(plat_now_us(), 0u);
    EXPECT_EQ(plat_get_ticks(), 1000u);
    PlatMessage m;
    EXPECT_EQ(plat_peek_message(&m), 0);
    EXPECT_EQ(plat_now_us(), 250u);
    // The target of 100 lies behind the present 250, and the clock never runs backwards.
    plat_sleep_until_us(100);  // already past: no change
    EXPECT_EQ(plat_now_us(), 250u);
    plat_wait_message(5);
    // The wait is given in milliseconds: 250 + 5 * 1000 = 5250.
    EXPECT_EQ(plat_now_us(), 5250u);
    // One tick is 65536 / 1193182 s = 54925.4 microseconds.
    uint64_t next = plat_tick_time_us(1001);
    // The exact 54925.4 is rounded up, which gives the first whole microsecond at which the new
    // count can be read.
    EXPECT_EQ(next, 54926u);
    // One microsecond before the boundary the count is still 1000, and at the boundary it is 1001.
    // Together these checks pin the rounding.
    plat_sleep_until_us(next - 1);
    EXPECT_EQ(plat_get_ticks(), 1000u);
    plat_sleep_until_us(next);
    EXPECT_EQ(plat_get_ticks(), 1001u);
    // 18 ticks make about one second.
    EXPECT_EQ(plat_tick_time_us(1018), 988658u);
    // Asking for a tick that has already come gives a time that is not in the future, so a sleep
    // until then returns without waiting.
    EXPECT_LE(plat_tick_time_us(1001), plat_now_us());
}

TEST_F(Headless, ScriptedInputArrivesWhenTheClockReachesIt) {
    PlatWindow w = make_window();
    drain();
    // The events are scripted out of order on purpose; they must come out by time and not in the
    // order of these calls. The last argument picks the button: 0 gives the left button's messages
    // and 1 the right button's.
    headless_click_at(3000, 525, 227, 0);
    headless_key_at(1000, 'Q');
    headless_move_at(2000, 10, 20);
    headless_click_at(4000, 1, 2, 1);
    PlatMessage m;
    plat_sleep_until_us(999);
    // At 999 the earliest event, due at 1000, has not arrived.
    EXPECT_EQ(plat_peek_message(&m), 0);
    // By 2500 the key at 1000 and the move at 2000 are due. The key makes two messages, down and
    // up, which gives three in all; the click at 3000 is still to come.
    plat_sleep_until_us(2500);
    std::vector<Seen> got;
    while (plat_peek_message(&m)) {
        // Scripted input names no window when it is scheduled, and here it is addressed to the
        // shown one.
        EXPECT_EQ(m.window, w);
        got.push_back({m.message, m.wparam, m.lparam});
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wparam, static_cast<uint32_t>('Q'));
    EXPECT_EQ(got[1].message, WM_KEYUP);
    EXPECT_EQ(got[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(got[2].lparam, plat_make_lparam(10, 20));
    // A wait ends early when input falls due, at its time.
    plat_wait_message(1000);
    // The wait could have lasted a whole second, but the left click at 3000 cuts it short and the
    // clock stops exactly there.
    EXPECT_EQ(plat_now_us(), 3000u);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(plat_low_word(m.lparam), 525u);
    EXPECT_EQ(plat_high_word(m.lparam), 227u);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_LBUTTONUP);
    plat_sleep_until_us(4000);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_RBUTTONDOWN);
}

TEST_F(Headless, TimeLimitClosesOnceThenQuits) {
    HeadlessConfig config;
    // The limit acts in stages: one WM_CLOSE once the clock is past it, then WM_QUIT once it is
    // past twice the limit.
    config.time_limit_us = 10000;
    start(config);
    PlatWindow w = make_window();
    drain();
    plat_sleep_until_us(10000);
    PlatMessage m;
    // Makes sure that no paint is pending, so that the next peek is an empty one; a peek that
    // returns WM_PAINT would not serve here.
    plat_begin_paint(w);
    EXPECT_EQ(plat_peek_message(&m), 0);  // moves the clock past the limit
    ASSERT_EQ(plat_peek_message(&m), 1);
    // The message is taken off the queue but not dispatched, so the window stays alive like that
    // of a program which ignores the request.
    EXPECT_EQ(m.message, WM_CLOSE);
    EXPECT_EQ(m.window, w);
    plat_sleep_until_us(15000);
    // Between the limit and twice the limit nothing more comes, so WM_CLOSE is not repeated.
    EXPECT_EQ(plat_peek_message(&m), 0);
    // Just beyond 2 * 10000.
    plat_sleep_until_us(20001);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(Headless, RunningPastThreeTimesTheLimitStopsTheProgram) {
    HeadlessConfig config;
    // Three times this limit is 3000, and the sleep goes to 3001, the first microsecond beyond it.
    config.time_limit_us = 1000;
    start(config);
    // EXPECT_DEATH runs the statement in a child process, so the stop does not end the test run,
    // and it looks for the given words in what the child wrote to standard error.
    EXPECT_DEATH(plat_sleep_until_us(3001), "time limit");
}

// ---------------------------------------------------------------------------------------------
// The lobby stand-in

TEST_F(Headless, LobbyStandInIsFoundRecordedAndSendsToTheGame) {
    HeadlessConfig config;
    // Makes the backend pretend that a lobby window exists, which can be found by class and title
    // like a real one.
    config.lobby_present = 1;
    start(config);
    PlatWindow w = make_window();
    drain();
    PlatWindow lobby = plat_find_window("ORVANIAL", "Marzel");
    ASSERT_NE(lobby, 0u);
    EXPECT_EQ(lobby, headless_lobby_window());
    EXPECT_EQ(plat_find_window("ORVANIAL", "Other"), 0u);
    // The game's own handle travels in lparam, so it is cast to the signed type here and compared
    // in that form below.
    EXPECT_EQ(plat_post_message(lobby, WM_USER, 88, static_cast<int32_t>(w)), 1);
    // Sent and not posted; the record keeps the difference in its sent field, 0 for a post and 1
    // for a send.
    plat_send_message(lobby, WM_USER, 77, 0);
    // A handle the lobby handed over is recorded as addressed, and does not exist.
    EXPECT_EQ(plat_post_message(0x12345, WM_USER, 1, 0), 0);
    const auto& sent = headless_lobby_messages();
    // Two messages to the lobby and the one to the unknown handle, kept in the order of the calls.
    // The refused post is recorded although it answered 0.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].wparam, 88u);
    EXPECT_EQ(sent[0].lparam, static_cast<int32_t>(w));
    EXPECT_EQ(sent[0].sent, 0);
    EXPECT_EQ(sent[0].window, lobby);
    EXPECT_EQ(sent[1].wparam, 77u);
    EXPECT_EQ(sent[1].sent, 1);
    EXPECT_EQ(sent[2].window, 0x12345u);

    // The lobby's sent message reaches the procedure (not the caller) when the queue is
    // examined after its time.
    headless_lobby_send_at(500, 99, 4242);
    seen.clear();
    PlatMessage m;
    plat_sleep_until_us(500);
    // Moving the clock past the due time is not enough: the procedure runs only when the program
    // looks at its queue.
    EXPECT_TRUE(seen.empty());
    // The procedure is called from within this peek, yet the peek answers 0, because a sent
    // message is never handed to the caller.
    EXPECT_EQ(plat_peek_message(&m), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_USER);
    EXPECT_EQ(seen[0].wparam, 99u);
    EXPECT_EQ(seen[0].lparam, 4242);
}

TEST_F(Headless, NoLobbyWithoutTheStandIn) {
    EXPECT_EQ(plat_find_window("ORVANIAL", "Marzel"), 0u);
    EXPECT_EQ(headless_lobby_window(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Palette and display

std::vector<PlatPaletteEntry> ramp_palette(uint8_t flags_for_free) {
    // Builds a palette in which an entry's number can be read back from its colour: entry 10 is
    // (10, 245, 7) and entry 245 is (245, 10, 7).
    std::vector<PlatPaletteEntry> entries(256);
    for (int i = 0; i < 256; i++) {
        // Entries 10 to 245 are the 236 that a program may set. The ten at each end belong to the
        // system and keep flags 0 here.
        bool free_entry = i >= 10 && i < 246;
        entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7,
                      free_entry ? flags_for_free : uint8_t{0}};
    }
    return entries;
}

TEST_F(Headless, SystemPaletteHasTheStaticColours) {
    // Window 0 stands for the whole screen.
    PlatDC screen = plat_get_dc(0);
    PlatPaletteEntry entries[256];
    ASSERT_EQ(plat_get_system_palette_entries(screen, 0, 256, entries), 256);
    struct Case {
        int index;
        uint8_t r, g, b;
    };
    // Samples from both static blocks, 0 to 9 and 246 to 255, including the entries at their
    // edges.
    const Case cases[] = {{0, 0, 0, 0},         {1, 128, 0, 0},       {7, 192, 192, 192},
                          {8, 192, 220, 192},   {9, 166, 202, 240},   {246, 255, 251, 240},
                          {247, 160, 160, 164}, {248, 128, 128, 128}, {249, 255, 0, 0},
                          {252, 0, 0, 255},     {255, 255, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(entries[c.index].red, c.r) << c.index;
        EXPECT_EQ(entries[c.index].green, c.g) << c.index;
        EXPECT_EQ(entries[c.index].blue, c.b) << c.index;
    }
    // A request that runs past the end is cut short: from 250 only 6 entries exist, not 20, and
    // the last of them, index 255, lands in entries[5].
    EXPECT_EQ(plat_get_system_palette_entries(screen, 250, 20, entries), 6);
    EXPECT_EQ(entries[5].red, 255);
    // Eight bits in one plane is a display with a 256-colour palette.
    EXPECT_EQ(plat_device_caps(screen, BITSPIXEL), 8);
    EXPECT_EQ(plat_device_caps(screen, PLANES), 1);
}

TEST_F(Headless, DisplayBitsFollowTheConfiguration) {
    HeadlessConfig config;
    config.display_bits = 24;
    start(config);
    // The display then reports 24 bits a pixel.
    EXPECT_EQ(plat_device_caps(plat_get_dc(0), BITSPIXEL), 24);
}

TEST_F(Headless, RealiseShowsFreeEntriesAndAnimateChangesOnlyReservedOnes) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    std::vector<PlatPaletteEntry> entries = ramp_palette(PC_RESERVED);
    entries[30].flags = 0;  // one free entry that was not made animatable
    PlatPalette palette = plat_create_palette(entries.data(), 256);
    ASSERT_NE(palette, 0u);
    // Selecting answers with the palette that was selected before, and 0 means none was.
    EXPECT_EQ(plat_select_palette(dc, palette, 0), 0u);
    // 256 entries less the 20 static ones.
    EXPECT_EQ(plat_realize_palette(dc), 236);
    // The same pointer is read after each later change, so it must keep showing the live display
    // palette and not a copy from this moment.
    const PlatPaletteEntry* shown = headless_display_palette();
    EXPECT_EQ(shown[10].red, 10);
    EXPECT_EQ(shown[245].green, 10);
    // Static entries stay the system's, whatever the logical palette holds there.
    EXPECT_EQ(shown[0].red, 0);
    // The logical palette holds (255, 0, 7) here and (249, 6, 7) at 249. Seeing the system's white
    // and pure red shows that those values were not taken over.
    EXPECT_EQ(shown[255].green, 255);
    EXPECT_EQ(shown[249].red, 255);
    EXPECT_EQ(shown[249].green, 0);

    // Every entry is given the same new colour over the full range, so whatever keeps its old
    // colour was protected: entry 30 by its missing flag, the others checked by being static.
    std::vector<PlatPaletteEntry> changes(256, PlatPaletteEntry{1, 2, 3, PC_RESERVED});
    plat_animate_palette(palette, 0, 256, changes.data());
    EXPECT_EQ(shown[10].red, 1);
    EXPECT_EQ(shown[245].blue, 3);
    EXPECT_EQ(shown[30].red, 30);  // not reserved: unchanged
    EXPECT_EQ(shown[5].red, 128);  // static (128, 0, 128)
    EXPECT_EQ(shown[5].green, 0);
    EXPECT_EQ(shown[255].red, 255);  // static

    // A palette that is not realised changes without touching the display.
    PlatPalette other = plat_create_palette(entries.data(), 256);
    plat_animate_palette(other, 100, 1, &changes[0]);
    EXPECT_EQ(shown[100].red, 1);
    // Entry 100 already shows 1 from the first animation, so the change above could not be told
    // apart on the display. With 9 a leak would be visible.
    changes[0] = {9, 9, 9, PC_RESERVED};
    plat_animate_palette(other, 100, 1, &changes[0]);
    EXPECT_EQ(shown[100].red, 1);
    EXPECT_EQ(plat_select_palette(dc, other, 0), palette);
    plat_realize_palette(dc);
    // The colour stored while the palette was not on display appears as soon as it is realised.
    EXPECT_EQ(shown[100].red, 9);
    plat_delete_palette(palette);
    plat_delete_palette(other);
    // The palette was deleted while still selected, and the window now reports none selected.
    EXPECT_EQ(plat_select_palette(dc, 0, 0), 0u);
}

// A window that takes over a destroyed window's slot starts with no palette selected.
TEST_F(Headless, ANewWindowInAFreedSlotHasNoPaletteSelected) {
    PlatWindow first = make_window();
    std::vector<PlatPaletteEntry> entries = ramp_palette(PC_RESERVED);
    PlatPalette palette = plat_create_palette(entries.data(), 256);
    PlatDC dc = plat_get_dc(first);
    EXPECT_EQ(plat_select_palette(dc, palette, 0), 0u);
    // The palette is still selected when the window goes, which is the state that must not pass to
    // the next window.
    plat_release_dc(first, dc);
    plat_destroy_window(first);
    PlatWindow second = make_window();
    // Even if the slot is used again the handle must be a new one, so that an old handle does not
    // name the new window.
    ASSERT_NE(second, first);
    dc = plat_get_dc(second);
    // With no palette selected there is nothing to map, so 0 entries are set; after the selection
    // below it is the usual 236.
    EXPECT_EQ(plat_realize_palette(dc), 0);
    EXPECT_EQ(plat_select_palette(dc, palette, 0), 0u);
    EXPECT_EQ(plat_realize_palette(dc), 236);
    plat_release_dc(second, dc);
    plat_delete_palette(palette);
}

// ---------------------------------------------------------------------------------------------
// Bitmap output

// A bottom-up 8-bit bitmap with a 40-byte header and a 256-entry table, pixel (x, row from
// the bottom) = value(x, row).
struct Dib {
    // The two parts are passed to plat_set_dib_bits_to_device as separate pointers, so they need
    // not lie together in memory.
    std::vector<uint8_t> header;  // info header + colour table
    std::vector<uint8_t> bits;
    int width, height;
};

// Writes the low byte first, as bitmap and WAV headers need it on any machine. The vector must
// already hold at + 2 bytes.
void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
// The low half goes first as well: 0x000007E0 is stored as E0 07 00 00.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

// Fills the fields of a 40-byte info header and leaves the others, the colour table and the pixels
// zero. table_bytes depends on the format: 512 for 256 palette indexes, 1024 for 256 RGB quads, 12
// for three colour masks, and 0 for none.
Dib make_dib(int width, int height, int bit_count, int table_bytes, uint32_t compression) {
    Dib d;
    d.width = width;
    d.height = height;
    d.header.assign(40 + static_cast<size_t>(table_bytes), 0);
    put32(d.header, 0, 40);
    put32(d.header, 4, static_cast<uint32_t>(width));
    // A positive height means that the rows are stored from the bottom up; a negative one would
    // mean top-down.
    put32(d.header, 8, static_cast<uint32_t>(height));
    put16(d.header, 12, 1);
    put16(d.header, 14, static_cast<uint32_t>(bit_count));
    put32(d.header, 16, compression);
    // Rows are padded to a multiple of 4 bytes: 2 pixels of 16 bits are 32 bits, (32 + 31) / 32 *
    // 4 = 4 bytes, and one 24-bit pixel also takes 4.
    size_t stride = (static_cast<size_t>(width) * bit_count + 31) / 32 * 4;
    d.bits.assign(stride * static_cast<size_t>(height), 0);
    return d;
}

// 8 bits, palette-index table 0..255, pixel = row * 16 + x + 1.
Dib index_dib(int width, int height) {
    // Each table entry holds its own number, so the pixel value is the value expected on the
    // screen. Row 3, column 0 holds 3 * 16 + 1 = 49. In the small bitmaps no pixel is 0, so a 0 on
    // the screen means that nothing was drawn.
    Dib d = make_dib(width, height, 8, 512, 0);
    for (int i = 0; i < 256; i++)
        put16(d.header, 40 + 2 * static_cast<size_t>(i), static_cast<uint32_t>(i));
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    for (int row = 0; row < height; row++) {
        for (int x = 0; x < width; x++)
            d.bits[row * stride + x] = static_cast<uint8_t>(row * 16 + x + 1);
    }
    return d;
}

// Saves tests the long argument list. A negative count means every row of the bitmap, while an
// explicit 0 is passed on as no rows at all.
int32_t output(PlatDC dc, const Dib& d, int dx, int dy, int w, int h, int sx, int sy, int first = 0,
               int count = -1, int32_t use = DIB_PAL_COLORS) {
    return plat_set_dib_bits_to_device(dc, dx, dy, w, h, sx, sy, first,
                                       count < 0 ? d.height : count, d.bits.data(), d.header.data(),
                                       use);
}

uint8_t screen_at(int x, int y) { return headless_screen_pixel(x, y); }

TEST_F(Headless, BitmapOutputAddressesRowsFromTheBottom) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    Dib d = index_dib(8, 4);
    // The whole bitmap: its top row (memory row 3) lands on window row 20.
    EXPECT_EQ(output(dc, d, 10, 20, 8, 4, 0, 0), 4);
    // Memory row 3 is the top of the picture, so its first pixel, 49, is at the upper-left corner.
    // The pixel in the opposite corner is row 0, column 7, which is 8.
    EXPECT_EQ(screen_at(10, 20), 3 * 16 + 1);
    EXPECT_EQ(screen_at(17, 23), 8);
    EXPECT_EQ(screen_at(9, 20), 0);
    EXPECT_EQ(screen_at(18, 20), 0);
    // A 3 x 2 part whose lower-left corner is column 2 of row 1 from the bottom.
    EXPECT_EQ(output(dc, d, 100, 100, 3, 2, 2, 1), 2);
    // The part covers rows 1 and 2, so row 2 is on top: 2 * 16 + 2 + 1 = 35. One row lower and two
    // columns right is row 1, column 4, which is 21.
    EXPECT_EQ(screen_at(100, 100), 2 * 16 + 3);
    EXPECT_EQ(screen_at(102, 101), 1 * 16 + 5);
    EXPECT_EQ(screen_at(103, 101), 0);
    // Only the scan lines handed over are drawn: the bottom two.
    EXPECT_EQ(output(dc, d, 200, 200, 8, 4, 0, 0, 0, 2), 2);
    // The two rows handed over are the lowest of the four, so they fill window rows 202 and 203
    // and leave 200 and 201 as they were.
    EXPECT_EQ(screen_at(200, 201), 0);
    EXPECT_EQ(screen_at(200, 202), 1 * 16 + 1);
    ASSERT_EQ(headless_pastes().size(), 3u);
    // The second record is read because its source corner and size differ from the whole bitmap,
    // so swapped fields would show.
    const HeadlessPaste& p = headless_pastes()[1];
    EXPECT_EQ(p.dest_x, 100);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.src_x, 2);
    EXPECT_EQ(p.src_y, 1);
    EXPECT_EQ(p.bitmap_width, 8);
    EXPECT_EQ(p.bitmap_height, 4);
    EXPECT_EQ(p.bit_count, 8);
    EXPECT_EQ(p.color_use, DIB_PAL_COLORS);
}

TEST_F(Headless, BitmapOutputIsClippedToTheWindowAndTheBitmap) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    Dib d = index_dib(8, 4);
    struct Case {
        int dx, dy, w, h, sx, sy;
        int rows;                     // scan lines copied
        int probe_x, probe_y, probe;  // one window pixel and what it must hold
    };
    // In the first case the top row falls above the window, three rows remain, and window pixel
    // (0, 0) shows row 2, column 2: 35. In the fourth the rectangle is 100 rows high and is filled
    // from its lower edge, so bitmap row 3 lands on 310 + 99 - 3 = 406.
    const Case cases[] = {
        {-2, -1, 8, 4, 0, 0, 3, 0, 0, 2 * 16 + 3},          // off the top-left corner
        {636, 478, 8, 4, 0, 0, 2, 639, 479, 2 * 16 + 4},    // off the bottom-right corner
        {300, 300, 100, 4, 0, 0, 4, 307, 300, 3 * 16 + 8},  // wider than the bitmap
        {300, 310, 8, 100, 0, 0, 4, 300, 406, 3 * 16 + 1},  // taller: only real rows
        {400, 400, 8, 4, -3, 0, 4, 403, 400, 3 * 16 + 1},   // source left of the bitmap
        {500, 400, 4, 4, 6, 2, 2, 501, 402, 3 * 16 + 8},    // source off its right and top
        {10, 10, 8, 4, 0, 0, 0, 10, 10, 0},                 // no rows handed over
        {2000, 10, 8, 4, 0, 0, 0, 10, 10, 0},               // outside the window
    };
    for (const Case& c : cases) {
        // Two cases expect no copied rows. Only the one at dx 10 gets there by handing over none;
        // the one outside the window still passes the whole bitmap.
        int count = c.rows == 0 && c.dx == 10 ? 0 : -1;
        EXPECT_EQ(output(dc, d, c.dx, c.dy, c.w, c.h, c.sx, c.sy, 0, count), c.rows)
            << c.dx << "," << c.dy;
        EXPECT_EQ(screen_at(c.probe_x, c.probe_y), c.probe) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(screen_at(300, 304), 0);  // below the bitmap's rows: untouched
    EXPECT_EQ(screen_at(308, 300), 0);  // right of the bitmap's columns: untouched
}

// Rows of every length the row copy takes in different steps (under 32 bytes, whole and
// partial 32- and 128-byte blocks, whole 640-byte rows in one move), from source and to window
// columns of every alignment: each pixel lands where it belongs and nothing beside the rectangle
// changes.
TEST_F(Headless, BitmapOutputCopiesRowsOfEveryLengthExactly) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    // 640 is a multiple of 4, so rows have no padding and row * width is a correct offset into the
    // pixels.
    const int width = 640, height = 9;
    Dib d = index_dib(width, height);
    for (int row = 0; row < height; row++) {
        for (int x = 0; x < width; x++) {
            // The values run from 1 to 255 and change from column to column and row to row, so a
            // row copied one pixel off or from the wrong line does not match. Row 1, column 2
            // gives 131 + 14 + 1 = 146.
            d.bits[static_cast<size_t>(row) * width + x] =
                static_cast<uint8_t>((row * 131 + x * 7) % 255 + 1);
        }
    }
    // The window as it must look: what each output put there.
    std::vector<uint8_t> want(640 * 480, 0);
    struct Case {
        int dx, dy, w, h, sx, sy;
    };
    // All rectangles lie fully inside the window and the bitmap, the last one ending at row 471 +
    // 9 = 480, so each output must report its full height.
    const Case cases[] = {
        {3, 0, 1, 9, 5, 0},       {40, 12, 31, 9, 1, 0},     {100, 30, 32, 4, 0, 2},
        {7, 40, 33, 9, 3, 0},     {200, 60, 127, 5, 9, 1},   {64, 80, 128, 9, 0, 0},
        {301, 100, 129, 9, 2, 0}, {440, 120, 200, 3, 17, 6}, {172, 150, 296, 9, 172, 0},
        {1, 200, 639, 9, 0, 0},   {0, 300, 640, 9, 0, 0},    {0, 471, 640, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " wide at " << c.dx << ", " << c.dy);
        ASSERT_EQ(output(dc, d, c.dx, c.dy, c.w, c.h, c.sx, c.sy), c.h);
        for (int j = 0; j < c.h; j++) {
            // Window row j takes the source row counted down from the top of the part: with sy 2
            // and h 4, j = 0 reads row 5 and j = 3 reads row 2.
            const uint8_t* from = &d.bits[static_cast<size_t>(c.sy + c.h - 1 - j) * width + c.sx];
            std::memcpy(&want[static_cast<size_t>(c.dy + j) * 640 + c.dx], from, c.w);
        }
        size_t first_wrong = 0;
        // Compares the whole window after every output and not just the new rectangle, so a byte
        // written beside it is caught in the case that wrote it. The index splits into column (%
        // 640) and row (/ 640).
        while (first_wrong < want.size() &&
               screen_at(first_wrong % 640, first_wrong / 640) == want[first_wrong])
            first_wrong++;
        ASSERT_EQ(first_wrong, want.size())
            << "at column " << first_wrong % 640 << ", row " << first_wrong / 640;
    }
}

TEST_F(Headless, BitmapColourTablesMapToDisplayEntries) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    // A palette-index table that is not the identity.
    Dib d = index_dib(4, 1);
    // The table is reversed, so pixel values 1 to 4 must show as 254 down to 251. A copy that
    // skipped the table would leave 1 to 4.
    for (int i = 0; i < 256; i++)
        put16(d.header, 40 + 2 * static_cast<size_t>(i), static_cast<uint32_t>(255 - i));
    output(dc, d, 0, 0, 4, 1, 0, 0);
    EXPECT_EQ(screen_at(0, 0), 254);
    EXPECT_EQ(screen_at(3, 0), 251);

    // RGB quads go to the nearest colour the display shows.
    Dib rgb = make_dib(2, 1, 8, 1024, 0);
    // A quad is stored as blue, green, red and a spare byte, so offset 2 is red and offset 1
    // green.
    rgb.header[40 + 4 * 1 + 2] = 250;  // entry 1: red 250
    rgb.header[40 + 4 * 2 + 1] = 120;  // entry 2: green 120
    rgb.bits[0] = 1;
    rgb.bits[1] = 2;
    output(dc, rgb, 0, 1, 2, 1, 0, 0, 0, -1, DIB_RGB_COLORS);
    // No display entry is exactly (250, 0, 0) or (0, 120, 0); the nearest ones are the static red
    // at 249 and the dark green at 2.
    EXPECT_EQ(screen_at(0, 1), 249);  // (255, 0, 0)
    EXPECT_EQ(screen_at(1, 1), 2);    // (0, 128, 0)

    // 16-bit 5-6-5 and 24-bit pixels likewise.
    Dib deep = make_dib(2, 1, 16, 12, 3);
    // Compression 3 announces three colour masks after the header, in the order red, green, blue:
    // 5, 6 and 5 bits.
    put32(deep.header, 40, 0xF800);
    put32(deep.header, 44, 0x07E0);
    put32(deep.header, 48, 0x001F);
    // All green bits set gives full green, entry 250, and the second pixel with every bit set
    // gives white, entry 255.
    put16(deep.bits, 0, 0x07E0);
    put16(deep.bits, 2, 0xFFFF);
    output(dc, deep, 0, 2, 2, 1, 0, 0, 0, -1, DIB_RGB_COLORS);
    EXPECT_EQ(screen_at(0, 2), 250);
    EXPECT_EQ(screen_at(1, 2), 255);
    Dib true_colour = make_dib(1, 1, 24, 0, 0);
    // A 24-bit pixel starts with its blue byte, so this is (0, 0, 250), closest to the blue at
    // 252.
    true_colour.bits[0] = 250;  // blue
    output(dc, true_colour, 0, 3, 1, 1, 0, 0, 0, -1, DIB_RGB_COLORS);
    EXPECT_EQ(screen_at(0, 3), 252);
}

TEST_F(Headless, BitmapOutputRefusesUnreadableHeaders) {
    PlatWindow w = make_window();
    PlatDC dc = plat_get_dc(w);
    Dib d = index_dib(4, 4);
    struct Case {
        size_t at;
        uint32_t value;
        // Tells whether the field takes 32 or 16 bits; a 32-bit write at offset 14 would spill
        // into the compression field after it.
        bool wide;
    };
    const Case cases[] = {{0, 12, true},                         // header size
                          {8, static_cast<uint32_t>(-4), true},  // top-down
                          {4, 0, true},                          // width 0
                          {14, 4, false},                        // 4 bits a pixel
                          {16, 1, true}};                        // run-length compressed
    for (const Case& c : cases) {
        // A fresh copy for each case, so exactly one field is wrong at a time and the refusal can
        // be put down to it.
        Dib bad = d;
        if (c.wide)
            put32(bad.header, c.at, c.value);
        else
            put16(bad.header, c.at, c.value);
        EXPECT_EQ(output(dc, bad, 0, 0, 4, 4, 0, 0, 0, 4), 0) << c.at;
    }
    EXPECT_EQ(screen_at(0, 0), 0);
    // The bitmap is good here, but the device context does not exist, and the answer is again 0
    // rows.
    EXPECT_EQ(plat_set_dib_bits_to_device(0x7777, 0, 0, 4, 4, 0, 0, 0, 4, d.bits.data(),
                                          d.header.data(), DIB_PAL_COLORS),
              0);
}

// ---------------------------------------------------------------------------------------------
// Cursors

TEST_F(Headless, CursorsKeepTheirPlanesAndTheDisplayCount) {
    // One bit a pixel: 32 pixels take 4 bytes, and 32 rows make 128 bytes for each plane.
    std::vector<uint8_t> and_plane(4 * 32, 0xFF), xor_plane(4 * 32, 0);
    and_plane[0] = 0x9F;
    // Offset 4 is the first byte of the second row, so the check below also covers the row layout.
    xor_plane[4] = 0x60;
    PlatCursor a = plat_create_cursor(plat_window_instance(0), 1, 2, 32, 32, and_plane.data(),
                                      xor_plane.data());
    ASSERT_NE(a, 0u);
    and_plane[0] = 0;  // the platform holds its own copy
    std::vector<uint8_t> and_copy, xor_copy;
    int32_t hx = 0, hy = 0;
    ASSERT_TRUE(headless_cursor_planes(a, &and_copy, &xor_copy, &hx, &hy));
    EXPECT_EQ(and_copy.size(), 128u);
    EXPECT_EQ(and_copy[0], 0x9F);
    EXPECT_EQ(xor_copy[4], 0x60);
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 2);
    PlatCursor b = plat_create_cursor(1, 0, 0, 32, 32, and_plane.data(), xor_plane.data());
    // The planes are the same, but a width of 12 is refused and no cursor is made.
    EXPECT_EQ(plat_create_cursor(1, 0, 0, 12, 32, and_plane.data(), xor_plane.data()), 0u);

    // Setting a cursor answers with the one it replaces. The history also keeps the change to 0,
    // which means no cursor.
    EXPECT_EQ(plat_set_cursor(a), 0u);
    EXPECT_EQ(plat_set_cursor(b), a);
    EXPECT_EQ(plat_set_cursor(0), b);
    EXPECT_EQ(headless_cursor_history(), (std::vector<PlatCursor>{a, b, 0}));
    // Hiding takes one from a count that starts at 0 and showing adds one: -1, 0, 1. The call
    // counter goes up for both kinds, hence 3.
    EXPECT_EQ(plat_show_cursor(0), -1);
    EXPECT_EQ(plat_show_cursor(1), 0);
    EXPECT_EQ(plat_show_cursor(1), 1);
    EXPECT_EQ(headless_cursor_count(), 1);
    EXPECT_EQ(headless_show_cursor_calls(), 3);
    plat_set_cursor(a);
    // The cursor is the current one when it is destroyed, so the current cursor has to fall back
    // to 0 and must not keep the dead handle.
    plat_destroy_cursor(a);
    EXPECT_FALSE(headless_cursor_planes(a, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(headless_current_cursor(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Sound and the sequencer

std::vector<uint8_t> wav_image(size_t samples) {
    // 44 header bytes and then the samples; 0x80 is silence in unsigned 8-bit sound.
    std::vector<uint8_t> v(44 + samples, 0x80);
    memcpy(v.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 + 100 - 8 = 136 for 100 samples.
    put32(v, 4, static_cast<uint32_t>(36 + samples));
    memcpy(v.data() + 8, "WAVEfmt ", 8);
    put32(v, 16, 16);
    put16(v, 20, 1);      // PCM
    put16(v, 22, 1);      // mono
    put32(v, 24, 11025);  // rate
    put32(v, 28, 11025);  // bytes a second
    put16(v, 32, 1);      // block align
    put16(v, 34, 8);      // bits
    memcpy(v.data() + 36, "data", 4);
    put32(v, 40, static_cast<uint32_t>(samples));
    return v;
}

TEST_F(Headless, SoundsAreCheckedCopiedAndRecorded) {
    std::vector<uint8_t> good = wav_image(100);
    EXPECT_EQ(plat_play_sound(good.data(), good.size(), 0x2005), 1);
    good[50] = 0;  // the recorder holds a copy
    // A null image is a valid call too, and it is recorded as an entry with an empty image.
    EXPECT_EQ(plat_play_sound(nullptr, 0, 0x2005), 1);
    ASSERT_EQ(headless_sounds().size(), 2u);
    EXPECT_EQ(headless_sounds()[0].image.size(), 144u);
    EXPECT_EQ(headless_sounds()[0].image[50], 0x80);
    EXPECT_EQ(headless_sounds()[0].flags, 0x2005u);
    EXPECT_TRUE(headless_sounds()[1].image.empty());

    struct Damage {
        const char* what;
        size_t at;  // byte to change, or the size to cut to when value < 0
        int value;
    };
    // The last two change one byte of a length. Byte 41 turns the data length of 100 (0x64) into
    // 0x7F64, which is 32612, and byte 7 is the highest byte of the RIFF size.
    const Damage damages[] = {
        {"cut inside the data", 100, -1},
        {"cut inside the header", 30, -1},
        {"not RIFF", 0, 'X'},
        {"not WAVE", 8, 'X'},
        {"format chunk too short", 16, 8},
        {"no channels", 22, 0},
        {"data longer than the image", 41, 0x7F},
        {"riff size beyond the image", 7, 0x10},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = wav_image(100);
        if (d.value < 0)
            bad.resize(d.at);
        else
            bad[d.at] = static_cast<uint8_t>(d.value);
        EXPECT_EQ(plat_play_sound(bad.data(), bad.size(), 0x2005), 0) << d.what;
    }
    // Still the two from the start: a refused image leaves no record.
    EXPECT_EQ(headless_sounds().size(), 2u);

    // 32-bit float samples (plain, or the extensible format's float sub-format) must all be
    // numbers: a NaN or an infinity has no sample value for a player to convert.
    auto float_image = [&](bool extensible, uint32_t sample) {
        std::vector<uint8_t> v = wav_image(100);
        // Format 3 is plain float and 0xFFFE the extensible format, which names its real format in
        // a GUID further on.
        put16(v, 20, extensible ? 0xFFFE : 3);
        // One mono sample is 4 bytes now, so the 100 data bytes hold 25 samples.
        put16(v, 32, 4);
        put16(v, 34, 32);
        if (extensible) {  // a 40-byte format chunk: the GUID's first two bytes name float
            // The format data grows from 16 to 40 bytes. The first 8 of the added 24 come before
            // the GUID, so more[8] is its first byte.
            std::vector<uint8_t> more(24, 0);
            more[8] = 3;
            // Offset 36 is where the data chunk began; it moves behind the longer format chunk.
            // The chunk length and the RIFF size are corrected to match.
            v.insert(v.begin() + 36, more.begin(), more.end());
            put32(v, 16, 40);
            put32(v, 4, static_cast<uint32_t>(v.size() - 8));
        }
        // Changes the last sample but one, so a check that looked only at the first sample would
        // miss it.
        put32(v, v.size() - 8, sample);
        return v;
    };
    // In order: 0.5, a NaN, minus infinity and another NaN. Only the first is a number, so only it
    // may be accepted.
    const uint32_t samples[] = {0x3F000000u, 0x7FC00000u, 0xFF800000u, 0xFFFFFFFFu};
    for (bool extensible : {false, true}) {
        for (uint32_t sample : samples) {
            std::vector<uint8_t> v = float_image(extensible, sample);
            EXPECT_EQ(plat_play_sound(v.data(), v.size(), 0x2005), sample == 0x3F000000u ? 1 : 0)
                << (extensible ? "extensible " : "") << std::hex << sample;
        }
    }
}

TEST_F(Headless, SequencerNoticesComeOnceForEachEndOrStop) {
    PlatWindow w = make_window();
    drain();
    // Starts at a value that is not 0, to show that a failed open writes 0 into it.
    uint32_t device = 99;
    EXPECT_EQ(plat_mci_open("/nonexistent/piece.mid", 0x2202, &device), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(device, 0u);
    EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, w, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(plat_mci_stop(device, 0), MCIERR_INVALID_DEVICE_ID);

    char path[] = "/tmp/vantorel-piece-XXXXXX";
    // Creates an empty file. That is enough for the open to succeed, because this backend plays
    // nothing.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(plat_mci_open(path, 0x2202, &device), 0u);
    // The device stays usable after its file is gone: the plays below still succeed.
    unlink(path);
    EXPECT_NE(device, 0u);

    // Empties the queue and returns only the sequencer's notices. Everything is dispatched, paints
    // included, so that the loop comes to an end.
    auto notices = [&]() {
        std::vector<Seen> out;
        PlatMessage m;
        while (plat_peek_message(&m)) {
            if (m.message == MM_MCINOTIFY) out.push_back({m.message, m.wparam, m.lparam});
            plat_dispatch_message(&m);
        }
        return out;
    };
    EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, w, 0), 0u);
    // Stopping a piece that was started with MCI_NOTIFY posts its notice, and the notice is used
    // up by that.
    EXPECT_EQ(plat_mci_stop(device, 0), 0u);
    EXPECT_EQ(plat_mci_stop(device, 0), 0u);  // not playing: no second notice
    std::vector<Seen> got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lparam, static_cast<int32_t>(device));

    plat_mci_play(device, 0, w, 0);  // no notice asked for
    plat_mci_stop(device, 0);
    EXPECT_TRUE(notices().empty());

    plat_mci_play(device, MCI_NOTIFY | MCI_FROM, w, 0);
    // Stands for the piece reaching its end. The second call finds nothing playing and adds no
    // notice.
    headless_mci_finish_piece();
    headless_mci_finish_piece();
    got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wparam, MCI_NOTIFY_SUCCESSFUL);

    plat_mci_play(device, MCI_NOTIFY, w, 0);
    // Closing while a piece plays also ends it, so one notice is due, and the device number is
    // invalid from then on.
    EXPECT_EQ(plat_mci_close(device, MCI_WAIT), 0u);
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, w, 0), MCIERR_INVALID_DEVICE_ID);

    std::vector<std::string> commands;
    for (const HeadlessMci& c : headless_mci()) commands.push_back(c.command);
    // Calls that failed are recorded as well: the first three and the last. That puts the
    // successful open at index 3 and the play with MCI_FROM at index 9.
    EXPECT_EQ(commands,
              (std::vector<std::string>{"open", "play", "stop", "open", "play", "stop", "stop",
                                        "play", "stop", "play", "play", "close", "play"}));
    EXPECT_EQ(headless_mci()[3].element, path);
    EXPECT_EQ(headless_mci()[9].flags, MCI_NOTIFY | MCI_FROM);
}

// ---------------------------------------------------------------------------------------------
// Memory, files, directories

TEST_F(Headless, MemoryIsZeroedCountedAndLimited) {
    HeadlessConfig config;
    config.memory_limit = 1000;
    start(config);
    uint8_t* a = static_cast<uint8_t*>(plat_mem_alloc(600));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 600; i++) ASSERT_EQ(a[i], 0);
    EXPECT_EQ(headless_memory_in_use(), 600);
    // 600 + 401 is one byte over the limit of 1000 and is refused, while the 400 below fill it
    // exactly.
    EXPECT_EQ(plat_mem_alloc(401), nullptr);
    void* b = plat_mem_alloc(400);
    EXPECT_NE(b, nullptr);
    plat_mem_free(a);
    EXPECT_EQ(headless_memory_in_use(), 400);
    // A block from before a reset does not unbalance the new count.
    start(HeadlessConfig{});
    // This block was counted before the reset. Subtracting its 400 bytes now would take the count
    // to -400.
    plat_mem_free(b);
    EXPECT_EQ(headless_memory_in_use(), 0);
}

TEST_F(Headless, FilesReadSeekAndClose) {
    char path[] = "/tmp/vantorel-file-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    close(fd);
    EXPECT_EQ(plat_file_open("/nonexistent/file"), 0u);
    // A directory is refused, although the system itself can open one for reading.
    EXPECT_EQ(plat_file_open("/tmp"), 0u);
    PlatFile f = plat_file_open(path);
    // On POSIX systems an open file keeps its contents after its name is removed, so nothing is
    // left behind if a check below fails.
    unlink(path);
    ASSERT_NE(f, 0u);
    // The handle has to fit into 16 bits.
    EXPECT_LT(f, 65536u);
    EXPECT_EQ(headless_open_files(), 1);
    char buffer[16] = {};
    uint32_t got = 0;
    EXPECT_EQ(plat_file_read(f, buffer, 4, &got), 1);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The last argument is the origin: 1 counts from the present position, 4 + 2 = 6, and 0 from
    // the start.
    EXPECT_EQ(plat_file_seek(f, 2, 1), 6);
    // 6 - 7 lies before the start. The refused seek leaves the position at 6, as the next read
    // shows by starting with '6'.
    EXPECT_EQ(plat_file_seek(f, -7, 1), -1);  // before the start
    EXPECT_EQ(plat_file_read(f, buffer, 16, &got), 1);
    EXPECT_EQ(got, 4u);  // a short read reports what arrived
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(plat_file_seek(f, 1, 0), 1);
    plat_file_close(f);
    EXPECT_EQ(headless_open_files(), 0);
    EXPECT_EQ(plat_file_read(f, buffer, 1, &got), 0);
    EXPECT_EQ(plat_file_seek(f, 0, 0), -1);
}

TEST_F(Headless, UserDataDirectory) {
    struct Case {
        const char* data_home;  // null: unset
        const char* home;
        const char* expected;  // null: unknown
    };
    // A trailing slash is dropped, a relative XDG_DATA_HOME is ignored in favour of HOME, and with
    // neither set there is no answer.
    const Case cases[] = {{"/data/x/", "/home/u", "/data/x"},
                          {"relative", "/home/u", "/home/u/.local/share"},
                          {nullptr, "/home/u/", "/home/u/.local/share"},
                          {nullptr, nullptr, nullptr}};
    for (const Case& c : cases) {
        if (c.data_home)
            setenv("XDG_DATA_HOME", c.data_home, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        char out[64];
        int32_t length = plat_user_data_dir(out, sizeof(out));
        if (c.expected == nullptr) {
            EXPECT_EQ(length, 0);
            continue;
        }
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(length, static_cast<int32_t>(strlen(c.expected)));
        // The length does not count the closing zero, so a buffer of exactly that length is too
        // small by one: "/data/x" needs 8 bytes.
        EXPECT_EQ(plat_user_data_dir(out, strlen(c.expected)), 0);  // no room for the end
    }
}

TEST_F(Headless, CurrentDirectoryWritableIsConfigurable) {
    HeadlessConfig config;
    // 0 and 1 fix the answer whatever the real folder allows; -1 below asks the file system.
    config.current_dir_writable = 0;
    start(config);
    EXPECT_EQ(plat_current_dir_writable(), 0);
    config.current_dir_writable = 1;
    start(config);
    EXPECT_EQ(plat_current_dir_writable(), 1);
    char dir[] = "/tmp/vantorel-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[512];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    // The working directory belongs to the whole process, so the old one is kept and restored
    // before the temporary folder is removed.
    ASSERT_EQ(chdir(dir), 0);
    config.current_dir_writable = -1;
    start(config);
    EXPECT_EQ(plat_current_dir_writable(), 1);
    chmod(dir, 0500);
    // Root may write anyway; the answer must follow what access() says.
    EXPECT_EQ(plat_current_dir_writable(), access(".", W_OK) == 0 ? 1 : 0);
    chmod(dir, 0700);
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

// Reads a whole small file, or "<none>" when it cannot be opened.
std::string file_text(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "<none>";
    char buffer[256];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    fclose(f);
    return std::string(buffer, n);
}

// How many entries a directory holds besides . and ..
int32_t entries_in(const std::string& dir) {
    // -A lists hidden names as well but not . and .., so a leftover temporary file would be
    // counted whatever its name. The result is -1 if the command gives no number.
    std::string command = "ls -A '" + dir + "' | wc -l";
    FILE* p = popen(command.c_str(), "r");
    int32_t n = -1;
    if (p != nullptr && fscanf(p, "%d", &n) != 1) n = -1;
    if (p != nullptr) pclose(p);
    return n;
}

TEST_F(Headless, FileReplaceIsAllOrNothingAndTrustsNoFixedName) {
    char dir[] = "/tmp/vantorel-replace-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/slots.dat";
    EXPECT_EQ(plat_path_exists(path.c_str()), 0);
    // The file does not exist yet, so replacing also covers the first save.
    EXPECT_EQ(plat_file_replace(path.c_str(), "first", 5), 1);
    EXPECT_EQ(file_text(path), "first");
    // Links and directories at the names an older save used are neither followed nor in the way.
    ASSERT_EQ(symlink("/nonexistent/target", (path + ".tmp").c_str()), 0);
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0700), 0);
    // The new contents must arrive although both planted names are in the folder, and this time an
    // older slots.dat is there to be replaced.
    EXPECT_EQ(plat_file_replace(path.c_str(), "second", 6), 1);
    EXPECT_EQ(file_text(path), "second");
    EXPECT_EQ(entries_in(dir), 3);  // slots.dat and the two planted names, no leftover
    // A directory at the path itself cannot be replaced: failure, and nothing left behind.
    std::string blocked = std::string(dir) + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    EXPECT_EQ(plat_file_replace(blocked.c_str(), "x", 1), 0);
    // The three entries from before and the blocked directory. A temporary file left by the failed
    // call would make it five.
    EXPECT_EQ(entries_in(dir), 4);
    EXPECT_EQ(plat_path_exists((path + ".tmp").c_str()), 1);  // a dangling link still exists
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// Replacing leaves nothing of its own behind: the temporary files of replacements that a kill
// cut short are removed by the next one that finishes; look-alikes that it did not make stay.
TEST_F(Headless, FileReplaceRemovesLeftoversOfUnfinishedReplacements) {
    char dir[] = "/tmp/vantorel-leftover-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/slots.dat";
    struct Case {
        const char* name;
        bool removed;
    };
    // A leftover is the file's own name, then ".new-" and exactly six characters. Three or seven
    // characters, another file's name and the lock file do not fit and must survive.
    const Case cases[] = {{"slots.dat.new-a1B2c3", true},  {"slots.dat.new-zzzzzz", true},
                          {"slots.dat.new-abc", false},    {"slots.dat.new-abcdefg", false},
                          {"other.dat.new-a1B2c3", false}, {"slots.dat.lock", false}};
    for (const Case& c : cases) {
        FILE* f = fopen((std::string(dir) + "/" + c.name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("old", f);
        fclose(f);
    }
    // A link named like a leftover is not a file the replacement made.
    ASSERT_EQ(symlink("/nonexistent", (path + ".new-LINK00").c_str()), 0);
    // The clean-up is part of a successful replacement, so this single call must both write the
    // file and remove the two leftovers.
    EXPECT_EQ(plat_file_replace(path.c_str(), "new", 3), 1);
    EXPECT_EQ(file_text(path), "new");
    for (const Case& c : cases)
        EXPECT_EQ(plat_path_exists((std::string(dir) + "/" + c.name).c_str()), c.removed ? 0 : 1)
            << c.name;
    // Its name fits the pattern with six characters, so only its being a link keeps it.
    EXPECT_EQ(plat_path_exists((path + ".new-LINK00").c_str()), 1);
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// An exclusive lock: taken once, refused to a second taker until released, never taken on
// something that is not a plain file or through a link, and the file is left as it was.
TEST_F(Headless, FileLockIsExclusiveAndTakesOnlyPlainFilesAndDirectories) {
    char dir[] = "/tmp/vantorel-lock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    std::string path = d + "/slots.dat.lock";
    // second starts at 7 so that the check below can tell a handle set to 0 from one left
    // untouched.
    PlatLock first = 0, second = 7;
    EXPECT_EQ(plat_file_lock(path.c_str(), &first), PLAT_LOCK_TAKEN);
    EXPECT_NE(first, 0u);
    // Taking the lock creates the missing file and writes nothing into it.
    EXPECT_EQ(file_text(path), "");
    // The lock is refused even to the process that holds it, so it does not nest.
    EXPECT_EQ(plat_file_lock(path.c_str(), &second), PLAT_LOCK_HELD);
    EXPECT_EQ(second, 0u);
    // Held in a child process too; and once released, the child takes it.
    auto child_result = [&] {
        // The child tries the lock itself and reports through its exit status. _exit leaves at
        // once, so the child runs none of the parent's exit handlers and does not flush its
        // buffered output a second time.
        pid_t pid = fork();
        if (pid == 0) {
            PlatLock lock = 0;
            // An exit status holds only 0 to 255, so the result is moved up by one, which lets a
            // -1 through, and moved back in the parent. -9 stands for a child that did not exit
            // normally.
            _exit(plat_file_lock(path.c_str(), &lock) + 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) - 1 : -9;
    };
    EXPECT_EQ(child_result(), PLAT_LOCK_HELD);
    plat_file_unlock(first);
    EXPECT_EQ(child_result(), PLAT_LOCK_TAKEN);
    // The child took the lock just before and never released it; its exit did, so the parent can
    // have it now.
    EXPECT_EQ(plat_file_lock(path.c_str(), &second), PLAT_LOCK_TAKEN);
    plat_file_unlock(second);
    // Handle 0 is accepted and does nothing, so callers may unlock without checking that they got
    // a lock.
    plat_file_unlock(0);

    // A directory, a named pipe, a link (dangling or to a lockable file) at the name.
    ASSERT_EQ(mkdir((d + "/dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/nonexistent", (d + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink(path.c_str(), (d + "/link").c_str()), 0);
    // "link" points to a file that was locked successfully above, so it is the link itself that is
    // refused and not its target.
    for (const char* name : {"fifo", "dangling", "link"}) {
        PlatLock lock = 5;
        EXPECT_EQ(plat_file_lock((d + "/" + name).c_str(), &lock), PLAT_LOCK_UNAVAILABLE) << name;
        EXPECT_EQ(lock, 0u) << name;
    }
    // A directory is locked as it is, as exclusively.
    PlatLock dir_lock = 0, again = 5;
    EXPECT_EQ(plat_file_lock((d + "/dir").c_str(), &dir_lock), PLAT_LOCK_TAKEN);
    EXPECT_EQ(plat_file_lock((d + "/dir").c_str(), &again), PLAT_LOCK_HELD);
    EXPECT_EQ(again, 0u);
    plat_file_unlock(dir_lock);
    EXPECT_EQ(plat_path_exists("/nonexistent"), 0);
    // A directory that takes no new file has no lock to give (unless the user may write anyway).
    ASSERT_EQ(mkdir((d + "/closed").c_str(), 0500), 0);
    PlatLock closed = 0;
    int32_t result = plat_file_lock((d + "/closed/x.lock").c_str(), &closed);
    // Compared with access() because root may write to a folder of mode 0500 and then does get the
    // lock.
    EXPECT_EQ(result,
              access((d + "/closed").c_str(), W_OK) == 0 ? PLAT_LOCK_TAKEN : PLAT_LOCK_UNAVAILABLE);
    plat_file_unlock(closed);
    chmod((d + "/closed").c_str(), 0700);
    std::string cleanup = "rm -rf '" + d + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

TEST_F(Headless, SameFileFollowsLinksAndOtherNames) {
    char dir[] = "/tmp/vantorel-same-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    ASSERT_EQ(mkdir((d + "/data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d + "/other").c_str(), 0700), 0);
    ASSERT_EQ(symlink((d + "/data").c_str(), (d + "/link").c_str()), 0);
    struct Case {
        std::string a, b;
        int32_t same;
    };
    // A path counts by what it leads to, not by its spelling. Missing files are never the same,
    // not even a missing path compared with itself.
    const Case cases[] = {{d + "/data", d + "/link", 1},
                          {d + "/data", d + "/other/../data/.", 1},
                          {d + "/data", d + "/other", 0},
                          {d + "/data", d + "/missing", 0},
                          {d + "/missing", d + "/missing", 0},
                          {"", d, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(plat_same_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
    std::string cleanup = "rm -rf '" + d + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

TEST_F(Headless, MakeDirTellsWhetherItWasCreatedNow) {
    char dir[] = "/tmp/vantorel-mkdir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string sub = std::string(dir) + "/marzelcd";
    EXPECT_EQ(plat_make_dir(sub.c_str()), 1);
    EXPECT_EQ(plat_make_dir(sub.c_str()), 0);  // already there
    struct stat info;
    ASSERT_EQ(stat(sub.c_str(), &info), 0);
    // Only the owner gets access. The usual umask could not produce this from a wider mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(plat_make_dir((sub + "/a/b").c_str()), 0);  // parents are not made
    // rmdir removes only empty folders, so this also shows that the failed "/a/b" call left
    // nothing inside.
    EXPECT_EQ(rmdir(sub.c_str()), 0);
    EXPECT_EQ(rmdir(dir), 0);
}

TEST_F(Headless, ProgramDirAndChangeDir) {
    char exe_dir[4096];
    int32_t length = plat_program_dir(exe_dir, sizeof exe_dir);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), strlen(exe_dir));
    // This test program lives in the build tree's tests/platform folder.
    EXPECT_NE(std::string(exe_dir).find("/tests/platform"), std::string::npos);
    // The length leaves out the closing zero, so a buffer of that size is one byte short and the
    // answer is 0, not a shortened path.
    EXPECT_EQ(plat_program_dir(exe_dir, static_cast<size_t>(length)), 0);  // no room for the end
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(plat_change_dir("/"), 1);
    char now[16];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, "/");
    EXPECT_EQ(plat_change_dir("/nonexistent/dir"), 0);
    // Goes back to the first folder, because the change holds for the whole process and so for
    // later tests. The failed change before it has not moved anything.
    EXPECT_EQ(plat_change_dir(old), 1);
}

TEST_F(Headless, SystemMetricsFollowTheConfiguration) {
    HeadlessConfig config;
    config.screen_width = 640;
    config.screen_height = 480;
    config.mouse_present = 0;
    config.cursor_width = 64;
    start(config);
    EXPECT_EQ(plat_system_metric(SM_CXSCREEN), 640);
    EXPECT_EQ(plat_system_metric(SM_CYSCREEN), 480);
    EXPECT_EQ(plat_system_metric(SM_MOUSEPRESENT), 0);
    EXPECT_EQ(plat_system_metric(SM_CXCURSOR), 64);
    // Only the cursor's width was changed, so its height still has the default of 32.
    EXPECT_EQ(plat_system_metric(SM_CYCURSOR), 32);
}

// ---------------------------------------------------------------------------------------------
// Tick arithmetic

TEST(Ticks, CountAndTimeAgreeAcrossTheWrap) {
    // The last start is 16 ticks before the 32-bit wrap. After 999999 microseconds 18 ticks have
    // passed, and the count has gone through 0 to 2.
    const uint32_t starts[] = {0, 1573040, 0xFFFFFFF0u};
    for (uint32_t start : starts) {
        for (uint64_t now : {uint64_t{0}, uint64_t{999999}, uint64_t{3600000000}}) {
            uint32_t count = ticks_after_us(start, now);
            // Takes the present time as well as the count, because after a wrap the count alone
            // does not tell which moment is meant.
            uint64_t next = ticks_time_us(start, now, count + 1);
            EXPECT_GT(next, now) << start;
            EXPECT_EQ(ticks_after_us(start, next), count + 1) << start;
            // One microsecond earlier the count is still the old one, so next is the very first
            // moment of the new tick and not just some time within it.
            EXPECT_EQ(ticks_after_us(start, next - 1), count) << start;
        }
    }
    // About 18.2 a second: 65543 in an hour.
    EXPECT_EQ(ticks_after_us(0, 3600000000u), 65543u);
    // One tick after the highest 32-bit value the count starts again at 0.
    EXPECT_EQ(ticks_after_us(0xFFFFFFFFu, 54926), 0u);
}

}  // namespace
