/*
 * Holds the Windows and the Linux name tables, each built once on its first call as a
 * function-local static and returned by reference for the program's lifetime. Every table lists,
 * in the order of NameTables' fields, the aliases that fold one executable into another's group,
 * the protected names never touched, and the background helpers with the name shown to the user.
 * nameTables picks one table by build platform; knownName applies the aliases to a single
 * executable name.
 */
#include "boost/name_tables.h"

#include "util/strings.h"

namespace boosting {

const NameTables& windowsNameTables() {
  // The three braced lists fill processAliases, protectedProcesses and helperNames by position;
  // the first and third have the same type, so swapping fields in NameTables would still compile
  // with the lists crossed.
  static const NameTables t{
      {
          {"ollama_llama_server.exe", "ollama.exe"},
          {"ollama app.exe", "ollama.exe"},
          {"llama-server.exe", "llama-server.exe"},
          {"pythonw.exe", "python.exe"},
      },
      {
          "system", "registry", "smss.exe", "csrss.exe", "wininit.exe", "winlogon.exe",
          "services.exe", "lsass.exe", "svchost.exe", "dwm.exe", "explorer.exe",
          "fontdrvhost.exe", "memory compression", "audiodg.exe", "msmpeng.exe", "nissrv.exe",
          "securityhealthservice.exe", "ctfmon.exe", "sihost.exe", "taskmgr.exe", "conhost.exe",
          "startmenuexperiencehost.exe", "shellexperiencehost.exe", "textinputhost.exe",
          "runtimebroker.exe", "system idle process", "secure system", "lsaiso.exe",
          "spoolsv.exe", "wudfhost.exe", "dllhost.exe", "searchindexer.exe",
          "msedgewebview2.exe", "quorvane.exe", "uihost.exe", "lockapp.exe", "logonui.exe",
          "applicationframehost.exe", "systemsettings.exe", "nvcontainer.exe",
          "nvdisplay.container.exe", "amdrsserv.exe",
      },
      {
          {"onedrive.exe", "OneDrive"},
          {"dropbox.exe", "Dropbox"},
          {"googledrivefs.exe", "Google Drive"},
          {"phoneexperiencehost.exe", "Phone Link"},
          {"widgets.exe", "Widgets"},
          {"widgetservice.exe", "Widgets"},
          {"crossdeviceservice.exe", "Cross-device service"},
          {"searchhost.exe", "Windows Search"},
          {"msteams.exe", "Teams (in the background)"},
          {"backgroundtaskhost.exe", "Background tasks"},
          {"compattelrunner.exe", "Windows compatibility checks"},
          {"mobsync.exe", "Sync Center"},
          {"icloudservices.exe", "iCloud"},
          {"icloudphotos.exe", "iCloud Photos"},
          {"icloudckks.exe", "iCloud"},
          {"adobe desktop service.exe", "Adobe Creative Cloud"},
          {"creative cloud.exe", "Adobe Creative Cloud"},
          {"steamwebhelper.exe", "Steam (window helper)"},
          {"epicgameslauncher.exe", "Epic Games Launcher"},
          {"googleupdate.exe", "Google Update"},
          {"microsoftedgeupdate.exe", "Edge Update"},
      },
  };
  return t;
}

// Linux names are executable base names (no extension), lower-cased like Windows'.
const NameTables& linuxNameTables() {
  // Linux executables carry no extension, and the python3 variants fold into "python" so
  // interpreters of different versions form one group.
  static const NameTables t{
      {
          {"ollama_llama_server", "ollama"},
          {"llama-server", "llama-server"},
          {"python3", "python"},
          {"python3.11", "python"},
          {"python3.12", "python"},
          {"python3.13", "python"},
      },
      {
          // The kernel, init and the session's plumbing.
          "kthreadd", "systemd", "init", "systemd-journald", "systemd-logind", "systemd-udevd",
          "systemd-resolved", "systemd-timesyncd", "systemd-networkd", "systemd-oomd",
          "systemd-userdbd", "dbus-daemon", "dbus-broker", "dbus-broker-launch", "polkitd",
          "agetty", "login", "sshd", "cron", "rsyslogd", "udisksd", "upowerd",
          "power-profiles-daemon", "accounts-daemon", "networkmanager", "wpa_supplicant",
          "bluetoothd", "avahi-daemon", "cupsd", "thermald", "irqbalance",
          "nvidia-persistenced",
          // Display server, desktop shell and sound.
          "xorg", "xwayland", "gnome-shell", "mutter", "gnome-session-binary",
          "kwin_x11", "kwin_wayland", "plasmashell", "ksmserver", "gdm", "gdm3", "sddm",
          "lightdm", "xfwm4", "xfce4-panel", "cinnamon", "marco", "pipewire",
          "pipewire-pulse", "wireplumber", "pulseaudio", "xdg-desktop-portal",
          "xdg-desktop-portal-gnome", "xdg-desktop-portal-kde", "xdg-desktop-portal-gtk",
          "at-spi-bus-launcher", "at-spi2-registryd", "ibus-daemon", "fcitx5",
          "gnome-keyring-daemon", "kwalletd5", "kwalletd6",
          // Tools that watch the system, and this program.
          "top", "htop", "btop", "gnome-system-monitor", "plasma-systemmonitor", "quorvane",
      },
      {
          {"dropbox", "Dropbox"},
          {"insync", "Insync"},
          {"megasync", "MEGA"},
          {"nextcloud", "Nextcloud"},
          {"owncloud", "ownCloud"},
          {"onedrive", "OneDrive"},
          {"tracker-miner-fs-3", "File search"},
          {"tracker-extract-3", "File search"},
          {"baloo_file", "File search"},
          {"baloo_file_extractor", "File search"},
          {"packagekitd", "Software updates"},
          {"gnome-software", "Software updates"},
          {"update-notifier", "Software updates"},
          {"evolution-data-server", "Calendar and contacts sync"},
          {"zeitgeist-daemon", "Activity history"},
          {"teams-for-linux", "Teams (in the background)"},
          {"steamwebhelper", "Steam (window helper)"},
      },
  };
  return t;
}

// The choice is made at compile time; both tables stay built in, so either can be checked on any
// machine.
const NameTables& nameTables() {
#ifdef _WIN32
  return windowsNameTables();
#else
  return linuxNameTables();
#endif
}

// Used to match a saved process to a group key: "PYTHONW.EXE" becomes "pythonw.exe" and then
// "python.exe" on Windows. It does not check the protected list.
std::string knownName(const NameTables& t, const std::string& exeName) {
  std::string key = util::lower(exeName);
  auto it = t.processAliases.find(key);
  // A name without an alias comes back lower-cased, the same key buildGroups gives its group.
  return it == t.processAliases.end() ? key : it->second;
}

}  // namespace boosting
