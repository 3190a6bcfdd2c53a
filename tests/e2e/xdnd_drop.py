#!/usr/bin/env python3
"""Drops files onto a window of the X display the way a Linux file manager
does: as a drag source of the X drag-and-drop protocol (XDND), offering the
files as text/uri-list.

Wine's X11 driver is a drop target for every top-level window of a Windows
program; for a window with WS_EX_ACCEPTFILES it turns the drop into a
WM_DROPFILES built inside that program, exactly as a drop from the Explorer
would arrive. Posting WM_DROPFILES from another process cannot do that: its
HDROP is memory of the sender.

    xdnd_drop.py [--title TEXT] [--client WxH] [--timeout SECONDS] PATH...

--title    the window's caption (default "Parcella"); exactly one shown
           window may carry it
--client   the size of the window's client area, as the test driver's
           `client` command prints it: the drop lands in the middle of the
           client area rather than in the middle of the whole window

Exit status 0 when the target took the drop and said so (XdndFinished with
its success bit), 1 when it refused or did not answer in time, 2 on a usage
error. What went wrong goes to standard error.
"""

import argparse
import os
import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

# The newest protocol version this source speaks; a target may speak an
# older one, and then both use that.
OWN_VERSION = 5
# Targets older than this do not report the action they take.
OLDEST_VERSION = 3

URI_LIST = "text/uri-list"


class DropFailed(Exception):
    pass


def uri_list(paths):
    """The files as text/uri-list: one file:// URI a line, each line ended
    with CR LF, every byte of the path outside the unreserved characters
    percent-encoded, whatever the locale."""
    lines = []
    for path in paths:
        raw = os.fsencode(os.path.abspath(path))
        lines.append("file://" + urllib.parse.quote_from_bytes(raw, safe="/") + "\r\n")
    return "".join(lines).encode("ascii")


class Source:
    def __init__(self, disp, args):
        self.d = disp
        self.root = disp.screen().root
        self.args = args
        self.data = uri_list(args.paths)
        self.atoms = {}
        for name in ("XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
                     "XdndLeave", "XdndDrop", "XdndFinished", "XdndActionCopy", "XdndTypeList",
                     "TARGETS", "UTF8_STRING", "_NET_WM_NAME", URI_LIST):
            self.atoms[name] = disp.intern_atom(name)
        self.served = []  # the targets the drop target asked for, in order
        # Errors of requests that have no reply arrive later, by way of
        # the handler: a target window that went away, say.
        self.errors = []
        disp.set_error_handler(lambda failure, request: self.errors.append(str(failure)))

    def atom(self, name):
        return self.atoms[name]

    def atom_name(self, atom):
        try:
            return self.d.get_atom_name(atom)
        except error.XError:
            return str(atom)

    # --- the target --------------------------------------------------------

    def window_name(self, window):
        """The caption as the window manager would show it: _NET_WM_NAME
        (UTF-8) where set, else WM_NAME."""
        prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if prop is not None and prop.value:
            return bytes(prop.value).decode("utf-8", "replace")
        prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        if prop is None or not prop.value:
            return None
        raw = bytes(prop.value) if not isinstance(prop.value, str) else prop.value.encode("latin-1")
        encoding = "latin-1" if prop.property_type == Xatom.STRING else "utf-8"
        return raw.decode(encoding, "replace")

    def shown_windows_named(self, title):
        found = []
        pending = [self.root]
        while pending:
            parent = pending.pop()
            try:
                children = parent.query_tree().children
            except error.XError:
                continue  # gone meanwhile
            for child in children:
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    if self.window_name(child) == title:
                        found.append(child)
                except error.XError:
                    continue
                pending.append(child)
        return found

    def aware_version(self, window):
        """The XDND version the window declares, or None. Under a window
        manager the declaration may sit on an ancestor of the named window,
        up to the top-level one below the root."""
        while window is not None and window.id != self.root.id:
            prop = window.get_full_property(self.atom("XdndAware"), Xatom.ATOM)
            if prop is not None and len(prop.value):
                return window, int(prop.value[0])
            tree = window.query_tree()
            window = tree.parent
        return None, None

    def find_target(self):
        title = self.args.title
        windows = self.shown_windows_named(title)
        if not windows:
            raise DropFailed(f"no shown window titled '{title}' on {self.d.get_display_name()}")
        if len(windows) > 1:
            ids = ", ".join(hex(w.id) for w in windows)
            raise DropFailed(f"{len(windows)} shown windows are titled '{title}' ({ids}); "
                             "the drop would be ambiguous")
        named = windows[0]
        target, version = self.aware_version(named)
        if target is None:
            raise DropFailed(f"the window titled '{title}' ({hex(named.id)}) does not declare "
                             "XdndAware: it takes no drops")
        if version < OLDEST_VERSION:
            raise DropFailed(f"the window titled '{title}' speaks XDND version {version}; "
                             f"this source needs {OLDEST_VERSION} or newer")
        return named, target, min(version, OWN_VERSION)

    def drop_point(self, window):
        """Root coordinates in the middle of the window's client area. The
        X window covers the whole Windows window, frame included; with
        --client the frame is taken as a caption on top and equal borders
        on the other three sides."""
        geometry = window.get_geometry()
        origin = self.root.translate_coords(window, 0, 0)
        width, height = geometry.width, geometry.height
        left, top, inner_w, inner_h = 0, 0, width, height
        if self.args.client:
            inner_w, inner_h = self.args.client
            border = (width - inner_w) // 2
            left, top = border, height - inner_h - border
            if border < 0 or top < 0:
                raise DropFailed(f"a client area of {inner_w}x{inner_h} does not fit into the "
                                 f"window of {width}x{height}")
        return origin.x + left + inner_w // 2, origin.y + top + inner_h // 2

    # --- messages ------------------------------------------------------------

    def send(self, target, name, data):
        message = event.ClientMessage(window=target, client_type=self.atom(name),
                                      data=(32, (list(data) + [0] * 5)[:5]))
        target.send_event(message, event_mask=X.NoEventMask, propagate=False)
        self.d.flush()

    def server_time(self, window):
        """A timestamp of the server's clock, from a property change of our
        own window: XDND and the selection want real times."""
        window.change_property(self.atom("XdndTypeList"), Xatom.ATOM, 32, [self.atom(URI_LIST)])
        self.d.flush()
        for ev in self.events(time.monotonic() + 5):
            if ev.type == X.PropertyNotify and ev.window.id == window.id:
                return ev.time
        raise DropFailed("the X server did not report a property change of our own window")

    def events(self, deadline):
        """The events that arrive until the deadline."""
        while True:
            while self.d.pending_events():
                yield self.d.next_event()
            left = deadline - time.monotonic()
            if left <= 0:
                return
            select.select([self.d.fileno()], [], [], min(left, 0.2))
            if self.errors:
                raise DropFailed("the X server reported: " + "; ".join(self.errors))

    def answer_request(self, request):
        """Hands the files over to whoever converts XdndSelection: the
        URI list, or the list of what it can be converted to."""
        prop = request.property or request.target  # obsolete clients name no property
        target_name = self.atom_name(request.target)
        self.served.append(target_name)
        if request.selection != self.atom("XdndSelection"):
            prop = X.NONE
        elif request.target == self.atom(URI_LIST):
            request.requestor.change_property(prop, self.atom(URI_LIST), 8, self.data)
        elif request.target == self.atom("TARGETS"):
            request.requestor.change_property(
                prop, Xatom.ATOM, 32, [self.atom("TARGETS"), self.atom(URI_LIST)])
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                       selection=request.selection, target=request.target,
                                       property=prop)
        request.requestor.send_event(notify, event_mask=X.NoEventMask, propagate=False)
        self.d.flush()

    # --- the drag ------------------------------------------------------------

    def run(self):
        named, target, version = self.find_target()
        x, y = self.drop_point(named)

        # The source of the drag: never shown, it owns the selection that
        # carries the files and receives the target's answers.
        source = self.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent,
                                         event_mask=X.PropertyChangeMask)
        stamp = self.server_time(source)
        source.set_selection_owner(self.atom("XdndSelection"), stamp)
        if self.d.get_selection_owner(self.atom("XdndSelection")).id != source.id:
            raise DropFailed("could not take the XdndSelection selection")

        # One type, so it travels in the message itself rather than in
        # XdndTypeList.
        self.send(target, "XdndEnter", [source.id, version << 24, self.atom(URI_LIST)])
        self.send(target, "XdndPosition",
                  [source.id, 0, (x << 16) | y, stamp, self.atom("XdndActionCopy")])

        dropped = False
        deadline = time.monotonic() + self.args.timeout
        for ev in self.events(deadline):
            if ev.type == X.SelectionRequest:
                self.answer_request(ev)
                continue
            if ev.type != X.ClientMessage or ev.window.id != source.id:
                continue
            kind = ev.client_type
            fields = ev.data[1]
            if fields[0] != target.id:
                continue
            if kind == self.atom("XdndStatus") and not dropped:
                if not fields[1] & 1:
                    self.send(target, "XdndLeave", [source.id])
                    raise DropFailed(
                        f"the window refused the drop at {x},{y} (XdndStatus without the "
                        f"accept bit; the target asked for: {self.asked()})")
                self.send(target, "XdndDrop", [source.id, 0, stamp])
                dropped = True
            elif kind == self.atom("XdndFinished") and dropped:
                if version >= 5 and not fields[1] & 1:
                    raise DropFailed("the window ended the drop without taking it "
                                     "(XdndFinished without the success bit)")
                action = self.atom_name(fields[2]) if version >= 5 and fields[2] else "-"
                print(f"dropped {len(self.args.paths)} path(s) onto {hex(target.id)} at "
                      f"{x},{y}; XDND version {version}; action {action}")
                return
        if dropped:
            raise DropFailed(f"no XdndFinished within {self.args.timeout} seconds of the drop")
        self.send(target, "XdndLeave", [source.id])
        raise DropFailed(f"no XdndStatus within {self.args.timeout} seconds (the target asked "
                         f"for: {self.asked()}); is the window's thread busy?")

    def asked(self):
        return ", ".join(self.served) if self.served else "nothing"


def client_size(text):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not WIDTHxHEIGHT")
    if width <= 0 or height <= 0:
        raise argparse.ArgumentTypeError(f"'{text}' is not WIDTHxHEIGHT")
    return width, height


def main():
    parser = argparse.ArgumentParser(description="Drops files onto an X window by XDND.")
    parser.add_argument("--title", default="Parcella", help="the target window's caption")
    parser.add_argument("--client", type=client_size, metavar="WxH",
                        help="the size of the target's client area")
    parser.add_argument("--timeout", type=float, default=30, metavar="SECONDS")
    parser.add_argument("paths", nargs="+", metavar="PATH")
    args = parser.parse_args()
    try:
        disp = display.Display()
    except Exception as failure:  # no DISPLAY, or the server refused us
        print(f"xdnd_drop: cannot open the display: {failure}", file=sys.stderr)
        return 1
    try:
        Source(disp, args).run()
        return 0
    except DropFailed as failure:
        print(f"xdnd_drop: {failure}", file=sys.stderr)
        return 1
    finally:
        disp.close()


if __name__ == "__main__":
    sys.exit(main())
