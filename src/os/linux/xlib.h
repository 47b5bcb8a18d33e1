#pragma once
// Xlib, loaded at run time so that the program neither needs it to build nor to start,
// and a connection to an X display made through it. Only the types and calls the
// program uses are declared here, laid out as Xlib's own on this platform.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace os::lnx::x11 {

struct Display;
using Atom = unsigned long;
using Window = unsigned long;
using XBool = int;
using Status = int;

constexpr Atom kAnyPropertyType = 0;
constexpr Atom kAtomType = 4;      // XA_ATOM
constexpr Atom kCardinalType = 6;  // XA_CARDINAL
constexpr Atom kStringType = 31;   // XA_STRING
constexpr Atom kWindowType = 33;   // XA_WINDOW
constexpr Atom kWmNameAtom = 39;   // XA_WM_NAME
constexpr int kSuccess = 0;
constexpr int kPropModeReplace = 0;
constexpr unsigned long kCurrentTime = 0;

// Event types and masks.
constexpr int kDestroyNotify = 17;
constexpr int kUnmapNotify = 18;
constexpr int kMapNotify = 19;
constexpr int kReparentNotify = 21;
constexpr int kConfigureNotify = 22;
constexpr int kPropertyNotify = 28;
constexpr int kClientMessage = 33;
constexpr long kNoEventMask = 0;
constexpr long kStructureNotifyMask = 1L << 17;
constexpr long kSubstructureNotifyMask = 1L << 19;
constexpr long kSubstructureRedirectMask = 1L << 20;
constexpr long kPropertyChangeMask = 1L << 22;

// XWindowAttributes.map_state
constexpr int kIsUnmapped = 0;
constexpr int kIsViewable = 2;

struct AnyEvent {
  int type;
  unsigned long serial;
  XBool send_event;
  Display* display;
  Window window;
};

struct ClientMessageEvent {
  int type;
  unsigned long serial;
  XBool send_event;
  Display* display;
  Window window;
  Atom message_type;
  int format;
  union {
    char b[20];
    short s[10];
    long l[5];
  } data;
};

union Event {
  int type;
  AnyEvent xany;
  ClientMessageEvent xclient;
  long pad[24];
};

struct WindowAttributes {
  int x, y;
  int width, height;
  int border_width;
  int depth;
  void* visual;
  Window root;
  int window_class;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  XBool save_under;
  unsigned long colormap;
  XBool map_installed;
  int map_state;
  long all_event_masks;
  long your_event_mask;
  long do_not_propagate_mask;
  XBool override_redirect;
  void* screen;
};

// The library's entry points; ok is false when libX11 or one of them is missing.
struct Xlib {
  Status (*initThreads)() = nullptr;
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  Atom (*internAtom)(Display*, const char*, XBool) = nullptr;
  Window (*defaultRootWindow)(Display*) = nullptr;
  int (*defaultScreen)(Display*) = nullptr;
  int (*displayWidth)(Display*, int) = nullptr;
  int (*displayHeight)(Display*, int) = nullptr;
  int (*connectionNumber)(Display*) = nullptr;
  int (*getWindowProperty)(Display*, Window, Atom, long, long, XBool, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**) = nullptr;
  int (*changeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*,
                        int) = nullptr;
  int (*deleteProperty)(Display*, Window, Atom) = nullptr;
  Status (*getWindowAttributes)(Display*, Window, WindowAttributes*) = nullptr;
  XBool (*translateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
  Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  Status (*sendEvent)(Display*, Window, XBool, long, Event*) = nullptr;
  int (*moveResizeWindow)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
  int (*raiseWindow)(Display*, Window) = nullptr;
  int (*mapWindow)(Display*, Window) = nullptr;
  int (*mapRaised)(Display*, Window) = nullptr;
  int (*setInputFocus)(Display*, Window, int, unsigned long) = nullptr;
  int (*getInputFocus)(Display*, Window*, int*) = nullptr;
  Window (*createSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                               unsigned long, unsigned long) = nullptr;
  int (*destroyWindow)(Display*, Window) = nullptr;
  int (*selectInput)(Display*, Window, long) = nullptr;
  int (*pending)(Display*) = nullptr;
  int (*nextEvent)(Display*, Event*) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*sync)(Display*, XBool) = nullptr;
  int (*free)(void*) = nullptr;
  // libX11 1.7 and later: lets a lost connection end the call instead of the program.
  void (*setIOErrorExitHandler)(Display*, void (*)(Display*, void*), void*) = nullptr;
  bool ok = false;
};

// Loaded once; Xlib's fatal default error handlers are replaced before any use.
const Xlib& xlib();

// A window property as the server holds it: 8-bit items in bytes, 32-bit items (which
// Xlib hands over as longs) in items.
struct Property {
  Atom type = 0;
  int format = 0;
  std::string bytes;
  std::vector<unsigned long> items;
};

// One connection to a display, closed when the object goes. Calls on an unusable
// connection do nothing.
class Connection {
 public:
  // display: an X display name; empty = $DISPLAY.
  explicit Connection(const std::string& display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const { return d_ != nullptr; }
  Display* get() const { return d_; }
  const Xlib& lib() const { return x_; }
  Window root() const { return root_; }

  // The atom of this name, made when the server doesn't know it yet.
  Atom atom(const char* name);
  // The atom only when some client has made it; 0 otherwise.
  Atom existingAtom(const char* name);

  // Up to maxItems 32-bit units of the property; none when missing or unreadable.
  std::optional<Property> property(Window w, Atom name, long maxItems = 1 << 16);
  // The 32-bit items of a property, empty when it is missing or not of that format.
  std::vector<unsigned long> items(Window w, Atom name, long maxItems = 1 << 16);
  void setItems(Window w, Atom name, Atom type, const std::vector<unsigned long>& values);
  void setBytes(Window w, Atom name, Atom type, const std::string& value);

  // A 32-bit client message about window w, sent to w itself or to the root window
  // where the window manager listens for it.
  void sendMessage(Window target, Window w, Atom type, std::initializer_list<long> data, long mask);
  // Waits until the server has handled every request made so far.
  void sync();

 private:
  const Xlib& x_;
  Display* d_ = nullptr;
  Window root_ = 0;
};

}  // namespace os::lnx::x11
