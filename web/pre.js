// Runs inside the game's module before it starts: the store of the files the game writes.
//
// The game reads its data and writes its bankroll in its current directory, /vantorel. That
// directory is kept in the browser's IndexedDB (IDBFS), so a reload or a later visit finds the
// bankroll. The data files are preloaded into the same directory and are never stored: they
// come with the page, and a stored old copy must not shadow a newer one.
(function () {
  var dir = '/vantorel';
  // VANTOREL_DATA_FILES comes from the build (data_files.js, made from the CMake list).
  var dataFiles = VANTOREL_DATA_FILES;

  function isData(path) {
    return dataFiles.indexOf(path.slice(path.lastIndexOf('/') + 1)) >= 0 &&
        path.slice(0, path.lastIndexOf('/')) === dir;
  }
  function withoutData(set) {
    Object.keys(set.entries).forEach(function (path) { if (isData(path)) delete set.entries[path]; });
    return set;
  }

  var syncing = false, again = false, lastSignature = '';
  // Set by every call that can change a file's name, size or time: the directory is looked at
  // again only then, not on each of the game's many waits.
  var touched = true;
  function noteChanges() {
    ['write', 'truncate', 'mknod', 'rename', 'unlink', 'rmdir', 'utime', 'symlink'].forEach(function (name) {
      var call = FS[name];
      FS[name] = function () {
        touched = true;
        return call.apply(this, arguments);
      };
    });
  }

  // What the stored files are now: names, sizes and times of everything that is not data.
  function signature() {
    var parts = [];
    try {
      FS.readdir(dir).forEach(function (name) {
        if (name === '.' || name === '..' || dataFiles.indexOf(name) >= 0) return;
        var st = FS.stat(dir + '/' + name);
        parts.push(name + ':' + st.size + ':' + st.mtime.getTime());
      });
    } catch (e) {
      return lastSignature;
    }
    return parts.sort().join('|');
  }

  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('saving the bankroll failed:', err);
      if (Module.web) Module.web.savedCount = (Module.web.savedCount || 0) + 1;
      if (again) { again = false; sync(); }
    });
  }

  // Mounts the store before the data package fills the directory: the tasks given before
  // the game starts run last one first, and the package's own was given before this one.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    noteChanges();
    var getLocalSet = IDBFS.getLocalSet, getRemoteSet = IDBFS.getRemoteSet;
    IDBFS.getLocalSet = function (mount, callback) {
      getLocalSet(mount, function (err, set) { callback(err, set && withoutData(set)); });
    };
    IDBFS.getRemoteSet = function (mount, callback) {
      getRemoteSet(mount, function (err, set) { callback(err, set && withoutData(set)); });
    };
    if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    FS.mount(IDBFS, {}, dir);
    FS.chdir(dir);
    addRunDependency('vantorel-saved-files');
    FS.syncfs(true, function (err) {
      if (err) console.warn('reading the saved bankroll failed:', err);
      lastSignature = signature();
      removeRunDependency('vantorel-saved-files');
    });
  });

  // Called whenever the game waits: stores what it wrote since the last time.
  Module.webSaveFiles = function () {
    if (!touched) return;
    touched = false;
    var now = signature();
    if (now === lastSignature) return;
    lastSignature = now;
    sync();
  };

  // The page is going away: there is no time for a full sync (it reads the store first), so
  // the changed files go straight into the store, in the form the store keeps them.
  Module.webSaveFilesNow = function () {
    var now = signature();
    if (now === lastSignature) return;
    lastSignature = now;
    var db = IDBFS.dbs[dir];
    if (!db) return;
    try {
      var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      var store = tx.objectStore(IDBFS.DB_STORE_NAME);
      FS.readdir(dir).forEach(function (name) {
        if (name === '.' || name === '..' || dataFiles.indexOf(name) >= 0) return;
        var path = dir + '/' + name, st = FS.stat(path);
        if (!FS.isFile(st.mode)) return;
        store.put({ timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path) }, path);
      });
      if (tx.commit) tx.commit();
    } catch (e) {
      console.warn('saving the bankroll failed:', e);
    }
  };
})();

// The game's main function returns only after many suspensions (each wait gives the page a
// turn); the runtime then ends as it would on a plain return, and the page's onExit runs.
(function () {
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    if (!Asyncify.currData) return;
    Asyncify.whenDone().then(function (code) {
      try {
        exit(code);
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    });
  });
})();
