# Table of benchmark medians over runs written by bench/run_pinned.sh: for each label the
# range of the runs' medians, and for bench_image the peer ratios (peer time / ours) per run.
# With --kinds, for bench_image instead: per kind of file, the worst, median and best of the
# files' ratios (each file's ratio the median over its runs), for each label.
#   python3 bench/table.py OUT_DIR image|gfx LABEL [LABEL...] [--kinds]
import json, sys, glob, statistics


def load(out, label, kind):
    runs = []
    for f in sorted(glob.glob(f'{out}/{label}-{kind}-*.json')):
        try:
            d = json.load(open(f))
        except Exception:
            continue
        med = {}
        for b in d['benchmarks']:
            if b.get('aggregate_name') == 'median':
                t = b['real_time']
                u = b['time_unit']
                t = t / 1000 if u == 'ns' else (t * 1000 if u == 'ms' else t)
                med[b['run_name']] = t
        runs.append(med)
    return runs


def rng(v):
    return f"{min(v):.1f}-{max(v):.1f}" if max(v) - min(v) >= 0.05 else f"{min(v):.1f}"


# Our benchmark name -> (file kind, fitting or not), for bench_image.
def kind_of(name):
    parts = name.split('/')
    what, label, mode = parts[0], parts[1], parts[2]
    fit = 'without fitting' if mode in ('flags:8', 'no_fit') else 'with the game\'s fitting'
    if what == 'pcx':
        for k, n in (('dither256', '8-bit dithered'), ('flat48', '8-bit flat'), ('mono', '1-bit'),
                     ('planar16', '16-colour 4-plane')):
            if k in label:
                return f'PCX {n}', fit
        return 'PCX of the game and synthetic', fit
    if label in ('car.FLC', 'car2.FLC'):
        return 'FLC ' + label, fit
    return ('FLI' if label.endswith('.fli') else 'FLC'), fit


def ratios(run, name):
    parts = name.split('/')
    peers = ['SDL2_image', 'libavcodec'] if parts[0] == 'pcx' else ['libavcodec']
    out = {}
    for p in peers:
        pn = '/'.join(parts[:2] + [p])
        if pn in run and name in run:
            out[p] = run[pn] / run[name]
    return out


def main():
    args = [a for a in sys.argv[1:] if a != '--kinds']
    kinds = '--kinds' in sys.argv
    out, kind, labels = args[0], args[1], args[2:]
    data = {l: load(out, l, kind) for l in labels}
    names = []
    for l in labels:
        for r in data[l]:
            for n in r:
                if n not in names:
                    names.append(n)
    ours = [n for n in names if kind == 'image' and n.endswith('/ours')]
    if kinds:
        table = {}
        for l in labels:
            for n in ours:
                per_peer = {}
                for r in data[l]:
                    for p, v in ratios(r, n).items():
                        per_peer.setdefault(p, []).append(v)
                k = kind_of(n)
                for p, v in per_peer.items():
                    table.setdefault((k[0], k[1], p), {}).setdefault(l, []).append(statistics.median(v))
        print("| kind | fitting | peer | files | " + " | ".join(f"{l}: worst / median / best" for l in labels) + " |")
        print("|---|---|---|---|" + "---|" * len(labels))
        for (k, fit, p) in sorted(table):
            row = table[(k, fit, p)]
            cells = []
            for l in labels:
                v = row.get(l)
                cells.append(f"{min(v):.2f} / {statistics.median(v):.2f} / {max(v):.2f}x" if v else "-")
            files = max(len(v) for v in row.values())
            print(f"| {k} | {fit} | {p} | {files} | " + " | ".join(cells) + " |")
        return
    print("| benchmark | " + " | ".join(f"{l} µs ({len(data[l])} runs)" for l in labels) + " |")
    print("|---|" + "---|" * len(labels))
    for n in names:
        cells = []
        for l in labels:
            v = [r[n] for r in data[l] if n in r]
            cells.append(rng(v) if v else "-")
        print(f"| {n} | " + " | ".join(cells) + " |")
    if kind != 'image':
        return
    print()
    print("| ratio (peer time / our time, same run) | " + " | ".join(labels) + " |")
    print("|---|" + "---|" * len(labels))
    for n in ours:
        for p in (['SDL2_image', 'libavcodec'] if n.startswith('pcx/') else ['libavcodec']):
            cells = []
            for l in labels:
                v = [ratios(r, n)[p] for r in data[l] if p in ratios(r, n)]
                cells.append(f"{min(v):.2f}-{max(v):.2f}x" if v else "-")
            print(f"| {n} vs {p} | " + " | ".join(cells) + " |")


main()
