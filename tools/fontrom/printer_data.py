"""The printer's character codes and advance widths, read from groff's PCL 5 font descriptions.

groff's `devlj4` device (Debian package `groff`) describes the resident scalable faces of a PCL 5
printer, one file per face: its typeface number, weight and style, its space width, and one
line per glyph with the advance width, the symbol set and code that print it, and the glyph's
MSL number or Unicode value, for example

    ff   15126,18555   2   51883   -- MSL 1042 ( 6J 171)
    *a   ...                       -- MSL  522 ( 8M  97)
    !    7351,18939    2   161057  -- U+0021 (19U  33)

Widths are in units of 1/26458.33 em (res 1200, unitwidth 6350, sizescale 4); the code field
is symbol-set value x 256 + code.

Which character a glyph is, in this order:
  1. the Unicode value that the line gives (the printer's TrueType faces),
  2. the MSL number through groff's MSL tables (devlj4/generate/text.map, special.map; the
     printer's own private-use values included: the URW faces carry those glyphs),
  3. for the symbol faces' private-use codes, the character that groff's tables of those faces
     (devlj4/generate/symbol.map, wingdings.map) note or name,
  4. the glyph name through groff's glyph-name table (groff_char(7)); composite names
     (`u0066_0066_0069`) become the precomposed character through Unicode's decompositions
     (package unicode-data).
When 2 gives a private-use value and 3 a standard character, the standard one is kept as the
glyph's stand-in for faces without the private glyph.

Python standard library only; the paths can be given through the environment
(PCL5E_DEVLJ4, PCL5E_GROFF_CHAR, PCL5E_UNICODE_DATA).
"""
import gzip
import os
import re

DEVLJ4 = os.environ.get('PCL5E_DEVLJ4', '/usr/share/groff/current/font/devlj4')
GROFF_CHAR = os.environ.get('PCL5E_GROFF_CHAR', '/usr/share/man/man7/groff_char.7.gz')
UNICODE_DATA = os.environ.get('PCL5E_UNICODE_DATA', '/usr/share/unicode/UnicodeData.txt')

EM = 1200 * 6350 / 72 / 4          # width units per em: 26458.33


class DataError(Exception):
    pass


def _private(u):
    return 0xE000 <= u <= 0xF8FF


def set_value(name):
    """'19U' -> 629."""
    m = re.fullmatch(r'(\d+)([A-Z])', name)
    return int(m.group(1)) * 32 + ord(m.group(2)) - 64


class Glyph:
    def __init__(self, names, width, set_, code, msl, unicode, standard):
        self.names = names          # groff names, the first the glyph's own
        self.width = width          # advance, 1/EM em
        self.set = set_             # symbol-set value
        self.code = code            # character code in that set
        self.msl = msl              # MSL number or None
        self.unicode = unicode      # the character (None: the data names none)
        self.standard = standard    # standard stand-in of a private-use character, or None


class Face:
    def __init__(self, file, attrs, glyphs):
        self.file = file
        self.name = attrs.get('#', file)
        self.typeface = int(attrs['pcltypeface'])
        self.weight = int(attrs.get('pclweight', 0))
        self.style = int(attrs.get('pclstyle', 0))
        self.proportional = attrs.get('pclproportional', '1') == '1'
        self.space = int(attrs['spacewidth'])
        self.glyphs = glyphs

    @property
    def key(self):
        return (self.typeface, self.weight, self.style)


def _read(path):
    try:
        with open(path, encoding='latin-1') as f:
            return f.read()
    except OSError as e:
        raise DataError('cannot read %s (install the packages of scripts/setup.sh): %s' % (path, e))


def _pua_tables():
    """{map file: {private-use code: (Unicode from the entry's note or None, [names])}} of the
    symbol faces' tables (symbol.map, wingdings.map)."""
    out = {}
    for f in ('symbol.map', 'wingdings.map'):
        t = out[f] = {}
        for line in _read(os.path.join(DEVLJ4, 'generate', f)).splitlines():
            body, _, note = line.partition('#')
            p = body.split()
            if len(p) < 2 or p[0].startswith('#'):
                continue
            mu = re.search(r'\(u([0-9A-F]{4})\)', note)
            t[int(p[1], 16)] = (int(mu.group(1), 16) if mu else None, [n for n in p[2:] if n != '---'])
    return out


# The symbol faces' private-use codes are explained by these tables.
PUA_TABLE = {16686: 'symbol.map', 31402: 'wingdings.map'}


def _msl_table():
    """MSL number -> Unicode from groff's MSL tables (first entry of a number wins)."""
    msl = {}
    names = {}
    for f in ('text.map', 'special.map'):
        for line in _read(os.path.join(DEVLJ4, 'generate', f)).splitlines():
            p = line.split('#')[0].split()
            if len(p) < 2 or p[1] == '---':
                continue
            m, u = int(p[0]), int(p[1], 16)
            if m >= 0:
                msl.setdefault(m, u)
            for n in p[2:]:
                names.setdefault(n, u)
    return msl, names


def _precomposed():
    """Sequence of code points -> the character whose decomposition it is."""
    out = {}
    for line in _read(UNICODE_DATA).splitlines():
        f = line.split(';')
        if len(f) < 6 or not f[5]:
            continue
        d = f[5].split()
        if d[0].startswith('<'):
            d = d[1:]
        seq = tuple(int(x, 16) for x in d)
        u = int(f[0], 16)
        if u <= 0xFFFF and len(seq) > 1:
            out.setdefault(seq, u)
    return out


def _groff_names(precomposed):
    """groff glyph name -> Unicode, from groff_char(7)."""
    try:
        text = gzip.open(GROFF_CHAR, 'rt', encoding='utf-8', errors='replace').read()
    except OSError as e:
        raise DataError('cannot read %s (package groff-base): %s' % (GROFF_CHAR, e))
    out = {}
    for line in text.splitlines():
        m = re.match(r'\\\[(\S+?)\]\t\\e\[\S+\]\t\S*\t(u[0-9A-F_]+)', line)
        if not m:
            continue
        seq = tuple(int(x, 16) for x in m.group(2)[1:].split('_'))
        u = seq[0] if len(seq) == 1 else precomposed.get(seq)
        if u is not None:
            out.setdefault(m.group(1), u)
    return out


def _name_unicode(name, groff, precomposed):
    if len(name) == 1 and 0x21 <= ord(name) < 0x7F:
        return ord(name)
    if re.fullmatch(r'u[0-9A-F]{4}(_[0-9A-F]{4})*', name):
        seq = tuple(int(x, 16) for x in name[1:].split('_'))
        return seq[0] if len(seq) == 1 else precomposed.get(seq)
    return groff.get(name)


_LINE = re.compile(r'(\S+)\t(-?\d+)[^\t]*\t\d+\t(\d+)\t-- (.*)')


def _parse(file, msl_table, groff, precomposed, pua_tables):
    attrs = {}
    glyphs = []
    in_charset = False
    for line in _read(os.path.join(DEVLJ4, file)).splitlines():
        if not in_charset:
            if line.startswith('charset'):
                in_charset = True
            elif line.startswith('# '):
                attrs.setdefault('#', line[2:].strip())
            elif line.split():
                p = line.split()
                attrs[p[0]] = p[1] if len(p) > 1 else ''
            continue
        p = line.split('\t')
        if len(p) == 2 and p[1] == '"':
            glyphs[-1].names.append(p[0])
            continue
        m = _LINE.match(line)
        if not m:
            raise DataError('%s: unreadable line %r' % (file, line))
        name, width, code, comment = m.groups()
        code = int(code)
        mm = re.search(r'MSL +(\d+)', comment)
        mu = re.search(r'(HP PUA )?U\+([0-9A-F]{4})', comment)
        glyphs.append(Glyph([name], int(width), code >> 8, code & 0xFF,
                            int(mm.group(1)) if mm else None, None, None))
        g = glyphs[-1]
        g.given = int(mu.group(2), 16) if mu and not mu.group(1) else None
        g.private = int(mu.group(2), 16) if mu and mu.group(1) else None
    pua = pua_tables.get(PUA_TABLE.get(int(attrs.get('pcltypeface', 0))), {})
    for g in glyphs:
        by_name = None
        for n in g.names:
            if n != '---':
                by_name = _name_unicode(n, groff, precomposed)
                if by_name is not None:
                    break
        if g.given is not None:
            g.unicode = g.given
        elif g.msl is not None and g.msl in msl_table:
            g.unicode = msl_table[g.msl]
        elif g.private is not None and g.private in pua:
            # A glyph without a groff name (`---`) has no character, even where the table's note
            # names a look-alike (the Symbol face's sans-serif (R), (C), TM).
            noted, names = pua[g.private]
            named = [u for u in (_name_unicode(n, groff, precomposed) for n in names) if u is not None]
            if g.names == ['---']:
                g.unicode = None
            else:
                g.unicode = noted if noted is not None else named[0] if named else by_name
        else:
            g.unicode = by_name
        if g.unicode is not None and _private(g.unicode) and by_name is not None and not _private(by_name):
            g.standard = by_name
    return Face(file, attrs, glyphs)


_cache = None


def load():
    """Every face of the description, in file-name order."""
    global _cache
    if _cache is None:
        msl_table, _ = _msl_table()
        precomposed = _precomposed()
        groff = _groff_names(precomposed)
        files = sorted(f for f in os.listdir(DEVLJ4)
                       if os.path.isfile(os.path.join(DEVLJ4, f)) and f != 'DESC')
        if not files:
            raise DataError('no face descriptions in ' + DEVLJ4)
        pua_tables = _pua_tables()
        _cache = [_parse(f, msl_table, groff, precomposed, pua_tables) for f in files]
    return _cache


def set_codes():
    """{symbol-set value: {code: Unicode}} over all faces; a code never means two characters."""
    out = {}
    for face in load():
        for g in face.glyphs:
            if g.unicode is None:
                continue
            have = out.setdefault(g.set, {}).setdefault(g.code, g.unicode)
            if have != g.unicode:
                raise DataError('%s: %d/%d is U+%04X and U+%04X' % (face.file, g.set, g.code, have, g.unicode))
    return out


def unnamed_codes():
    """{symbol-set value: set of codes} that the description lists without a character."""
    out = {}
    for face in load():
        for g in face.glyphs:
            if g.unicode is None:
                out.setdefault(g.set, set()).add(g.code)
    return out


def standard_stand_ins():
    """{private-use Unicode: standard Unicode} for glyphs known by both."""
    out = {}
    for face in load():
        for g in face.glyphs:
            if g.standard is not None:
                out.setdefault(g.unicode, g.standard)
    return out


def msl_numbers():
    """{Unicode: MSL number}: the glyph lines first, then groff's MSL tables."""
    out = {}
    for face in load():
        for g in face.glyphs:
            if g.msl is not None and g.unicode is not None:
                out.setdefault(g.unicode, g.msl)
    msl_table, _ = _msl_table()
    for m, u in sorted(msl_table.items()):
        out.setdefault(u, m)
    return out
