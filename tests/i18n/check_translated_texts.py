#!/usr/bin/env python3
"""Every fixed text the program passes to Translate has an entry in each complete language file.

    check_translated_texts.py SOURCE_DIR LANGUAGE_FILE...

A text is Translate(QStringLiteral("...")), its literal possibly in several pieces. Prints each
text a file lacks, and each text that holds "}" (an entry's key ends at its first "}", so no file
can translate it), and exits 1 when there is one.
"""
import pathlib
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
CALL = re.compile(r'Translate\(\s*QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\)')


def texts(source_dir):
    found = {}
    for path in sorted(pathlib.Path(source_dir).rglob('*.cpp')):
        for call in CALL.finditer(path.read_text(encoding='utf-8')):
            text = ''.join(LITERAL.findall(call.group(1)))
            text = text.replace('\\"', '"').replace('\\\\', '\\')
            found.setdefault(text, path.name)
    return found


def entries(language_file):
    lines = pathlib.Path(language_file).read_text(encoding='utf-8-sig').splitlines()
    return {m.group(1) for m in (re.match(r'\{(.*?)\}', line) for line in lines) if m}


def main():
    source_dir, *languages = sys.argv[1:]
    wanted = texts(source_dir)
    missing = 0
    for text, where in wanted.items():
        if '}' in text:
            # The key of an entry ends at the line's first "}": no file can translate it.
            print(f'"{text}" ({where}) holds "}}": put it in after the lookup (%1)')
            missing += 1
    for language in languages:
        have = entries(language)
        for text, where in wanted.items():
            if text not in have:
                print(f'{pathlib.Path(language).name}: no entry for "{text}" ({where})')
                missing += 1
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
