#!/usr/bin/env python3
"""Writes a synthetic dictionary and relations file for the question benchmarks.

    make_question_data.py OUTDIR   ->  OUTDIR/bench-words.json, OUTDIR/bench-relations.json

The dictionary has 12,024 entries in twelve levels with the shipped file's level sizes,
part-of-speech mix, marker counts and a hundred-odd glosses that show an English word, so
that index building and question making do the work they do on the real file. The text is
made up from character pools; it means nothing. The relations file follows the shipped
file's proportions (nuance, sense and kin entries) and is about 2 MB.
"""
import json
import os
import random
import sys

LEVEL_SIZES = [999, 999, 999, 999, 1001, 999, 1003, 1002, 1005, 1004, 1007, 1007]
# Marker texts by group with the shipped counts of each group.
GROUPS = [("名", 6997), ("形", 2663), ("動", 1765), ("副", 415), ("代名", 184)]
SECOND_MARKERS = ["名", "形", "動", "他動", "自動", "副"]
KANJI = ("人日一大年中出本子上分生行見時間自事手方気前後言者長地物会同学国所場"
         "合主来通理道高意小部体感心外入発話問力作明動実思金定的家水開関新使法点"
         "取現社最特用経品信料持強度食世目以表記配化内安重期和少先近全数正直要元"
         "集読調真変原向次加係館計画運転台窓机床扉戸屋根椅子天井置打広示失決残選"
         "守始終続消増減深浅軽速遅静暗温冷熱静苦楽美汚厳易難固柔鋭鈍細太薄厚")
HIRAGANA_ENDINGS = ["", "", "", "な", "に", "い", "く", "する", "める", "る", "しい", "の", "さ", "み"]
KATAKANA = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン"
NOTES = ["（人が）", "〔正式〕", "《米》", "（～に）", "［口語］", "〈古〉"]
SYLLABLES = ["ab", "ac", "ad", "al", "an", "ar", "be", "bo", "ca", "co", "de", "di", "en", "ex", "fa", "fi",
             "ga", "ge", "ha", "in", "la", "le", "ma", "mi", "mo", "na", "ne", "no", "or", "pa", "pe", "po",
             "ra", "re", "ri", "sa", "se", "so", "ta", "te", "ti", "to", "un", "va", "ve", "vi", "ly", "ty"]


def zipf_choice(rng, pool):
    # Common characters far more often than rare ones, as in real glosses.
    return rng.choice(pool[:rng.choice([30, 30, 120, 120, len(pool)])])


def meaning(rng):
    if rng.random() < 0.08:
        return "".join(rng.choice(KATAKANA) for _ in range(rng.randint(2, 5))) + ("ー" if rng.random() < 0.3 else "")
    text = "".join(zipf_choice(rng, KANJI) for _ in range(rng.choice([1, 2, 2, 2, 3])))
    text += rng.choice(HIRAGANA_ENDINGS)
    if rng.random() < 0.1:
        text = rng.choice(NOTES) + text
    return text


def part(rng, marker):
    meanings = [meaning(rng) for _ in range(rng.choice([1, 2, 2, 3, 3, 4]))]
    return "【" + marker + "】" + "、".join(meanings)


def make_ids(rng, count):
    ids, seen = [], set()
    while len(ids) < count:
        word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 5)))
        if word not in seen:
            seen.add(word)
            ids.append(word)
    return ids


def make_words(rng):
    total = sum(LEVEL_SIZES)
    ids = make_ids(rng, total)
    groups = [g for g, n in GROUPS for _ in range(n)]
    rng.shuffle(groups)
    words, position = [], 0
    for level, size in enumerate(LEVEL_SIZES, start=1):
        # Each level comes as a few alphabetical runs, as in the shipped file.
        level_ids = ids[position:position + size]
        runs = [sorted(level_ids[i:i + 250]) for i in range(0, size, 250)]
        for run in runs:
            for word in run:
                group = groups[position]
                markers = [group] + rng.sample(SECOND_MARKERS, rng.choice([0] * 78 + [1] * 20 + [2] * 2))
                gloss = "／".join(part(rng, m) for m in markers)
                if rng.random() < 0.01:
                    gloss = "【名】" + rng.choice(ids) + "の" + rng.choice(["過去形", "複数形", "略"])
                words.append({"id": word, "word": word, "level": level, "ipa": "", "kana": "", "gloss": gloss,
                              "sections": [{"h": "コアイメージ", "body": "**" + word + "**"}], "example": ""})
                position += 1
    return words


def make_relations(rng, words):
    ids = [w["id"] for w in words]
    lines = ['{"version":1,"words":{']
    entries = []
    for word in words:
        draw = rng.random()
        entry = {}
        if draw < 0.62:
            options = [word["id"]] + rng.sample(ids, rng.choice([2, 3]))
            prompt = "".join(zipf_choice(rng, KANJI) for _ in range(rng.randint(5, 30)))
            entry["n"] = {"q": "**" + prompt[:3] + "**" + prompt[3:], "o": options, "a": 0,
                          "h": list(range(1, len(options)))}
        elif draw < 0.74:
            headings = ["".join(zipf_choice(rng, KANJI) for _ in range(rng.randint(1, 6)))
                        for _ in range(rng.choice([3, 3, 4, 4, 5, 6, 8]))]
            questions = [{"i": i, "e": "The " + word["id"] + " was here " + "and there " * rng.randint(0, 6) + ".",
                          "j": "".join(zipf_choice(rng, KANJI) for _ in range(rng.randint(3, 20)))}
                         for i in rng.sample(range(len(headings)), rng.randint(1, min(5, len(headings))))]
            entry["s"] = {"o": headings, "q": questions}
        if rng.random() < 0.83:
            entry["k"] = sorted(rng.sample(ids, rng.choice([1, 2, 2, 3, 3, 4, 12])))
        if entry:
            entries.append(json.dumps(word["id"]) + ":" + json.dumps(entry, ensure_ascii=False, separators=(",", ":")))
    lines.append(",\n".join(entries))
    lines.append("}}")
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240521)
    words = make_words(rng)
    with open(os.path.join(out, "bench-words.json"), "w", encoding="utf-8") as f:
        json.dump(words, f, ensure_ascii=False, separators=(",", ":"))
    with open(os.path.join(out, "bench-relations.json"), "w", encoding="utf-8") as f:
        f.write(make_relations(rng, words))


if __name__ == "__main__":
    main()
