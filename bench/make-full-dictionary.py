#!/usr/bin/env python3
"""Writes a generated dictionary of the shipped dictionary's size (12,024 entries in twelve
levels, about 17.4 MB) for start-up benchmarks. The text is filler made here, not taken
from any dictionary."""
import json
import random
import sys

random.seed(12024)
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん"
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def text(alphabet, length):
    return "".join(random.choice(alphabet) for _ in range(length))


entries = []
for index in range(12024):
    word = text(LETTERS, random.randint(4, 11)) + str(index)
    entries.append({
        "id": word,
        "word": word,
        "level": index * 12 // 12024 + 1,
        "ipa": text(LETTERS, 9),
        "kana": text(KANA, 6),
        "gloss": "、".join(text(KANA, 4) for _ in range(3)),
        "example": " ".join(text(LETTERS, random.randint(2, 8)) for _ in range(12)) + ".",
        "sections": [
            {"h": text(KANA, 5), "body": " ".join(text(KANA + LETTERS, 9) for _ in range(11))}
            for _ in range(4)
        ],
    })
with open(sys.argv[1], "w", encoding="utf-8") as out:
    json.dump(entries, out, ensure_ascii=False, indent=1)
    out.write("\n")
