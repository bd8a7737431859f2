// A clipboard's text lives in the program that set it, on X11 and on
// Wayland alike. After a run to the clipboard the window closes, so the text
// must be handed on.
#pragma once

namespace quibel {

// True where this program sees the clipboard only once one of its windows
// has the keyboard focus (Wayland): a start finds it empty.
bool ClipboardComesWithFocus();

// True when this program must keep serving the clipboard after its window
// closed: it still owns the clipboard, on X11 where no clipboard manager
// runs to take the text over (where one runs, Qt hands the text to it on
// exit), and always on Wayland, where no program can ask whether the
// compositor keeps a copy.
bool MustServeClipboard();

// Runs without a window until another program takes the clipboard.
void ServeClipboardUntilTaken();

}  // namespace quibel
