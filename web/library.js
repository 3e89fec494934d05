// JavaScript functions the web build links in place of Emscripten's own.
mergeInto(LibraryManager.library, {
  // Flushing a file to disk: the files live in memory, and the page stores the bankroll's
  // folder whenever the game next waits (pre.js), so there is nothing to wait for here. (The
  // default would suspend the game for a whole store sync, also where it cannot be suspended:
  // while the page is going away.)
  fd_sync: function (fd) {
    return 0;
  },
});
