#!/usr/bin/env python3
"""Writes a SoundFont 2 file that holds only what some MIDI pieces play.

    sf2subset.py SOUNDFONT OUTPUT PIECE.mid...

The pieces are read for the presets their channels select (program changes, with the bank
selected at that moment, on every channel; the drum channel, channel 10, selects drum kits)
and for the notes, key and velocity, that each preset sounds. The output holds those presets,
of their zones and their instruments' zones the ones that answer a note played (a zone that
no note reaches never sounds), and the samples those zones play, with every generator and
modulator unchanged, so a synthesiser renders the pieces through it exactly as through the
whole soundfont. A sample that every zone kept loops continuously (a loop that goes on in the
release too) is never read past its loop: it ends a few points after it. A preset the soundfont lacks is looked up the way FluidSynth
falls back (drums to kit 0, melodic to bank 0, then to program 0).

Every size and index read from either file is checked: a damaged input ends the program with
a message and exit status 1, never with a read outside the data.
"""
import struct
import sys

DRUM_CHANNEL = 9
DRUM_BANK = 128
# Generators that name what a zone plays, and the key range.
GEN_INSTRUMENT, GEN_KEY_RANGE, GEN_VELOCITY_RANGE, GEN_SAMPLE_ID = 41, 43, 44, 53
GEN_SAMPLE_MODES = 54
# The generators that move a zone's start, end or loop within its sample.
GEN_ADDRESS_OFFSETS = {0, 1, 2, 3, 4, 12, 45, 50}
LOOP_CONTINUOUSLY = 1  # sample mode: the loop plays until the voice ends, release included
SAMPLE_PADDING = 46  # zero sample points after every sample, as the format asks
LOOP_END_GUARD = 8  # points kept after a loop's end, as the format asks
ROM_SAMPLE = 0x8000


class BadInput(Exception):
    pass


def check(condition, what):
    if not condition:
        raise BadInput(what)


# ------------------------------------------------------------------------------------------
# MIDI pieces


def read_vlq(data, at, end):
    value = 0
    for _ in range(4):
        check(at < end, 'a variable-length number runs past its track')
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at
    raise BadInput('a variable-length number is longer than four bytes')


def midi_events(data, name):
    """The channel events of a standard MIDI file as (time, track, order, status, data1, data2)."""
    check(len(data) >= 14 and data[:4] == b'MThd', f'{name}: not a standard MIDI file')
    header_size, _, tracks = struct.unpack('>IHH', data[4:12])
    check(header_size >= 6 and 8 + header_size <= len(data), f'{name}: damaged header')
    at = 8 + header_size
    events = []
    for track in range(tracks):
        check(at + 8 <= len(data), f'{name}: track {track + 1} is missing')
        tag, size = data[at:at + 4], struct.unpack('>I', data[at + 4:at + 8])[0]
        body, end = at + 8, at + 8 + size
        check(end <= len(data), f'{name}: track {track + 1} runs past the end of the file')
        at = end
        if tag != b'MTrk':
            continue  # unknown chunks are skipped, as the format allows
        time, running, p = 0, 0, body
        while p < end:
            delta, p = read_vlq(data, p, end)
            time += delta
            check(p < end, f'{name}: an event runs past its track')
            status = data[p]
            if status < 0x80:
                check(running, f'{name}: running status without a status byte')
                status = running
            else:
                p += 1
            if status == 0xFF:
                check(p < end, f'{name}: a meta event runs past its track')
                length, p = read_vlq(data, p + 1, end)
                p += length
                running = 0
            elif status in (0xF0, 0xF7):
                length, p = read_vlq(data, p, end)
                p += length
                running = 0
            elif status >= 0xF0:
                raise BadInput(f'{name}: system message 0x{status:02X} in a file')
            else:
                count = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                check(p + count <= end, f'{name}: an event runs past its track')
                d1 = data[p]
                d2 = data[p + 1] if count == 2 else 0
                p += count
                running = status
                events.append((time, track, len(events), status, d1, d2))
            check(p <= end, f'{name}: an event runs past its track')
    return sorted(events)


def pieces_use(pieces):
    """What the pieces ask for: {(bank, program, drum): set of (key, velocity) played}.

    A preset is wanted when a program change selects it and when it sounds a note."""
    wanted = {}

    def want(bank, program, drum, note=None):
        notes = wanted.setdefault((bank, program, drum), set())
        if note is not None:
            notes.add(note)

    for name, data in pieces:
        bank, program = [0] * 16, [0] * 16
        for _, _, _, status, d1, d2 in midi_events(data, name):
            kind, channel = status & 0xF0, status & 0x0F
            drum = channel == DRUM_CHANNEL
            if kind == 0xB0 and d1 == 0 and not drum:
                bank[channel] = d2
            elif kind == 0xC0:
                program[channel] = d1
                want(DRUM_BANK if drum else bank[channel], d1, drum)
            elif kind == 0x90 and d2 > 0:
                want(DRUM_BANK if drum else bank[channel], program[channel], drum, (d1, d2))
    return wanted


# ------------------------------------------------------------------------------------------
# RIFF and SoundFont 2


def chunks(data, start, end, where):
    """The chunks between start and end as {tag: (body start, body end)}; later copies win."""
    found = {}
    at = start
    while at + 8 <= end:
        tag = data[at:at + 4]
        size = struct.unpack('<I', data[at + 4:at + 8])[0]
        body = at + 8
        check(body + size <= end, f'{where}: chunk {tag!r} runs past its container')
        if tag == b'LIST':
            check(size >= 4, f'{where}: an empty LIST chunk')
            tag = b'LIST' + data[body:body + 4]
        found[tag] = (body, body + size)
        at = body + size + (size & 1)
    return found


RECORDS = {  # chunk: (record size, struct layout)
    b'phdr': (38, '<20sHHHIII'),
    b'pbag': (4, '<HH'),
    b'pmod': (10, '<HHhHH'),
    b'pgen': (4, '<HH'),
    b'inst': (22, '<20sH'),
    b'ibag': (4, '<HH'),
    b'imod': (10, '<HHhHH'),
    b'igen': (4, '<HH'),
    b'shdr': (46, '<20sIIIIIBbHH'),
}


def read_soundfont(data):
    check(len(data) >= 12 and data[:4] == b'RIFF' and data[8:12] == b'sfbk',
          'not a SoundFont 2 file')
    riff_end = 8 + struct.unpack('<I', data[4:8])[0]
    check(riff_end <= len(data), 'the RIFF chunk runs past the end of the file')
    top = chunks(data, 12, riff_end, 'sfbk')
    for part in (b'LISTINFO', b'LISTsdta', b'LISTpdta'):
        check(part in top, f'no {part[4:].decode()} list')
    info = top[b'LISTINFO']
    sdta = chunks(data, top[b'LISTsdta'][0] + 4, top[b'LISTsdta'][1], 'sdta')
    check(b'smpl' in sdta, 'no sample data')
    pdta = chunks(data, top[b'LISTpdta'][0] + 4, top[b'LISTpdta'][1], 'pdta')
    font = {'info': data[info[0] - 8:info[1]], 'smpl': data[slice(*sdta[b'smpl'])],
            'sm24': data[slice(*sdta[b'sm24'])] if b'sm24' in sdta else None}
    for tag, (size, layout) in RECORDS.items():
        check(tag in pdta, f'no {tag.decode()} chunk')
        start, end = pdta[tag]
        check((end - start) % size == 0 and end - start >= size,
              f'{tag.decode()}: not a whole number of records, or no terminal record')
        font[tag.decode()] = [struct.unpack_from(layout, data, at) for at in range(start, end, size)]
    check(len(font['smpl']) % 2 == 0, 'odd sample data size')
    return font


def zones(headers, bag_field, bags, gens, mods, kind):
    """For each header but the terminal one: its zones as (generators, modulators)."""
    result = []
    for i in range(len(headers) - 1):
        first, last = headers[i][bag_field], headers[i + 1][bag_field]
        check(first <= last < len(bags), f'{kind} {i}: zone indices out of order or range')
        own = []
        for b in range(first, last):
            g0, m0 = bags[b]
            g1, m1 = bags[b + 1]
            check(g0 <= g1 <= len(gens) - 1 and m0 <= m1 <= len(mods) - 1,
                  f'{kind} {i}: generator or modulator indices out of order or range')
            own.append((gens[g0:g1], mods[m0:m1]))
        result.append(own)
    return result


def zone_target(gens, operator):
    """What a zone plays (an instrument or a sample index), or None for a global zone."""
    for op, amount in gens:
        if op == operator:
            return amount
    return None


def zone_notes(gens, notes):
    """The notes (key, velocity) among notes that a zone answers: its key and velocity ranges."""
    ranges = {GEN_KEY_RANGE: (0, 127), GEN_VELOCITY_RANGE: (0, 127)}
    for op, amount in gens:
        if op in ranges:
            ranges[op] = (amount & 0xFF, amount >> 8)
    (k0, k1), (v0, v1) = ranges[GEN_KEY_RANGE], ranges[GEN_VELOCITY_RANGE]
    return {(k, v) for k, v in notes if k0 <= k <= k1 and v0 <= v <= v1}


def subset(font, use):
    presets = font['phdr']
    preset_zones = zones(presets, 3, font['pbag'], font['pgen'], font['pmod'], 'preset')
    inst_zones = zones(font['inst'], 1, font['ibag'], font['igen'], font['imod'], 'inst')
    n_inst, n_samples = len(font['inst']) - 1, len(font['shdr']) - 1
    by_number = {(p[2], p[1]): i for i, p in enumerate(presets[:-1])}

    def find(bank, program, drum):
        tries = [(bank, program)] + ([(DRUM_BANK, 0)] if drum else [(0, program), (0, 0)])
        for t in tries:
            if t in by_number:
                return by_number[t]
        return None

    # Presets and the notes each must play.
    preset_notes = {}
    for (bank, program, drum), notes in use.items():
        index = find(bank, program, drum)
        if index is not None:
            preset_notes[index] = preset_notes.get(index, set()) | notes
    # Preset zones kept, and the notes each instrument must play.
    kept_preset_zones, inst_notes = {}, {}
    for index in sorted(preset_notes):
        kept = []
        for position, (gens, mods) in enumerate(preset_zones[index]):
            inst = zone_target(gens, GEN_INSTRUMENT)
            if inst is None:
                # Only a first zone is global; a later one is ignored, and must not become first.
                if position == 0:
                    kept.append((gens, mods))
                continue
            check(inst < n_inst, f'preset {index}: instrument {inst} does not exist')
            played = zone_notes(gens, preset_notes[index])
            if played:
                kept.append((gens, mods))
                inst_notes[inst] = inst_notes.get(inst, set()) | played
        kept_preset_zones[index] = kept
    # Instrument zones kept, and the samples they play (with their stereo partners). A sample
    # that every zone playing it loops continuously, at its own loop points, is never read
    # past its loop's end: those samples are looping_only.
    kept_inst_zones, samples, not_looping_only = {}, set(), set()
    for inst in sorted(inst_notes):
        kept, global_gens = [], []
        for position, (gens, mods) in enumerate(inst_zones[inst]):
            sample = zone_target(gens, GEN_SAMPLE_ID)
            if sample is None:
                if position == 0:
                    kept.append((gens, mods))
                    global_gens = gens
                continue
            check(sample < n_samples, f'instrument {inst}: sample {sample} does not exist')
            if zone_notes(gens, inst_notes[inst]):
                kept.append((gens, mods))
                samples.add(sample)
                own = dict(global_gens)
                own.update(gens)
                if own.get(GEN_SAMPLE_MODES, 0) & 3 != LOOP_CONTINUOUSLY or \
                        GEN_ADDRESS_OFFSETS & own.keys():
                    not_looping_only.add(sample)
        kept_inst_zones[inst] = kept
    pending = list(samples)
    while pending:
        header = font['shdr'][pending.pop()]
        check(not header[9] & ROM_SAMPLE, 'ROM samples are not supported')
        link = header[8]
        if header[9] & 0x0E and link not in samples:  # right, left or linked sample
            check(link < n_samples, f'sample link {link} does not exist')
            samples.add(link)
            pending.append(link)
            not_looping_only.add(link)
    return kept_preset_zones, kept_inst_zones, sorted(samples), samples - not_looping_only


def record(tag, values):
    return struct.pack(RECORDS[tag][1], *values)


def chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')


def write_soundfont(font, preset_zones, inst_zones, samples, looping_only):
    # Samples: each one's points followed by the zero padding; links and zones renumbered. A
    # sample that only ever loops continuously ends a few points after its loop.
    sample_index = {old: new for new, old in enumerate(samples)}
    smpl, sm24, shdr = bytearray(), bytearray(), []
    points = len(font['smpl']) // 2
    for old in samples:
        name, start, end, loop_start, loop_end, rate, pitch, correction, link, kind = \
            font['shdr'][old]
        check(start <= end <= points, f'sample {old}: its points lie outside the sample data')
        if old in looping_only and start <= loop_start < loop_end <= end:
            end = min(end, loop_end + LOOP_END_GUARD)
        at = len(smpl) // 2
        smpl += font['smpl'][2 * start:2 * end] + bytes(2 * SAMPLE_PADDING)
        if font['sm24'] is not None:
            check(end <= len(font['sm24']), f'sample {old}: outside the 24-bit sample data')
            sm24 += font['sm24'][start:end] + bytes(SAMPLE_PADDING)
        shdr.append((name, at, at + end - start, at + loop_start - start,
                     at + loop_end - start, rate, pitch, correction,
                     sample_index.get(link, 0) if kind & 0x0E else 0, kind))
    shdr.append((b'EOS',) + (0,) * 9)

    def lay_out(headers, zone_lists, target, renumber, header_values, tags):
        table = {t: [] for t in tags}
        bag_tag, mod_tag, gen_tag = tags[1], tags[2], tags[3]
        for index, own in zone_lists:
            table[tags[0]].append(header_values(headers[index], len(table[bag_tag])))
            for gens, mods in own:
                table[bag_tag].append((len(table[gen_tag]), len(table[mod_tag])))
                table[gen_tag] += [(op, renumber[amount] if op == target else amount)
                                   for op, amount in gens]
                table[mod_tag] += mods
        return table

    inst_order = sorted(inst_zones)
    inst_index = {old: new for new, old in enumerate(inst_order)}
    insts = lay_out(font['inst'], [(i, inst_zones[i]) for i in inst_order], GEN_SAMPLE_ID,
                    sample_index, lambda h, bag: (h[0], bag),
                    ('inst', 'ibag', 'imod', 'igen'))
    insts['inst'].append((b'EOI', len(insts['ibag'])))
    insts['ibag'].append((len(insts['igen']), len(insts['imod'])))
    insts['imod'].append((0,) * 5)
    insts['igen'].append((0, 0))
    pres = lay_out(font['phdr'], sorted(preset_zones.items()), GEN_INSTRUMENT, inst_index,
                   lambda h, bag: h[:3] + (bag,) + h[4:], ('phdr', 'pbag', 'pmod', 'pgen'))
    pres['phdr'].append((b'EOP', 0, 0, len(pres['pbag']), 0, 0, 0))
    pres['pbag'].append((len(pres['pgen']), len(pres['pmod'])))
    pres['pmod'].append((0,) * 5)
    pres['pgen'].append((0, 0))

    tables = {**pres, **insts, 'shdr': shdr}
    pdta = b'pdta' + b''.join(chunk(tag, b''.join(record(tag, r) for r in tables[tag.decode()]))
                               for tag in RECORDS)
    sdta = b'sdta' + chunk(b'smpl', bytes(smpl)) + (chunk(b'sm24', bytes(sm24))
                                                    if font['sm24'] is not None else b'')
    body = b'sfbk' + font['info'] + chunk(b'LIST', sdta) + chunk(b'LIST', pdta)
    return chunk(b'RIFF', body), len(pres['phdr']) - 1, len(insts['inst']) - 1, len(samples)


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    try:
        with open(argv[1], 'rb') as f:
            font = read_soundfont(f.read())
        pieces = []
        for name in argv[3:]:
            with open(name, 'rb') as f:
                pieces.append((name, f.read()))
        out, n_presets, n_insts, n_samples = write_soundfont(font, *subset(font, pieces_use(pieces)))
    except (OSError, BadInput) as e:
        print(f'sf2subset: {e}', file=sys.stderr)
        return 1
    with open(argv[2], 'wb') as f:
        f.write(out)
    print(f'{argv[2]}: {n_presets} presets, {n_insts} instruments, {n_samples} samples, '
          f'{len(out)} bytes')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
