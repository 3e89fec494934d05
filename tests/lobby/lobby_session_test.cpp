// The lobby link in whole headless sessions, with the backend's stand-in lobby window.
#include <vector>

#include "shell/input.h"
#include "shell/lobby.h"
#include "tests/game/game_test.h"

namespace {

typedef GameTest LobbySession;

// In microseconds, the unit of headless_now_us(), to which these offsets are added.
constexpr uint64_t SECOND = 1000000;

// One message the lobby should have received. The message number is not listed because
// expect_lobby_got requires WM_USER for each.
struct Expected {
    uint32_t wparam;
    int32_t lparam;
    int32_t sent;       // 1: sent and waited for, 0: posted
    PlatWindow window;  // 0: the stand-in lobby's
};

// Compares the whole log in order, so an extra, missing or swapped message fails. The size is
// asserted first because the loop indexes expected by got's length; that assert leaves only this
// helper, and the calling test goes on.
void expect_lobby_got(const std::vector<Expected>& expected) {
    const std::vector<HeadlessLobbyMessage>& got = headless_lobby_messages();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(got[i].message, WM_USER);
        EXPECT_EQ(got[i].wparam, expected[i].wparam);
        EXPECT_EQ(got[i].lparam, expected[i].lparam);
        EXPECT_EQ(got[i].sent, expected[i].sent);
        EXPECT_EQ(got[i].window, expected[i].window ? expected[i].window : headless_lobby_window());
    }
}

HeadlessConfig with_lobby() {
    HeadlessConfig config = fixture_config();
    config.lobby_present = 1;
    return config;
}

TEST_F(LobbySession, MusicOffThenEscSendsQuitSettingsClosingInOrder) {
    begin_session(with_lobby());
    PlatWindow game = shell.game_window;
    ASSERT_NE(game, 0u);
    EXPECT_EQ(shell.lobby_window, headless_lobby_window());
    uint64_t t = headless_now_us();
    headless_key_at(t + 1 * SECOND, 'X');
    // Music is bit 1 of the settings value and sound bit 0, so switching music off turns 3 into 1,
    // the wparam expected after the 77.
    headless_key_at(t + 2 * SECOND, 'M');
    headless_key_at(t + 3 * SECOND, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    expect_lobby_got(
        {{88, static_cast<int32_t>(game), 0, 0}, {77, 0, 1, 0}, {1, 0, 1, 0}, {99, 0, 1, 0}});
}

TEST_F(LobbySession, SettingsReportBothSwitches) {
    // The settings value is 2 for music on plus 1 for sound on: /S leaves 2, /M leaves 1, and both
    // leave 0.
    struct Case {
        const char* command_line;
        uint32_t settings;
    };
    const Case cases[] = {{"", 3}, {"/S", 2}, {"/M", 1}, {"/M /S", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        // Each case is a complete session, and exactly three messages are expected every time, so
        // the log has to start empty with each begin_session.
        begin_session(with_lobby(), c.command_line);
        PlatWindow game = shell.game_window;
        // A close that is not the quit command: no quit notice.
        headless_message_at(headless_now_us() + SECOND, WM_CLOSE, 0, 0);
        EXPECT_EQ(finish_session(), 0);
        expect_lobby_got(
            {{88, static_cast<int32_t>(game), 0, 0}, {c.settings, 0, 1, 0}, {99, 0, 1, 0}});
    }
}

TEST_F(LobbySession, LobbyHandleRedirectsLaterMessages) {
    begin_session(with_lobby());
    PlatWindow game = shell.game_window;
    uint64_t t = headless_now_us();
    // Another window of the lobby's: what follows is addressed to it.
    const PlatWindow elsewhere = 0x7FFF1234;
    headless_lobby_send_at(t + 1 * SECOND, 99, static_cast<int32_t>(elsewhere));
    headless_key_at(t + 2 * SECOND, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    expect_lobby_got({{88, static_cast<int32_t>(game), 0, 0},
                      {77, 0, 1, elsewhere},
                      {3, 0, 1, elsewhere},
                      {99, 0, 1, elsewhere}});
}

TEST_F(LobbySession, LobbyHandleFoundLaterWhenStartedWithout) {
    // Started without the lobby window being found, the lobby's 99 connects the link.
    begin_session(with_lobby());
    PlatWindow game = shell.game_window;
    // Cleared only after begin_session, which has already posted the 88; that is why the 88 is
    // still expected although the link is then cut.
    shell.lobby_window = 0;
    uint64_t t = headless_now_us();
    headless_lobby_send_at(t + 1 * SECOND, 99, static_cast<int32_t>(headless_lobby_window()));
    headless_key_at(t + 2 * SECOND, 'Q');
    EXPECT_EQ(finish_session(), 0);
    expect_lobby_got(
        {{88, static_cast<int32_t>(game), 0, 0}, {77, 0, 1, 0}, {3, 0, 1, 0}, {99, 0, 1, 0}});
}

// Leaves every message to the default handling, so the second window adds no behaviour of its own.
int32_t other_window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

TEST_F(LobbySession, LobbyCallsTheGameForward) {
    begin_session(with_lobby());
    // Another window of this program has the focus.
    ASSERT_EQ(plat_register_class("OTHER", 0, other_window_proc), 1);
    PlatWindow other = plat_create_window("OTHER", "other", WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(other, 0u);
    plat_set_active_window(other);
    // Without this check the next expectation could pass with the game window active all along.
    ASSERT_EQ(plat_get_active_window(), other);

    // The lparam is no window handle here, yet the game's window comes forward: the 88 alone
    // decides.
    lobby_message(88, 12345);
    EXPECT_EQ(plat_get_active_window(), shell.game_window);
    // Any other value does nothing.
    plat_set_active_window(other);
    lobby_message(87, 0);
    EXPECT_EQ(plat_get_active_window(), other);
    // Unlike a 99, neither value replaces the lobby's handle.
    EXPECT_EQ(shell.lobby_window, headless_lobby_window());
}

TEST_F(LobbySession, WithoutLobbyTheGameStartsAndClosesNormally) {
    // The key times are absolute here, not offsets from a clock reading. Esc comes ten seconds
    // after the 3, which leaves the spin time to be counted as the one game expected below.
    int32_t code = run_session(fixture_config(), [] {
        headless_key_at(1 * SECOND, 'X');
        headless_key_at(2 * SECOND, '3');
        headless_key_at(12 * SECOND, VK_ESCAPE);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shell.lobby_window, 0u);
    EXPECT_EQ(accounts.games[0], 1);
    EXPECT_TRUE(headless_lobby_messages().empty());
    EXPECT_TRUE(headless_message_boxes().empty());
    EXPECT_TRUE(shell.shut_down_done);
}

}  // namespace
