#!/usr/bin/env python3
"""Generates src/imcode/PinyinWords.inc: the words whose reading as a whole
differs from what reading each character on its own gives (重庆 chong qing,
not zhong qing), for the reading by words of imcode::ToPinyin.

    tools/gen_pinyin_words.py > src/imcode/PinyinWords.inc

Data: the Luna Pinyin dictionary of Debian's rime-data-luna-pinyin package,
read from its compiled table /usr/share/rime-data/build/luna_pinyin.table.txt
(every entry with its weight, the preset vocabulary merged in), which is
built from /usr/share/rime-data/luna_pinyin.dict.yaml. Copyright GONG Chen
and Kunki Chiu, LGPL-3 (refined from Chewing, LGPL; OpenCC and the Android
Pinyin IME, Apache-2.0; moedict, CC0). The licence text is kept next to the
table in src/imcode/LUNA-PINYIN-LICENSE.txt.

Steps:
- Entries of two characters or more; their traditional characters are keyed
  to simplified ones with OpenCC (`opencc -c t2s.json`).
- ü is written v only in lv and nv, u elsewhere (lue, ju), as in the
  per-character table; an entry with a syllable outside that table's list
  (plus fo and gei, which it lacks) is dropped.
- Every character of a word must be a Chinese character of two-byte GBK, as
  in the per-character table (src/imcode/IMCodeIndex.inc, which this reads);
  佛 and 给, which that table leaves without a reading, read in words.
- A simplified word with several readings takes the one of greatest weight,
  the weights of traditional spellings that share it added up.
- A word is kept only when longest-match over the words kept so far (shorter
  ones first), with per-character readings in between, reads it otherwise.

Output: for each word length, a sorted array of 32-bit values, one a
character: (code index << 9) | syllable, code index = (lead - 0x81) * 191 +
(trail - 0x40), syllable a number of the per-character list (406 fo,
407 gei).
"""
import os
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the tree
sys.path.insert(0, HERE)
from gen_imcode_tables import SYLLABLES  # noqa: E402

TABLE = "/usr/share/rime-data/build/luna_pinyin.table.txt"
EXTRA = ["fo", "gei"]
# Syllable numbers of the per-character list (ju, not its unused twin jv),
# then fo and gei, which that list lacks.
NUMBER = {}
for i, s in enumerate(SYLLABLES + EXTRA, 1):
    if s:
        NUMBER.setdefault(s, i)
MAX_LENGTH = 24  # kMaxLength of PinyinWords.cpp


def per_char_index():
    with open(os.path.join(ROOT, "src/imcode/IMCodeIndex.inc")) as f:
        nums = [int(t) for line in f if not line.startswith("//")
                for t in line.split(",") if t.strip()]
    assert len(nums) == 126 * 191
    return nums


def normal(syl):
    syl = syl.strip()
    return syl if syl in ("lv", "nv") else syl.replace("v", "u")


def simplified(texts):
    """The texts keyed to simplified characters, one OpenCC run for all."""
    out = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(texts) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")
    assert len(out) >= len(texts)
    return dict(zip(texts, out))


def main():
    index = per_char_index()
    raw = []  # (traditional word, [syllables], weight)
    singles = []  # (character, syllable, weight)
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                continue
            if len(parts[0]) == 1:
                singles.append((parts[0], parts[1], float(parts[2])))
            else:
                raw.append((parts[0], parts[1].split(), float(parts[2])))

    simp = simplified(sorted({w for w, _, _ in raw}))
    simp_char = {c: s for c, s in simplified(sorted({ch for ch, _, _ in singles})).items()
                 if len(s) == 1}

    def code_index(ch):
        try:
            b = ch.encode("gbk")
        except UnicodeEncodeError:
            return None
        if len(b) != 2:
            return None
        # The Chinese characters of the per-character table, those without a
        # reading of their own (佛, 给) included: a word can read them.
        return (b[0] - 0x81) * 191 + (b[1] - 0x40) if 0x4E00 <= ord(ch) <= 0x9FA5 else None

    weight = defaultdict(lambda: defaultdict(float))
    order = {}
    for trad, syls, w in raw:
        s = simp[trad]
        if len(s) != len(trad) or len(syls) != len(s) or len(s) > MAX_LENGTH:
            continue
        syls = [normal(x) for x in syls]
        if any(x not in NUMBER for x in syls):
            continue
        codes = [code_index(ch) for ch in s]
        if any(c is None for c in codes):
            continue
        key = tuple(codes)
        reading = tuple(NUMBER[x] for x in syls)
        weight[key][reading] += w
        order.setdefault((key, reading), len(order))

    # How often each character has each reading, for ties between word
    # readings of equal weight (words only in the preset vocabulary are listed
    # with every combination of their characters' readings, all equal).
    char_weight = defaultdict(lambda: defaultdict(float))
    for ch, syl, w in singles:
        c = code_index(simp_char.get(ch, ch))
        syl = normal(syl)
        if c is not None and syl in NUMBER:
            char_weight[c][NUMBER[syl]] += w

    def char_score(key, reading):
        score = 1.0
        for c, r in zip(key, reading):
            total = sum(char_weight[c].values())
            score *= (char_weight[c].get(r, 0.0) + 1e-6) / (total + 1e-6)
        return score

    # Words listed with several readings of equal weight (便宜 bian yi and
    # pian yi) take the reading that the longer entries containing them agree
    # on, each entry counting by its weight: 角色扮演 reads 角色 jue se.
    tied = {key for key, readings in weight.items()
            if list(readings.values()).count(max(readings.values())) > 1}
    votes = defaultdict(lambda: defaultdict(float))
    for key, readings in weight.items():
        m = len(key)
        for i in range(m):
            for n in range(2, m - i + 1):
                if n == m or key[i:i + n] not in tied:
                    continue
                spans = {r[i:i + n] for r in readings}
                if len(spans) == 1:
                    votes[key[i:i + n]][spans.pop()] += max(readings.values()) + 1

    kept = {}
    by_len = defaultdict(set)
    for key in sorted(weight, key=len):
        # The reading of the word alone from the words kept so far.
        got, i = [], 0
        while i < len(key):
            for n in range(len(key) - i, 1, -1):
                sub = key[i:i + n]
                if sub in kept:
                    got.extend(kept[sub])
                    i += n
                    break
            else:
                got.append(index[key[i]])
                i += 1
        got = tuple(got)
        readings = weight[key]
        # Greatest weight; on a tie the longer entries' votes, then the reading
        # already given (nothing to change), then the likeliest by its
        # characters, then the first listed.
        want = max(readings, key=lambda r: (readings[r], votes[key][r], r == got,
                                            char_score(key, r), -order[(key, r)]))
        if want != got:
            kept[key] = want
            by_len[len(key)].add(key)

    w = sys.stdout.write
    w("// Generated by tools/gen_pinyin_words.py from the Luna Pinyin dictionary\n")
    w("// (Debian's rime-data-luna-pinyin); do not edit. Data: Copyright GONG Chen\n")
    w("// and Kunki Chiu, LGPL-3, kept in src/imcode/LUNA-PINYIN-LICENSE.txt.\n")
    lengths = sorted(by_len)
    for n in lengths:
        w(f"constexpr std::uint32_t kWords{n}[] = {{\n")
        vals = []
        for key in sorted(by_len[n]):
            vals.extend((c << 9) | s for c, s in zip(key, kept[key]))
        for i in range(0, len(vals), 12):
            w(",".join(str(v) for v in vals[i:i + 12]) + ",\n")
        w("};\n")
    w("constexpr WordGroup kWordGroups[] = {\n")
    for n in lengths:
        w(f"    {{{n}, kWords{n}, sizeof kWords{n} / sizeof kWords{n}[0] / {n}}},\n")
    w("};\n")
    print("words kept:", len(kept), "by length:",
          {n: len(by_len[n]) for n in lengths}, file=sys.stderr)


if __name__ == "__main__":
    main()
