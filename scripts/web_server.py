#!/usr/bin/env python3
"""Serves a built web site (build-web/) on 127.0.0.1 as a good static host does.

Files go out compressed: a pre-compressed copy beside a file (FILE.br, FILE.gz, newer than the
file) when the browser takes its encoding, else gzip made on the fly for text and binaries that
shrink. Addresses that carry the build's version (?v=...) may be kept for a year; everything
else is checked again on every use. Usage: web_server.py SITE_DIR PORT (0: any free port). A
port in use is reported and the next free one taken. The address is printed once it serves.
"""
import email.utils
import errno
import gzip
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.sf2': 'application/octet-stream',
    '.webmanifest': 'application/manifest+json',
    '.json': 'application/json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.txt': 'text/plain; charset=utf-8',
}
# Already compressed, or too small to gain from it.
NOT_COMPRESSED = {'.png'}
MIN_COMPRESSED = 512
PORTS_TRIED = 20


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = 'vantorel-web'
    protocol_version = 'HTTP/1.1'  # connections are kept open between requests
    site = '.'
    gzipped = {}  # (path, mtime, size) -> the gzip made on the fly

    def do_GET(self):
        self.serve(True)

    def do_HEAD(self):
        self.serve(False)

    def log_message(self, format, *args):
        if os.environ.get('VANTOREL_WEB_QUIET') != '1':
            super().log_message(format, *args)

    def local_path(self, url_path):
        """The file for an address inside the site, or None."""
        parts = [p for p in urllib.parse.unquote(url_path).split('/') if p]
        if any(p in ('.', '..') or '\\' in p or '\0' in p for p in parts):
            return None
        path = os.path.join(self.site, *parts)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        return path if os.path.isfile(path) else None

    def serve(self, with_body):
        url = urllib.parse.urlsplit(self.path)
        path = self.local_path(url.path)
        if path is None:
            self.send_error(404, 'Not found')
            return
        ext = os.path.splitext(path)[1].lower()
        accepted = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        st = os.stat(path)
        body, encoding = None, None
        for name, suffix in (('br', '.br'), ('gzip', '.gz')):
            packed = path + suffix
            # Compressors keep the file's time, some to the second only.
            if (name in accepted and os.path.isfile(packed) and
                    int(os.stat(packed).st_mtime) >= int(st.st_mtime)):
                with open(packed, 'rb') as f:
                    body, encoding = f.read(), name
                break
        if body is None:
            with open(path, 'rb') as f:
                body = f.read()
            if 'gzip' in accepted and ext not in NOT_COMPRESSED and len(body) >= MIN_COMPRESSED:
                key = (path, st.st_mtime_ns, st.st_size)
                if key not in self.gzipped:
                    self.gzipped[key] = gzip.compress(body, 6, mtime=0)
                body, encoding = self.gzipped[key], 'gzip'
        etag = '"%x-%x-%s"' % (st.st_mtime_ns, st.st_size, encoding or 'identity')
        versioned = 'v' in urllib.parse.parse_qs(url.query)
        if self.headers.get('If-None-Match') == etag:
            self.send_response(304)
            self.send_common(etag, versioned)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(ext, 'application/octet-stream'))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Last-Modified', email.utils.formatdate(st.st_mtime, usegmt=True))
        self.send_common(etag, versioned)
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def send_common(self, etag, versioned):
        self.send_header('ETag', etag)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Cache-Control',
                         'public, max-age=31536000, immutable' if versioned else 'no-cache')


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: web_server.py SITE_DIR PORT')
    Handler.site = os.path.abspath(sys.argv[1])
    try:
        first = int(sys.argv[2])
        if not 0 <= first <= 65535:
            raise ValueError
    except ValueError:
        sys.exit('web: the port must be a number from 0 to 65535, not %r' % sys.argv[2])
    server = None
    last = first if first == 0 else min(first + PORTS_TRIED - 1, 65535)
    for port in range(first, last + 1):
        try:
            server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
            break
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                sys.exit('web: cannot serve on 127.0.0.1:%d: %s' % (port, e.strerror))
            if port < last:
                print('web: port %d is in use, trying %d' % (port, port + 1), file=sys.stderr,
                      flush=True)
    if server is None:
        sys.exit('web: ports %d to %d are all in use; choose another with VANTOREL_WEB_PORT'
                 % (first, last))
    print('Vantorel in the browser: http://127.0.0.1:%d/ (Ctrl+C stops the server)'
          % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()
