// The display's frames, and the canvas, from a worker. Its requestAnimationFrame keeps the pace
// of the display without running the page's own frame work (style, layout, paint, commit on
// the main thread) each time; where the browser lets a worker draw, the page hands it the
// canvas and the changed pixels, so putting them and presenting them are off the main thread.
//
// To the page: first { frames, canvas } (what this browser has); then, from a 'go' until a
// 'stop', a message each display frame: 0, or the pixel buffer put since the last one (the
// page fills it again); and { pixels } for a 'read'. From the page: { canvas } once; a buffer
// of RGBA pixels whose last four 32-bit words say where they go (x, y, w, h); 'go', 'stop';
// { read: [x, y, w, h] }.
'use strict';

var context = null;
var going = false, scheduled = false;
var drawn = [];  // buffers put since the last frame, going back to the page

function schedule() {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(function () {
    scheduled = false;
    if (!going) return;
    var pixels = drawn.pop();
    if (pixels) postMessage(pixels, [pixels]);
    else postMessage(0);
    schedule();
  });
}

onmessage = function (e) {
  var m = e.data;
  if (m instanceof ArrayBuffer) {
    var where = new Int32Array(m, m.byteLength - 16, 4), w = where[2], h = where[3];
    context.putImageData(new ImageData(new Uint8ClampedArray(m, 0, w * h * 4), w, h), where[0], where[1]);
    drawn.push(m);
  } else if (m === 'go') {
    going = true;
    schedule();
  } else if (m === 'stop') {
    going = false;
  } else if (m.canvas) {
    context = m.canvas.getContext('2d', { alpha: false });
  } else if (m.read) {
    var r = m.read;
    var pixels = context.getImageData(r[0], r[1], r[2], r[3]).data.buffer;
    postMessage({ pixels: pixels }, [pixels]);
  }
};

var frames = typeof requestAnimationFrame === 'function';
postMessage({ frames: frames,
              canvas: frames && typeof OffscreenCanvas === 'function' && typeof ImageData === 'function' });
