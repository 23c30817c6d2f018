#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/TARGET/ (small files, committed)
and the dictionaries fuzz/TARGET.dict (the PCL one from the command table of
src/pcl/job/pa_actions.cpp, so that a new command is in it when this runs again).

    python3 fuzz/make_seeds.py [BUILD_FOLDER]

The font ROM seeds are patches of the ROM that BUILD_FOLDER holds (default build-fuzz): each
region of the ROM that the interpreter reads, copied as it stands, so that mutations start from
real data. Without that ROM only the whole-image seeds are written.
"""
import pathlib
import re
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent
E = b"\x1b"

PCL_JOBS = {
    "rectangles": E + b"E" + E + b"*p300x300Y" + E + b"*c600a300b0P" + E + b"*c2g100a100b2P"
    + E + b"*c1P" + E + b"*p+50x-20Y" + E + b"*c10A" + E + b"*c3b5P\f" + E + b"E",
    "cursor": E + b"E" + E + b"&a10C" + E + b"&a5R" + E + b"*p-100X" + E + b"&a+720H"
    + E + b"&a-360V" + E + b"&f0S" + E + b"&a3R" + E + b"&f1S\r\n\t\b" + E + b"&k2G"
    + E + b"=" + E + b"9" + E + b"&l6D" + E + b"&l8C\n\n",
    "page_setup": E + b"E" + E + b"&l26A" + E + b"&l1O" + E + b"&l2E" + E + b"&l60F"
    + E + b"&a5L" + E + b"&a70M" + E + b"&l1H" + E + b"&l1S" + E + b"&l2X" + E + b"&l0L"
    + E + b"&l1T" + E + b"&l2G" + E + b"&a90P" + E + b"*c100a100b0P" + E + b"&l3A"
    + E + b"*c100a100b0P" + E + b"E",
    "custom_paper": E + b"E" + E + b"&l101A" + E + b"&f3600Y" + E + b"&f5000X"
    + E + b"&u600D" + E + b"*c50a50b0P" + E + b"&l-5U" + E + b"&l7Z" + E + b"E",
    "text_fonts": E + b"E" + E + b"(8U" + E + b"(s1p12v0s0b4148T" + b"Hello \xe9"
    + E + b"(10U" + E + b"(s0p10h12v3s3b3T" + b"World" + E + b")0N" + b"\x0e" + b"shift\x0f"
    + E + b"(3@" + E + b"(s16.67H" + E + b"&k2S" + E + b"&l48C" + E + b"&d0D" + b"under"
    + E + b"&d@" + E + b"(19U" + E + b"(0@" + E + b"&p5XA\x00\x01\x02\x1b\r\n\f",
    "raster": E + b"E" + E + b"*t300R" + E + b"*r3F" + E + b"*r64S" + E + b"*r4T" + E + b"*r1A"
    + E + b"*b0M" + E + b"*b8W" + bytes(range(0xf0, 0xf8)) + E + b"*b2M" + E + b"*b4W\x02\xaa\xfe\x55"
    + E + b"*b3M" + E + b"*b3W\x20\x81\x00" + E + b"*b1M" + E + b"*b4W\x03\xff\x00\x0f"
    + E + b"*b5Y" + E + b"*rC" + E + b"*r0A" + E + b"*b2W\xff\xff" + E + b"*rB\f",
    "patterns": E + b"E" + E + b"*c7G" + E + b"*c20W" + b"\x00\x00\x01\x00\x00\x08\x00\x08"
    + bytes([0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81, 0, 0, 0, 0]) + E + b"*v4T"
    + E + b"*c300a300b4P" + E + b"*v1N" + E + b"*v0O" + E + b"*c25G" + E + b"*v2T"
    + E + b"*c100a100b2P" + E + b"*c3G" + E + b"*c3P" + E + b"*l252O" + E + b"*p1R"
    + E + b"*c7Q" + E + b"*c0T" + E + b"*c7q" + E + b"*c8Q\f",
    "macros": E + b"E" + E + b"&f7Y" + E + b"&f0X" + E + b"*c100a100b0P" + b"macro"
    + E + b"&f1X" + E + b"&f2X" + E + b"&f3X" + E + b"&f10Y" + E + b"&f0X" + E + b"&f7Y"
    + E + b"&f2X" + E + b"&f1X" + E + b"&f4X" + E + b"&f8X" + E + b"&f6X" + E + b"&f5X\f",
    "softfont": E + b"E" + E + b"*c5D" + E + b")s64W" + bytes([0, 64, 0, 0, 0, 1, 0, 0x15, 0, 0x1c,
    0, 0x18, 0, 0x18, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0]) + bytes(32)
    + E + b"*c65E" + E + b"(s24W" + bytes([4, 0, 14, 1, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0, 0])
    + bytes([0xff] * 8) + E + b"(5X" + b"AAA" + E + b"*c2F" + E + b"*c5d3F" + E + b"*c0F",
    "hpgl": E + b"E" + E + b"%0B" + b"IN;SP1;PU100,100;PD1000,1000,2000,100;PA0,0;PR500,500;"
    b"CI300;EA1000,1000;RA2000,2000;WG300,0,90;EW400,10,300;AA100,100,45;AR50,50,-90;"
    b"LT2,4;LA1,2,2,4;PW0.5;FT3,50,45;RR300,300;ER100,100;PM0;PD10,10;PD100,10;PM2;EP;FP;"
    b"IW0,0,3000,3000;IP;SC0,100,0,100;SI0.3,0.4;DI1,0;LBHello\x03;DT*;LOx\x7f;LBx*;"
    b"CP2,1;SL0.2;LBslant*;PE<=p0_?_~;BP;BR10,0,0,10,10,0;BZ10,0,0,10,10,0;"
    b"UL1,50,50;TR0;SV1;PG;" + E + b"%0A" + b"back" + E + b"%1B" + b"PA0,0;PD100,100;" + E + b"%1A\f",
    "pjl": b"\x1b%-12345X@PJL JOB NAME=\"x\"\r\n@PJL SET RESOLUTION=600\r\n"
    b"@PJL ENTER LANGUAGE = PCL\r\n" + E + b"E" + E + b"*c100a100b0P\f" + E + b"E"
    + b"\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X",
    "pjl_pclxl": b"@PJL ENTER LANGUAGE=PCLXL\n" + E + b"E" + b"text",
    "colour": E + b"E" + E + b"*r1U" + E + b"*r-3U" + E + b"*v6W\x00\x01\x08\x08\x08\x08"
    + E + b"*v255a0b0c2I" + E + b"*v2S" + E + b"*t4J" + E + b"*l204O" + E + b"*v1T"
    + E + b"*c100a100b5P" + E + b"*p5P" + E + b"*p6P" + E + b"*r0U\f",
    "job_control": E + b"E" + E + b"&l2X" + E + b"&l1S" + E + b"&a2G" + E + b"&l1G"
    + E + b"&l4H" + E + b"&l-1H" + E + b"&u300D" + E + b"&r1F" + E + b"*s1M" + E + b"*s4M"
    + E + b"&s1C" + E + b"Y" + b"display\x1bZ" + E + b"*o1M" + E + b"&l0S" + E + b"*b1Y"
    + E + b"*c1P\f\f" + E + b"%-12345X",
    "mixed_text": b"Plain text with no escapes at all\r\nSecond line\f" + b"x" * 100 + b"\r\n" * 70,
    "values": E + b"*p-99999999999x+.5y32767.999Y" + E + b"*c-0.0001a1e5b99999P" + E + b"&l.O"
    + E + b"&a++1C" + E + b"*c" + b"9" * 40 + b"A" + E + b"*c1a1b1c1d1e1f1g1hP",
}

# Replies of the host: the text up to the first NUL, then the bytes of the input data block.
FEED = b"<ripResponseInfo><feedOrientation>LongEdge</feedOrientation></ripResponseInfo>"
SHORT = b"<ripResponseInfo><feedOrientation>ShortEdge</feedOrientation></ripResponseInfo>"
OK = b"<ripAck>OK</ripAck>"
CANCEL = b"<ripAck>Cancel</ripAck>"


def data(n):
    return b"<ripSendData><size>%s</size></ripSendData>" % str(n).encode()


PAGE = E + b"E" + E + b"*c100a100b0P\f" + E + b"*c50a50b0P" + E + b"E"
START = [FEED] * 3  # the feed of the job record's paper, asked at the entry and at power-up


def host(replies, block=PAGE):
    return b" ".join(replies) + b"\0" + block


# The order of a job's messages: feed questions, a data request, the feed questions of ESC E, a
# page, more data, the rewind report and the end of the job.
HOST = {
    "whole_job": host(START + [data(len(PAGE))] + [FEED] * 2 + [OK] + [FEED] * 2 + [OK, data(0), OK, OK]),
    "pieces": host([SHORT] * 3 + [data(7), data(7)] + [SHORT] * 2 + [OK, data(-2), data(7), OK, data(0), OK, OK]),
    "page_cancel": host(START + [data(len(PAGE))] + [FEED] * 2 + [CANCEL, OK, OK]),
    "data_cancel": host(START + [CANCEL, OK, OK]),
    "statuses": host(START + [data(5), data(-1), OK, OK]),
    "status_-5": host(START + [data(-5), OK, OK]),
    "status_-4": host(START + [data(len(PAGE)), FEED, FEED, OK, data(-4), OK]),
    "status_-7": host(START + [data(len(PAGE)), FEED, FEED, OK, data(-7), OK, OK]),
    "status_-3": host(START + [data(-3), OK, OK]),
    "too_large": host(START + [data(99999999), OK, OK]),
    "block_short": host(START + [data(500), OK, OK]),
    "host_gone": host(START + [data(len(PAGE))]),
    "no_replies": b"\0" + PAGE,
    "junk_replies": host([b"<ripSendData>", b"<size>1</size>", b"<other/>", b"x" * 90, FEED,
                          data(len(PAGE)), b"<ripAck>OK</ripAc>", b"<ripAck></ripAck>", OK]),
}

# The job configuration file.
XML = {
    "defaults": b"<JobUEV/>",
    "full": b"""<?xml version="1.0"?>
<JobUEV><RIPConfig><Common><SkipBlankPage>true</SkipBlankPage>
<Quality><Density>Dark</Density><Res><X>1200</X><Y>600</Y></Res><MultiBit>2</MultiBit>
<ColorMode>false</ColorMode><MonoPrinting>true</MonoPrinting><CMS><RGB>vivid</RGB></CMS>
<DarkenText>normal</DarkenText><ScreenMatching>Enhanced</ScreenMatching></Quality>
<Paper><Type>Thick</Type><Size>A4</Size><DefaultPaper>Letter</DefaultPaper><Color>Blue</Color>
<Custom><ShortEdge>100</ShortEdge><LongEdge>150</LongEdge></Custom></Paper>
<Destination>DEST_BIN_2ND</Destination><Copies>3</Copies><Source>Tray2</Source>
<Duplex>LongEdge</Duplex><AutoCR>false</AutoCR><Orientation>Landscape</Orientation>
<TopMargin>2</TopMargin><LeftMargin>3</LeftMargin></Common>
<PCL><FormLines>66</FormLines><MacroID>5</MacroID><Pitch>1200</Pitch><PointSize>1000</PointSize>
<Courier>Dark</Courier><FontSource>Resident</FontSource><Symbol>10U</Symbol>
<Typeface>4</Typeface><WideA4>true</WideA4><OldTraySet>false</OldTraySet>
<TrayMap>1 2 3 4 254 5</TrayMap></PCL></RIPConfig>
<JobConfig><TonerSave>true</TonerSave><Collate>true</Collate><Staple>false</Staple>
<Offset>true</Offset><ImageEnhancer><Trapping>maximum</Trapping><EdgeEnhance>normal</EdgeEnhance>
<PatternOptimizer>true</PatternOptimizer><BlackOptimization>true</BlackOptimization>
<ColorAdjustment><Brightness>50</Brightness><Contrast>101</Contrast><Saturation>-1</Saturation>
<CyanRed>3</CyanRed><MagentaGreen>4</MagentaGreen><YellowBlue>5</YellowBlue></ColorAdjustment>
<Adjustment>true</Adjustment><ColorOptimization>photo</ColorOptimization></ImageEnhancer>
</JobConfig></JobUEV>""",
    "custom_paper": b"<JobUEV><RIPConfig><Common><Paper><Size>Custom</Size><Custom><ShortEdge>999"
    b"</ShortEdge><LongEdge>1</LongEdge></Custom></Paper><Copies>99999999999</Copies>"
    b"<Orientation>Reverse_Landscape</Orientation></Common><PCL><FormLines>0</FormLines>"
    b"<Pitch>65536</Pitch><PointSize>-1</PointSize></PCL></RIPConfig></JobUEV>",
    "small_paper": b"<JobUEV><RIPConfig><Common><Paper><Size>A6</Size><Type>Label</Type></Paper>"
    b"<Duplex>ShortEdge</Duplex><TopMargin>255</TopMargin><LeftMargin>300</LeftMargin>"
    b"</Common><PCL><FormLines>5</FormLines><Typeface>44</Typeface><Symbol>19U</Symbol>"
    b"<TrayMap>0 1 256 2</TrayMap></PCL></RIPConfig></JobUEV>",
    "entities": b"<?xml version='1.0'?><!DOCTYPE JobUEV [<!ENTITY a 'Letter'>]><JobUEV><RIPConfig>"
    b"<Common><Paper><Size>&a;</Size></Paper><Copies>1<!-- c -->2</Copies>"
    b"<Source><![CDATA[Tray1]]></Source></Common></RIPConfig></JobUEV>",
    "broken": b"<JobUEV><RIPConfig><Common><Copies>4</Copies></Common></RIPConfig>",
}


def rom_seeds(rom):
    seeds = {
        "tiny_tag": struct.pack("<II", 0xFF000001, 8),
        "blocks_only": struct.pack("<IIII", 0xFF000001, 16, 0, 0) + struct.pack("<II", 0xFF000004, 8),
    }
    if rom is None:
        return seeds
    # The blocks whose place follows from the chain: the scalable block and the end.
    blocks, at = {}, 0
    while at + 8 <= len(rom):
        tag, length = struct.unpack_from("<II", rom, at)
        blocks.setdefault(tag, at)
        if tag == 0xFF000004 or length < 8:
            break
        at = (at + length + 3) & ~3
    regions = {  # offset, bytes: what the interpreter reads
        "bitmap_fonts": (0x000000, 2048),
        "glyph_table": (76, 1024),
        "directory": (0x005854, 2048),
        "version": (0x0EC500, 256),
        "arc_font": (0x252544, 2048),
        "stick_font": (0x258544, 2048),
        "discs": (0x25A544, 1024),
        "arabic": (0x26B298, 4096),
        "scalable": (blocks.get(0xFF000009, 0x28FF34), 4096),
        "euro_probe": (0xF2E00, 64),
        "end": (blocks.get(0xFF000004, 0x982A74), 8),  # the end block is the image's last 8 bytes
    }
    for name, (offset, count) in regions.items():
        if offset + count <= len(rom):
            seeds["patch_" + name] = b"ROM+" + struct.pack("<I", offset) + rom[offset:offset + count]
    seeds["head_32k"] = rom[:32768]
    return seeds


HPGL_MNEMONICS = (
    "AA AC AD AR AT BP BR BZ CF CI CO CP CR DF DI DR DT DV EA EC ER ES EP EW FI FN FP FR FT IN IP "
    "IR IW LA LB LO LT MC MG MT NP NR OP PA PC PD PE PG PM PP PR PS PU PW QL RA RF RO RP RR RT SA "
    "SB SC SD SI SL SM SP SR SS ST SV TD TR UL VS WG WU").split()


def pcl_dictionary():
    table = (ROOT.parent / "src" / "pcl" / "pa_parser.cpp").read_text()
    entries = set()
    for introducer, letter in re.findall(r'PA\("([^"]*)",\s*\'(.)\'', table):
        if introducer in ("-",):
            continue
        sequence = "\x1b" + introducer.replace("\\x7f", "\x7f")
        if introducer:
            entries.add(sequence)
            entries.add(sequence + "1" + letter)
            entries.add(sequence + "0" + letter.lower())
        else:
            entries.add(sequence + letter)
    entries |= {"\x1b%-12345X", "@PJL ENTER LANGUAGE = PCL\r\n", "\x1b%0B", "\x1b%1B", "\x1b%0A",
                "\x1b%-1B", "\x0c", "\r\n", "\x1b*b", "W", "\x1b*c0P", "\x1b&t83P", "\x1b&t31P",
                "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}
    entries |= {m + ";" for m in HPGL_MNEMONICS} | {m + "1,2" for m in HPGL_MNEMONICS[:20]}
    return entries


def sfnt(tables):
    """An sfnt of the given {tag: bytes}: directory and 4-byte aligned tables."""
    tags = sorted(tables)
    out, data = struct.pack(">IHHHH", 0x10000, len(tags), 16, 0, 0), b""
    offset = 12 + 16 * len(tags)
    for tag in tags:
        t = tables[tag] + b"\0" * (-len(tables[tag]) % 4)
        out += tag.encode() + struct.pack(">III", 0, offset + len(data), len(tables[tag]))
        data += t
    return out + data


def simple_glyph(points, on):
    """One contour of absolute points (font units), with on-curve flags."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhhH", 1, min(xs), min(ys), max(xs), max(ys), len(points) - 1) + b"\0\0"
    out += bytes(1 if o else 0 for o in on)
    prev = 0
    for x in xs:
        out += struct.pack(">h", x - prev)
        prev = x
    prev = 0
    for y in ys:
        out += struct.pack(">h", y - prev)
        prev = y
    return out


def truetype_seeds():
    """A small font of 4 glyphs: none, a square, a circle of control points, and a composite of
    both, as the truetype target's input (segment data, then character records)."""
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 2048, 0, 0,
                       0, -200, 1600, 1600, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 1600, -200, 0, 1800, 0, 0, 1600, 1, 0, 0,
                       0, 0, 0, 0, 0, 4)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x10000, 4, 16, 2, 16, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1)
    hmtx = struct.pack(">HhHhHhHh", 500, 0, 1800, 100, 1800, 100, 1800, 100)
    gt = sfnt({"head": head, "hhea": hhea, "maxp": maxp, "hmtx": hmtx, "gdir": b""})
    segments = b"GT" + struct.pack(">H", len(gt)) + gt + b"\xff\xff\0\0"
    square = simple_glyph([(100, 0), (100, 1400), (1500, 1400), (1500, 0)], [1, 1, 1, 1])
    circle = simple_glyph([(800, 0), (100, 700), (800, 1400), (1500, 700)], [0, 0, 0, 0])
    composite = struct.pack(">hhhhh", -1, 0, -200, 1600, 1600)
    composite += struct.pack(">HHhh", 0x0023, 1, 0, 0) + struct.pack(">HHhh", 0x0003, 2, 0, -200)

    def char(code, glyph, program):
        return struct.pack("<HHH", code, glyph, len(program)) + program

    font = struct.pack("<H", len(segments)) + segments
    chars = char(32, 0, b"") + char(65, 1, square) + char(66, 2, circle) + char(67, 3, composite)
    components = char(0xFFFF, 1, square) + char(0xFFFF, 2, circle)
    return {"square_circle_composite": font + chars + components, "no_segments": b"\0\0" + chars}


def multibyte_jobs():
    """Text under the multi-byte parsing methods: UTF-8 and two-byte text in a resident face and
    in TrueType soft fonts of formats 15 and 16 (the square of truetype_seeds under the codes of
    e acute and the euro), with sequences cut short by text, an escape, a macro's end and the end
    of transparent data."""
    gt = truetype_seeds()["square_circle_composite"]
    gt = gt[6:6 + struct.unpack(">H", gt[4:6])[0]]  # the sfnt of the "GT" segment
    square = simple_glyph([(100, 0), (100, 1400), (1500, 1400), (1500, 0)], [1, 1, 1, 1])

    def font(ident, fmt):
        head = bytearray(72)
        head[0:4] = bytes([0, 72, fmt, 2])
        head[8:12] = struct.pack(">HH", 2048, 2048)
        head[13] = 1
        head[14:20] = struct.pack(">HHH", 277, 1024, 2048)
        head[38:40] = struct.pack(">H", 255)
        head[42:44] = struct.pack(">H", 1400)
        head[48:64] = b"MultiByte".ljust(16)
        head[64:66] = struct.pack(">H", 2048)
        head[70] = 1
        size = ">I" if fmt == 16 else ">H"
        data = b"GT" + struct.pack(size, len(gt)) + gt + b"\xff\xff" + struct.pack(size, 0) + b"\0"
        body = bytes(head) + data + checksum(bytes(head[64:]) + data)
        return E + b"*c%dD" % ident + E + b")s%dW" % len(body) + body

    def char(code, glyph, program):
        payload = truetype_char(glyph, program)
        return E + b"*c%dE" % code + E + b"(s%dW" % len(payload) + payload

    tt = (font(7, 15) + char(0xE9, 1, square) + char(0x20AC, 1, square) + font(8, 16)
          + char(0x889F, 1, square) + E + b"(s12V")
    return {
        "multibyte_text": E + b"E" + E + b"&t83P" + E + b"(s1p12v4148T" + b"caf\xc3\xa9 \xe2\x82\xac "
        + b"\xf0\x9f\x98\x80\xc3" + E + b"*p300X\xe2\x82A\xc0\xaf\xff" + E + b"&p3X\xc3\xa9\xe2"
        + E + b"&f1Y" + E + b"&f0Xx\xc3" + E + b"&f1X" + E + b"&f2X\xa9" + E + b"&t1008P\x88\x9f"
        + E + b"&t0P\xc3\xa9\f",
        "multibyte_truetype": E + b"E" + tt + E + b"(7X" + E + b"&t83P\xc3\xa9\xe2\x82\xac\xc3\x1b"
        + b"*p300X\xe2\r\n" + E + b"(8X" + E + b"&t31P\x88\x9f\x88\x0d\x88\f",
    }


def dict_line(text):
    escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02X" % ord(c) for c in text)
    return '"%s"\n' % escaped


def write_dict(target, entries, header):
    lines = [f"# {header}\n"] + sorted(dict_line(e) for e in entries)
    (ROOT / f"{target}.dict").write_text("".join(lines))


def rec(kind, arg, payload=b""):
    """One command of the soft_font target: kind, argument, 16-bit length, payload."""
    return bytes([kind, arg]) + struct.pack(">H", len(payload)) + payload


def bitmap_header(fmt=20, orientation=0, symbol_set=277):
    head = struct.pack(">HBBHHHHBBHHH", 64, fmt, 1, 0, 50, 40, 60, orientation, 1, symbol_set, 64, 200)
    return head.ljust(64, b"\0") + struct.pack(">HH", 600, 600)


def bitmap_char(cls, width, height, data, orientation=0):
    return bytes([4, 0, 14, cls, orientation, 0]) + struct.pack(">hhHHh", 1, height - 2, width, height, 4 * width) + data


def checksum(data):
    return bytes([(-sum(data)) & 0xFF])


def truetype_header():
    head = bitmap_header(15, 0, 277)[:64].ljust(72, b"\0")
    head = struct.pack(">H", 72) + head[2:]
    segs = b"CC" + struct.pack(">H", 8) + bytes(range(1, 9)) + b"GT" + struct.pack(">H", 4) + b"\0\1\0\0"
    return head + segs + b"\0" + checksum(head[64:] + segs)


def truetype_char(glyph, body):
    data = struct.pack(">HH", 4 + len(body), glyph) + body
    return bytes([15, 0, 2, 15]) + data + b"\0" + checksum(data)


def symbol_set(first, codes, fmt=3, kind=2, ident=9 * 32 + 26):
    head = struct.pack(">HHBBHH", 18, ident, fmt, kind, first, first + len(codes) - 1) + bytes(8)
    return head + b"".join(struct.pack(">H", c) for c in codes)


SOFT = {
    "bitmap_classes": rec(0, 1, bitmap_header()) + rec(1, 65, bitmap_char(1, 8, 4, b"\xf0\x81\x42\x3c"))
    + rec(1, 66, bitmap_char(2, 12, 5, b"\1\2\3\4\0\0\12\2\0\5\5"))
    + rec(1, 67, bitmap_char(1, 16, 4, b"\xff\x00\x81")) + rec(5, 0, b"\x42\x24\x18\x18\xff"),
    "rotated_copy": rec(0, 2, bitmap_header(0, 1)) + rec(1, 65, bitmap_char(1, 8, 2, b"\x81\x7e", 0))
    + rec(3, 6) + rec(1, 66, bitmap_char(1, 8, 2, b"\xc3\x3c", 3)) + rec(3, 3),
    "truetype": rec(0, 3, truetype_header()) + rec(1, 65, truetype_char(36, b"glyph"))
    + rec(1, 66, truetype_char(37, b"abcdefghij")[:10]) + rec(5, 1, truetype_char(37, b"abcdefghij")[10:])
    + rec(3, 6) + rec(3, 2),
    "symbol_sets": rec(2, 0, symbol_set(65, [0x42, 0x41, 0xFFFF])) + rec(4, 5) + rec(2, 0, symbol_set(0, list(range(40)), 1, 1))
    + rec(2, 1, symbol_set(65, [0x41])) + rec(4, 1) + rec(4, 0),
    "control": rec(0, 0, bitmap_header(20, 0, 341)) + rec(1, 65, bitmap_char(1, 8, 1, b"\xaa")) + rec(3, 5)
    + rec(0, 1, bitmap_header()) + rec(3, 1) + rec(3, 4) + rec(3, 0),
}


# Raster rows: setup byte (resolution index, bit 3 presentation, bit 6 a height), width in units
# of 8 pixels, then records: kind 0-5 a row in that method, 6 a y offset, 7 a plane.
RASTER = {
    "every_method": bytes([4, 8]) + rec(0, 0, bytes(range(0xf0, 0xf8))) + rec(1, 0, b"\x03\xff\x00\x0f")
    + rec(2, 0, b"\x02\xaa\xfe\x55") + rec(3, 0, b"\x20\x81\x00") + rec(6, 5)
    + rec(4, 0, b"") + rec(5, 0, b"\x01\x00\x08" + bytes(range(8)) + b"\x04\x00\x03")
    + rec(3, 0, b"\x00\xaa\x41\x55\x66"),
    "adaptive_blocks": bytes([5, 4]) + rec(5, 0, b"\x02\x00\x04\x02\xaa\xfe\x55\x05\x00\x02"
    + b"\x03\x00\x02\x20\x81\x04\x00\x01\x00\x00\x00"),
    "planes_low_resolution": bytes([0x48, 2]) + rec(7, 0, b"\xff\x00") + rec(0, 0, b"\x0f\xf0")
    + rec(2, 0, b"\x81\x55") + rec(1, 0, b"\x10\xaa"),
}

HPGL = {
    "lines_and_shapes": b"IN;SP1;PU100,100;PD1000,1000,2000,100;PA0,0;PR500,500;CI300;"
    b"EA1000,1000;RA2000,2000;WG300,0,90;EW400,10,300;AA100,100,45;AR50,50,-90;",
    "polygons": b"IN;SP1;PA1000,1000;PM0;PD3000,1000,3000,3000,1000,3000;PM1;PU1500,1500;"
    b"PD2500,1500,2500,2500;PM2;FP;EP;PW2;LT2,4;LA1,2,2,4;FT3,50,45;RR300,300;ER100,100;",
    "labels": b"IN;SP1;SI0.3,0.4;DI1,0;LBHello\x03;DT*;LOx\x7f;LBx*;CP2,1;SL0.2;LBslant*;"
    b"SD1,277,2,1,4,12,5,0,6,3,7,4148;SS;LBstick*;AD1,21;SA;LBalt*;",
    "fills_and_patterns": b"IN;SP1;RF1,4,4,1,0,0,1,0,1,0,0,1,0,1,1,0,0,1;FT11,1;PA500,500;RA1500,1500;"
    b"FT4,100,30;RR800,800;UL1,50,50;LT-1;TR0;SV1,50;PG;",
    "scaling": b"IN;IP0,0,4000,4000;SC0,100,0,100;IW0,0,3000,3000;RO90;PA10,10;PD90,90;"
    b"SC-100,100,-50,50,1;PE<=p0_?_~;BP;BR10,0,0,10,10,0;BZ10,0,0,10,10,0;",
}

DOWNLOADS = {
    "symbol_set": rec(0, 0, symbol_set(65, [0x42, 0x41, 0xFFFF])) + rec(2, 5) + rec(0, 1, symbol_set(0, list(range(40)), 1, 1)),
    "patterns": rec(1, 7, b"\x00\x00\x01\x00\x00\x08\x00\x08" + bytes([0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81]))
    + rec(3, 7) + rec(1, 9, b"\x14\x00\x01\x00\x00\x05\x00\x0c\x02\x58\x02\x58" + bytes(range(10)))
    + rec(2, 0x81) + rec(3, 9) + rec(2, 0x80),
    "colour_pattern": rec(1, 3, b"\x01\x00\x02\x00\x00\x04\x00\x04" + bytes(range(8)) + b"\x00") + rec(3, 3),
}


def write(target, seeds):
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


def main():
    build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT.parent / "build-fuzz"
    rom_path = build / "pcl5e.rom"
    rom = rom_path.read_bytes() if rom_path.exists() else None
    write("pcl_job", PCL_JOBS | multibyte_jobs())
    write("host_replies", HOST)
    write("job_record", XML)
    write("font_rom", rom_seeds(rom))
    write("soft_font", SOFT)
    write("truetype", truetype_seeds())
    write("raster", RASTER)
    write("hpgl", HPGL)
    write("downloads", DOWNLOADS)
    pcl = pcl_dictionary()
    write_dict("pcl_job", pcl, "PCL commands and HP-GL/2 mnemonics (fuzz/make_seeds.py)")
    write_dict("hpgl", {m + ";" for m in HPGL_MNEMONICS} | {m + "1,2" for m in HPGL_MNEMONICS}
               | {";", ",", "\x03", "-", ".", "\x1b%0A", "\x1bE"},
               "HP-GL/2 mnemonics and separators (fuzz/make_seeds.py)")
    write_dict("host_replies", pcl | {FEED.decode(), SHORT.decode(), OK.decode(), CANCEL.decode(),
               "<ripSendData><size>", "</size></ripSendData>", "-1", "-2", "-3", "-4", "-5", "-6",
               "-7", "\x00"}, "host replies and PCL commands (fuzz/make_seeds.py)")
    xml = {"<JobUEV>", "</JobUEV>", "<RIPConfig>", "<JobConfig>", "<Common>", "<PCL>", "<Quality>",
           "<Paper>", "<ImageEnhancer>", "<ColorAdjustment>", "<Custom>", "<Res>", "<CMS>",
           "true", "false", "Custom", "<![CDATA[", "]]>", "<!--", "-->", "&amp;", "<?xml version='1.0'?>"}
    for element in re.findall(rb"<([A-Za-z]+)>", XML["full"]):
        xml |= {"<%s>" % element.decode(), "</%s>" % element.decode()}
    write_dict("job_record", xml, "job configuration elements and values (fuzz/make_seeds.py)")
    tags = [0xFF000001, 0xFF000004, 0xFF000005, 0xFF000009, 0xFF00000F, 0xFF000010, 0xFF000011,
            0xFF000012, 0xFF000014, 760, 0x00010000]
    write_dict("font_rom", {struct.pack("<I", t).decode("latin-1") for t in tags} | {"ROM+"},
               "font ROM block tags and markers (fuzz/make_seeds.py)")
    write_dict("truetype", {"GT", "CC", "\xff\xff", "head", "hhea", "hmtx", "maxp", "gdir", "OS/2",
               "\x00\x01\x00\x00"}, "TrueType segment ids and table tags (fuzz/make_seeds.py)")


if __name__ == "__main__":
    main()
