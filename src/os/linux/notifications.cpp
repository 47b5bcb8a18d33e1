// Notices from the icon, through org.freedesktop.Notifications. Nothing here waits:
// the service's capabilities are asked first (whether the body is read as markup), and
// the notice follows from the answer's callback.
#include <systemd/sd-bus.h>

#include <cstring>

#include "os/linux/notification_markup.h"
#include "os/linux/tray_service.h"

namespace os::lnx {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// A notification service is often started by the bus on first use; give it time.
constexpr uint64_t kCallTimeoutUsec = 10'000'000;

struct PendingNotice {
  TrayService* service;
  Notice notice;
};

bool readsMarkup(sd_bus_message* reply) {
  if (sd_bus_message_is_method_error(reply, nullptr)) return false;
  char** caps = nullptr;
  if (sd_bus_message_read_strv(reply, &caps) < 0 || !caps) return false;
  bool markup = false;
  for (char** c = caps; *c; ++c) {
    if (std::strcmp(*c, "body-markup") == 0) markup = true;
    free(*c);
  }
  free(caps);
  return markup;
}

int appendImage(sd_bus_message* m, const RgbaPicture& p) {
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", "image-data");
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(iiibiiay)");
  if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiibiiay");
  if (r >= 0)
    r = sd_bus_message_append(m, "iiibii", int32_t(p.width), int32_t(p.height),
                              int32_t(p.width * 4), 1, int32_t(8), int32_t(4));
  if (r >= 0) r = sd_bus_message_append_array(m, 'y', p.rgba.data(), p.rgba.size());
  for (int i = 0; i < 3 && r >= 0; ++i) r = sd_bus_message_close_container(m);
  return r;
}

void notify(TrayService& s, const Notice& n, bool markup) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(s.bus(), &m, kService, kPath, kService, "Notify") < 0) return;
  const std::string body = markup ? escapeMarkup(n.text) : n.text;
  int r = sd_bus_message_append(m, "susss", "Quorvane+", uint32_t(0), "", n.title.c_str(),
                                body.c_str());
  if (r >= 0) r = sd_bus_message_append_strv(m, nullptr);  // no actions
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  const RgbaPicture& image = s.icons().notice;
  if (r >= 0 && image.width > 0) r = appendImage(m, image);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_append(m, "i", int32_t(-1));  // the service decides how long
  // The notice's id is of no use to us: no reply is asked for.
  if (r >= 0) sd_bus_call_async(s.bus(), nullptr, m, nullptr, nullptr, kCallTimeoutUsec);
  sd_bus_message_unref(m);
}

int onCapabilities(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<PendingNotice*>(userdata);
  // No notification service in this session: nothing would show the notice.
  if (sd_bus_message_is_method_error(reply, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NAME_HAS_NO_OWNER))
    return 0;
  notify(*pending->service, pending->notice, readsMarkup(reply));
  return 0;
}

void forget(void* userdata) { delete static_cast<PendingNotice*>(userdata); }

}  // namespace

void sendNotice(TrayService& s, Notice notice) {
  auto* pending = new PendingNotice{&s, std::move(notice)};
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_call_method_async(s.bus(), &slot, kService, kPath, kService, "GetCapabilities",
                                   onCapabilities, pending, nullptr);
  if (r < 0) {
    delete pending;
    return;
  }
  // The call's slot frees the notice once the answer was handled or the bus closed.
  sd_bus_slot_set_destroy_callback(slot, forget);
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
}

}  // namespace os::lnx
