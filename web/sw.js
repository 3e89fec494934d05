// Offline play: the game's files are kept in a cache named after the build, filled when this
// worker is installed. Each build gives this file a new version and list, so the browser
// installs the new worker on the next visit; it takes over at once and drops the old cache.
'use strict';

var VERSION = '@VERSION@';
var CACHE = 'vantorel-' + VERSION;
var FILES = [@FILES@];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(['./'].concat(FILES.map(function (name) { return name + '?v=' + VERSION; })));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('vantorel-') === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page itself from the network when it can be had (a new build shows on the next visit),
// else from the cache; the build's files, whose addresses carry the version, from the cache.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(fetch(request).then(function (response) {
      if (response.ok) {
        var copy = response.clone();
        caches.open(CACHE).then(function (cache) { cache.put('./', copy); });
      }
      return response;
    }).catch(function () {
      return caches.match('./', { cacheName: CACHE }).then(function (cached) {
        return cached || Response.error();
      });
    }));
    return;
  }
  event.respondWith(caches.match(request, { cacheName: CACHE }).then(function (cached) {
    return cached || fetch(request);
  }));
});
