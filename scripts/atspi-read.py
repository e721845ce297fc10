#!/usr/bin/python3
"""Prints what a screen reader is given for the running Tesmel window, read over AT-SPI:
every tab, heading, button and landmark of the web page, as "role: name [states]"; with
--languages, also the language each heading is spoken in.

    atspi-read.py [--languages] [SECONDS TO WAIT FOR THE PAGE]

Run on the session bus the application runs on (the end-to-end harness's), with the
application's window open. Exits 1 when no Tesmel page is found within the wait."""
import sys
import time

import pyatspi

SHOWN_ROLES = {
    'page tab list', 'page tab', 'push button', 'toggle button', 'radio button', 'heading',
    'landmark', 'document web', 'alert', 'status bar', 'notification', 'tool bar', 'section', 'scroll pane',
}
NAMED_ONLY = {'section', 'scroll pane'}
STATES = {pyatspi.STATE_SELECTED: 'selected', pyatspi.STATE_FOCUSED: 'focused',
          pyatspi.STATE_CHECKED: 'checked', pyatspi.STATE_PRESSED: 'pressed', pyatspi.STATE_EXPANDED: 'expanded'}


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a node that went away while it was read
        return []


def find_document(node, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if node.getRoleName() == 'document web' and node.name == 'Tesmel':
            return node
    except Exception:
        return None
    for child in children(node):
        found = find_document(child, depth + 1)
        if found is not None:
            return found
    return None


def describe(node, with_languages):
    states = node.getState()
    marks = [label for state, label in STATES.items() if states.contains(state)]
    language = ''
    try:
        attributes = dict(a.split(':', 1) for a in node.getAttributes() if ':' in a)
        if node.getRoleName() == 'heading' and 'level' in attributes:
            marks.insert(0, 'level ' + attributes['level'])
    except Exception:
        pass
    try:
        # The language a reader would speak a heading in. Asked only when wanted: WebKit's web
        # process (2.50) has been seen to crash when the text of a word card's back is read.
        if not with_languages or node.getRoleName() != 'heading':
            raise LookupError
        run = node.queryText().getAttributeRun(0, True)
        found = run[0] if isinstance(run, (tuple, list)) else run
        if isinstance(found, dict):
            language = found.get('language', '')
        else:
            language = dict(a.split(':', 1) for a in found if ':' in a).get('language', '')
    except Exception:
        pass
    text = f'{node.getRoleName()}: {node.name!r}'
    if language:
        text += f' lang={language}'
    return text + (f" [{', '.join(marks)}]" if marks else '')


def dump(node, with_languages, depth=0, out=None):
    if depth > 40:
        return
    role = node.getRoleName()
    if role in SHOWN_ROLES and (role not in NAMED_ONLY or node.name):
        out.append('  ' * min(depth, 12) + describe(node, with_languages))
    for child in children(node):
        dump(child, with_languages, depth + 1, out)


def main():
    arguments = sys.argv[1:]
    with_languages = '--languages' in arguments
    numbers = [a for a in arguments if a != '--languages']
    wait = float(numbers[0]) if numbers else 10
    deadline = time.monotonic() + wait
    while True:
        document = find_document(pyatspi.Registry.getDesktop(0))
        if document is not None:
            break
        if time.monotonic() > deadline:
            print('atspi-read: no Tesmel page on the accessibility bus', file=sys.stderr)
            return 1
        time.sleep(0.2)
    lines = []
    dump(document, with_languages, 0, lines)
    print('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main())
