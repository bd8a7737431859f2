/*
 * Decides whether this process must stay alive to serve the clipboard after its window closes, and
 * then keeps serving until another program takes it. On X11 it asks the server whether any client
 * owns the CLIPBOARD_MANAGER selection. On Wayland it always serves. Serving runs the event loop
 * with no window and quits when ownership is lost.
 */
#include "ui/clipboard_keeper.h"

#include <QClipboard>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quibel {
namespace {

// True when some client owns the CLIPBOARD_MANAGER selection.
bool ClipboardManagerRuns() {
  // This is null when Qt is not running on X11, so no manager is assumed.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  static const char kName[] = "CLIPBOARD_MANAGER";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(kName), kName), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t manager = atom->atom;
  std::free(atom);
  if (manager == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager), nullptr);
  // A failed reply counts as no manager, so the program keeps serving.
  const bool runs = owner != nullptr && owner->owner != XCB_NONE;
  std::free(owner);
  return runs;
}

}  // namespace

bool ClipboardComesWithFocus() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool MustServeClipboard() {
  // Nothing is left to serve once another program owns the clipboard.
  if (!QGuiApplication::clipboard()->ownsClipboard()) return false;
  if (ClipboardComesWithFocus()) return true;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  return !ClipboardManagerRuns();
}

// Another program's selection cancels this one's (X11: SelectionClear;
// Wayland: the data source's cancelled event); Qt says both as changed().
void ServeClipboardUntilTaken() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  QObject::connect(clipboard, &QClipboard::changed, qGuiApp, [clipboard](QClipboard::Mode mode) {
    // Only loss of the CLIPBOARD selection ends the loop; changes to the primary selection do not.
    if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
  });
  // Without this, the loop could end with no window open; the handler above is the only way out.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QCoreApplication::exec();
}

}  // namespace quibel
