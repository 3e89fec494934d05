# Table of benchmark medians over runs written by bench/run_pinned.sh: for each label the
# range of the runs' medians, and for bench_image the peer ratios (peer time / ours) per run.
#   python3 bench/table.py OUT_DIR image|gfx LABEL [LABEL...]
import json,sys,glob,collections
def load(label, kind):
    global out
    runs=[]
    for f in sorted(glob.glob(f'{out}/{label}-{kind}-*.json')):
        try: d=json.load(open(f))
        except Exception: continue
        med={}
        for b in d['benchmarks']:
            if b.get('aggregate_name')=='median':
                t=b['real_time']; u=b['time_unit']
                t = t/1000 if u=='ns' else (t*1000 if u=='ms' else t)
                med[b['run_name']]=t
        runs.append(med)
    return runs
def rng(v): 
    return f"{min(v):.1f}-{max(v):.1f}" if max(v)-min(v)>=0.05 else f"{min(v):.1f}"
out=sys.argv[1]
kind=sys.argv[2]
labels=sys.argv[3:]
data={l:load(l,kind) for l in labels}
names=list(data[labels[0]][0].keys())
for l in labels[1:]:
    for n in data[l][0]:
        if n not in names: names.append(n)
print("| benchmark | " + " | ".join(f"{l} µs (3 runs)" for l in labels)+" |")
print("|---|"+"---|"*len(labels))
for n in names:
    cells=[]
    for l in labels:
        v=[r[n] for r in data[l] if n in r]
        cells.append(rng(v) if v else "-")
    print(f"| {n} | "+" | ".join(cells)+" |")
# ratios
peer={'pcx':'SDL2_image','flc':'libavcodec'}
print()
print("| ratio (peer time / our time, same run) | "+" | ".join(labels)+" |")
print("|---|"+"---|"*len(labels))
for n in names:
    parts=n.split('/')
    if kind!='image' or parts[-1]!='ours': continue
    pn='/'.join(parts[:2]+[peer[parts[0]]])
    cells=[]
    for l in labels:
        v=[r[pn]/r[n] for r in data[l] if n in r and pn in r]
        cells.append(f"{min(v):.2f}-{max(v):.2f}x" if v else "-")
    print(f"| {n} vs {peer[parts[0]]} | "+" | ".join(cells)+" |")
