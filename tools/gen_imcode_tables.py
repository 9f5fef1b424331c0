#!/usr/bin/env python3
"""Generates src/imcode/IMCodeIndex.inc: the syllable number of every
two-byte code of code page 936 (GBK), from the Unihan database that Debian's
unicode-data package ships.

    tools/gen_imcode_tables.py [/usr/share/unicode/Unihan_Readings.txt.bz2]

Rule: the Chinese characters of GBK are U+4E00..U+9FA5; every other code
gets 0. A character takes its first kMandarin reading without tones (u with
diaeresis is written v only in lv and nv); when that syllable is not in the
list, the first reading in the list from kHanyuPinlu, then kTGHZ2013,
kXHC1983, kHanyuPinyin; otherwise 0. The fixed readings below then override.
"""
import bz2
import sys
import unicodedata

SYLLABLES = """a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai
can cang cao ce ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang
chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian diao die ding diu
dong dou du duan dui dun duo e en er fa fan fang fei fen feng fu fou ga gai gan gang gao ge ji gen
geng gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua
huai huan huang hui hun huo jia jian jiang qiao jiao jie jin jing jiong jiu ju juan jue jun ka kai
kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng
li lia lian liang liao lie lin ling liu long lou lu luan lue lun luo ma mai man mang mao me mei men
meng mi mian miao mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao
nie nin ning niu nong nu nuan nue yao nuo o ou pa pai pan pang pao pei pen peng pi pian piao pie pin
ping po pou pu qi qia qian qiang qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri
rong rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng
shi shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang
tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi
xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang ye yi yin ying yo yong you yu
yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong
zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo""".split()
SYLLABLES += ["", "ei", "m", "n", "dia", "cen", "nou", "jv", "qv", "xv", "lv", "nv"]
assert len(SYLLABLES) == 405
NUMBER = {}
for i, s in enumerate(SYLLABLES, 1):
    # 165 lia, 394 (empty), 401 jv, 402 qv, 403 xv are never referred to.
    if i in (165, 394, 401, 402, 403):
        continue
    NUMBER.setdefault(s, i)

# Fixed readings: the telling entries, and the three characters with none.
FIXED = {"中": "zhong", "国": "guo", "重": "zhong", "行": "hang", "长": "zhang", "乐": "le",
         "都": "dou", "几": "ji", "桥": "qiao", "要": "yao", "女": "nv", "绿": "lv", "略": "lue",
         "诶": "ei", "說": "yue", "佛": None, "给": None, "髟": None,
         # 嗲 is listed as diē first, but the list keeps dia for it.
         "嗲": "dia"}
SOURCES = ["kMandarin", "kHanyuPinlu", "kTGHZ2013", "kXHC1983", "kHanyuPinyin"]


def toneless(reading):
    """'lǜ' -> 'lv', 'nüè' -> 'nue', 'jū' -> 'ju'."""
    out = ""
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308":
            out = out[:-1] + "v" if out.endswith("u") else out
        elif not unicodedata.combining(ch):
            out += ch
    if out in ("lv", "nv"):
        return out
    return out.replace("v", "u")


def all_readings(field, value):
    """The readings of a field, in the order they are listed."""
    out = []
    for token in value.split():
        if field == "kHanyuPinlu":
            out.append(token.split("(")[0])
        elif field == "kMandarin":
            out.append(token)
        else:
            out.extend(token.split(":")[1].split(","))
    return [toneless(r) for r in out]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    readings = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in SOURCES:
                readings.setdefault(int(code[2:], 16), {})[field] = value

    def number_of(ch):
        if ch in FIXED:
            return NUMBER[FIXED[ch]] if FIXED[ch] else 0
        fields = readings.get(ord(ch), {})
        if "kMandarin" in fields:
            first = all_readings("kMandarin", fields["kMandarin"])[0]
            if first in NUMBER:
                return NUMBER[first]
        for field in SOURCES[1:]:
            for r in all_readings(field, fields.get(field, "")):
                if r in NUMBER:
                    return NUMBER[r]
        return 0

    table = []
    for a in range(0x81, 0xFF):
        for b in range(0x40, 0xFF):
            n = 0
            if b != 0x7F:
                try:
                    ch = bytes([a, b]).decode("gbk")
                except UnicodeDecodeError:
                    ch = ""
                if len(ch) == 1 and 0x4E00 <= ord(ch) <= 0x9FA5:
                    n = number_of(ch)
            table.append(n)

    # Checks.
    def at(ch):
        a, b = ch.encode("gbk")
        return table[(a - 0x81) * 191 + (b - 0x40)]
    for ch, s in FIXED.items():
        assert at(ch) == (NUMBER[s] if s else 0), ch
    basic_none = [bytes([a, b]).decode("gbk") for a in range(0xB0, 0xF8) for b in range(0xA1, 0xFF)
                  if not (a == 0xD7 and b > 0xF9) and table[(a - 0x81) * 191 + (b - 0x40)] == 0]
    used = set(table)
    unused = [i for i in range(1, 406) if i not in used]
    filled = sum(1 for n in table if n)
    print("filled entries:", filled, file=sys.stderr)
    print("basic set without a syllable:", "".join(basic_none), file=sys.stderr)
    print("list entries never referred to:", unused, file=sys.stderr)
    assert basic_none == ["佛", "给", "髟"] or sorted(basic_none) == sorted(["佛", "给", "髟"]), basic_none
    assert unused == [165, 394, 401, 402, 403], unused

    out = sys.stdout
    out.write("// Generated by tools/gen_imcode_tables.py from the Unihan database\n")
    out.write("// (Unihan_Readings.txt of Debian's unicode-data package); do not edit.\n")
    out.write("// Unihan data: Copyright (c) 1991-2022 Unicode, Inc. Distributed under the\n")
    out.write("// Unicode License (https://www.unicode.org/license.txt), kept in\n")
    out.write("// src/imcode/UNICODE-LICENSE.txt.\n")
    for i in range(0, len(table), 16):
        out.write(",".join(str(n) for n in table[i:i + 16]) + ",\n")


if __name__ == "__main__":
    main()
