// The display's frames, told to the page from a worker: its requestAnimationFrame keeps the
// pace of the display without running the page's own frame work (style, layout, paint, commit
// on the main thread) each time. The page asks for a frame with any message; the answer comes
// in the next display frame, once however often it was asked. Without frames in workers the
// first answer says so, and the page uses its own.
'use strict';

var asked = false;
onmessage = function () {
  if (asked) return;
  asked = true;
  requestAnimationFrame(function () {
    asked = false;
    postMessage('frame');
  });
};
postMessage(typeof requestAnimationFrame === 'function' ? 'ready' : 'none');
