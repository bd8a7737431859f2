"""Runs quibel-format --smart over the sample replies and counts what a reader
would have to fix by hand, by kind.

Usage: check_replies.py QUIBEL_FORMAT REPLY_DIR [--max KIND=N]... [--verbose]

Each reply is named NAME.ENCODING.EOL.txt (ENCODING utf8, sjis, eucjp or jis;
EOL lf or crlf) and is run twice: with the defaults, and with --unwrap
--limit=72. The kinds:

  lost_chars      characters (blanks and quote marks aside) lost or added
  ascii_words     ASCII words new or lost (a word cut in two, two run together)
  urls            URLs split, or touching a character they did not touch
  kinsoku         re-flowed lines that start with a closing or end with an
                  opening character
  kept_lines      code, URL, header, diff and table lines that no longer stand
                  whole on an output line of their own
  over_limit      lines over the run's limit (a line copied whole, or one
                  ASCII word or URL alone, excepted)
  quote_depth     output lines whose quote level is not their text's
  indent_in_sentence
                  paragraph indents before text that went on a sentence
  glued_at_break  ASCII and Japanese that only a line break kept apart, now
                  touching
  orphans         re-flowed paragraphs whose last line holds one or two
                  characters

With --max, the program fails when a kind's count is over its bound.
"""
import collections
import difflib
import os
import re
import subprocess
import sys

CODECS = {'utf8': ('utf-8', 'utf-8'), 'sjis': ('cp932', 'sjis'), 'eucjp': ('euc_jp', 'euc-jp'),
          'jis': ('iso2022_jp', 'iso-2022-jp')}
RUNS = (('defaults', []), ('unwrap72', ['--unwrap', '--limit=72']))
KINDS = ('lost_chars', 'ascii_words', 'urls', 'kinsoku', 'kept_lines', 'over_limit', 'quote_depth',
         'indent_in_sentence', 'glued_at_break', 'orphans')

BLANKS = ' \t\u3000'
NO_START = set('、。，．・：；？！）」』】〕］｝〉》ーゝゞヽヾ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ'
               ')]},.;:!?”’')
NO_END = set('「『（【〔［｛〈《([{“‘')
SENTENCE_END = set('。．.!?！？」』')
ASCII_RUN = re.compile(r'[!-~]+')
URL_IN_RUN = re.compile(r'(?:https?|ftp)://|mailto:|www\.')


def width(text):
    """Bytes of the text as the engine counts them: ASCII and half-width kana
    one, everything else two."""
    n = 0
    for ch in text:
        o = ord(ch)
        n += 1 if o < 0x80 or 0xFF61 <= o <= 0xFF9F else 2
    return n


def split_prefix(line):
    """(quote depth, body): the marks, blanks and full-width spaces before the
    body; a run of five or more '>' followed by a blank opens an attribution
    and is body."""
    i = 0
    depth = 0
    while i < len(line) and line[i] in '> \u3000':
        if line[i] == '>':
            j = i
            while j < len(line) and line[j] == '>':
                j += 1
            if j - i >= 5 and j < len(line) and line[j] == ' ':
                break
            depth += j - i
            i = j
        else:
            i += 1
    return depth, line[i:]


def quote_body(line):
    """The body after the quote marks and the one blank that separates them."""
    depth, _ = split_prefix(line)
    i = 0
    marks = 0
    while i < len(line) and marks < depth:
        if line[i] == '>':
            marks += 1
        i += 1
    if depth and line[i:i + 1] == ' ':
        i += 1
    return depth, line[i:]


def strip_all(text):
    return ''.join(ch for ch in text if ch not in BLANKS)


def stream(lines, depth_offset, apart=None):
    """Characters of the bodies (blanks dropped) and, for each, its line; in
    `apart` the indices of characters a blank or the line's end follows."""
    chars, owner = [], []
    for n, line in enumerate(lines):
        _, body = split_prefix(line)
        for p, ch in enumerate(body):
            if ch in BLANKS:
                continue
            if apart is not None and (p + 1 == len(body) or body[p + 1] in BLANKS):
                apart.add(len(chars))
            chars.append(ch)
            owner.append(n)
    return ''.join(chars), owner


def align(a, b):
    """For each index of b, the index of a with the same character (or None)."""
    if a == b:
        return list(range(len(b)))
    m = [None] * len(b)
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag == 'equal':
            for k in range(j2 - j1):
                m[j1 + k] = i1 + k
    return m


def url_contexts(lines):
    out = collections.Counter()
    for line in lines:
        _, body = split_prefix(line)
        for m in ASCII_RUN.finditer(body):
            if not URL_IN_RUN.search(m.group()):
                continue
            before = body[m.start() - 1] if m.start() > 0 else ' '
            after = body[m.end()] if m.end() < len(body) else ' '
            out[(before if before not in BLANKS else ' ', m.group(), after if after not in BLANKS else ' ')] += 1
    return out


def ascii_words(lines):
    out = collections.Counter()
    for line in lines:
        _, body = split_prefix(line)
        out.update(ASCII_RUN.findall(body))
    return out


LIST_ITEM = re.compile(r'(?:[-*+] |[・※●○■□◆◇]|\d{1,3}[.)] )')
HEADER = re.compile(r'^(?:[A-Za-z][A-Za-z0-9-]*|差出人|件名|日付|宛先|送信日時|送信者):[ \t]')
LEADERS = (';;', '//', '--', '#', '%')


def kept_lines(lines):
    """The input lines a careful editor keeps whole, told by this program's
    own, simple rules: URL alone, shell prompt, repeated comment leader,
    Lisp form, ASCII line indented by a tab or two blanks, diff, header
    block, table."""
    bodies = [quote_body(line) for line in lines]
    kept = [False] * len(lines)
    hunk = False
    lisp = 0
    item = False  # in a list item, whose indented lines are its text
    for n, (depth, body) in enumerate(bodies):
        t = body.strip(BLANKS)
        if not t:
            hunk = item = False
            continue
        if LIST_ITEM.match(t):
            item = True
            continue
        if item and body[:1] == ' ':
            continue
        item = False
        prev = bodies[n - 1] if n > 0 else (depth, '')
        nxt = bodies[n + 1] if n + 1 < len(bodies) else (depth, '')
        k = False
        if re.fullmatch(r'<?(?:https?|ftp)://[!-~]+>?', t):
            k = True
        elif re.match(r'[%$#] [!-~]', t) and all(ord(c) < 0x80 for c in t):
            k = True
        elif t != '--' and any(t.startswith(lead) and (prev[1].strip(BLANKS).startswith(lead) or
                                                       nxt[1].strip(BLANKS).startswith(lead)) for lead in LEADERS):
            k = True
        elif t.startswith(('@@', '--- ', '+++ ', 'diff ')):
            k = True
            hunk = hunk or t.startswith('@@')
        elif hunk and body[:1] in ' +-':
            k = True
        elif re.match(r'(?:\t| {2,})[ -~]+$', body) or re.match(r'\t', body):
            k = True
        elif re.fullmatch(r'[ -~]*[=(){}\[\];<>$\\|][ -~]*[^.,!?:]', t) and not re.search(r'[A-Za-z]+ [a-z]+ [a-z]+ [a-z]+', t):
            k = True  # ASCII with the signs of code, no run of prose words
        elif t.count('|') >= 2 or re.match(r'\+-{3,}', t):
            k = True
        elif HEADER.match(t) and (HEADER.match(prev[1].strip(BLANKS)) or HEADER.match(nxt[1].strip(BLANKS))):
            k = True
        elif body[:1] in ' \t' and n > 0 and kept[n - 1] and HEADER.match(prev[1].strip(BLANKS) or 'x'):
            k = True
        if t.startswith('(defun') or lisp > 0:
            k = True
            lisp += t.count('(') - t.count(')')
            lisp = max(lisp, 0)
        if not t.startswith('@@') and not (hunk and body[:1] in ' +-'):
            hunk = hunk and body[:1] in ' +-'
        kept[n] = k
    return [body.strip(BLANKS) for (depth, body), k in zip(bodies, kept) if k]


def sentence_goes_on(lines):
    """Indices (into the stream) of characters that go on a sentence: the
    first of an unindented line whose text before it (the nearest non-empty
    line of the same depth that is not a kept line, with no empty line
    between) did not end one."""
    starts = set()
    keep = set(kept_lines(lines))
    k = 0
    prev = None  # (depth, trimmed text) of the last prose line, None after an empty one
    for line in lines:
        depth, body = quote_body(line)
        t = body.strip(BLANKS)
        if not t:
            prev = None
        elif t in keep or re.fullmatch(r'<?(?:https?|ftp)://[!-~]+>?', t):
            pass
        else:
            if prev is not None and prev[0] == depth and body[:1] not in BLANKS and prev[1][-1] not in SENTENCE_END:
                starts.add(k)
            prev = (depth, t)
        k += len(strip_all(split_prefix(line)[1]))
    return starts


def check(source_lines, output_lines, limit):
    counts = collections.Counter()
    notes = []
    a, a_owner = stream(source_lines, 0)
    b_apart = set()
    b, b_owner = stream(output_lines, 0, b_apart)
    lost = collections.Counter(a) - collections.Counter(b)
    added = collections.Counter(b) - collections.Counter(a)
    counts['lost_chars'] = sum(lost.values()) + sum(added.values())
    if counts['lost_chars']:
        notes.append('lost %r added %r' % (''.join(lost.elements()), ''.join(added.elements())))
    wa, wb = ascii_words(source_lines), ascii_words(output_lines)
    diff = (wa - wb) + (wb - wa)
    counts['ascii_words'] = sum(diff.values())
    if diff:
        notes.append('words %r' % sorted(diff.elements()))
    ua, ub = url_contexts(source_lines), url_contexts(output_lines)
    missing = ua - ub
    counts['urls'] = sum(missing.values())
    if missing:
        notes.append('urls %r' % sorted(missing.elements()))

    source_bodies = {quote_body(line)[1].strip(BLANKS) for line in source_lines}
    for n, line in enumerate(output_lines):
        depth, body = quote_body(line)
        t = body.strip(BLANKS)
        if not t or t in source_bodies:
            continue
        if (t[0] in NO_START and not LIST_ITEM.match(t)) or t[-1] in NO_END:
            counts['kinsoku'] += 1
            notes.append('kinsoku %r' % line)
    out_bodies = collections.Counter(quote_body(line)[1].strip(BLANKS) for line in output_lines)
    keep = collections.Counter(kept_lines(source_lines))
    for body, n in (keep - out_bodies).items():
        counts['kept_lines'] += n
        notes.append('kept %r' % body)
    if limit >= 20:
        for line in output_lines:
            if width(line) <= limit:
                continue
            t = quote_body(line)[1].strip(BLANKS)
            if t in source_bodies or re.fullmatch(r'[^!-~ ]{0,2}[!-~]+[^!-~ ]{0,2}', t):
                continue
            counts['over_limit'] += 1
            notes.append('over %d: %r' % (width(line), line))
    mapping = align(a, b)
    mid = sentence_goes_on(source_lines)
    source_depth = [split_prefix(line)[0] for line in source_lines]
    seen = set()
    for j, i in enumerate(mapping):
        n = b_owner[j]
        if n in seen or i is None:
            continue
        seen.add(n)
        line = output_lines[n]
        out_depth = max(split_prefix(line)[0] - 1, 0)  # the marker
        src = source_lines[a_owner[i]]
        m = a_owner[i]
        tail = source_depth[m] == 0 and 0 < m < len(source_lines) - 1 and \
            source_depth[m - 1] == source_depth[m + 1] == out_depth  # a wrapped quote's tail, unwrapped
        if out_depth != source_depth[m] and not src.startswith(('\t', ' ')) and not tail:
            counts['quote_depth'] += 1
            notes.append('depth %d for %d: %r' % (out_depth, source_depth[a_owner[i]], line))
        _, body = quote_body(line)
        if i in mid and body[:1] in BLANKS:
            counts['indent_in_sentence'] += 1
            notes.append('indent %r' % line)
    # A line that ended in ASCII and a next line of the same depth that
    # starts with a character outside it: apart in the source.
    back = {i: j for j, i in enumerate(mapping) if i is not None}
    for n in range(len(source_lines) - 1):
        d0, b0 = quote_body(source_lines[n])
        d1, b1 = quote_body(source_lines[n + 1])
        t0, t1 = b0.strip(BLANKS), b1.strip(BLANKS)
        if d0 != d1 or not t0 or not t1 or not ('!' <= t0[-1] <= '~') or ord(t1[0]) < 0x80:
            continue
        i = a_owner.index(n + 1) - 1 if n + 1 in a_owner else None
        if i is None or i not in back or i + 1 not in back:
            continue
        j = back[i]
        if back[i + 1] == j + 1 and b_owner[j] == b_owner[j + 1] and j not in b_apart:
            counts['glued_at_break'] += 1
            notes.append('glued %r|%r' % (t0, t1))
    for n, line in enumerate(output_lines):
        depth, body = quote_body(line)
        t = strip_all(body)
        if not t or 0 < n and t == strip_all(quote_body(output_lines[n - 1])[1]) or t in source_bodies:
            continue
        ends_paragraph = n + 1 == len(output_lines) or quote_body(output_lines[n + 1])[0] != depth or \
            not strip_all(quote_body(output_lines[n + 1])[1])
        prev = strip_all(quote_body(output_lines[n - 1])[1]) if n > 0 else ''
        if len(t) <= 2 and ends_paragraph and prev and quote_body(output_lines[n - 1])[0] == depth and \
                prev not in source_bodies:
            counts['orphans'] += 1
            notes.append('orphan %r' % line)
    return counts, notes


def run(exe, path, extra):
    name = os.path.basename(path)
    enc = name.split('.')[-3]
    codec, option = CODECS[enc]
    data = open(path, 'rb').read()
    source_lines = data.decode(codec).replace('\r\n', '\n').split('\n')
    if source_lines and source_lines[-1] == '':
        source_lines.pop()
    env = dict(os.environ, LANG='C.UTF-8')
    env.pop('LC_ALL', None)
    base = [exe, '--smart', '--encoding=' + option]
    stats = subprocess.run(base + ['--stats', path], capture_output=True, env=env, check=True).stdout.decode()
    longest = int(re.search(r'longest (\d+)', stats).group(1))
    limit = int(extra[-1].split('=')[1]) if extra else min(longest, 76)
    got = subprocess.run(base + extra + [path], capture_output=True, env=env)
    if got.returncode != 0:
        raise SystemExit('%s failed on %s: %s' % (exe, name, got.stderr.decode(errors='replace')))
    output_lines = got.stdout.decode(codec).replace('\r\n', '\n').split('\n')
    if output_lines and output_lines[-1] == '':
        output_lines.pop()
    return source_lines, output_lines, limit


def main():
    args = sys.argv[1:]
    verbose = '--verbose' in args
    bounds = {}
    rest = []
    i = 0
    while i < len(args):
        if args[i] == '--max':
            kind, n = args[i + 1].split('=')
            bounds[kind] = int(n)
            i += 2
            continue
        if args[i] != '--verbose':
            rest.append(args[i])
        i += 1
    exe, folder = rest
    totals = collections.Counter()
    files = sorted(f for f in os.listdir(folder) if f.endswith('.txt'))
    for f in files:
        for run_name, extra in RUNS:
            source_lines, output_lines, limit = run(exe, os.path.join(folder, f), extra)
            counts, notes = check(source_lines, output_lines, limit)
            totals.update(counts)
            if verbose and notes:
                print('%s [%s]' % (f, run_name))
                for note in notes:
                    print('   ', note)
    print('%d replies, %d runs' % (len(files), len(files) * len(RUNS)))
    failed = False
    for kind in KINDS:
        over = kind in bounds and totals[kind] > bounds[kind]
        failed = failed or over
        print('%-20s %4d%s' % (kind, totals[kind], '  over the bound %d' % bounds[kind] if over else ''))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
