// The hand-made declarations of Xlib's structures must match the real ones byte for
// byte: Xlib writes into them.
#include "os/linux/xlib.h"

#include <gtest/gtest.h>

#include <cstddef>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
// Marks that the real Xlib headers are present; without them the comparison test below is not
// built at all, so the suite holds no test here rather than a failing one.
#define HAVE_XLIB_HEADERS 1
#endif

namespace {

namespace x = os::lnx::x11;

#ifdef HAVE_XLIB_HEADERS
// Sizes must agree because Xlib writes a whole event or attribute structure into memory laid out
// by the hand-made type; offsets are checked for each field used, so a shifted field fails here
// instead of being read as garbage.
TEST(X11Layout, DeclarationsMatchXlibsOwn) {
  EXPECT_EQ(sizeof(x::Event), sizeof(XEvent));
  EXPECT_EQ(sizeof(x::ClientMessageEvent), sizeof(XClientMessageEvent));
  EXPECT_EQ(offsetof(x::ClientMessageEvent, window), offsetof(XClientMessageEvent, window));
  EXPECT_EQ(offsetof(x::ClientMessageEvent, message_type),
            offsetof(XClientMessageEvent, message_type));
  EXPECT_EQ(offsetof(x::ClientMessageEvent, format), offsetof(XClientMessageEvent, format));
  EXPECT_EQ(offsetof(x::ClientMessageEvent, data), offsetof(XClientMessageEvent, data));
  EXPECT_EQ(offsetof(x::AnyEvent, window), offsetof(XAnyEvent, window));

  EXPECT_EQ(sizeof(x::WindowAttributes), sizeof(XWindowAttributes));
  EXPECT_EQ(offsetof(x::WindowAttributes, width), offsetof(XWindowAttributes, width));
  EXPECT_EQ(offsetof(x::WindowAttributes, border_width), offsetof(XWindowAttributes, border_width));
  EXPECT_EQ(offsetof(x::WindowAttributes, map_state), offsetof(XWindowAttributes, map_state));
  EXPECT_EQ(offsetof(x::WindowAttributes, override_redirect),
            offsetof(XWindowAttributes, override_redirect));

  // The numeric constants handed to Xlib, or compared with what it returns, must equal its own
  // macros.
  EXPECT_EQ(x::kClientMessage, ClientMessage);
  EXPECT_EQ(x::kPropertyChangeMask, PropertyChangeMask);
  EXPECT_EQ(x::kSubstructureRedirectMask, SubstructureRedirectMask);
  EXPECT_EQ(x::kSubstructureNotifyMask, SubstructureNotifyMask);
  EXPECT_EQ(x::kStructureNotifyMask, StructureNotifyMask);
  EXPECT_EQ(x::kIsViewable, IsViewable);
  EXPECT_EQ(x::kIsUnmapped, IsUnmapped);
}
#endif

}  // namespace
